// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup.h"
#include "report/desktop.h"
#include "report/log.h"

namespace pexom {

// A Desktop that records what the core shows and answers boxes from a queue of answers given
// in advance (the box's default when none is queued). Installing it resets every
// process-wide record and opens the log window; the destructor undoes both.
class RecordingDesktop final : public Desktop {
  public:
    struct Box {
        std::string title;
        std::string text;
        BoxIcon icon;
        BoxButtons buttons;
    };

    RecordingDesktop() {
        ResetProcessState();
        InstallDesktop(this);
        Log::OpenWindow();
    }
    ~RecordingDesktop() override {
        ResetProcessState();
        InstallDesktop(nullptr);
    }

    void ShowLogLine(std::string_view line) override {
        std::lock_guard guard(m_lock);
        lines.emplace_back(line);
    }
    BoxAnswer ShowBox(const BoxRequest& box) override {
        std::lock_guard guard(m_lock);
        boxes.push_back(Box{std::string(box.title), std::string(box.text), box.icon, box.buttons});
        if (answers.empty()) {
            return box.defaultAnswer;
        }
        BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Post(ShellEvent event) override {
        std::lock_guard guard(m_lock);
        events.push_back(event);
    }

    std::vector<std::string> lines;
    std::vector<Box> boxes;
    std::vector<ShellEvent> events;
    std::deque<BoxAnswer> answers;

  private:
    std::mutex m_lock;
};

}  // namespace pexom
