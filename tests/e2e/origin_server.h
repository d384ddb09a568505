// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "platform/socket.h"
#include "temp_dir.h"

namespace pexom {

// A point in a script that the test lets the origin pass, when it has seen what it wants to
// see meanwhile.
class OriginGate {
  public:
    void Open() { m_open = true; }
    bool IsOpen() const { return m_open; }

  private:
    std::atomic<bool> m_open{false};
};

// One step of what a scripted origin does on a connection. A read step that does not complete
// within its time (or because the peer closed) ends the script there, and so does a gate that
// is not opened in time.
struct OriginStep {
    enum class Action { ReadHead, ReadBytes, Send, Pause, AwaitGate, Close };
    Action action;
    std::string bytes;                                 // Send
    size_t count = 0;                                  // ReadBytes
    std::chrono::milliseconds time{0};                 // Pause; the bound of a read step or a gate
    std::shared_ptr<const OriginGate> gate = nullptr;  // AwaitGate
};
using OriginScript = std::vector<OriginStep>;

// Reads until the bytes not yet taken by an earlier read step hold "\r\n\r\n", and takes them
// up to it; bytes after it stay for the next step.
OriginStep ReadHead(std::chrono::milliseconds within = 5s);
OriginStep ReadBytes(size_t count, std::chrono::milliseconds within = 5s);
OriginStep Send(std::string bytes);
OriginStep Pause(std::chrono::milliseconds time);
// Waits until the gate is open, recording what arrives meanwhile.
OriginStep AwaitGate(std::shared_ptr<const OriginGate> gate,
                     std::chrono::milliseconds within = 20s);
OriginStep Close();

// An origin server on 127.0.0.1 that runs a script per accepted connection (the first
// connection the first script, and so on) and records the exact bytes each one received.
// A script that does not end in Close keeps its connection open, still recording, until the
// peer closes it or the origin is destroyed. Connections beyond the scripts are counted and
// closed at once. Every connection has its own thread; all of them end in the destructor.
class ScriptedOrigin {
  public:
    // Listens on the address (127.0.0.1 unless told; "::1" for IPv6) on port (0: one the system
    // picks) with the backlog given.
    explicit ScriptedOrigin(std::vector<OriginScript> scripts, const char* address = "127.0.0.1",
                            uint16_t port = 0, int backlog = 64);
    ~ScriptedOrigin();
    ScriptedOrigin(const ScriptedOrigin&) = delete;
    ScriptedOrigin& operator=(const ScriptedOrigin&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& path = "/") const;

    // Everything connection index has received so far; empty before it was accepted.
    std::string Received(size_t index) const;
    // Waits until connection index has received bytes containing text.
    bool WaitForReceived(size_t index, const std::string& text,
                         std::chrono::milliseconds within = 5s) const;
    size_t ConnectionCount() const;
    bool WaitForConnections(size_t count, std::chrono::milliseconds within = 5s) const;
    // Waits until connection index ran every step of its script.
    bool WaitForScriptDone(size_t index, std::chrono::milliseconds within = 5s) const;
    // Waits until connection index is closed, by its script or by the peer.
    bool WaitForEnded(size_t index, std::chrono::milliseconds within = 5s) const;

  private:
    struct Connection {
        std::string received;
        bool scriptDone = false;
        bool ended = false;
    };

    // The serving thread's own view of its connection.
    struct ConnectionState {
        Socket socket;
        size_t taken;  // bytes of the record consumed by read steps
        bool peerOpen;
    };

    void AcceptLoop();
    void Serve(size_t index, Socket socket);
    // Receives what arrives within the time into connection index: false once the peer has
    // closed or the socket failed.
    bool ReceiveSome(size_t index, int fd, int timeoutMs);
    bool RunStep(size_t index, ConnectionState& state, const OriginStep& step);
    template <typename Done>
    bool Wait(std::chrono::milliseconds within, Done done) const;

    std::vector<OriginScript> m_scripts;
    IpAddress m_address;
    Socket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Connection> m_connections;
    std::vector<std::thread> m_threads;  // only the accept thread adds to it
    std::thread m_acceptThread;
};

// A plain TCP client for exchanges where the bytes on the wire, or a kept-alive connection,
// are the point. Bytes read past what a call returns stay for the next call.
class RawClient {
  public:
    explicit RawClient(uint16_t port, const char* fromAddress = "127.0.0.1");

    bool IsConnected() const { return m_socket.IsOpen(); }
    bool Send(const std::string& bytes);
    // Everything up to and including the first text in the bytes not yet returned; on time-out
    // or close, whatever arrived (so the caller sees a missing text as a shorter result).
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds within = 5s);
    // The next count bytes, or fewer on time-out or close.
    std::string ReadCount(size_t count, std::chrono::milliseconds within = 5s);
    // Everything until the peer closes or the time is up.
    std::string ReadAll(std::chrono::milliseconds within = 5s);
    // Whether the peer closes the connection within the time; bytes arriving meanwhile are
    // kept for the next read.
    bool IsClosed(std::chrono::milliseconds within = 0ms);

  private:
    // Receives what arrives within the remaining time of the deadline into m_pending: false
    // once the peer has closed or the time is up.
    bool ReceiveSome(std::chrono::steady_clock::time_point deadline);
    std::string Take(size_t count);

    Socket m_socket;
    std::string m_pending;
    bool m_peerClosed = false;
};

// Connects, sends the request, and returns every byte until the proxy closes the connection
// or the time is up.
std::string Exchange(uint16_t proxyPort, const std::string& request,
                     std::chrono::milliseconds within = 5s);

// A child process with standard input from /dev/null, its output in files (standard error in
// the output file unless one is named for it), and no proxy variables in its environment;
// killed and reaped in the destructor.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile,
                 const std::string& errorFile = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once the process has ended; none while it still runs.
    std::optional<int> ExitCode();
    // Waits until the process accepts on 127.0.0.1:port; false when it ends or the time is up.
    bool WaitUntilAccepts(uint16_t port, std::chrono::milliseconds within = 10s);
    void Kill();

  private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

// Debian's tinyproxy, started on a free loopback port as a relay proxy for pexom or curl.
class TinyproxyProcess {
  public:
    // connectPorts: the ports CONNECT may reach besides 443.
    explicit TinyproxyProcess(const std::vector<uint16_t>& connectPorts = {});
    uint16_t Port() const { return m_port; }
    std::string Log() const;

  private:
    TempDir m_folder;
    uint16_t m_port;
    std::unique_ptr<ChildProcess> m_process;
};

struct CurlResult {
    int exitCode;  // -1 when curl had to be killed
    std::string output;
    std::string errors;
};

// Runs /usr/bin/curl with the arguments, no configuration file and no proxy from the
// environment, bounded by --max-time within.
CurlResult RunCurl(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds within = 5s);

}  // namespace pexom
