// SPDX-License-Identifier: MIT
#include "app/console/console_desktop.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/files.h"
#include "platform/socket.h"
#include "report/message_catalogue.h"
#include "text/ascii_case.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

std::optional<BoxAnswer> ParseAnswer(std::string_view text) {
    text = TrimBlanks(text);
    for (std::string_view ok : {"ok", "o", "y", "yes"}) {
        if (EqualsNoCase(text, ok)) {
            return BoxAnswer::Ok;
        }
    }
    for (std::string_view cancel : {"cancel", "c", "n", "no"}) {
        if (EqualsNoCase(text, cancel)) {
            return BoxAnswer::Cancel;
        }
    }
    return std::nullopt;
}

std::string_view FirstWord(std::string_view& text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    size_t end = std::min(text.find_first_of(" \t\r"), text.size());
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

enum class AlertReply { Answer, Detail, Unknown };

// One typed answer: "d" or "e" (empty: the default), then "always" and another prefix. The
// standing decision always goes with the answer, so it cannot be inconsistent.
AlertReply ParseAlertReply(std::string_view line, const ScriptAlertRequest& alert,
                           ScriptAlertAnswer& answer) {
    std::string_view word = FirstWord(line);
    if (word == "?" || EqualsNoCase(word, "detail")) {
        return AlertReply::Detail;
    }
    if (word.empty()) {
        answer.button = alert.defaultAnswer;
    } else if (EqualsNoCase(word, "d") || EqualsNoCase(word, "disable")) {
        answer.button = ScriptAlertButton::Disable;
    } else if (EqualsNoCase(word, "e") || EqualsNoCase(word, "enable")) {
        answer.button = ScriptAlertButton::Enable;
    } else {
        return AlertReply::Unknown;
    }
    answer.standing = StandingDecision::None;
    answer.prefix = std::string(alert.proposedPrefix);
    std::string_view always = FirstWord(line);
    if (always.empty()) {
        return AlertReply::Answer;
    }
    if (!EqualsNoCase(always, "always")) {
        return AlertReply::Unknown;
    }
    answer.standing = answer.button == ScriptAlertButton::Disable ? StandingDecision::AlwaysDisable
                                                                  : StandingDecision::AlwaysEnable;
    if (std::string_view prefix = FirstWord(line); !prefix.empty()) {
        if (!FirstWord(line).empty()) {
            return AlertReply::Unknown;
        }
        answer.prefix = std::string(prefix.substr(0, 1024));
    }
    return AlertReply::Answer;
}

std::string DescribeAlert(const ScriptAlertRequest& alert) {
    std::string text;
    for (std::string_view line : {alert.firstLine, alert.secondLine, alert.url}) {
        text += "  " + std::string(line) + "\n";
    }
    if (alert.dialog == ScriptAlertDialog::ActiveX) {
        text += "  " + MessageCatalogue::Format(5218) + "\n";
    }
    int64_t seconds = alert.timeoutMs / 1000;
    text += "  " + MessageCatalogue::Format(5217, {alert.proposedPrefix, seconds}) + "\n";
    return text;
}

bool IsStopEvent(char event) {
    return event == kEventTerminate || event == kEventListenerFailed;
}

}  // namespace

std::optional<std::string> InputLines::NextLine() {
    auto end = m_pending.find('\n');
    if (end == std::string::npos) {
        if (m_atEnd && !m_pending.empty()) {
            return std::exchange(m_pending, std::string());
        }
        return std::nullopt;
    }
    std::string line = m_pending.substr(0, end);
    m_pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

bool InputLines::ReadOnce() {
    if (m_atEnd) {
        return false;
    }
    char buffer[1024];
    ReadResult got = ReadSome(m_fd, buffer);
    if (got.status == ReadStatus::End) {
        m_atEnd = true;
        return false;
    }
    m_pending.append(buffer, got.size);
    return true;
}

ConsoleDesktop::ConsoleDesktop(InputLines& input, const EventPipe& events, bool interactive,
                               int boxFd)
    : m_input(input),
      m_events(events),
      m_interactive(interactive),
      m_boxFd(boxFd),
      m_uiThread(std::this_thread::get_id()),
      m_questions([this] { WriteAll(m_events.WriteFd(), std::string_view(&kEventQuestion, 1)); }) {}

ConsoleDesktop::~ConsoleDesktop() {
    m_questions.Close();
}

void ConsoleDesktop::ShowLogLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    WriteAll(STDOUT_FILENO, text);
}

void ConsoleDesktop::ShowLogLines(std::span<const std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    WriteAll(STDOUT_FILENO, text);
}

BoxAnswer ConsoleDesktop::ShowBox(const BoxRequest& box) {
    if (box.buttons == BoxButtons::OkCancel && m_interactive) {
        if (std::this_thread::get_id() == m_uiThread) {
            return AskOnTerminal(box);
        }
        return m_questions.Ask<BoxAnswer>([&] { return AskOnTerminal(box); }, box.defaultAnswer);
    }
    std::lock_guard guard(m_boxLock);
    std::string text = std::string(box.title) + ": " + std::string(box.text) + "\n";
    WriteAll(m_boxFd, text);
    return box.defaultAnswer;
}

