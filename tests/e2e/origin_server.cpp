// SPDX-License-Identifier: MIT
#include "origin_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace pexom {

namespace {

// Every wait of the origin's threads is cut into slices this long, so a stop request is seen
// within one slice.
constexpr int kSliceMs = 50;

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Sends every byte, waiting in slices while the peer's window is full; false on an error, when
// stop is set, or after the deadline.
bool SendAll(int fd, std::string_view bytes, const std::atomic<bool>* stop,
             std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        if ((stop != nullptr && stop->load()) || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, kSliceMs) <= 0) {
            continue;
        }
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Looks up a bare program name on PATH, as execvp would, but before fork.
std::string ProgramPath(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        size_t colon = folders.find(':');
        std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    }
    return name;
}

// A proxy named in the environment would put something between the tests and loopback.
bool IsProxyVariable(std::string_view entry) {
    std::string name(entry.substr(0, entry.find('=')));
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name == "http_proxy" || name == "https_proxy" || name == "all_proxy" ||
           name == "no_proxy" || name == "ftp_proxy";
}

}  // namespace

OriginStep ReadHead(std::chrono::milliseconds within) {
    return {OriginStep::Action::ReadHead, {}, 0, within};
}

OriginStep ReadBytes(size_t count, std::chrono::milliseconds within) {
    return {OriginStep::Action::ReadBytes, {}, count, within};
}

OriginStep Send(std::string bytes) {
    return {OriginStep::Action::Send, std::move(bytes), 0, {}};
}

OriginStep Pause(std::chrono::milliseconds time) {
    return {OriginStep::Action::Pause, {}, 0, time};
}

OriginStep AwaitGate(std::shared_ptr<const OriginGate> gate, std::chrono::milliseconds within) {
    return {OriginStep::Action::AwaitGate, {}, 0, within, std::move(gate)};
}

OriginStep Close() {
    return {OriginStep::Action::Close, {}, 0, {}};
}

