// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "app/log.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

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
        client.ClientLog("FATAL ERROR: %s select() failed.", side);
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
        m_nStatus = 200;
        std::snprintf(m_szLine.data(), m_szLine.size(), "// %.*s //\r\n",
                      static_cast<int>(message.size()), message.data());
    } else {
        std::snprintf(m_szLine.data(), m_szLine.size(),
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
        if (!m_sockClient.IsOpen()) {
            return Turn::RemoteSide;
        }
        switch (PollSide(*this, m_sockClient, "local")) {
            case WaitResult::Failed:
                return Turn::End;
            case WaitResult::TimedOut:
                return Turn::RemoteSide;
            case WaitResult::Ready:
                break;
        }
        size_t held = static_cast<size_t>(m_nLocalRemain);
        ssize_t got = Receive(m_sockClient, m_szLocal, held);
        if (got <= 0) {
            if (!clientIdle) {
                ClientLogWindow("connection closed by local host.%s", got < 0 ? " (error)" : "");
            }
            CloseSocket(m_sockClient);
            if (m_fpStore && m_nContentRemain >= 1) {
                if (m_nContentRemain < kFinishCacheLimit) {
                    ClientLog("remain size is less than 50KB, continue receiving...");
                    return Turn::Next;
                }
                ClientLog("remain size exceeds 50KB, disconnecting...");
            }
            return Turn::End;
        }
        m_nLocalRemain += static_cast<int>(got);
        idleTurns = 0;
        for (;;) {
            if (m_nRequestState == 3) {
                if (m_sockRemote.IsOpen()) {
                    SendToRemote(m_szLocal.data(), static_cast<size_t>(m_nLocalRemain));
                }
                m_nPostRemain -= m_nLocalRemain;
                m_nLocalRemain = 0;
                if (m_nPostRemain <= 0) {
                    m_nRequestState = 1;
                    ClientLog("< POST data sent successfully >");
                }
                return Turn::Next;
            }
            m_szLocal[static_cast<size_t>(m_nLocalRemain)] = '\0';
            if (m_nContentRemain == -2 && m_nResponseState == 3) {
                FinishResponse();  // the client's next request ends an overlong body
            }
            int length =
                LineLength(std::span(m_szLocal).first(static_cast<size_t>(m_nLocalRemain)));
            if (length < 0) {
                if (static_cast<size_t>(m_nLocalRemain) >= kMaxReceive) {
                    Log::Error(5150);
                    m_nLocalRemain = 0;
                }
                return Turn::Next;
            }
            m_nLocalRemain -= length;
            if (m_nLocalRemain < 0) {
                ClientLog("ERROR: m_nLocalRemain is broken.");
                m_nLocalRemain = 0;
            }
            if (m_szLocal[0] == '\n' || m_szLocal[0] == '\r') {
                m_RequestLines.emplace_back("\r\n");
                if (m_nResponseState != 0) {
                    ++m_nPendingRequests;
                } else if (int r = HandleRequest(); r != 0) {
                    result = r;
                    return Turn::End;
                }
            } else {
                m_RequestLines.emplace_back(m_szLocal.data(), static_cast<size_t>(length));
            }
            if (m_nLocalRemain == 0) {
                return Turn::RemoteSide;
            }
            auto rest = std::span(m_szLocal).subspan(static_cast<size_t>(length),
                                                     static_cast<size_t>(m_nLocalRemain));
            std::memmove(m_szLocal.data(), rest.data(), rest.size());
        }
    };

    // Chunked input waiting in m_szLine: decode what can be decoded.
    auto decodeChunks = [&]() -> Turn {
        while (m_nChunkFill > 0 && DecodeChunkedInput()) {
        }
        if (m_nResponseState == 0) {
            return Turn::End;  // the connection ends after a chunked response
        }
        return Turn::Next;
    };

    auto inflate = [&]() -> Turn {
        m_zStream.next_in = reinterpret_cast<Bytef*>(m_szGzipIn.data());
        if (int r = InflateBody(); r != 0) {
            result = r;
            return Turn::End;
        }
        return Turn::Next;
    };

    auto remoteSide = [&]() -> Turn {
        if (!m_sockRemote.IsOpen()) {
            return Turn::Idle;
        }
        switch (PollSide(*this, m_sockRemote, "remote")) {
            case WaitResult::Failed:
                return Turn::End;
            case WaitResult::TimedOut:
                return Turn::Idle;
            case WaitResult::Ready:
                break;
        }
        // A body's bytes go where its framing wants them: raw chunks, compressed input, or
        // the head and plain body buffer.
        bool chunked = m_bChunked && m_nResponseState == 3;
        bool gzip = !chunked && m_bGzip && m_nResponseState == 3;
        Buffer& into = chunked ? m_szLine : (gzip ? m_szGzipIn : m_szRemote);
        size_t held = chunked ? static_cast<size_t>(m_nChunkFill)
                              : (gzip ? m_zStream.avail_in : static_cast<size_t>(m_nRemoteRemain));
        ssize_t got = Receive(m_sockRemote, into, held);
        if (got <= 0) {
            if (!clientIdle) {
                ClientLogWindow("connection closed by remote host.%s", got < 0 ? " (error)" : "");
            }
            CloseSocket(m_sockRemote);
            return Turn::End;
        }
        idleTurns = 0;
        size_t total = held + static_cast<size_t>(got);
        into[total] = '\0';
        if (chunked) {
            m_nChunkFill = static_cast<int>(total);
            return decodeChunks();
        }
        if (gzip) {
            m_zStream.avail_in = static_cast<uInt>(total);
            return inflate();
        }
        m_nRemoteRemain = static_cast<int>(total);
        for (;;) {
            if (m_nResponseState == 3) {
                if (int r = ScanAndSendBody(); r != 0) {
                    result = r;
                    return Turn::End;
                }
                return Turn::Next;
            }
            if (m_bHeadRequest) {
                // A HEAD response is passed on as it comes, never parsed.
                if (m_sockClient.IsOpen()) {
                    auto received = std::span(m_szRemote).subspan(held, static_cast<size_t>(got));
                    SendToClient(received.data(), received.size());
                }
                m_nRemoteRemain = 0;
                return Turn::Next;
            }
            if (m_nResponseState == 0) {
                ClientLog("ERROR: unexpected data from remote host.");
                m_nRemoteRemain = 0;
                return Turn::Next;
            }
            auto heldBytes = std::span(m_szRemote).first(static_cast<size_t>(m_nRemoteRemain));
            int length = LineLength(heldBytes);
            if (length < 0) {
                if (static_cast<size_t>(m_nRemoteRemain) >= kMaxReceive) {
                    ClientLog("ERROR: too long parameter received! <<<%s>>>", m_szRemote.data());
                    m_nRemoteRemain = 0;
                }
                return Turn::Idle;
            }
            std::memcpy(m_szLine.data(), m_szRemote.data(), static_cast<size_t>(length));
            m_szLine[static_cast<size_t>(length)] = '\0';
            if (int r = ProcessResponseLine(); r != 0) {
                result = r;
                return Turn::End;
            }
            if (m_nRemoteRemain == 0) {
                return Turn::Next;  // the line's handling emptied the buffer
            }
            m_nRemoteRemain = std::max(0, m_nRemoteRemain - length);
            if (m_nRemoteRemain == 0) {
                return Turn::Idle;
            }
            auto rest =
                std::span(m_szRemote)
                    .subspan(static_cast<size_t>(length), static_cast<size_t>(m_nRemoteRemain));
            if (m_nResponseState == 3 && m_bChunked) {
                std::memcpy(m_szLine.data(), rest.data(), rest.size());
                m_nChunkFill = m_nRemoteRemain;
                m_szLine[rest.size()] = '\0';
                m_nRemoteRemain = 0;
                return decodeChunks();
            }
            if (m_nResponseState == 3 && m_bGzip) {
                std::memcpy(m_szGzipIn.data(), rest.data(), rest.size());
                m_zStream.avail_in = static_cast<uInt>(rest.size());
                m_szGzipIn[rest.size()] = '\0';
                m_nRemoteRemain = 0;
                return inflate();
            }
            std::memmove(m_szRemote.data(), rest.data(), rest.size());
            m_szRemote[rest.size()] = '\0';
        }
    };

    for (;;) {
        if (!g_serverState.m_bRunning || (!m_sockClient.IsOpen() && !m_sockRemote.IsOpen())) {
            break;
        }
        if (m_nInflateStatus != 0 && m_nInflateStatus != 1) {
            result = 12;
            break;
        }
        if (m_bReportUrl.exchange(false) && !m_pszHost.empty()) {
            ClientLog("http://%s%s", m_pszHost.c_str(),
                      m_pszPath.empty() ? " (keep-alive)" : m_pszPath.c_str());
        }
        clientIdle = m_nRequestState == 1 && m_nResponseState == 0;
        Turn turn = clientSide();
        if (turn == Turn::RemoteSide) {
            clientIdle = m_nRequestState == 1 && m_nResponseState == 0;
            turn = remoteSide();
        }
        if (turn == Turn::End) {
            break;
        }
        if (turn == Turn::Next) {
            continue;
        }
        // An idle turn.
        if (m_nRequestState == 0) {
            m_nRequestState = 1;
            if (m_nPendingRequests > 0) {
                --m_nPendingRequests;
                if (int r = HandleRequest(); r != 0) {
                    result = r;
                    break;
                }
            }
        }
        WaitForEither(m_sockClient, m_sockRemote);
        if (idleTurns > kIdleTurnLimit) {
            if (!(m_nRequestState == 1 && m_nResponseState == 0)) {
                ClientLog("connection timed out.");
                if (m_nResponseState == 0 || m_nResponseState == 1) {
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
    if (result != 0 && result != 1 && m_sockClient.IsOpen()) {
        m_nStatus = 404;
        m_szLine[0] = '\0';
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
            m_nStatus = answer->status;
            std::snprintf(m_szLine.data(), m_szLine.size(), "%s", answer->text);
        } else {
            m_nStatus = answer->status;
            BuildErrorBody(answer->text);
        }
        std::string_view body(m_szLine.data());
        if (result == 12) {
            SendToClient(body.data(), body.size());  // the head has gone already
        } else {
            char head[160];
            int length = std::snprintf(head, sizeof head,
                                       "HTTP/1.0 %d ERROR\r\nContent-Length: %zu\r\nContent-Type: "
                                       "text/html\r\nConnection: close\r\n\r\n",
                                       m_nStatus, body.size());
            SendToClient(head, static_cast<size_t>(length), true);
            SendToClient(body.data(), body.size());
        }
    }
    if (result == 0 && m_nRemoteRemain > 0) {
        if (m_nResponseState == 3) {
            m_bScanActiveX = m_bScanWinOpen = m_bScanRefresh = false;
            ScanAndSendBody(true);
        } else {
            ClientLog("WARNING: %d bytes still remains in the buffer.", m_nRemoteRemain);
        }
    }
    if (m_fpStore) {
        if (m_nContentRemain < 1 && m_sockClient.IsOpen()) {
            CompleteCacheFile();
        } else {
            m_fpStore.reset();
            RemoveFile(m_szCachePath);
            ClientLog("connection is lost, deleted: %s", m_szCachePath.c_str());
        }
    }
}