BoxAnswer ConsoleDesktop::AskOnTerminal(const BoxRequest& box) {
    std::lock_guard guard(m_boxLock);
    std::string text = std::string(box.title) + ": " + std::string(box.text) + "\n";
    WriteAll(m_boxFd, text);
    if (m_stopEvent) {
        return BoxAnswer::Cancel;
    }
    const char* prompt = box.defaultAnswer == BoxAnswer::Ok ? "[OK/cancel] " : "[ok/CANCEL] ";
    for (;;) {
        WriteAll(m_boxFd, prompt);
        auto line = WaitForAnswerLine();
        if (m_stopEvent) {
            // A stop signal ends pexom at once, with nothing done on the question's behalf.
            return BoxAnswer::Cancel;
        }
        if (!line || line->empty()) {
            return box.defaultAnswer;
        }
        if (auto answer = ParseAnswer(*line)) {
            return *answer;
        }
    }
}

std::optional<std::string> ConsoleDesktop::WaitForAnswerLine(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (auto line = m_input.NextLine()) {
            return line;
        }
        if (m_input.AtEnd()) {
            return std::nullopt;
        }
        int waitMs = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            waitMs = static_cast<int>(left.count());
        }
        PairWait wait = WaitEitherReadable(m_events.ReadFd(), m_input.Fd(), waitMs);
        if (wait.error.Failed()) {
            return std::nullopt;
        }
        if (IsReadableEvent(wait.first)) {
            // Further questions are asked by the caller's turn; only a stop is kept.
            while (auto event = m_events.TakeByte()) {
                if (IsStopEvent(*event) && !m_stopEvent) {
                    m_stopEvent = event;
                }
            }
            if (m_stopEvent) {
                m_questions.Close();
                return std::nullopt;
            }
        }
        if (IsInvalidEvent(wait.second)) {
            return std::nullopt;
        }
        if (IsReadableEvent(wait.second)) {
            m_input.ReadOnce();
        }
    }
}

void ConsoleDesktop::AskWaitingQuestions() {
    while (auto question = m_questions.Take()) {
        question->Ask();
    }
}

ScriptAlertAnswer ConsoleDesktop::ShowScriptAlert(const ScriptAlertRequest& alert) {
    ScriptAlertAnswer fallBack{alert.defaultAnswer, StandingDecision::None, {}};
    if (!m_interactive) {
        std::lock_guard guard(m_boxLock);
        WriteAll(m_boxFd, std::string(alert.title) + ": " + std::string(alert.url) + "\n");
        return fallBack;
    }
    if (std::this_thread::get_id() == m_uiThread) {
        return AlertOnTerminal(alert);
    }
    return m_questions.Ask<ScriptAlertAnswer>([&] { return AlertOnTerminal(alert); }, fallBack);
}

ScriptAlertAnswer ConsoleDesktop::AlertOnTerminal(const ScriptAlertRequest& alert) {
    using Clock = std::chrono::steady_clock;
    std::lock_guard guard(m_boxLock);
    WriteAll(m_boxFd, std::string(alert.title) + ": " + std::string(alert.url) + "\n");
    ScriptAlertAnswer answer{alert.defaultAnswer, StandingDecision::None, {}};
    if (m_stopEvent) {
        return answer;
    }
    WriteAll(m_boxFd, DescribeAlert(alert));
    auto deadline = Clock::now() + std::chrono::milliseconds(alert.timeoutMs);
    for (;;) {
        WriteAll(m_boxFd, "[D/e] [always [PREFIX]]> ");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto line = WaitForAnswerLine(std::max<int>(0, static_cast<int>(left.count())));
        if (m_stopEvent) {
            return ScriptAlertAnswer{alert.defaultAnswer, StandingDecision::None, {}};
        }
        if (!line) {
            WriteAll(m_boxFd, "\n  (no answer: disabled)\n");
            return ScriptAlertAnswer{alert.defaultAnswer, StandingDecision::None, {}};
        }
        switch (ParseAlertReply(*line, alert, answer)) {
            case AlertReply::Answer:
                return answer;
            case AlertReply::Detail:
                WriteAll(m_boxFd, "  " + std::string(alert.detail) + "\n");
                // Reading the detail gives the question its time again.
                deadline = Clock::now() + std::chrono::milliseconds(alert.timeoutMs);
                break;
            case AlertReply::Unknown:
                break;
        }
    }
}

void ConsoleDesktop::Post(ShellEvent event) {
    char byte = 0;
    switch (event) {
        case ShellEvent::ListenerFailed:
            byte = kEventListenerFailed;
            break;
        case ShellEvent::Listening:
            byte = kEventListening;
            break;
    }
    WriteAll(m_events.WriteFd(), std::string_view(&byte, 1));
}

}  // namespace pexom
