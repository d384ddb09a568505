// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "report/desktop.h"

namespace pexom {

// Reads standard input line by line without ever blocking the caller's loop.
class InputLines {
  public:
    explicit InputLines(int fd) : m_fd(fd) {}
    int Fd() const { return m_fd; }
    bool AtEnd() const { return m_atEnd; }
    // One read of what is there, for a caller that polled the descriptor readable; it never
    // waits for more. False at the end of input.
    bool ReadOnce();
    // The next complete line read so far (at the end of input, what is left), if any.
    std::optional<std::string> NextLine();
    // The next complete line, waiting for it; none at the end of input.
    std::optional<std::string> WaitForLine();

  private:
    int m_fd;
    bool m_atEnd = false;
    std::string m_pending;
};

// The headless front-end's side of the Desktop port: log lines to standard output, boxes to
// standard error as "TITLE: TEXT". Questions are asked on the terminal when standard input is
// one, and otherwise take their default answer, so pexom never waits for nobody.
class ConsoleDesktop final : public Desktop {
  public:
    ConsoleDesktop(InputLines& input, int eventFd);

    void ShowLogLine(std::string_view line) override;
    BoxAnswer ShowBox(const BoxRequest& box) override;
    // "TITLE: URL" on standard error; on a terminal, then the question, answered by a line
    // ("d" or "e", "always" to record the prefix, "?" for the detail), Disable after the
    // time-out.
    ScriptAlertAnswer ShowScriptAlert(const ScriptAlertRequest& alert) override;
    void Post(ShellEvent event) override;

  private:
    InputLines& m_input;
    int m_eventFd;
    bool m_interactive;
    std::mutex m_boxLock;
};

// Bytes on the event pipe.
inline constexpr char kEventListenerFailed = 'L';
inline constexpr char kEventTerminate = 'T';

}  // namespace pexom
