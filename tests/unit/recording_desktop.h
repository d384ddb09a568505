// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "report/desktop.h"
#include "report/log.h"

namespace pexom {

// A Desktop that records what the core shows and answers boxes and script alerts from queues
// of answers given in advance (the default when none is queued). Installing it resets every
// process-wide record and opens the log window; the destructor undoes both.
class RecordingDesktop final : public Desktop {
  public:
    struct Box {
        std::string title;
        std::string text;
        BoxIcon icon;
        BoxButtons buttons;
    };
    struct Alert {
        ScriptAlertDialog dialog;
        std::string title;
        std::string url;
        std::string proposedPrefix;
        std::string firstLine;
        std::string secondLine;
        std::string detail;
        int timeoutMs;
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
    ScriptAlertAnswer ShowScriptAlert(const ScriptAlertRequest& alert) override {
        std::function<void(const ScriptAlertRequest&)> hold;
        ScriptAlertAnswer answer{alert.defaultAnswer, StandingDecision::None, {}};
        {
            std::lock_guard guard(m_lock);
            alerts.push_back(Alert{alert.dialog, std::string(alert.title), std::string(alert.url),
                                   std::string(alert.proposedPrefix), std::string(alert.firstLine),
                                   std::string(alert.secondLine), std::string(alert.detail),
                                   alert.timeoutMs});
            if (!alertAnswers.empty()) {
                answer = alertAnswers.front();
                alertAnswers.pop_front();
            }
            hold = whileAlertOpen;
        }
        if (hold) {
            hold(alert);
        }
        return answer;
    }
    void Post(ShellEvent event) override {
        std::lock_guard guard(m_lock);
        events.push_back(event);
    }

    // Whether a log line reads exactly line, waiting for it (within a bound) while another
    // thread logs.
    bool WaitForLine(std::string_view line) {
        for (int wait = 0; wait < 5000; ++wait) {
            {
                std::lock_guard guard(m_lock);
                if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<std::string> lines;
    std::vector<Box> boxes;
    std::vector<ShellEvent> events;
    std::deque<BoxAnswer> answers;
    std::vector<Alert> alerts;
    std::deque<ScriptAlertAnswer> alertAnswers;
    // Runs while an alert is open, outside the recorder's lock, so a test can keep it open.
    std::function<void(const ScriptAlertRequest&)> whileAlertOpen;

  private:
    std::mutex m_lock;
};

}  // namespace pexom
