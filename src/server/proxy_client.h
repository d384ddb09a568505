// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache_entry.h"
#include "filter/scan_state.h"
#include "http/body_pipeline.h"
#include "http/proxy_answers.h"
#include "http/response_head.h"
#include "lists/url_list.h"
#include "platform/socket.h"
#include "report/client_log.h"
#include "server/client_body_sink.h"
#include "server/client_hello.h"
#include "server/client_input.h"
#include "server/client_sockets.h"
#include "server/connection.h"
#include "server/request_head.h"
#include "server/request_record.h"
#include "server/request_writer.h"
#include "server/route_decision.h"
#include "server/server_input.h"
#include "server/upstream_connection.h"

namespace pexom {

// The longest wait of the relay's and the tunnel's idle turn: how soon a stop request or a
// silent peer is noticed.
inline constexpr int kIdleStepMs = 50;

// One accepted client connection, in its parts: allocated whole with its client thread, and
// kept with it for the thread's next connections; other threads only shut its sockets down or
// ask for its URL.
class ProxyClient final {
  public:
    ProxyClient(int slot, Socket client, bool isLocal);
    ~ProxyClient();
    ProxyClient(const ProxyClient&) = delete;
    ProxyClient& operator=(const ProxyClient&) = delete;

    // A new accepted connection into these parts, after EndConnection: nothing of the last
    // connection stays but the buffers' room and the splice pipe (emptied).
    void TakeConnection(int slot, Socket client, bool isLocal);
    // The connection's end: what the request holds is released (its claim, an unfinished cache
    // file) and both sockets are closed.
    void EndConnection();

    int Slot() const { return m_connection.m_slot; }
    // The connection's whole life: the relay, then, when a CONNECT asks for one, the tunnel or
    // the relay inside the browser's TLS session.
    void Run();
    // From another thread: both sockets shut down, so the client thread ends by itself.
    void ShutdownSockets() { m_sockets.ShutdownBoth(); }
    // From another thread: the relay logs its current URL at its next turn.
    void AskForUrlReport() { m_reportUrl = true; }

    // Test-only: a server connection kept from an earlier request to host, as an answer that
    // ended in step leaves it; the next request for host goes out on server. A test plays the
    // server over a socket pair, without a listening socket or a name look-up.
    void KeepServerConnectionForTest(std::string host, Socket server);

  private:
    // The relay loop: runs until the connection ends or a CONNECT hands it to the tunnel.
    void Relay();
    // Back to the per-request defaults, part by part; what a part keeps across requests
    // stays (the sockets, the connection, held client bytes and queued lines).
    void ResetForNextRequest();

    // Takes the queued head apart and sends it on, or answers it.
    Answer HandleRequest();
    // A CONNECT: refused, answered, or the relay ends and the connection becomes a tunnel.
    Answer HandleConnect(RequestHead& head);
    // Takes one response head line, its line end kept.
    Answer ProcessResponseLine(std::string_view line);
    // One header line of a response head, its folds joined, without its line end's handling.
    Answer ProcessResponseField(std::string& line);
    // The blank line that ends a response head: its framing is settled and the head sent on.
    Answer EndResponseHead(std::string_view line);
    // The final head's fields as the client gets them, the proxy's framing lines for the
    // body's plan among them; all but the blank line.
    void SendFinalHeadFields(const BodyPlan& plan);
    // The end of the answer to a HEAD, which has no body.
    Answer EndHeadAnswer(std::string_view line);
    // What a step of the body chain means for the connection, after the step has returned:
    // none, the relay carries on; an answer, the relay ends with it (None: without one).
    std::optional<Answer> FollowBodyStep(BodyPipeline::Step step);
    // The connection for the request's server: ConnectUpstream, and inside an inspected
    // session a fresh one by the session's route (a tunnel through the relay proxy), with a TLS
    // session to the server over it, verified as the first was.
    Answer ConnectServer(KeptConnections kept = KeptConnections::MayServe);

    // The parts of the connection.
    ClientLogger m_log;
    ClientSockets m_sockets;
    Connection m_connection;
    ClientInput m_input;
    RequestRecord m_request;
    ResponseHead m_response;
    ScanState m_scan;
    CacheEntry m_cache;
    ClientBodySink m_bodySink;
    BodyPipeline m_body;
    // A tunnel's block on its way from one side to the other.
    Buffer m_tunnelBlock{};
    // Bulk bytes from one socket to the other: a plain body, a tunnel.
    SplicePipe m_bulk;
    // Bulk bytes between TLS sessions, which no pipe can carry; made on first use.
    std::vector<char> m_largePiece;

