// SPDX-License-Identifier: MIT
// The opening of a CONNECT: the target connected and the browser told, then the choice of
// looking inside the browser's TLS, made only on what pexom could verify. Whatever is not
// looked into reaches the server as the browser sent it.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "cache/cache_naming.h"
#include "config/offline_rule.h"
#include "config/settings.h"
#include "http/response_head.h"
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "platform/clock.h"
#include "server/https_inspection.h"
#include "server/inspection_choice.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

namespace pexom {

namespace {

// The longest head of a relay proxy's answer to a CONNECT that is read.
constexpr size_t kMaxRelayAnswer = 16 * 1024;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kIdleStepMs));
}

bool IsSuccess(int status) {
    return status >= 200 && status < 300;
}

// The end of a head in bytes (after its blank line); 0 while it is not whole.
size_t HeadLength(std::string_view bytes) {
    size_t crlf = bytes.find("\r\n\r\n");
    size_t lf = bytes.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 1 < lf)) {
        return crlf + 4;
    }
    return lf == std::string_view::npos ? 0 : lf + 2;
}

// The rules that need no byte of the session's, for this CONNECT.
InspectionFacts FactsFor(std::string_view host, bool localClient) {
    InspectionFacts facts;
    facts.m_enabled = ServingSettings().m_inspectHttps;
    facts.m_caUsable = g_httpsInspection.IsUsable();
    facts.m_localClient = localClient;
    facts.m_host = host;
    facts.m_neverInspect = IsHostListed(g_lists.m_neverInspect, host);
    facts.m_learnt = g_httpsInspection.m_learnt.Knows(host);
    return facts;
}

std::string TargetText(const SessionOrigin& origin) {
    return origin.m_host + ":" + std::to_string(origin.m_port) + " HTTP/1.1";
}

}  // namespace

int ProxyClient::AskRelayForTunnel(std::string_view target, std::string& answer,
                                   size_t& headLength) {
    answer.clear();
    headLength = 0;
    if (!m_sockets.SendToRemote("CONNECT " + std::string(target) + "\r\n\r\n")) {
        return 0;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kFirstBytesMs);
    char room[4096];
    while (answer.size() <= kMaxRelayAnswer && g_serverState.m_running) {
        int left = MsLeft(deadline);
        if (left == 0) {
            return 0;
        }
        WaitResult waited = m_sockets.Remote().WaitReadable(left);
        if (waited == WaitResult::Failed) {
            return 0;
        }
        if (waited == WaitResult::TimedOut) {
            continue;
        }
        ReceiveResult got = m_sockets.Remote().TryReceive(room);
        if (got.HasEnded()) {
            return 0;
        }
        answer.append(room, got.HasData() ? got.count : 0);
        if (size_t length = HeadLength(answer); length > 0) {
            headLength = length;
            return std::max(StatusOfLine(answer), 0);
        }
    }
    return 0;
}

ProxyClient::FirstBytes ProxyClient::ReadFirstBytes(std::string& bytes, ClientHello& hello) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kFirstBytesMs);
    char room[4096];
    for (;;) {
        if (!bytes.empty()) {
            switch (ReadClientHello(bytes, hello)) {
                case HelloRead::Hello:
                    return FirstBytes::Hello;
                case HelloRead::NotTls:
                    return FirstBytes::NotTls;
                case HelloRead::NeedMore:
                    break;
            }
        }
        int left = MsLeft(deadline);
        if (!g_serverState.m_running) {
            return FirstBytes::ClientGone;
        }
        if (left == 0) {
            return FirstBytes::Nothing;
        }
        PairWait wait = WaitEitherReadable(m_sockets.Remote(), m_sockets.Client(), left);
        if (wait.error.Failed()) {
            return FirstBytes::ClientGone;
        }
        if (wait.first != 0) {
            return FirstBytes::ServerFirst;  // its bytes, or its close, go to the browser as they
                                             // are
        }
        if (wait.second == 0) {
            continue;
        }
        ReceiveResult got = m_sockets.Client().TryReceive(room);
        if (got.HasEnded()) {
            return FirstBytes::ClientGone;
        }
        bytes.append(room, got.HasData() ? got.count : 0);
    }
}

