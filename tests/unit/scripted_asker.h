// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "filter/scan_flags.h"

namespace pexom {

// An asker that records every question and answers from a queue (Disable when it is empty).
class ScriptedAsker final : public ScriptAsker {
  public:
    struct Question {
        bool activeX;
        int message;
        std::string context;
    };

    bool AskScript(int message, ScanFlags&) override {
        questions.push_back(Question{false, message, {}});
        return Next();
    }
    bool AskActiveX(std::string_view context, ScanFlags&) override {
        questions.push_back(Question{true, 0, std::string(context)});
        return Next();
    }

    std::deque<bool> disable;  // true: Disable
    std::vector<Question> questions;

  private:
    bool Next() {
        if (disable.empty()) {
            return true;
        }
        bool answer = disable.front();
        disable.pop_front();
        return answer;
    }
};

// Runs a scanner over a copy of text and gives the result.
template <typename Scan>
std::string Scanned(std::string text, Scan scan) {
    scan(std::span<char>(text.data(), text.size()));
    return text;
}

}  // namespace pexom