    // The request's head into the connection and the request record.
    void TakeRequest(const RequestHead& head);
    // The route, with the cache's part settled: the request waits while another client writes
    // its URL's file, then looks at the copy that client left; a forwarded one (which may store)
    // claims the URL for writing, and looks again when another got in first. None after
    // waiting in vain (a dead lock).
    // The route, with the reject list's entry that refuses it, if one does.
    std::optional<Route> DecideRouteWithClaim(const RequestHead& head, RouteFacts& facts,
                                              std::optional<ListEntry>& rejecting);
    // Sends the request on, connecting first when no server connection is kept.
    Answer ForwardRequest(const RequestHead& head, bool hasCopy);
    // How a CONNECT goes on once it is opened.
    enum class TunnelMode {
        Closed,     // no tunnel: what the browser is owed has been sent, if anything
        Plain,      // bytes both ways, untouched
        Inspected,  // the relay, inside the browser's TLS session and one verified to the server
    };
    // The CONNECT of m_tunnel: the target (or the relay proxy, and a tunnel through it)
    // connected, the browser told so, its first bytes read, and the session looked into only
    // when every rule allows and the server is verified; otherwise the browser's bytes go to
    // the server untouched, on a fresh connection once pexom's own handshake has begun.
    TunnelMode OpenTunnel();
    // The browser's handshake under pexom's leaf for the CONNECT host, the server verified
    // (or, fromMirror, none there); a browser that refuses the leaf has its host learnt.
    TunnelMode MeetBrowserUnderLeaf(const ConnectTarget& target, bool fromMirror,
                                    const std::string& firstBytes);
    // Through the relay proxy: a CONNECT of pexom's own for target ("HOST:PORT HTTP/x.y"), and
    // the head of its answer read here within the first-bytes wait. The status (0: no whole
    // head came); answer: every byte read, its head the first headLength.
    int AskRelayForTunnel(std::string_view target, std::string& answer, size_t& headLength);
    // What the browser sends first, from the bytes already held on, until a whole ClientHello,
    // bytes that are none, the server's first bytes or the end of the wait.
    enum class FirstBytes { Hello, NotTls, ServerFirst, Nothing, ClientGone };
    FirstBytes ReadFirstBytes(std::string& bytes, ClientHello& hello);
    // A plain tunnel after pexom's own handshake with the server has begun: a fresh connection
    // by the same route, and the browser's first bytes sent on it as they came.
    bool ReopenTunnel(std::string_view target, std::string_view firstBytes);
    // The tunnel mode of a connection: bytes both ways between the client and the server until
    // a side closes.
    void Tunnel();

    // Where a turn of the relay goes next.
    enum class Turn {
        Next,        // a new turn, from the client's side
        RemoteSide,  // on to the server's side
        Idle,        // the idle step: a waiting request, then a wait on both sides
        End,         // the relay ends
    };
    // What the relay's turns leave for each other.
    struct RelayTurn {
        // The events the last wait found on each side; none: unknown, a receive is tried.
        std::optional<short> clientFound;
        std::optional<short> remoteFound;
        // The server's side is not read before the next wait: a request has just gone, its
        // answer cannot be there yet; or a body moved in bulk has just ended, and the server
        // has said all it has to say.
        bool answerExpected = false;
        bool responseEnded = false;
        // The connection had no request under way when this side's turn began: its end is
        // then the quiet end of a kept connection.
        bool wasIdle = false;
        int idleTurns = 0;
        Answer result = Answer::None;  // the proxy's own answer when the relay ends

        Turn EndWith(Answer answer) {
            result = answer;
            return Turn::End;
        }
    };

    // Whether another turn starts: the server runs and a side is open.
    bool RelayGoesOn();
    bool IsBetweenRequests() const;
    // The client's side: request heads are cut into lines, a POST body goes on.
    Turn ClientTurn(RelayTurn& turn);
    Turn CutRequestLines(RelayTurn& turn);
    Turn ForwardPostBody(RelayTurn& turn);
    // The server's side: the response head line by line, then its body.
    Turn RemoteTurn(RelayTurn& turn);
    Turn ReadResponseHead(RelayTurn& turn);
    Turn ReadBody(RelayTurn& turn);
    // None: the pipe cannot be used, the body is read as ReadBody reads it.
    std::optional<Turn> MoveBodyInBulk(RelayTurn& turn);
    Turn CopyBodyInLargePieces(RelayTurn& turn);
    Turn AfterBodyStep(RelayTurn& turn, BodyPipeline::Step step);
    // The server has closed: the relay ends, or waits when a request waits for a connection.
    Turn ServerClosed(RelayTurn& turn, ReceiveResult received);
    // A waiting request is taken, then both sides are waited for, one idle step at most.
    Turn IdleTurn(RelayTurn& turn);

    // Whether the request has a cache file; the first call of a request makes its name.
    bool MakeCachePath();
    // The answer from the cache file, or why there is none.
    Answer ServeFromCache();
    // Completes the cache file of a body that ended properly.
    void FinishCacheFile();
    void AppendRequest(std::string_view text, bool flush) {
        m_requestOut.Append(m_sockets, text, flush);
    }
    // The body is complete: its cache file is completed and the client is made ready for its
    // next request on the same connection.
    void FinishResponse();
    // An answer has ended: on to the next request, or the connection's end when the client
    // asked to close.
    void ReadyForNextRequest();
    // The server connection goes to the pool when its last answer ended in step, otherwise it
    // is closed.
    void KeepOrCloseRemote();
    bool IsRemoteReusable() const;
    // A request that found its kept server connection closed before any byte of its answer:
    // a GET or a HEAD is sent once more, on a fresh connection.
    bool CanRetryOnFreshConnection() const;
    Turn RetryOnFreshConnection(RelayTurn& turn);
    // The end of the relay with its result: the proxy's own answer, what is left of the body,
    // and the cache file completed or deleted.
    void EndRelay(Answer result);
    // The body in progress goes to the client as it comes, byte for byte and nowhere else,
    // with more than a buffer of it still due (or its end set by the server's close): spliced
    // between sockets, copied in large pieces between TLS sessions.
    bool CanMoveBodyInBulk() const;
    void SendAnswer(Answer answer);
    // The server has gone while its answer was awaited: the cached copy of a GET, or NoAnswer.
    Answer AnswerForMissingAnswer();

    RequestWriter m_requestOut;
    ServerInput m_serverInput;
    std::atomic<bool> m_reportUrl{false};
    // The target a CONNECT asked for, when it holds: the relay then hands over to the tunnel.
    std::optional<ConnectTarget> m_tunnel;
};

}  // namespace pexom