bool ProxyClient::ReopenTunnel(std::string_view target, std::string_view firstBytes) {
    m_sockets.CloseRemote();
    m_request.m_path.assign(1, '/');
    Answer connected =
        ConnectUpstream(m_connection, m_request, m_sockets, m_log, KeptConnections::FreshOnly);
    m_request.m_path.clear();
    if (connected != Answer::None) {
        return false;
    }
    if (m_request.m_viaRelay) {
        std::string answer;
        size_t headLength = 0;
        // The browser has had its 200 already: only what follows the relay's head is its.
        if (!IsSuccess(AskRelayForTunnel(target, answer, headLength)) ||
            !m_sockets.SendToClient(std::string_view(answer).substr(headLength))) {
            return false;
        }
    }
    return m_sockets.SendToRemote(firstBytes);
}

ProxyClient::TunnelMode ProxyClient::OpenTunnel() {
    const ConnectTarget target = *m_tunnel;
    const std::string& host = target.m_host;
    m_connection.m_host = host;
    m_connection.m_port = target.m_port;
    m_connection.m_httpVersion = target.m_httpVersion;
    auto notInspected = [&](const char* reason) {
        m_log.Line("HTTPS not inspected (%s): %s", reason, host.c_str());
    };

    InspectionFacts facts = FactsFor(host, m_connection.m_localClient);
    // Without a hello the rules before it decide: NotTls means that only the hello is left.
    InspectionChoice early = ChooseInspection(facts);
    bool mayInspect = early == InspectionChoice::NotTls;
    if (!mayInspect && early != InspectionChoice::Off) {
        notInspected(ReasonText(early));
    }
    bool offline = IsOffline();
    // The connect wants a path; a tunnel has none of its own.
    m_request.m_path.assign(1, '/');
    Answer connected = offline ? Answer::ConnectionFailed
                               : ConnectUpstream(m_connection, m_request, m_sockets, m_log);
    // Off line, or the server out of reach: a host with an HTTPS mirror is answered from it,
    // under pexom's leaf, since no server is there to be verified or misrepresented.
    bool fromMirror =
        connected != Answer::None && mayInspect && HasHttpsMirror(host, target.m_port);
    if (connected != Answer::None && !fromMirror) {
        if (!offline && m_sockets.Client().IsOpen()) {
            SendAnswer(connected);  // as a GET to the same server would be answered
        }
        return TunnelMode::Closed;
    }
    m_request.m_path.clear();

    std::string serverFirst;  // bytes of the server's that came before the browser's
    if (!fromMirror && m_request.m_viaRelay) {
        if (!mayInspect) {
            // The relay proxy's own answer reaches the browser, as the tunnel's first bytes.
            if (!m_sockets.SendToRemote("CONNECT " + target.m_text + "\r\n\r\n")) {
                return TunnelMode::Closed;
            }
        } else {
            std::string answer;
            size_t headLength = 0;
            if (!IsSuccess(AskRelayForTunnel(target.m_text, answer, headLength))) {
                // Its refusal is the browser's to read; nothing is inspected behind it.
                notInspected("relay proxy refused the tunnel");
                return m_sockets.SendToClient(answer) ? TunnelMode::Plain : TunnelMode::Closed;
            }
            serverFirst = answer.substr(headLength);
        }
    }
    if (fromMirror || !m_request.m_viaRelay || mayInspect) {
        std::string answer = "HTTP/" + std::string(m_connection.m_httpVersion.data()) +
                             " 200 Connection established\r\n\r\n";
        if (!m_sockets.SendToClient(answer)) {
            return TunnelMode::Closed;
        }
    }
    // Bytes the client sent right behind its head belong to the tunnel.
    std::span<const char> held = m_input.m_held.Held();
    std::string firstBytes(held.data(), held.size());
    m_input.m_held.Clear();
    if (!mayInspect) {
        return m_sockets.SendToRemote(firstBytes) ? TunnelMode::Plain : TunnelMode::Closed;
    }

    ClientHello hello;
    FirstBytes first =
        serverFirst.empty() ? ReadFirstBytes(firstBytes, hello) : FirstBytes::ServerFirst;
    if (first == FirstBytes::ClientGone) {
        return TunnelMode::Closed;
    }
    facts.m_hello = first == FirstBytes::Hello ? &hello : nullptr;
    InspectionChoice choice = ChooseInspection(facts);
    if (choice != InspectionChoice::Inspect) {
        notInspected(ReasonText(choice));
        if (fromMirror) {
            return TunnelMode::Closed;  // no server to hand the browser to
        }
        bool handed = m_sockets.SendToClient(serverFirst) && m_sockets.SendToRemote(firstBytes);
        return handed ? TunnelMode::Plain : TunnelMode::Closed;
    }
    if (!fromMirror) {
        TlsResult verified =
            m_sockets.StartRemoteTls(g_httpsInspection.m_toServers, host, kTlsHandshakeMs);
        if (verified != TlsResult::Done) {
            // The browser meets the server itself, and judges its certificate.
            notInspected(VerificationReason(verified));
            return ReopenTunnel(target.m_text, firstBytes) ? TunnelMode::Plain : TunnelMode::Closed;
        }
    }
    return MeetBrowserUnderLeaf(target, fromMirror, firstBytes);
}

