// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/console_io.h"
#include "report/desktop.h"
#include "report/question_queue.h"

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

  private:
    int m_fd;
    bool m_atEnd = false;
    std::string m_pending;
};

// Bytes on the event pipe.
inline constexpr char kEventListenerFailed = 'L';
inline constexpr char kEventTerminate = 'T';
inline constexpr char kEventQuestion = 'Q';   // a question waits for the UI thread
inline constexpr char kEventListening = 'A';  // the listener serves its port
inline constexpr char kEventReload = 'R';     // SIGHUP: read the settings and lists again

// The headless front-end's side of the Desktop port: log lines to standard output, boxes to
// standard error as "TITLE: TEXT". Questions are asked on the terminal when standard input is
// one, and otherwise take their default answer, so pexom never waits for nobody. The thread
// that constructs it is the UI thread: the only one that reads the input. A question from any
// other thread is queued, the UI thread is woken through the event pipe, and the asker waits
// for the answer.
class ConsoleDesktop final : public Desktop {
  public:
    ConsoleDesktop(InputLines& input, const EventPipe& events, bool interactive,
                   int boxFd = STDERR_FILENO);
    ~ConsoleDesktop() override;

    void ShowLogLine(std::string_view line) override;
    void ShowLogLines(std::span<const std::string> lines) override;
    BoxAnswer ShowBox(const BoxRequest& box) override;
    // "TITLE: URL" on standard error; on a terminal, then the question, answered by a line
    // ("d" or "e", "always" to record the prefix, "?" for the detail), Disable after the
    // time-out.
    ScriptAlertAnswer ShowScriptAlert(const ScriptAlertRequest& alert) override;
    void Post(ShellEvent event) override;

    // UI thread, when kEventQuestion arrives: asks every waiting question in turn.
    void AskWaitingQuestions();
    // UI thread: a stop event (kEventTerminate or kEventListenerFailed) that arrived while a
    // question was asked. It cancelled that question and closed the queue; the caller stops.
    std::optional<char> StopEvent() const { return m_stopEvent; }
    // The UI thread will not ask any more: waiting and later questions take their default.
    void CloseQuestions() { m_questions.Close(); }

  private:
    BoxAnswer AskOnTerminal(const BoxRequest& box);
    ScriptAlertAnswer AlertOnTerminal(const ScriptAlertRequest& alert);
    // The next input line; none at the end of input, when a stop event came first, or after
    // timeoutMs (-1: no time limit).
    std::optional<std::string> WaitForAnswerLine(int timeoutMs = -1);

    InputLines& m_input;
    const EventPipe& m_events;
    bool m_interactive;
    int m_boxFd;
    std::thread::id m_uiThread;
    std::mutex m_boxLock;  // one box's lines at a time on standard error
    QuestionQueue m_questions;
    std::optional<char> m_stopEvent;
};

}  // namespace pexom
