// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "platform/clock.h"
#include "platform/head_limit.h"
#include "report/log.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr int kIdleStepMs = 50;
constexpr int kIdleTurnLimit = 2000;
constexpr int64_t kFinishCacheLimit = 50000;
// Queued request lines, of one head or of heads waiting for an answer: browsers send a few
// dozen at most.
constexpr size_t kMaxQueuedLines = 128;

enum class Turn { Next, RemoteSide, Idle, End };

// The length of the first line of held bytes, its LF included; none without a complete line.
std::optional<size_t> LineLength(std::span<const char> held) {
    const void* lf = std::memchr(held.data(), '\n', held.size());
    if (lf == nullptr) {
        return std::nullopt;
    }
    return static_cast<size_t>(static_cast<const char*>(lf) - held.data() + 1);
}

// Receives what waits into the room, never past the room for the NUL and never waiting: the
// count, 0 for an orderly close, -1 for an error; none when nothing waits.
std::optional<long> Receive(const Socket& socket, std::span<char> room) {
    return socket.TryReceive(room.first(std::min(room.size(), kMaxReceive)));
}

// What the last wait found on one side: a receive is tried unless it found nothing there.
// Stale after a turn; a wrong guess only costs a call that finds nothing.
bool MayBeReadable(const std::optional<short>& found) {
    return !found || IsReadableEvent(*found) || IsInvalidEvent(*found);
}

}  // namespace

