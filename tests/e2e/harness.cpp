// SPDX-License-Identifier: MIT
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/socket.h"

namespace pexom {

void WriteTextFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

namespace {

// Whether a line of standard output is kept: every one without a list, the error lines always.
bool Keeps(const std::vector<std::string>& keptLines, std::string_view line) {
    if (keptLines.empty() || line.find("ERROR") != std::string_view::npos) {
        return true;
    }
    return std::any_of(keptLines.begin(), keptLines.end(), [&](const std::string& text) {
        return line.find(text) != std::string_view::npos;
    });
}

// Binds a probe socket to the port on every address of both families; the port it got (0 on
// failure), so that a pexom listening on ::1 too finds it free.
uint16_t ProbePort(uint16_t port) {
    Socket probe;
    Socket::CreateTcp4(probe);
    if (probe.BindAnyAddress(port).Failed()) {
        return 0;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(probe.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
    uint16_t bound = ntohs(address.sin_port);
    Socket probe6;
    if (HasFamily(IpFamily::V6) && (Socket::CreateTcp(probe6, IpFamily::V6).Failed() ||
                                    probe6.Bind(IpAddress::Any(IpFamily::V6), bound).Failed())) {
        return 0;
    }
    return bound;
}

}  // namespace

uint16_t FreePort() {
    // Below the kernel's ephemeral range (32768 up), so that no outgoing connection of a
    // parallel test is given the port before its user binds it; at random, so that parallel
    // tests seldom try the same one.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (uint16_t port = ProbePort(static_cast<uint16_t>(pick(random)))) {
            return port;
        }
    }
    return ProbePort(0);
}

Socket ConnectTo(uint16_t port, const char* fromAddress) {
    IpAddress from = ParseIpAddress(fromAddress).value_or(IpAddress::Loopback(IpFamily::V4));
    Socket socket;
    if (Socket::CreateTcp(socket, from.family).Failed() || socket.Bind(from, 0).Failed()) {
        return {};
    }
    // From 127.0.0.2 and the like to 127.0.0.1; from an IPv6 address to ::1.
    if (socket.BeginConnect(IpAddress::Loopback(from.family), port).Failed()) {
        return {};
    }
    SysError outcome;
    if (WaitConnected(socket.Fd(), 10000, outcome) != WaitResult::Ready || outcome.Failed() ||
        socket.SetNonBlocking(false).Failed()) {
        return {};
    }
    return socket;
}

bool ClosedWithoutBytes(const Socket& socket, std::chrono::milliseconds within) {
    if (WaitReadable(socket.Fd(), static_cast<int>(within.count())) != WaitResult::Ready) {
        return false;
    }
    char byte;
    ssize_t got = ::recv(socket.Fd(), &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

PexomProcess::PexomProcess(const Options& options) {
    Launch(options);
}

void PexomProcess::Launch(const Options& options) {
    {
        std::lock_guard guard(m_lock);
        m_lines.clear();
        m_keptLines = options.keptLines;
        m_linesWritten = 0;
        m_partial.clear();
        m_stderr.clear();
        m_closedStreams = 0;
    }
    m_exitCode.reset();
    int in[2], out[2], err[2];
    if (options.terminal) {
        // in[0] is the terminal pexom reads, in[1] the keyboard side the test types on.
        if (::openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(in[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(in[1], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(in, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Everything the child needs is built before fork: other threads of this test may hold
    // the allocator's lock at that moment.
    std::vector<std::string> arguments = {PEXOM_BINARY};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        variables[std::string(text.substr(0, equals))] =
            equals == std::string_view::npos ? "" : std::string(text.substr(equals + 1));
    }
    // A settings file made at a first start names a cache folder under here: never the
    // user's own.
    variables["XDG_CACHE_HOME"] = options.workingFolder + "/.cache";
    for (const auto& [name, value] : options.environment) {
        variables[name] = value;
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const char* folder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (folder != nullptr && ::chdir(folder) != 0) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_stdin = in[1];
    m_stdoutReader = std::thread([this, fd = out[0]] { Collect(fd, true); });
    m_stderrReader = std::thread([this, fd = err[0]] { Collect(fd, false); });
}

void PexomProcess::Reap() {
    if (!m_exitCode) {
        ::kill(m_pid, SIGKILL);
        WaitForExit(5s);
    }
    if (m_stdin >= 0) {
        ::close(m_stdin);
        m_stdin = -1;
    }
    if (m_stdoutReader.joinable()) {
        m_stdoutReader.join();
        m_stderrReader.join();
    }
}

PexomProcess::~PexomProcess() {
    Reap();
    // The tear-down every test gets: a clean run shows no error it did not expect.
    for (const auto& line : UnexpectedErrorLines()) {
        ADD_FAILURE() << "unexpected error line of pexom: " << line.substr(0, 200);
    }
    EXPECT_FALSE(HasSanitizerReport(m_stderr)) << m_stderr;
}

void PexomProcess::ExpectErrorLine(const std::string& text) {
    std::lock_guard guard(m_lock);
    m_expectedErrors.push_back(text);
}

std::vector<std::string> PexomProcess::UnexpectedErrorLines() const {
    std::lock_guard guard(m_lock);
    std::vector<std::string> unexpected;
    for (const auto& line : m_lines) {
        if (line.find("ERROR") == std::string::npos) {
            continue;
        }
        bool expected = false;
        for (const auto& text : m_expectedErrors) {
            expected = expected || line.find(text) != std::string::npos;
        }
        if (!expected) {
            unexpected.push_back(line);
        }
    }
    return unexpected;
}

void PexomProcess::Collect(int fd, bool isStdout) {
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        std::lock_guard guard(m_lock);
        if (!isStdout) {
            m_stderr.append(buffer, static_cast<size_t>(got));
        } else {
            m_partial.append(buffer, static_cast<size_t>(got));
            size_t end;
            while ((end = m_partial.find('\n')) != std::string::npos) {
                std::string_view line = std::string_view(m_partial).substr(0, end);
                ++m_linesWritten;
                if (Keeps(m_keptLines, line)) {
                    m_lines.emplace_back(line);
                }
                m_partial.erase(0, end + 1);
            }
        }
        m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard guard(m_lock);
    ++m_closedStreams;
    m_changed.notify_all();
}

namespace {

size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    size_t found = 0;
    for (const auto& line : lines) {
        found += line.find(text) != std::string::npos ? 1 : 0;
    }
    return found;
}

}  // namespace

bool PexomProcess::WaitForLines(const std::string& text, size_t count,
                                std::chrono::milliseconds within) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, within, [&] { return Count(m_lines, text) >= count; });
}

bool PexomProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds within) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, within,
                              [&] { return m_stderr.find(text) != std::string::npos; });
}

size_t PexomProcess::CountLines(const std::string& text) const {
    std::lock_guard guard(m_lock);
    return Count(m_lines, text);
}

bool PexomProcess::WaitForLine(const std::string& text, std::chrono::milliseconds within) {
    return WaitForLines(text, 1, within);
}

uint64_t PexomProcess::LinesWritten() const {
    std::lock_guard guard(m_lock);
    return m_linesWritten;
}

std::vector<std::string> PexomProcess::StdoutLines() const {
    std::lock_guard guard(m_lock);
    return m_lines;
}

std::string PexomProcess::Stderr() const {
    std::lock_guard guard(m_lock);
    return m_stderr;
}

void PexomProcess::SendInput(const std::string& line) {
    std::string text = line + "\n";
    [[maybe_unused]] ssize_t written = ::write(m_stdin, text.data(), text.size());
}

void PexomProcess::Signal(int signal) {
    ::kill(m_pid, signal);
}

std::optional<int> PexomProcess::WaitForExit(std::chrono::milliseconds within) {
    if (m_exitCode) {
        return m_exitCode;
    }
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::unique_lock guard(m_lock);
            m_changed.wait_for(guard, 5s, [this] { return m_closedStreams == 2; });
            return m_exitCode;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

int PexomProcess::Stop() {
    if (m_exitCode) {
        return *m_exitCode;  // its process id may be another's by now
    }
    Signal(SIGTERM);
    if (auto code = WaitForExit(10s)) {
        return *code;
    }
    Signal(SIGKILL);
    return WaitForExit(5s).value_or(-1);
}

bool ReportShows(PexomProcess& pexom, const std::string& text) {
    size_t before = pexom.CountLines(text);
    for (int attempt = 0; attempt < 50; ++attempt) {
        pexom.SendInput("report");
        if (pexom.WaitForLines(text, before + 1, 200ms)) {
            return true;
        }
    }
    return false;
}

TestSettings::TestSettings(const std::string& lines)
    : port(FreePort()), path(folder.File("pexom.ini")), m_lines(lines) {
    Write();
}

bool TestSettings::ChoosesPort() const {
    return !m_lines.starts_with("port=") && m_lines.find("\nport=") == std::string::npos;
}

void TestSettings::ChooseAnotherPort() {
    port = FreePort();
    Write();
}

void TestSettings::Write() const {
    std::string chosen = ChoosesPort() ? "port=" + std::to_string(port) + "\n" : "";
    WriteTextFile(path, "[general]\n" + chosen + m_lines);
}

PexomProcess::Options TestSettings::Options() const {
    return PexomProcess::Options{{"--headless", path}, folder.Path(), {}};
}

namespace {

// What the start waits for: serving, or its port taken by a parallel test.
constexpr const char* kActiveLine = "pexom is active.";
constexpr const char* kPortTakenLine = "is not available.";

PexomProcess::Options OptionsFor(const TestSettings& settings, const StartOptions& start) {
    PexomProcess::Options options = settings.Options();
    options.environment = start.environment;
    options.terminal = start.terminal;
    if (!start.keptLines.empty()) {
        options.keptLines = start.keptLines;
        options.keptLines.insert(options.keptLines.end(), {kActiveLine, kPortTakenLine});
    }
    return options;
}

}  // namespace

RunningPexom::RunningPexom(TestSettings& settings, const StartOptions& start)
    : PexomProcess(OptionsFor(settings, start)) {
    for (int attempt = 1;; ++attempt) {
        m_started = WaitForLine(kActiveLine);
        if (m_started) {
            return;
        }
        bool portTaken = settings.ChoosesPort() && WaitForLine(kPortTakenLine, 0ms);
        if (!portTaken || attempt == 3) {
            ADD_FAILURE() << "pexom did not start: " << Stderr();
            return;
        }
        Reap();  // before its settings file is written again
        settings.ChooseAnotherPort();
        Launch(OptionsFor(settings, start));
    }
}

RunningPexom::~RunningPexom() {
    if (m_started && !WaitForExit(0ms)) {
        EXPECT_EQ(Stop(), 0);
    }
}

bool HasSanitizerReport(const std::string& text) {
    return text.find("AddressSanitizer") != std::string::npos ||
           text.find("runtime error:") != std::string::npos ||
           text.find("LeakSanitizer") != std::string::npos;
}

}  // namespace pexom
