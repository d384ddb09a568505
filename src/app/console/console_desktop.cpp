// SPDX-License-Identifier: MIT
#include "app/console/console_desktop.h"

#include <utility>

#include "platform/files.h"
#include "platform/socket.h"
#include "text/ascii_case.h"

namespace pexom {

namespace {

std::optional<BoxAnswer> ParseAnswer(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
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

BoxAnswer ConsoleDesktop::ShowBox(const BoxRequest& box) {
    if (box.buttons == BoxButtons::OkCancel && m_interactive) {
        if (std::this_thread::get_id() == m_uiThread) {
            return AskOnTerminal(box);
        }
        return m_questions.Ask(box);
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

std::optional<std::string> ConsoleDesktop::WaitForAnswerLine() {
    for (;;) {
        if (auto line = m_input.NextLine()) {
            return line;
        }
        if (m_input.AtEnd()) {
            return std::nullopt;
        }
        PairWait wait = WaitEitherReadable(m_events.ReadFd(), m_input.Fd(), -1);
        if (wait.failed) {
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
        question->Answer(AskOnTerminal(question->Box()));
    }
}

void ConsoleDesktop::Post(ShellEvent event) {
    char byte = 0;
    switch (event) {
        case ShellEvent::ListenerFailed:
            byte = kEventListenerFailed;
            break;
    }
    WriteAll(m_events.WriteFd(), std::string_view(&byte, 1));
}

}  // namespace pexom