// The relay of one connection: turns over the client side, the remote side and an idle wait,
// until a side closes, an error or a time-out ends it; then the proxy's own answer, if any.
void ProxyClient::Relay() {
    Log::ThreadLineBatch lineBatch;
    Answer result = Answer::None;
    int idleTurns = 0;
    bool clientIdle = false;
    // The events the last wait found on each side, for the turn after it.
    std::optional<short> clientFound;
    std::optional<short> remoteFound;
    auto isIdle = [&] {
        return m_input.m_state == RequestState::ReadingHead &&
               m_response.m_state == ResponseState::Idle;
    };
    auto ended = [&](Answer answer) {
        result = answer;
        return Turn::End;
    };

    // Client side: line mode cuts request heads, body mode forwards a request body.
    auto clientSide = [&]() -> Turn {
        const Socket& client = m_sockets.Client();
        if (!client.IsOpen() || !MayBeReadable(std::exchange(clientFound, std::nullopt))) {
            return Turn::RemoteSide;
        }
        ClientInput& input = m_input;
        std::optional<long> received = Receive(
            client,
            std::span(input.m_held).subspan(input.m_heldCount, kMaxReceive - input.m_heldCount));
        if (!received) {
            return Turn::RemoteSide;
        }
        long got = *received;
        if (got <= 0) {
            if (!clientIdle) {
                m_log.WindowLine("connection closed by local host.%s", got < 0 ? " (error)" : "");
            }
            m_sockets.CloseClient();
            if (m_cache.IsStoring() && m_body.BytesDue() > 0) {
                if (m_body.BytesDue() < kFinishCacheLimit) {
                    m_log.Line("remain size is less than 50KB, continue receiving...");
                    return Turn::Next;
                }
                m_log.Line("remain size exceeds 50KB, disconnecting...");
            }
            return Turn::End;
        }
        input.m_heldCount += static_cast<size_t>(got);
        idleTurns = 0;
        for (;;) {
            if (input.m_state == RequestState::ForwardingBody) {
                // Only the body's own bytes go on: what follows it is the next request, to be
                // read and judged as any other.
                size_t bodyBytes = static_cast<size_t>(
                    std::min<int64_t>(input.m_postRemain, static_cast<int64_t>(input.m_heldCount)));
                if (m_sockets.Remote().IsOpen()) {
                    m_sockets.SendToRemote(std::span(input.m_held).first(bodyBytes));
                }
                input.m_postRemain -= static_cast<int64_t>(bodyBytes);
                input.m_heldCount -= bodyBytes;
                std::memmove(input.m_held.data(), input.m_held.data() + bodyBytes,
                             input.m_heldCount);
                if (input.m_postRemain <= 0) {
                    input.m_state = RequestState::ReadingHead;
                    m_log.Line("< POST data sent successfully >");
                }
                if (input.m_heldCount == 0) {
                    return Turn::Next;
                }
                continue;
            }
            input.m_held[input.m_heldCount] = '\0';
            auto length = LineLength(std::span(input.m_held).first(input.m_heldCount));
            if (!length) {
                if (input.m_heldCount >= kMaxReceive) {
                    Log::Error(5150);
                    input.m_heldCount = 0;
                    // The rest of the line must not be read as a line of its own: its
                    // text would be a header, even a Content-Length, of the sender's choice.
                    return ended(m_response.m_state == ResponseState::Idle ? Answer::BadRequest
                                                                           : Answer::None);
                }
                return Turn::Next;
            }
            input.m_heldCount -= *length;
            // Only CR LF or a bare LF is a blank line; a line that only starts with CR is a line.
            bool headEnd = *length == 1 || (*length == 2 && input.m_held[0] == '\r');
            // A head that never ends, or heads piling up behind an answer, would hold memory
            // without bound; the blank line of a full head still fits.
            if (input.m_requestLines.size() >= kMaxQueuedLines + (headEnd ? 1 : 0)) {
                m_log.Line("ERROR: too many header lines received!");
                return ended(m_response.m_state == ResponseState::Idle ? Answer::BadRequest
                                                                       : Answer::None);
            }
            if (headEnd) {
                input.m_requestLines.emplace_back("\r\n");
                input.m_headStartMs.reset();  // what follows is the next head's, timed anew
                // What follows the head moves to the front first: a tunnel that the head
                // opens takes it along.
                std::memmove(input.m_held.data(), input.m_held.data() + *length, input.m_heldCount);
                if (m_response.m_state != ResponseState::Idle) {
                    ++input.m_pendingRequests;
                } else if (Answer r = HandleRequest(); r != Answer::None) {
                    return ended(r);
                } else {
                    // The answer to a request just sent is not there yet: the wait finds it.
                    remoteFound = short{0};
                }
                if (input.m_heldCount == 0) {
                    return Turn::RemoteSide;
                }
                continue;
            }
            input.m_requestLines.emplace_back(input.m_held.data(), *length);
            if (input.m_heldCount == 0) {
                return Turn::RemoteSide;
            }
            auto rest = std::span(input.m_held).subspan(*length, input.m_heldCount);
            std::memmove(input.m_held.data(), rest.data(), rest.size());
        }
    };

    // What the body pipeline's step means for the relay.
    auto bodyStep = [&](BodyPipeline::Step step) -> Turn {
        if (std::optional<Answer> end = FollowBodyStep(step)) {
            return ended(*end);
        }
        return Turn::Next;
    };

    // A body that is neither scanned, decoded, re-framed nor stored moves from socket to socket
    // in large pieces through a pipe; counted as the 4 KiB path counts it. None: the pipe
    // cannot be used, the caller takes the 4 KiB path.
    auto bulkBody = [&]() -> std::optional<Turn> {
        if (!m_bulk.Open()) {
            return std::nullopt;
        }
        // Bytes past the announced length stay with the server, which is then out of step:
        // they are never taken for the client's next answer.
        std::optional<long> moved = m_bulk.TakeFrom(m_sockets.Remote(), m_body.BulkLimit());
        if (!m_bulk.IsUsable()) {
            return std::nullopt;
        }
        if (!moved) {
            return Turn::Idle;
        }
        if (*moved <= 0) {
            if (!clientIdle) {
                m_log.WindowLine("connection closed by remote host.%s",
                                 *moved < 0 ? " (error)" : "");
            }
            m_sockets.CloseRemote();
            return Turn::End;
        }
        idleTurns = 0;
        m_sockets.FlushClient();
        m_bulk.DrainTo(m_sockets.Client());
        if (m_body.MovedInBulk(static_cast<size_t>(*moved)) == BodyPipeline::Step::Complete) {
            FinishResponse();
            remoteFound = short{0};  // the server has said all it has to say
        }
        return Turn::Next;
    };

    auto remoteSide = [&]() -> Turn {
        const Socket& remote = m_sockets.Remote();
        std::optional<short> found = std::exchange(remoteFound, std::nullopt);
        if (!remote.IsOpen() || !MayBeReadable(found)) {
            return Turn::Idle;
        }
        bool inBody = m_response.m_state == ResponseState::Body;
        if (inBody && CanMoveBodyInBulk()) {
            // A splice waits on a blocking socket with nothing to take: it is asked only when
            // bytes are known to wait.
            if (!found && WaitReadable(remote.Fd(), 0) != WaitResult::Ready) {
                return Turn::Idle;
            }
            if (std::optional<Turn> turn = bulkBody()) {
                return *turn;
            }
        }
        size_t held = m_headHeld;
        std::optional<long> received =
            inBody ? Receive(remote, m_body.ReceiveRoom())
                   : Receive(remote, std::span(m_headBytes).subspan(held, kMaxReceive - held));
        if (!received) {
            return Turn::Idle;
        }
        long got = *received;
        if (got <= 0) {
            if (!clientIdle) {
                m_log.WindowLine("connection closed by remote host.%s", got < 0 ? " (error)" : "");
            }
            m_response.m_serverFailed = inBody && got < 0;
            m_sockets.CloseRemote();
            if (m_response.m_state == ResponseState::StatusLine) {
                return ended(AnswerForMissingAnswer());
            }
            if (m_response.m_state == ResponseState::Idle && m_input.m_pendingRequests > 0) {
                return Turn::Idle;  // a request waits: it is sent on a connection of its own
            }
            return Turn::End;
        }
        idleTurns = 0;
        if (inBody) {
            return bodyStep(m_body.Received(static_cast<size_t>(got)));
        }
        m_headHeld = held + static_cast<size_t>(got);
        m_headBytes[m_headHeld] = '\0';
        for (;;) {
            if (m_response.m_state == ResponseState::Idle) {
                m_log.Line("ERROR: unexpected data from remote host.");
                m_headHeld = 0;
                // A server that talks out of turn is out of step: its bytes must never be
                // taken for the answer to the client's next request.
                m_sockets.CloseRemote();
                return Turn::Next;
            }
            auto length = LineLength(std::span(m_headBytes).first(m_headHeld));
            if (!length) {
                if (m_headHeld >= kMaxReceive) {
                    m_log.Line("ERROR: too long parameter received! <<<%s>>>", m_headBytes.data());
                    m_headHeld = 0;
                    // The rest of the line would be read as a head line of its own: the
                    // answer cannot be followed, as when the server closes.
                    m_sockets.CloseRemote();
                    return Turn::End;
                }
                return Turn::Idle;
            }
            if (m_request.IsHead()) {
                // The answer to a HEAD passes on unchanged; its blank line ends it, so the
                // next request of the connection is answered and no body is taken for it.
                if (Answer r =
                        PassHeadResponseLine(std::span<const char>(m_headBytes).first(*length));
                    r != Answer::None) {
                    return ended(r);
                }
            } else {
                // A NUL would cut the line short where it is read as text, losing its end.
                std::replace_copy(m_headBytes.data(), m_headBytes.data() + *length, m_line.data(),
                                  '\0', ' ');
                m_line[*length] = '\0';
                if (Answer r = ProcessResponseLine(); r != Answer::None) {
                    return ended(r);
                }
            }
            if (m_headHeld == 0) {
                return Turn::Next;  // the line's handling emptied the buffer
            }
            m_headHeld = m_headHeld > *length ? m_headHeld - *length : 0;
            if (m_headHeld == 0) {
                return Turn::Idle;
            }
            auto rest = std::span(m_headBytes).subspan(*length, m_headHeld);
            if (m_response.m_state == ResponseState::Body) {
                // The head has ended inside this receive: the rest is the body's.
                m_headHeld = 0;
                std::span<char> room = m_body.ReceiveRoom();
                std::memcpy(room.data(), rest.data(), rest.size());
                return bodyStep(m_body.Received(rest.size()));
            }
            std::memmove(m_headBytes.data(), rest.data(), rest.size());
            m_headBytes[rest.size()] = '\0';
        }
    };

    for (;;) {
        if (!g_serverState.m_running ||
            (!m_sockets.Client().IsOpen() && !m_sockets.Remote().IsOpen())) {
            break;
        }
        if (m_reportUrl.exchange(false) && !m_connection.m_host.empty()) {
            m_log.Line("http://%s%s", m_connection.m_host.c_str(),
                       m_request.m_path.empty() ? " (keep-alive)" : m_request.m_path.c_str());
        }
        clientIdle = isIdle();
        Turn turn = clientSide();
        if (turn == Turn::RemoteSide) {
            clientIdle = isIdle();
            turn = remoteSide();
        }
        if (turn == Turn::End) {
            break;
        }
        if (turn == Turn::Next) {
            continue;
        }
        // An idle turn.
        if (m_input.m_state == RequestState::Finished) {
            m_input.m_state = RequestState::ReadingHead;
            if (m_input.m_pendingRequests > 0) {
                --m_input.m_pendingRequests;
                if (Answer r = HandleRequest(); r != Answer::None) {
                    result = r;
                    break;
                }
            }
        }
        if (!m_sockets.Client().IsOpen() && !m_sockets.Remote().IsOpen()) {
            break;  // nothing left to wait for (an answer from the cache closed the client)
        }
        // A request that could not be sent, or a server gone before its head, is no answer.
        if (!m_sockets.Remote().IsOpen() && m_response.m_state == ResponseState::StatusLine) {
            result = AnswerForMissingAnswer();
            break;
        }
        // A head that dribbles in would hold the slot for good; one behind an answer in
        // progress waits for it.
        if (m_input.IsHeadOverdue(TickCountMs(), HeadTimeLimitMs()) &&
            m_response.m_state == ResponseState::Idle) {
            m_log.Line("ERROR: request head not complete in time.");
            result = Answer::HeadTimedOut;
            break;
        }
        m_sockets.FlushClient();
        PairWait wait =
            WaitEitherReadable(m_sockets.Client().Fd(), m_sockets.Remote().Fd(), kIdleStepMs);
        if (wait.error.Failed()) {
            m_log.Line("FATAL ERROR: local %s", wait.error.Text().c_str());
            break;
        }
        clientFound = wait.first;
        remoteFound = wait.second;
        if (idleTurns > kIdleTurnLimit) {
            if (!isIdle()) {
                m_log.Line("connection timed out.");
                if (m_response.m_state == ResponseState::Idle ||
                    m_response.m_state == ResponseState::StatusLine) {
                    result = Answer::TimedOut;
                }
            }
            break;
        }
        ++idleTurns;
    }
    EndRelay(result);
    m_sockets.FlushClient();
}