ProxyClient::TunnelMode ProxyClient::MeetBrowserUnderLeaf(const ConnectTarget& target,
                                                          bool fromMirror,
                                                          const std::string& firstBytes) {
    const std::string& host = target.m_host;
    TlsContext leaf = g_httpsInspection.m_leaves->ForHost(HostListForm(host), UnixTimeNow());
    if (!leaf.IsSet()) {
        m_log.Line("HTTPS not inspected (no certificate could be made): %s", host.c_str());
        if (fromMirror) {
            return TunnelMode::Closed;
        }
        return ReopenTunnel(target.m_text, firstBytes) ? TunnelMode::Plain : TunnelMode::Closed;
    }
    TlsResult accepted = m_sockets.StartClientTls(leaf, kTlsHandshakeMs, firstBytes);
    if (accepted == TlsResult::RefusedByPeer || accepted == TlsResult::PeerClosed) {
        g_httpsInspection.m_learnt.Learn(host);
        m_log.Line(
            "HTTPS not inspected (%s): %s; tunnelled from now on. pexom --install-ca adds "
            "pexom's CA to the browsers",
            ReasonText(InspectionChoice::Learnt), host.c_str());
        return TunnelMode::Closed;
    }
    if (accepted != TlsResult::Done) {
        m_log.Line("HTTPS handshake with the browser failed (%s): %s", ToString(accepted),
                   host.c_str());
        return TunnelMode::Closed;
    }
    m_log.Line(fromMirror ? "HTTPS inspected (from the mirror): %s" : "HTTPS inspected: %s",
               host.c_str());
    m_connection.m_https = SessionOrigin{host, target.m_port};
    m_connection.m_serverInStep = !fromMirror;
    // The relay starts afresh inside the session: the CONNECT's own header lines are done with.
    m_input.m_requestLines.clear();
    m_input.m_pendingRequests = 0;
    ResetForNextRequest();
    m_input.m_state = RequestState::ReadingHead;
    return TunnelMode::Inspected;
}

Answer ProxyClient::ConnectServer(KeptConnections kept) {
    if (!m_connection.m_https) {
        return ConnectUpstream(m_connection, m_request, m_sockets, m_log, kept);
    }
    // A kept plain connection is never taken for a session's.
    if (Answer connected =
            ConnectUpstream(m_connection, m_request, m_sockets, m_log, KeptConnections::FreshOnly);
        connected != Answer::None) {
        return connected;
    }
    const SessionOrigin& origin = *m_connection.m_https;
    if (m_request.m_viaRelay) {
        std::string answer;
        size_t headLength = 0;
        if (!IsSuccess(AskRelayForTunnel(TargetText(origin), answer, headLength))) {
            m_log.Line("ERROR: the relay proxy refused a tunnel to %s.", origin.m_host.c_str());
            m_sockets.CloseRemote();
            return Answer::ConnectionFailed;
        }
    }
    TlsResult verified =
        m_sockets.StartRemoteTls(g_httpsInspection.m_toServers, origin.m_host, kTlsHandshakeMs);
    if (verified != TlsResult::Done) {
        m_log.Line("ERROR: HTTPS server not verified (%s): %s", VerificationReason(verified),
                   origin.m_host.c_str());
        m_sockets.CloseRemote();
        return Answer::ConnectionFailed;
    }
    return Answer::None;
}

}  // namespace pexom
