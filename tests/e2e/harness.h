// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "temp_dir.h"

namespace pexom {

using namespace std::chrono_literals;

void WriteTextFile(const std::string& path, const std::string& content);
std::string ReadTextFile(const std::string& path);

// A loopback port that nobody listens on right now.
uint16_t FreePort();

// A TCP connection to 127.0.0.1:port from the given local address (127.0.0.x), or to [::1]:port
// from an IPv6 one ("::1").
Socket ConnectTo(uint16_t port, const char* fromAddress = "127.0.0.1");

// True when the peer closes the connection within the time without sending a byte.
bool ClosedWithoutBytes(const Socket& socket, std::chrono::milliseconds within = 5s);

// The real pexom binary, started on a settings file, with its output collected line by line.
class PexomProcess {
  public:
    struct Options {
        std::vector<std::string> arguments;  // after the program name
        std::string workingFolder;
        std::map<std::string, std::string> environment;  // added to or replacing ours
        bool terminal = false;  // standard input is a terminal (a pseudo-terminal) and not a pipe
        // Empty: every line of standard output is kept. Otherwise only the lines that hold one
        // of these texts, and the error lines; the others are only counted (a long run logs
        // millions of lines).
        std::vector<std::string> keptLines = {};
    };

    explicit PexomProcess(const Options& options);
    ~PexomProcess();
    PexomProcess(const PexomProcess&) = delete;
    PexomProcess& operator=(const PexomProcess&) = delete;

    // Waits until standard output holds a line containing text, counting from the start.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds within = 10s);
    // Waits until standard output holds count lines containing text.
    bool WaitForLines(const std::string& text, size_t count,
                      std::chrono::milliseconds within = 10s);
    std::vector<std::string> StdoutLines() const;
    size_t CountLines(const std::string& text) const;
    // Every line of standard output so far, kept or not.
    uint64_t LinesWritten() const;
    std::string Stderr() const;
    // Waits until standard error holds text.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds within = 10s);

    // Declares that standard-output lines containing text may hold "ERROR". When the process
    // is destroyed, any other line with "ERROR" fails the test, and so does a sanitizer report
    // on standard error.
    void ExpectErrorLine(const std::string& text);
    // The "ERROR" lines on standard output so far that no ExpectErrorLine covers.
    std::vector<std::string> UnexpectedErrorLines() const;

    pid_t Pid() const { return m_pid; }
    void SendInput(const std::string& line);
    void Signal(int signal);
    // The exit code once the process has ended within the time, and all of its output has
    // been collected; none while it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds within = 10s);
    // SIGTERM, then the exit code (the process is killed when it does not end in time); the
    // code at once when it has ended.
    int Stop();

  protected:
    // Ends the process (killed when it still runs) and collects the rest of its output.
    void Reap();
    // Starts the program (again, once reaped), its output collected afresh.
    void Launch(const Options& options);

  private:
    void Collect(int fd, bool isStdout);

    pid_t m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_exitCode;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_keptLines;  // as in Options
    uint64_t m_linesWritten = 0;
    std::vector<std::string> m_expectedErrors;
    std::string m_partial;
    std::string m_stderr;
    int m_closedStreams = 0;
    std::thread m_stdoutReader;
    std::thread m_stderrReader;
};

// Asks for the connection report until a new report line holds text; false when none does.
bool ReportShows(PexomProcess& pexom, const std::string& text);

// A settings file for a test: "[general]" and the given lines, port set to a free port unless
// the lines name one.
struct TestSettings {
    TempDir folder;
    uint16_t port;
    std::string path;
    explicit TestSettings(const std::string& lines = "");
    PexomProcess::Options Options() const;
    // The port is chosen here, not named by the lines: it may be changed.
    bool ChoosesPort() const;
    // Writes the file again with another free port.
    void ChooseAnotherPort();

  private:
    void Write() const;
    std::string m_lines;
};

// What a test adds to the start of a RunningPexom.
struct StartOptions {
    std::map<std::string, std::string> environment = {};  // added to or replacing ours
    bool terminal = false;                                // as in PexomProcess::Options
    // As in PexomProcess::Options; the lines of the start are kept as well.
    std::vector<std::string> keptLines = {};
};

// The start every end-to-end test begins with: pexom on the test's settings, up to its
// listener. A free port taken by a parallel test between its choice and the start is changed
// for another and pexom started again. At the end pexom is stopped, unless the test ended it,
// and must exit with 0; then PexomProcess checks its output.
class RunningPexom : public PexomProcess {
  public:
    explicit RunningPexom(TestSettings& settings, const StartOptions& start = {});
    ~RunningPexom();

    // Serving; when not, the test has been told what pexom wrote on standard error.
    bool Started() const { return m_started; }

  private:
    bool m_started = false;
};

// The sanitizer reports and error lines a clean run never shows.
bool HasSanitizerReport(const std::string& text);

}  // namespace pexom
