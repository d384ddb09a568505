// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "report/log.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr int kIdleStepMs = 50;
constexpr int kIdleTurnLimit = 2000;
constexpr int64_t kFinishCacheLimit = 50000;

enum class Turn { Next, RemoteSide, Idle, End };

// The length of the first line of held bytes, its LF included; -1 without a complete line.
int LineLength(std::span<const char> held) {
    const void* lf = std::memchr(held.data(), '\n', held.size());
    return lf == nullptr ? -1 : static_cast<int>(static_cast<const char*>(lf) - held.data() + 1);
}

// Polls one side without waiting; a failed poll is that side's fatal error.
WaitResult PollSide(ProxyClient& client, const Socket& socket, const char* side) {
    SysError error;
    WaitResult wait = WaitReadable(socket.Fd(), 0, &error);
    if (wait == WaitResult::Failed) {
        client.m_log.Line("FATAL ERROR: %s select() failed.", side);
    }
    return wait;
}

// Waits up to the idle step for either open socket to have something to say.
void WaitForEither(const Socket& client, const Socket& remote) {
    pollfd fds[2] = {{client.Fd(), POLLIN, 0}, {remote.Fd(), POLLIN, 0}};
    ::poll(fds, 2, kIdleStepMs);
}

// Receives into the free room of a buffer after the held bytes, never past the room for the
// NUL: the received count, 0 for an orderly close, -1 for an error.
ssize_t Receive(const Socket& socket, Buffer& buffer, size_t held) {
    std::span<char> room = std::span(buffer).subspan(held, kMaxReceive - held);
    for (;;) {
        ssize_t got = ::recv(socket.Fd(), room.data(), room.size(), 0);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

struct ErrorAnswer {
    int code;
    int status;
    const char* text;
    bool isBody;  // the text is the whole body
};

constexpr ErrorAnswer kErrorAnswers[] = {
    {2, 404, "404 not found", false},
    {3, 404, "Unsupported request", false},
    {4, 400, "400 Bad Request", false},
    {5, 404, "Can't resolve host's name", false},
    {6, 404, "Connection failed", false},
    {7, 404, "Relay proxy is unavailable", false},
    {8, 200, "// ERROR: null content //\r\n", true},
    {9, 200, "// banner //\r\n", true},
    {10, 200, "// void //\r\n", true},
    {11, 404, "Connection timed out", false},
    {12, 404, "gzip stream extraction error", false},
};

}  // namespace

void ProxyClient::BuildErrorBody(std::string_view message) {
    if (ContentKind() == 3) {
        // A page that loads a style sheet or a script meets a harmless comment.
        m_status = 200;
        std::snprintf(m_line.data(), m_line.size(), "// %.*s //\r\n",
                      static_cast<int>(message.size()), message.data());
    } else {
        std::snprintf(m_line.data(), m_line.size(),
                      "<HTML><BODY>\r\n<H3>pexom error</H3>\r\n%.*s<BR>\r\n</BODY></HTML>\r\n",
                      static_cast<int>(message.size()), message.data());
    }
}

// The relay of one connection: turns over the client side, the remote side and an idle wait,
// until a side closes, an error or a time-out ends it; then the proxy's own answer, if any.
void ProxyClient::Relay() {
    int result = 0;
    int idleTurns = 0;
    bool clientIdle = false;

    // Client side: line mode cuts request heads, body mode forwards a request body.
    auto clientSide = [&]() -> Turn {
        if (!m_clientSocket.IsOpen()) {
            return Turn::RemoteSide;
        }
        switch (PollSide(*this, m_clientSocket, "local")) {
            case WaitResult::Failed:
                return Turn::End;
            case WaitResult::TimedOut:
                return Turn::RemoteSide;
            case WaitResult::Ready:
                break;
        }
        size_t held = static_cast<size_t>(m_localRemain);
        ssize_t got = Receive(m_clientSocket, m_local, held);
        if (got <= 0) {
            if (!clientIdle) {
                m_log.WindowLine("connection closed by local host.%s", got < 0 ? " (error)" : "");
            }
            CloseSocket(m_clientSocket);
            if (m_store && m_contentRemain >= 1) {
                if (m_contentRemain < kFinishCacheLimit) {
                    m_log.Line("remain size is less than 50KB, continue receiving...");
                    return Turn::Next;
                }
                m_log.Line("remain size exceeds 50KB, disconnecting...");
            }
            return Turn::End;
        }
        m_localRemain += static_cast<int>(got);
        idleTurns = 0;
        for (;;) {
            if (m_requestState == 3) {
                if (m_remoteSocket.IsOpen()) {
                    SendToRemote(m_local.data(), static_cast<size_t>(m_localRemain));
                }
                m_postRemain -= m_localRemain;
                m_localRemain = 0;
                if (m_postRemain <= 0) {
                    m_requestState = 1;
                    m_log.Line("< POST data sent successfully >");
                }
                return Turn::Next;
            }
            m_local[static_cast<size_t>(m_localRemain)] = '\0';
            if (m_contentRemain == -2 && m_responseState == 3) {
                FinishResponse();  // the client's next request ends an overlong body
            }
            int length = LineLength(std::span(m_local).first(static_cast<size_t>(m_localRemain)));
            if (length < 0) {
                if (static_cast<size_t>(m_localRemain) >= kMaxReceive) {
                    Log::Error(5150);
                    m_localRemain = 0;
                }
                return Turn::Next;
            }
            m_localRemain -= length;
            if (m_localRemain < 0) {
                m_log.Line("ERROR: m_localRemain is broken.");
                m_localRemain = 0;
            }
            if (m_local[0] == '\n' || m_local[0] == '\r') {
                m_requestLines.emplace_back("\r\n");
                if (m_responseState != 0) {
                    ++m_pendingRequests;
                } else if (int r = HandleRequest(); r != 0) {
                    result = r;
                    return Turn::End;
                }
            } else {
                m_requestLines.emplace_back(m_local.data(), static_cast<size_t>(length));
            }
            if (m_localRemain == 0) {
                return Turn::RemoteSide;
            }
            auto rest = std::span(m_local).subspan(static_cast<size_t>(length),
                                                   static_cast<size_t>(m_localRemain));
            std::memmove(m_local.data(), rest.data(), rest.size());
        }
    };

    // Chunked input waiting in m_line: decode what can be decoded.
    auto decodeChunks = [&]() -> Turn {
        while (m_chunkFill > 0 && DecodeChunkedInput()) {
        }
        if (m_responseState == 0) {
            return Turn::End;  // the connection ends after a chunked response
        }
        return Turn::Next;
    };

    auto inflate = [&]() -> Turn {
        m_inflater.next_in = reinterpret_cast<Bytef*>(m_gzipIn.data());
        if (int r = InflateBody(); r != 0) {
            result = r;
            return Turn::End;
        }
        return Turn::Next;
    };

    auto remoteSide = [&]() -> Turn {
        if (!m_remoteSocket.IsOpen()) {
            return Turn::Idle;
        }
        switch (PollSide(*this, m_remoteSocket, "remote")) {
            case WaitResult::Failed:
                return Turn::End;
            case WaitResult::TimedOut:
                return Turn::Idle;
            case WaitResult::Ready:
                break;
        }
        // A body's bytes go where its framing wants them: raw chunks, compressed input, or
        // the head and plain body buffer.
        bool chunked = m_chunked && m_responseState == 3;
        bool gzip = !chunked && m_gzip && m_responseState == 3;
        Buffer& into = chunked ? m_line : (gzip ? m_gzipIn : m_remote);
        size_t held = chunked ? static_cast<size_t>(m_chunkFill)
                              : (gzip ? m_inflater.avail_in : static_cast<size_t>(m_remoteRemain));
        ssize_t got = Receive(m_remoteSocket, into, held);
        if (got <= 0) {
            if (!clientIdle) {
                m_log.WindowLine("connection closed by remote host.%s", got < 0 ? " (error)" : "");
            }
            CloseSocket(m_remoteSocket);
            return Turn::End;
        }
        idleTurns = 0;
        size_t total = held + static_cast<size_t>(got);
        into[total] = '\0';
        if (chunked) {
            m_chunkFill = static_cast<int>(total);
            return decodeChunks();
        }
        if (gzip) {
            m_inflater.avail_in = static_cast<uInt>(total);
            return inflate();
        }
        m_remoteRemain = static_cast<int>(total);
        for (;;) {
            if (m_responseState == 3) {
                if (int r = ScanAndSendBody(); r != 0) {
                    result = r;
                    return Turn::End;
                }
                return Turn::Next;
            }
            if (m_headRequest) {
                // A HEAD response is passed on as it comes, never parsed.
                if (m_clientSocket.IsOpen()) {
                    auto received = std::span(m_remote).subspan(held, static_cast<size_t>(got));
                    SendToClient(received.data(), received.size());
                }
                m_remoteRemain = 0;
                return Turn::Next;
            }
            if (m_responseState == 0) {
                m_log.Line("ERROR: unexpected data from remote host.");
                m_remoteRemain = 0;
                return Turn::Next;
            }
            auto heldBytes = std::span(m_remote).first(static_cast<size_t>(m_remoteRemain));
            int length = LineLength(heldBytes);
            if (length < 0) {
                if (static_cast<size_t>(m_remoteRemain) >= kMaxReceive) {
                    m_log.Line("ERROR: too long parameter received! <<<%s>>>", m_remote.data());
                    m_remoteRemain = 0;
                }
                return Turn::Idle;
            }
            std::memcpy(m_line.data(), m_remote.data(), static_cast<size_t>(length));
            m_line[static_cast<size_t>(length)] = '\0';
            if (int r = ProcessResponseLine(); r != 0) {
                result = r;
                return Turn::End;
            }
            if (m_remoteRemain == 0) {
                return Turn::Next;  // the line's handling emptied the buffer
            }
            m_remoteRemain = std::max(0, m_remoteRemain - length);
            if (m_remoteRemain == 0) {
                return Turn::Idle;
            }
            auto rest = std::span(m_remote).subspan(static_cast<size_t>(length),
                                                    static_cast<size_t>(m_remoteRemain));
            if (m_responseState == 3 && m_chunked) {
                std::memcpy(m_line.data(), rest.data(), rest.size());
                m_chunkFill = m_remoteRemain;
                m_line[rest.size()] = '\0';
                m_remoteRemain = 0;
                return decodeChunks();
            }
            if (m_responseState == 3 && m_gzip) {
                std::memcpy(m_gzipIn.data(), rest.data(), rest.size());
                m_inflater.avail_in = static_cast<uInt>(rest.size());
                m_gzipIn[rest.size()] = '\0';
                m_remoteRemain = 0;
                return inflate();
            }
            std::memmove(m_remote.data(), rest.data(), rest.size());
            m_remote[rest.size()] = '\0';
        }
    };

    for (;;) {
        if (!g_serverState.m_running || (!m_clientSocket.IsOpen() && !m_remoteSocket.IsOpen())) {
            break;
        }
        if (m_inflateStatus != 0 && m_inflateStatus != 1) {
            result = 12;
            break;
        }
        if (m_reportUrl.exchange(false) && !m_host.empty()) {
            m_log.Line("http://%s%s", m_host.c_str(),
                       m_path.empty() ? " (keep-alive)" : m_path.c_str());
        }
        clientIdle = m_requestState == 1 && m_responseState == 0;
        Turn turn = clientSide();
        if (turn == Turn::RemoteSide) {
            clientIdle = m_requestState == 1 && m_responseState == 0;
            turn = remoteSide();
        }
        if (turn == Turn::End) {
            break;
        }
        if (turn == Turn::Next) {
            continue;
        }
        // An idle turn.
        if (m_requestState == 0) {
            m_requestState = 1;
            if (m_pendingRequests > 0) {
                --m_pendingRequests;
                if (int r = HandleRequest(); r != 0) {
                    result = r;
                    break;
                }
            }
        }
        WaitForEither(m_clientSocket, m_remoteSocket);
        if (idleTurns > kIdleTurnLimit) {
            if (!(m_requestState == 1 && m_responseState == 0)) {
                m_log.Line("connection timed out.");
                if (m_responseState == 0 || m_responseState == 1) {
                    result = 11;
                }
            }
            break;
        }
        ++idleTurns;
    }
    EndRelay(result);
}

void ProxyClient::EndRelay(int result) {
    if (result != 0 && result != 1 && m_clientSocket.IsOpen()) {
        m_status = 404;
        m_line[0] = '\0';
        const ErrorAnswer* answer = nullptr;
        for (const ErrorAnswer& each : kErrorAnswers) {
            if (each.code == result) {
                answer = &each;
            }
        }
        if (answer == nullptr) {
            answer = &kErrorAnswers[0];
        }
        if (answer->isBody) {
            m_status = answer->status;
            std::snprintf(m_line.data(), m_line.size(), "%s", answer->text);
        } else {
            m_status = answer->status;
            BuildErrorBody(answer->text);
        }
        std::string_view body(m_line.data());
        if (result == 12) {
            SendToClient(body.data(), body.size());  // the head has gone already
        } else {
            char head[160];
            int length = std::snprintf(head, sizeof head,
                                       "HTTP/1.0 %d ERROR\r\nContent-Length: %zu\r\nContent-Type: "
                                       "text/html\r\nConnection: close\r\n\r\n",
                                       m_status, body.size());
            SendToClient(head, static_cast<size_t>(length), true);
            SendToClient(body.data(), body.size());
        }
    }
    if (result == 0 && m_remoteRemain > 0) {
        if (m_responseState == 3) {
            m_scanActiveX = m_scanWinOpen = m_scanRefresh = false;
            ScanAndSendBody(true);
        } else {
            m_log.Line("WARNING: %d bytes still remains in the buffer.", m_remoteRemain);
        }
    }
    if (m_store) {
        if (m_contentRemain < 1 && m_clientSocket.IsOpen()) {
            CompleteCacheFile();
        } else {
            m_store.reset();
            RemoveFile(m_cachePath);
            m_log.Line("connection is lost, deleted: %s", m_cachePath.c_str());
        }
    }
}

}  // namespace pexom
