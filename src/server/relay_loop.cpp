// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "platform/clock.h"
#include "platform/head_limit.h"
#include "platform/test_override.h"
#include "report/log.h"
#include "server/proxy_client.h"
#include "server/server_state.h"
#include "server/upstream_connection.h"

namespace pexom {

namespace {

constexpr int kIdleTurnLimit = 2000;
// Test-only: PEXOM_TEST_IDLE_LIMIT_MS, a number of milliseconds below the limit's 100 s, takes
// its place, so that a silent server's answer is tested in seconds. Never set it for use.
constexpr const char* kIdleLimitVariable = "PEXOM_TEST_IDLE_LIMIT_MS";

int IdleTurnLimit() {
    static const int kLimit = static_cast<int>(
        TestOverrideMs(kIdleLimitVariable, kIdleTurnLimit * kIdleStepMs) / kIdleStepMs);
    return kLimit;
}
constexpr int64_t kFinishCacheLimit = 50000;
// Queued request lines, of one head or of heads waiting for an answer: browsers send a few
// dozen at most.
constexpr size_t kMaxQueuedLines = 128;

// Receives what waits into the room, never more than one receive's piece and never waiting.
ReceiveResult Receive(ByteStream& stream, std::span<char> room) {
    return stream.TryReceive(room.first(std::min(room.size(), kMaxReceive)));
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
    RelayTurn turn;
    while (RelayGoesOn()) {
        Turn next = ClientTurn(turn);
        if (next == Turn::RemoteSide) {
            next = RemoteTurn(turn);
        }
        if (next == Turn::Idle) {
            next = IdleTurn(turn);
        }
        if (next == Turn::End) {
            break;
        }
    }
    EndRelay(turn.result);
    m_sockets.FlushClient();
}

bool ProxyClient::RelayGoesOn() {
    // A client gone with no answer under way leaves nothing to relay.
    if (!g_serverState.m_running ||
        (!m_sockets.Client().IsOpen() &&
         (!m_sockets.Remote().IsOpen() || m_response.m_state == ResponseState::Idle))) {
        return false;
    }
    if (m_reportUrl.exchange(false) && !m_connection.m_host.empty()) {
        m_log.Line("%s://%s%s", m_connection.m_https ? "https" : "http",
                   m_connection.m_host.c_str(),
                   m_request.m_path.empty() ? " (keep-alive)" : m_request.m_path.c_str());
    }
    return true;
}

bool ProxyClient::IsBetweenRequests() const {
    return m_input.m_state == RequestState::ReadingHead &&
           m_response.m_state == ResponseState::Idle;
}

ProxyClient::Turn ProxyClient::ClientTurn(RelayTurn& turn) {
    ByteStream& client = m_sockets.Client();
    std::optional<short> found = std::exchange(turn.clientFound, std::nullopt);
    if (!client.IsOpen() || !MayBeReadable(found)) {
        return Turn::RemoteSide;
    }
    turn.wasIdle = IsBetweenRequests();
    ReceiveResult received = Receive(client, m_input.m_held.Room());
    if (received.HasEnded()) {
        if (!turn.wasIdle) {
            m_log.WindowLine("connection closed by local host.%s",
                             received.kind == ReceiveResult::Kind::Failed ? " (error)" : "");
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
    if (!received.HasData()) {
        return Turn::RemoteSide;
    }
    m_input.m_held.Added(received.count);
    turn.idleTurns = 0;
    return m_input.m_state == RequestState::ForwardingBody ? ForwardPostBody(turn)
                                                           : CutRequestLines(turn);
}

// Queues the complete request lines held; a head's blank line hands the head to request
// handling, or queues it while an answer is under way.
ProxyClient::Turn ProxyClient::CutRequestLines(RelayTurn& turn) {
    ClientInput& input = m_input;
    // A refused head is answered unless an answer is under way.
    auto refused = [&] {
        return turn.EndWith(m_response.m_state == ResponseState::Idle ? Answer::BadRequest
                                                                      : Answer::None);
    };
    for (;;) {
        LineBuffer::Taken taken = input.m_held.TakeLine();
        if (taken.cut == LineBuffer::Cut::NeedMore) {
            return Turn::Next;
        }
        if (taken.cut == LineBuffer::Cut::Overlong) {
            Log::Error(5150);
            input.m_held.Clear();
            // The rest of the line must not be read as a line of its own: its text would be a
            // header, even a Content-Length, of the sender's choice.
            return refused();
        }
        // Only CR LF or a bare LF is a blank line; a line that only starts with CR is a line.
        bool headEnd =
            taken.line.size() == 1 || (taken.line.size() == 2 && taken.line.front() == '\r');
        // A head that never ends, or heads piling up behind an answer, would hold memory
        // without bound; the blank line of a full head still fits.
        if (input.m_requestLines.size() >= kMaxQueuedLines + (headEnd ? 1 : 0)) {
            m_log.Line("ERROR: too many header lines received!");
            return refused();
        }
        if (input.QueuedBytes() + taken.line.size() > kMaxHeadBytes) {
            m_log.Line("ERROR: too long head received!");
            return refused();
        }
        if (!headEnd) {
            input.m_requestLines.emplace_back(taken.line.data(), taken.line.size());
        } else {
            // What follows the head stays held: a tunnel that the head opens takes it along.
            input.m_requestLines.emplace_back("\r\n");
            input.m_headStartMs.reset();  // what follows is the next head's, timed anew
            if (m_response.m_state != ResponseState::Idle) {
                ++input.m_pendingRequests;
            } else if (Answer answer = HandleRequest(); answer != Answer::None) {
                return turn.EndWith(answer);
            } else {
                turn.answerExpected = true;
            }
            if (!input.m_held.IsEmpty() && input.m_state == RequestState::ForwardingBody) {
                return ForwardPostBody(turn);
            }
        }
        if (input.m_held.IsEmpty()) {
            return Turn::RemoteSide;
        }
    }
}

ProxyClient::Turn ProxyClient::ForwardPostBody(RelayTurn& turn) {
    ClientInput& input = m_input;
    // Only the body's own bytes go on: what follows it is the next request, to be read and
    // judged as any other.
    std::span<const char> held = input.m_held.Held();
    std::span<const char> body = held.first(static_cast<size_t>(
        std::min<int64_t>(input.m_postRemain, static_cast<int64_t>(held.size()))));
    if (m_sockets.Remote().IsOpen()) {
        m_sockets.SendToRemote(body);
    }
    input.m_postRemain -= static_cast<int64_t>(body.size());
    input.m_held.Skip(body.size());
    if (input.m_postRemain <= 0) {
        input.m_state = RequestState::ReadingHead;
        m_log.Line("< POST data sent successfully >");
    }
    return input.m_held.IsEmpty() ? Turn::Next : CutRequestLines(turn);
}

ProxyClient::Turn ProxyClient::RemoteTurn(RelayTurn& turn) {
    ByteStream& remote = m_sockets.Remote();
    std::optional<short> found = std::exchange(turn.remoteFound, std::nullopt);
    bool quiet = std::exchange(turn.answerExpected, false);
    quiet = std::exchange(turn.responseEnded, false) || quiet;
    if (!remote.IsOpen() || quiet || !MayBeReadable(found)) {
        return Turn::Idle;
    }
    turn.wasIdle = IsBetweenRequests();
    if (m_response.m_state != ResponseState::Body) {
        return ReadResponseHead(turn);
    }
    if (CanMoveBodyInBulk()) {
        if (!remote.CanMoveInBulk() || !m_sockets.Client().CanMoveInBulk()) {
            return CopyBodyInLargePieces(turn);
        }
        // A splice waits on a blocking socket with nothing to take: it is asked only when bytes
        // are known to wait.
        if (!found && remote.WaitReadable(0) != WaitResult::Ready) {
            return Turn::Idle;
        }
        if (std::optional<Turn> next = MoveBodyInBulk(turn)) {
            return *next;
        }
    }
    return ReadBody(turn);
}

// Takes the complete response head lines held, each to the head's handling; the bytes after
// the head's blank line are the body's first.
ProxyClient::Turn ProxyClient::ReadResponseHead(RelayTurn& turn) {
    LineBuffer& head = m_serverInput.m_headBytes;
    ReceiveResult received = Receive(m_sockets.Remote(), head.Room());
    if (received.HasEnded()) {
        return ServerClosed(turn, received);
    }
    if (!received.HasData()) {
        return Turn::Idle;
    }
    head.Added(received.count);
    turn.idleTurns = 0;
    m_connection.m_mayBeStale = false;
    for (;;) {
        if (m_response.m_state == ResponseState::Idle) {
            m_log.Line("ERROR: unexpected data from remote host.");
            head.Clear();
            // A server that talks out of turn is out of step: its bytes must never be taken
            // for the answer to the client's next request.
            m_sockets.CloseRemote();
            return Turn::Next;
        }
        LineBuffer::Taken taken = head.TakeLine();
        if (taken.cut == LineBuffer::Cut::NeedMore) {
            return Turn::Idle;
        }
        if (taken.cut == LineBuffer::Cut::Overlong) {
            m_log.Line("ERROR: too long parameter received! <<<%s>>>", head.Held().data());
            head.Clear();
            // The rest of the line would be read as a head line of its own: the answer cannot
            // be followed, and nothing of its head has left yet.
            m_sockets.CloseRemote();
            return turn.EndWith(Answer::BadAnswer);
        }
        std::string& line = m_serverInput.m_line;
        line.assign(taken.line.begin(), taken.line.end());
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (Answer answer = ProcessResponseLine(line); answer != Answer::None) {
            return turn.EndWith(answer);
        }
        if (!m_sockets.Remote().IsOpen()) {
            // The line ended the server's part (a 304 answered from the cache): nothing of
            // its rest is followed.
            head.Clear();
            return Turn::Next;
        }
        if (head.IsEmpty()) {
            return Turn::Idle;
        }
        if (m_response.m_state == ResponseState::Body) {
            // The head has ended inside this receive: the rest is the body's.
            std::span<const char> rest = head.Held();
            std::span<char> room = m_body.ReceiveRoom();
            std::memcpy(room.data(), rest.data(), rest.size());
            head.Clear();
            return AfterBodyStep(turn, m_body.Received(rest.size()));
        }
    }
}

ProxyClient::Turn ProxyClient::ReadBody(RelayTurn& turn) {
    ReceiveResult received = Receive(m_sockets.Remote(), m_body.ReceiveRoom());
    if (received.HasEnded()) {
        m_response.m_serverFailed = received.kind == ReceiveResult::Kind::Failed;
        return ServerClosed(turn, received);
    }
    if (!received.HasData()) {
        return Turn::Idle;
    }
    turn.idleTurns = 0;
    return AfterBodyStep(turn, m_body.Received(received.count));
}

// A body that is neither scanned, decoded, re-framed nor stored moves from socket to socket in
// large pieces through a pipe; counted as the 4 KiB path counts it.
std::optional<ProxyClient::Turn> ProxyClient::MoveBodyInBulk(RelayTurn& turn) {
    if (!m_bulk.Open()) {
        return std::nullopt;
    }
    // Bytes past the announced length stay with the server, which is then out of step: they
    // are never taken for the client's next answer.
    ReceiveResult moved = m_bulk.TakeFrom(*m_sockets.Remote().BulkSocket(), m_body.BulkLimit());
    if (!m_bulk.IsUsable()) {
        return std::nullopt;
    }
    if (moved.HasEnded()) {
        return ServerClosed(turn, moved);
    }
    if (!moved.HasData()) {
        return Turn::Idle;
    }
    turn.idleTurns = 0;
    m_sockets.FlushClient();
    m_bulk.DrainTo(*m_sockets.Client().BulkSocket());
    if (m_body.MovedInBulk(moved.count) == BodyPipeline::Step::Complete) {
        FinishResponse();
        turn.responseEnded = true;
    }
    return Turn::Next;
}

// The same body between streams that change the bytes on the way (TLS sessions), where no
// splice can go: taken in pieces of many records, sent as a few full ones, where the body
// chain's buffer would make a record and a send of every 4 KiB.
ProxyClient::Turn ProxyClient::CopyBodyInLargePieces(RelayTurn& turn) {
    constexpr size_t kPieceBytes = 64 * 1024;
    if (m_largePiece.empty()) {
        m_largePiece.resize(kPieceBytes);
    }
    std::span<char> piece =
        std::span(m_largePiece).first(std::min(kPieceBytes, m_body.BulkLimit()));
    size_t filled = 0;
    ReceiveResult received = ReceiveResult::NothingWaiting();
    while (filled < piece.size()) {
        received = m_sockets.Remote().TryReceive(piece.subspan(filled));
        if (!received.HasData()) {
            break;
        }
        filled += received.count;
    }
    if (filled > 0) {
        turn.idleTurns = 0;
        m_sockets.SendToClient(piece.first(filled));
        if (m_body.MovedInBulk(filled) == BodyPipeline::Step::Complete) {
            FinishResponse();
            turn.responseEnded = true;
            return Turn::Next;
        }
    }
    if (received.HasEnded()) {
        m_response.m_serverFailed = received.kind == ReceiveResult::Kind::Failed;
        return ServerClosed(turn, received);
    }
    return filled > 0 ? Turn::Next : Turn::Idle;
}

// What the body chain's step means for the relay, once the connection has followed it.
ProxyClient::Turn ProxyClient::AfterBodyStep(RelayTurn& turn, BodyPipeline::Step step) {
    if (std::optional<Answer> end = FollowBodyStep(step)) {
        return turn.EndWith(*end);
    }
    return Turn::Next;
}

ProxyClient::Turn ProxyClient::ServerClosed(RelayTurn& turn, ReceiveResult received) {
    if (!turn.wasIdle) {
        m_log.WindowLine("connection closed by remote host.%s",
                         received.kind == ReceiveResult::Kind::Failed ? " (error)" : "");
    }
    m_sockets.CloseRemote();
    if (m_response.IsHeadPending()) {
        // A kept connection that closes before a byte of its answer may have been stale; one
        // that has sent part of a head has answered, if badly.
        if (m_response.m_state == ResponseState::StatusLine && CanRetryOnFreshConnection()) {
            return RetryOnFreshConnection(turn);
        }
        return turn.EndWith(AnswerForMissingAnswer());
    }
    if (m_response.m_state == ResponseState::Idle && m_input.m_pendingRequests > 0) {
        return Turn::Idle;  // a request waits: it is sent on a connection of its own
    }
    return Turn::End;
}

bool ProxyClient::CanRetryOnFreshConnection() const {
    // A POST is never sent twice: its server may have acted on it before it closed. Only a
    // head is kept to be sent again, so a request with a body is not either.
    return m_connection.m_mayBeStale && (m_request.IsGet() || m_request.IsHead()) &&
           !m_request.m_hasBody && m_serverInput.m_headBytes.IsEmpty() && g_serverState.m_running;
}

ProxyClient::Turn ProxyClient::RetryOnFreshConnection(RelayTurn& turn) {
    m_log.Line("kept connection closed by remote host, sending the request again...");
    if (Answer connected = ConnectServer(KeptConnections::FreshOnly); connected != Answer::None) {
        return turn.EndWith((m_request.IsGet() && m_cache.HasCachedCopy()) ? ServeFromCache()
                                                                           : connected);
    }
    std::string_view head = m_requestOut.Sent();
    m_sockets.SendToRemote(std::span(head.data(), head.size()));
    turn.answerExpected = true;
    return Turn::Idle;
}

ProxyClient::Turn ProxyClient::IdleTurn(RelayTurn& turn) {
    if (m_input.m_state == RequestState::Finished) {
        m_input.m_state = RequestState::ReadingHead;
        if (m_input.m_pendingRequests > 0) {
            --m_input.m_pendingRequests;
            if (Answer answer = HandleRequest(); answer != Answer::None) {
                return turn.EndWith(answer);
            }
        }
    }
    if (!m_sockets.Client().IsOpen() && !m_sockets.Remote().IsOpen()) {
        return Turn::End;  // nothing left to wait for (an answer from the cache closed the client)
    }
    // A request that could not be sent, or a server gone before its head is whole, is no answer.
    if (!m_sockets.Remote().IsOpen() && m_response.IsHeadPending()) {
        return turn.EndWith(AnswerForMissingAnswer());
    }
    // A head that dribbles in would hold the slot for good; one behind an answer in progress
    // waits for it.
    if (m_input.IsHeadOverdue(TickCountMs(), HeadTimeLimitMs()) &&
        m_response.m_state == ResponseState::Idle) {
        m_log.Line("ERROR: request head not complete in time.");
        return turn.EndWith(Answer::HeadTimedOut);
    }
    m_sockets.FlushClient();
    PairWait wait = WaitEitherReadable(m_sockets.Client(), m_sockets.Remote(), kIdleStepMs);
    if (wait.error.Failed()) {
        m_log.Line("FATAL ERROR: local %s", wait.error.Text().c_str());
        return Turn::End;
    }
    turn.clientFound = wait.first;
    turn.remoteFound = wait.second;
    if (turn.idleTurns > IdleTurnLimit()) {
        if (!IsBetweenRequests()) {
            m_log.Line("connection timed out.");
            if (m_response.m_state == ResponseState::Idle || m_response.IsHeadPending()) {
                turn.result = Answer::TimedOut;
            }
            if (m_response.IsHeadPending()) {
                m_request.m_answerDetail.what = m_connection.m_host + " did not answer in time";
            }
        }
        return Turn::End;
    }
    ++turn.idleTurns;
    return Turn::Next;
}

void ProxyClient::SendAnswer(Answer answer) {
    ProxyAnswer made =
        MakeAnswer(answer, m_request.m_answerDetail, ContentKindOfPath(m_request.m_path));
    m_response.m_status = made.status;
    if (answer == Answer::GzipError) {
        m_sockets.SendToClient(made.body);  // the head has gone already
        return;
    }
    m_sockets.SendToClient(AnswerHead(made.status, made.contentType, made.body.size()), true);
    m_sockets.SendToClient(made.body);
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
    } else if (!m_serverInput.m_headBytes.IsEmpty()) {
        m_log.Line("WARNING: %zu bytes still remain in the buffer.",
                   m_serverInput.m_headBytes.Held().size());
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