void ProxyClient::SendAnswer(Answer answer) {
    int status = 404;
    std::string body =
        AnswerBody(answer, IsScriptOrStyle(ContentKindOfPath(m_request.m_path)), status);
    m_response.m_status = status;
    if (answer == Answer::GzipError) {
        m_sockets.SendToClient(body);  // the head has gone already
        return;
    }
    m_sockets.SendToClient(AnswerHead(status, body.size()), true);
    m_sockets.SendToClient(body);
}

Answer ProxyClient::AnswerForMissingAnswer() {
    m_log.Line("ERROR: no answer from remote host.");
    if (m_request.IsGet() && m_cache.HasCachedCopy()) {
        return ServeFromCache();
    }
    return Answer::NoAnswer;
}

void ProxyClient::EndRelay(Answer result) {
    if (IsAnswerSent(result) && m_sockets.Client().IsOpen()) {
        SendAnswer(result);
    }
    if (m_response.m_state == ResponseState::Body) {
        if (result == Answer::None && m_body.Held() > 0) {
            m_scan.StopScanning();
            // The relay ends whatever the step says; a length it completes still finishes
            // the response.
            FollowBodyStep(m_body.DeliverHeld(true));
        }
    } else if (m_headHeld > 0) {
        m_log.Line("WARNING: %zu bytes still remains in the buffer.", m_headHeld);
    }
    if (m_cache.IsStoring()) {
        // Only a body seen to its end is kept. A chunked body's last chunk would have finished
        // the file already; a decoded stream must have reached its end; and a reset means the
        // server did not end the body, even one that ends with the connection.
        bool bodyEnded = m_body.IsWholeAtClose() && !m_response.m_serverFailed;
        if (bodyEnded && m_sockets.Client().IsOpen()) {
            FinishCacheFile();
        } else {
            m_cache.AbandonCacheFile();
            m_log.Line("connection is lost, deleted: %s", m_cache.Path().c_str());
        }
    }
}

}  // namespace pexom
