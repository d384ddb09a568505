// SPDX-License-Identifier: MIT
#include "app/console/console_desktop.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"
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
    ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
    return true;
}

std::optional<std::string> InputLines::WaitForLine() {
    for (;;) {
        if (auto line = NextLine()) {
            return line;
        }
        if (!ReadOnce()) {
            return NextLine();
        }
    }
}

ConsoleDesktop::ConsoleDesktop(InputLines& input, int eventFd)
    : m_input(input), m_eventFd(eventFd), m_interactive(::isatty(input.Fd()) == 1) {}

void ConsoleDesktop::ShowLogLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    WriteAll(STDOUT_FILENO, text);
}

BoxAnswer ConsoleDesktop::ShowBox(const BoxRequest& box) {
    std::lock_guard guard(m_boxLock);
    std::string text = std::string(box.title) + ": " + std::string(box.text) + "\n";
    WriteAll(STDERR_FILENO, text);
    if (box.buttons != BoxButtons::OkCancel || !m_interactive) {
        return box.defaultAnswer;
    }
    const char* prompt = box.defaultAnswer == BoxAnswer::Ok ? "[OK/cancel] " : "[ok/CANCEL] ";
    for (;;) {
        WriteAll(STDERR_FILENO, prompt);
        auto line = m_input.WaitForLine();
        if (!line) {
            return box.defaultAnswer;
        }
        if (line->empty()) {
            return box.defaultAnswer;
        }
        if (auto answer = ParseAnswer(*line)) {
            return *answer;
        }
    }
}

void ConsoleDesktop::Post(ShellEvent event) {
    char byte = 0;
    switch (event) {
        case ShellEvent::ListenerFailed:
            byte = kEventListenerFailed;
            break;
    }
    WriteAll(m_eventFd, std::string_view(&byte, 1));
}

}  // namespace pexom