ScriptedOrigin::ScriptedOrigin(std::vector<OriginScript> scripts, const char* address,
                               uint16_t port, int backlog)
    : m_scripts(std::move(scripts)), m_address(*ParseIpAddress(address)) {
    if (Socket::CreateTcp(m_listener, m_address.family).Failed()) {
        throw std::runtime_error("origin: socket failed");
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (m_listener.Bind(m_address, port).Failed() || ::listen(m_listener.Fd(), backlog) != 0 ||
        ::getsockname(m_listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        throw std::runtime_error(std::string("origin: cannot listen on ") + address);
    }
    // Both families keep the port at the same offset.
    m_port = ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

ScriptedOrigin::~ScriptedOrigin() {
    m_stopping = true;
    m_acceptThread.join();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

std::string ScriptedOrigin::Url(const std::string& path) const {
    return "http://" + HostText(m_address) + ":" + std::to_string(m_port) + path;
}

void ScriptedOrigin::AcceptLoop() {
    while (!m_stopping) {
        if (WaitReadable(m_listener.Fd(), kSliceMs) != WaitResult::Ready) {
            continue;
        }
        Socket accepted;
        uint32_t peer = 0;
        if (m_listener.Accept(accepted, peer).Failed()) {
            continue;
        }
        std::lock_guard guard(m_lock);
        size_t index = m_connections.size();
        m_connections.emplace_back();
        if (index < m_scripts.size()) {
            m_threads.emplace_back([this, index, socket = std::move(accepted)]() mutable {
                Serve(index, std::move(socket));
            });
        } else {
            accepted.Close();
            m_connections.back().ended = true;
        }
        m_changed.notify_all();
    }
}

bool ScriptedOrigin::ReceiveSome(size_t index, int fd, int timeoutMs) {
    if (WaitReadable(fd, timeoutMs) != WaitResult::Ready) {
        return true;
    }
    char buffer[4096];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
    }
    if (got <= 0) {
        return false;
    }
    std::lock_guard guard(m_lock);
    m_connections[index].received.append(buffer, static_cast<size_t>(got));
    m_changed.notify_all();
    return true;
}

bool ScriptedOrigin::RunStep(size_t index, ConnectionState& state, const OriginStep& step) {
    using Action = OriginStep::Action;
    auto deadline = std::chrono::steady_clock::now() + step.time;
    int fd = state.socket.Fd();
    switch (step.action) {
        case Action::ReadHead:
        case Action::ReadBytes:
            for (;;) {
                {
                    std::lock_guard guard(m_lock);
                    const std::string& received = m_connections[index].received;
                    if (step.action == Action::ReadHead) {
                        size_t end = received.find("\r\n\r\n", state.taken);
                        if (end != std::string::npos) {
                            state.taken = end + 4;
                            return true;
                        }
                    } else if (received.size() - state.taken >= step.count) {
                        state.taken += step.count;
                        return true;
                    }
                }
                if (!state.peerOpen || m_stopping || std::chrono::steady_clock::now() > deadline) {
                    return false;
                }
                state.peerOpen =
                    ReceiveSome(index, fd, std::min(kSliceMs, MillisecondsUntil(deadline)));
            }
        case Action::Send:
            return SendAll(fd, step.bytes, &m_stopping, std::chrono::steady_clock::now() + 10s);
        case Action::Pause:
        case Action::AwaitGate:
            // Bytes arriving meanwhile are recorded at once, so a test can wait for them.
            while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
                if (step.action == Action::AwaitGate && step.gate->IsOpen()) {
                    return true;
                }
                int slice = std::min(kSliceMs, MillisecondsUntil(deadline));
                if (state.peerOpen) {
                    state.peerOpen = ReceiveSome(index, fd, slice);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
                }
            }
            return !m_stopping && step.action == Action::Pause;
        case Action::Close:
            // Unread bytes would turn the close into a reset, which can cost the peer the
            // answer it has not read yet.
            while (state.peerOpen && WaitReadable(fd, 0) == WaitResult::Ready) {
                state.peerOpen = ReceiveSome(index, fd, 0);
            }
            state.socket.Close();
            return true;
    }
    return false;
}

void ScriptedOrigin::Serve(size_t index, Socket socket) {
    ConnectionState state{std::move(socket), 0, true};
    bool done = true;
    for (const auto& step : m_scripts[index]) {
        if (!state.socket.IsOpen() || !RunStep(index, state, step)) {
            done = false;
            break;
        }
    }
    if (done) {
        std::lock_guard guard(m_lock);
        m_connections[index].scriptDone = true;
        m_changed.notify_all();
    }
    while (done && state.socket.IsOpen() && state.peerOpen && !m_stopping) {
        state.peerOpen = ReceiveSome(index, state.socket.Fd(), kSliceMs);
    }
    state.socket.Close();
    std::lock_guard guard(m_lock);
    m_connections[index].ended = true;
    m_changed.notify_all();
}

template <typename Done>
bool ScriptedOrigin::Wait(std::chrono::milliseconds within, Done done) const {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, within, done);
}

std::string ScriptedOrigin::Received(size_t index) const {
    std::lock_guard guard(m_lock);
    return index < m_connections.size() ? m_connections[index].received : std::string();
}

bool ScriptedOrigin::WaitForReceived(size_t index, const std::string& text,
                                     std::chrono::milliseconds within) const {
    return Wait(within, [&] {
        return index < m_connections.size() &&
               m_connections[index].received.find(text) != std::string::npos;
    });
}

size_t ScriptedOrigin::ConnectionCount() const {
    std::lock_guard guard(m_lock);
    return m_connections.size();
}

bool ScriptedOrigin::WaitForConnections(size_t count, std::chrono::milliseconds within) const {
    return Wait(within, [&] { return m_connections.size() >= count; });
}

bool ScriptedOrigin::WaitForScriptDone(size_t index, std::chrono::milliseconds within) const {
    return Wait(within,
                [&] { return index < m_connections.size() && m_connections[index].scriptDone; });
}

bool ScriptedOrigin::WaitForEnded(size_t index, std::chrono::milliseconds within) const {
    return Wait(within, [&] { return index < m_connections.size() && m_connections[index].ended; });
}

RawClient::RawClient(uint16_t port, const char* fromAddress)
    : m_socket(ConnectTo(port, fromAddress)), m_peerClosed(!m_socket.IsOpen()) {}

bool RawClient::Send(const std::string& bytes) {
    return m_socket.IsOpen() &&
           SendAll(m_socket.Fd(), bytes, nullptr, std::chrono::steady_clock::now() + 10s);
}

bool RawClient::ReceiveSome(std::chrono::steady_clock::time_point deadline) {
    if (m_peerClosed) {
        return false;
    }
    int left = MillisecondsUntil(deadline);
    WaitResult ready = WaitReadable(m_socket.Fd(), std::min(left, kSliceMs));
    if (ready == WaitResult::TimedOut) {
        return left > 0;
    }
    char buffer[4096];
    ssize_t got = ::recv(m_socket.Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return left > 0;
    }
    if (got <= 0) {
        m_peerClosed = true;
        return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
    return true;
}

std::string RawClient::Take(size_t count) {
    std::string taken = m_pending.substr(0, count);
    m_pending.erase(0, taken.size());
    return taken;
}

std::string RawClient::ReadUntil(const std::string& text, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    for (bool more = true;; more = ReceiveSome(deadline)) {
        size_t found = m_pending.find(text);
        if (found != std::string::npos) {
            return Take(found + text.size());
        }
        if (!more) {
            return Take(std::string::npos);
        }
    }
}

std::string RawClient::ReadCount(size_t count, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (m_pending.size() < count && ReceiveSome(deadline)) {
    }
    return Take(count);
}

std::string RawClient::ReadAll(std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (ReceiveSome(deadline)) {
    }
    return Take(std::string::npos);
}

bool RawClient::IsClosed(std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (ReceiveSome(deadline)) {
    }
    return m_peerClosed;
}

std::string Exchange(uint16_t proxyPort, const std::string& request,
                     std::chrono::milliseconds within) {
    RawClient client(proxyPort);
    if (!client.Send(request)) {
        return {};
    }
    return client.ReadAll(within);
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile,
                           const std::string& errorFile) {
    // Everything the child needs is made before fork: another thread may hold the allocator's
    // lock at that moment.
    std::vector<std::string> words = arguments;
    words.at(0) = ProgramPath(words[0]);
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsProxyVariable(*entry)) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errors = errorFile.empty()
                     ? output
                     : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (input < 0 || output < 0 || errors < 0) {
        for (int fd : {input, output, errors == output ? -1 : errors}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw std::runtime_error("cannot open the files of " + words[0]);
    }

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(errors, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(input);
    ::close(output);
    if (errors != output) {
        ::close(errors);
    }
    if (m_pid < 0) {
        throw std::runtime_error("fork failed for " + words[0]);
    }
}

ChildProcess::~ChildProcess() {
    Kill();
}

std::optional<int> ChildProcess::ExitCode() {
    if (!m_exitCode && m_pid > 0) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return m_exitCode;
}

void ChildProcess::Kill() {
    if (m_pid > 0 && !ExitCode()) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exitCode = 128 + SIGKILL;
    }
}

bool ChildProcess::WaitUntilAccepts(uint16_t port, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ExitCode()) {
            return false;
        }
        if (ConnectTo(port).IsOpen()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TinyproxyProcess::TinyproxyProcess(const std::vector<uint16_t>& connectPorts) : m_port(FreePort()) {
    // No User line: it stays the user that started it. Each ConnectPort line adds a port
    // CONNECT may reach; with none at all every port would be allowed.
    std::string config = "Port " + std::to_string(m_port) +
                         "\n"
                         "Listen 127.0.0.1\n"
                         "Allow 127.0.0.1\n"
                         "Timeout 30\n"
                         "MaxClients 64\n"
                         "LogLevel Info\n"
                         "ConnectPort 443\n";
    for (uint16_t port : connectPorts) {
        config += "ConnectPort " + std::to_string(port) + "\n";
    }
    WriteTextFile(m_folder.File("tinyproxy.conf"), config);
    // -d keeps it in the foreground, logging to standard error, so it dies with its child
    // process record.
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", m_folder.File("tinyproxy.conf")},
        m_folder.File("tinyproxy.log"));
    if (!m_process->WaitUntilAccepts(m_port)) {
        m_process->Kill();
        throw std::runtime_error("tinyproxy did not start: " + Log());
    }
}

std::string TinyproxyProcess::Log() const {
    return ReadTextFile(m_folder.File("tinyproxy.log"));
}

CurlResult RunCurl(const std::vector<std::string>& arguments, std::chrono::milliseconds within) {
    TempDir folder;
    char maxTime[32];
    std::snprintf(maxTime, sizeof maxTime, "%.3f", static_cast<double>(within.count()) / 1000.0);
    // -q must come first: it keeps a ~/.curlrc out of the test.
    std::vector<std::string> words = {"/usr/bin/curl", "-q",         "--silent",
                                      "--show-error",  "--max-time", maxTime};
    words.insert(words.end(), arguments.begin(), arguments.end());
    CurlResult result{-1, {}, {}};
    {
        ChildProcess curl(words, folder.File("out"), folder.File("err"));
        // curl ends itself at --max-time; the margin only covers a curl that hangs anyway.
        auto deadline = std::chrono::steady_clock::now() + within + 3s;
        while (!curl.ExitCode() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        result.exitCode = curl.ExitCode().value_or(-1);
    }
    result.output = ReadTextFile(folder.File("out"));
    result.errors = ReadTextFile(folder.File("err"));
    return result;
}

}  // namespace pexom
