// SPDX-License-Identifier: MIT
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cache/cache_claims.h"
#include "cache/cache_naming.h"
#include "cache/media_types.h"
#include "cache/resource_kinds.h"
#include "config/offline_rule.h"
#include "config/settings.h"
#include "http/body_plan.h"
#include "http/header_fields.h"
#include "http/response_head.h"
#include "lists/list_files.h"
#include "platform/clock.h"
#include "report/log.h"
#include "report/recent_decisions.h"
#include "report/statistics.h"
#include "server/proxy_client.h"
#include "server/request_head.h"
#include "server/request_rules.h"
#include "server/route_decision.h"
#include "server/server_state.h"
#include "server/upstream_connection.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"
#include "text/url_text.h"

namespace pexom {

namespace {

// A claim held longer than 1000 waits of 20 ms is taken for a dead lock.
constexpr auto kClaimPause = std::chrono::milliseconds(20);
constexpr auto kClaimPatience = 1000 * kClaimPause;
constexpr std::string_view kHeadEnd = "\r\n";

// The log line (none: nothing is logged) and the answer of a head refused for error.
struct Refusal {
    const char* logLine;
    Answer answer;
};

Refusal RefusalOf(HeadError error) {
    switch (error) {
        case HeadError::None:
            break;
        case HeadError::MalformedLine:
            return {"ERROR: malformed request line.", Answer::BadRequest};
        case HeadError::UnsupportedMethod:
            return {"ERROR: Unsupported method.", Answer::Unsupported};
        case HeadError::NoUrlEnd:
            return {nullptr, Answer::BadRequest};
        case HeadError::InvalidHost:
            return {"error: invalid hostname.", Answer::BadRequest};
        case HeadError::InvalidPort:
            return {"error: invalid port.", Answer::BadRequest};
        case HeadError::AmbiguousLine:
            return {"ERROR: malformed request header line.", Answer::BadRequest};
        case HeadError::InvalidLength:
            return {"ERROR: POST content-length is invalid!", Answer::BadRequest};
        case HeadError::CodedBody:
            return {"ERROR: transfer-encoding of a request is not supported.", Answer::BadRequest};
        case HeadError::TwoHosts:
            return {"ERROR: more than one Host line.", Answer::BadRequest};
    }
    return {nullptr, Answer::None};
}

Answer Refuse(const ClientLogger& log, HeadError error) {
    Refusal refusal = RefusalOf(error);
    if (refusal.logLine != nullptr) {
        log.Line("%s", refusal.logLine);
    }
    return refusal.answer;
}

// A CONNECT's target as sent, but never with user information.
std::string_view ShownTarget(const ConnectTarget& target) {
    std::string_view shown = std::string_view(target.m_text).substr(0, target.m_text.find(' '));
    if (size_t at = shown.rfind('@'); at != std::string_view::npos) {
        shown.remove_prefix(at + 1);
    }
    return shown;
}

// Logs what the target of a CONNECT is found to be: None when a tunnel can be opened to it,
// otherwise the answer a GET for such a target would get.
Answer CheckTunnelTarget(const ClientLogger& log, const ConnectTarget& target) {
    if (target.m_error == ConnectError::NoHost) {
        std::string_view shown = ShownTarget(target);
        log.Line("HTTPS: %.*s", static_cast<int>(shown.size()), shown.data());
        log.Line("error: invalid hostname.");
        return Answer::BadRequest;
    }
    log.Line("HTTPS: %s", target.m_host.c_str());
    switch (target.m_error) {
        case ConnectError::None:
            return Answer::None;
        case ConnectError::NoPort:
            log.Line("ERROR: CONNECT method requires port number.");
            break;
        case ConnectError::InvalidPort:
            log.Line("ERROR: invalid port.");
            break;
        case ConnectError::NoVersion:
            log.Line("ERROR: malformed request line.");
            break;
        case ConnectError::NoHost:
            break;
    }
    return Answer::BadRequest;
}

// A refusal by the reject list as the log, the counts, the answer's page and the recent
// decisions keep it: shown is the request as the log shows it, url as the page and the
// decisions name it.
void RecordRejection(const ClientLogger& log, AnswerDetail& detail, std::string_view shown,
                     const std::string& url, const std::string& host, const ListEntry& entry) {
    std::string rule = DecidingEntryText(kRejectListFile, entry);
    log.Line("rejected: %.*s (%s)", static_cast<int>(shown.size()), shown.data(), rule.c_str());
    g_statistics.Add(Statistics::Count::RefusedByList);
    detail = {"refused: " + url, "rule: " + rule};
    g_recentDecisions.Add({.time = UnixTimeNow(),
                           .kind = DecisionKind::Rejected,
                           .url = url,
                           .host = host,
                           .rule = rule,
                           .list = DecidingList::Reject,
                           .entry = entry.text});
}

// The way of an answer from the cache to the client: its head and first blocks gathered to
// leave together. A body the filter reads goes through the body chain, as a page from the
// server does, counted by the file's length: a rewrite keeps the length.
class CachedAnswerSink final : public ByteSink {
  public:
    CachedAnswerSink(ClientSockets& sockets, ScanState& scan, BodyPipeline& body)
        : m_sockets(sockets), m_scan(scan), m_body(body) {}

    bool Send(std::span<const char> bytes, bool more) override {
        if (!m_filtered) {
            return m_sockets.SendToClient(bytes, more);
        }
        m_body.Feed(bytes);
        return m_sockets.Client().IsOpen();
    }
    void BeginBody(std::string_view mediaType, int64_t length) override {
        m_scan.OnContentType(mediaType);
        m_filtered = m_scan.IsScanning() &&
                     m_body.Begin(BodyPlan{.framing = Framing::Length, .length = length});
    }

  private:
    ClientSockets& m_sockets;
    ScanState& m_scan;
    BodyPipeline& m_body;
    bool m_filtered = false;
};

// The URL of a head as the log shows it, without its method.
std::string_view ShownUrl(const RequestHead& head) {
    std::string_view shown = head.m_shown;
    size_t blank = shown.find(' ');
    return blank == std::string_view::npos ? shown : shown.substr(blank + 1);
}

}  // namespace

std::optional<std::string> RewriteRequestHeader(RequestRecord& request,
                                                const std::vector<std::string>& connectionOptions,
                                                std::string line) {
    // The Host line is the proxy's own; hop-by-hop fields end here.
    if (StartsWithNoCase(line, "host:") || IsHopByHopLine(line, connectionOptions)) {
        return std::nullopt;
    }
    if (!request.WritesToRelay() && StartsWithNoCase(line, "pragma")) {
        size_t rest = std::min<size_t>(7, line.size());
        while (rest < line.size() && line[rest] == ' ') {
            ++rest;
        }
        std::string_view value = std::string_view(line).substr(rest);
        std::string_view bare = value.substr(0, value.find_first_of("\r\n"));
        if (bare.size() == 8 && StartsWithNoCase(bare, "no-cache")) {
            return std::nullopt;
        }
        if (StartsWithNoCase(value, "no-cache,")) {
            line.erase(rest, 9);
        }
    }
    if (request.m_noCache || !request.m_noStore) {
        if (StartsWithNoCase(line, "if-none-match:") ||
            StartsWithNoCase(line, "if-modified-since:")) {
            return std::nullopt;
        }
        if (StartsWithNoCase(line, "range:")) {
            if (!request.m_noCache) {
                return std::nullopt;  // the whole body is fetched, so that it can be stored
            }
            request.m_noStore = true;  // a partial answer is never stored
        }
    }
    if (auto value = AfterHeaderName(line, "accept-encoding:")) {
        // The proxy asks for the codings itself, from those of the browser it can read.
        AddDecodableCodings(*value, request.m_acceptedCodings);
        return std::nullopt;
    }
    // Credentials for a proxy are never shown to an origin server.
    if (!request.WritesToRelay() && StartsWithNoCase(line, "proxy-authorization:")) {
        return std::nullopt;
    }
    if (StartsWithNoCase(line, "user-agent:")) {
        std::string_view agent = line.size() > 12 ? std::string_view(line).substr(12) : "";
        if (StartsWithNoCase(agent, "Mozilla/4.")) {
            if (line.size() > 23 && line[23] >= '0' && line[23] <= '9') {
                request.m_closeAfterHeaders = true;
            }
        } else if (line.size() > 11 && (Contains(std::string_view(line).substr(11), "Katjusha") ||
                                        Contains(std::string_view(line).substr(11), "gikoNavi"))) {
            request.m_keepServerLength = true;
        }
    }
    return line;
}

// Parse, decide, forward: the head is read without I/O, its route decided from plain facts, and
// only a forwarded request reaches the server. The header lines are refused only after the
// lists are asked.
Answer ProxyClient::HandleConnect(RequestHead& head) {
    // The relay ends, and the connection becomes a tunnel if its target holds; a target
    // that does not is answered. A listed host is refused (the list's entries for it name
    // no path, as a tunnel shows none); off line, the target is not even looked at.
    const std::string& host = head.m_target.m_host;
    std::optional<ListEntry> entry;
    if (!host.empty()) {
        entry = RejectingEntry(host, "/");
    }
    RouteFacts facts;
    facts.rejected = entry.has_value();
    facts.offline = IsOffline();
    Route route = DecideRoute(head, facts);
    AnswerDetail& detail = m_request.m_answerDetail;
    if (route == Route::Reject) {
        std::string shown = "CONNECT " + host;
        RecordRejection(m_log, detail, shown, shown, host, *entry);
        return Answer::RefusedTunnel;
    }
    if (route == Route::NoTunnel) {
        // Off line a host with an HTTPS mirror may still be answered from it; the
        // tunnel's opening decides.
        if (head.m_target.m_error == ConnectError::None &&
            HasHttpsMirror(head.m_target.m_host, head.m_target.m_port)) {
            m_tunnel = std::move(head.m_target);
            return Answer::Tunnel;
        }
        std::string_view target = ShownTarget(head.m_target);
        m_log.Line("not available: CONNECT %.*s", static_cast<int>(target.size()), target.data());
        detail.what = "no tunnel to " + std::string(target) + " (pexom is off line)";
        return Answer::Offline;
    }
    if (Answer refused = CheckTunnelTarget(m_log, head.m_target); refused != Answer::None) {
        return refused;
    }
    m_tunnel = std::move(head.m_target);
    return Answer::Tunnel;
}

Answer ProxyClient::HandleRequest() {
    std::deque<std::string>& lines = m_input.m_requestLines;
    if (lines.empty()) {
        return Answer::BadRequest;
    }
    std::string line = std::move(lines.front());
    lines.pop_front();
    if (m_response.m_state != ResponseState::Idle) {
        m_log.Line("ERROR: Remote host is not ready for accepting method!");
        return Answer::Unsupported;
    }
    // A kept server connection serves only a request for the same host; inside a session
    // every request is for its server.
    const SessionOrigin* origin = m_connection.m_https ? &*m_connection.m_https : nullptr;
    if (m_sockets.Remote().IsOpen() && origin == nullptr &&
        !NamesServer(line, m_connection.m_host, m_connection.m_port)) {
        KeepOrCloseRemote();
    }
    m_connection.m_host.clear();

    RequestHead head = ParseRequestHead(line, lines, origin);
    g_statistics.Add(Statistics::Count::Requests);
    if (head.m_method == Method::Connect) {
        return HandleConnect(head);
    }
    if (head.m_error != HeadError::None && !IsHeaderLineError(head.m_error)) {
        return Refuse(m_log, head.m_error);
    }
    TakeRequest(head);
    m_request.m_kind = ContentKindOfPath(m_request.m_path);
    RouteFacts facts;
    std::optional<ListEntry> rejecting;
    std::optional<Route> decided = DecideRouteWithClaim(head, facts, rejecting);
    const char* shown = head.m_shown.c_str();
    const std::string& url = m_request.m_url;
    AnswerDetail& detail = m_request.m_answerDetail;
    if (!decided) {
        detail.what = "another request held the cache file of " + url + " too long";
        return Answer::NullContent;
    }
    Route route = *decided;
    if (route == Route::Reject) {
        RecordRejection(m_log, detail, shown, url, m_connection.m_host, *rejecting);
        return Answer::Void;
    }
    for (int note = 0; note < head.m_noCacheLines; ++note) {
        m_log.Line("<force no-cache>");
    }
    switch (route) {
        case Route::Malformed:
            return Refuse(m_log, head.m_error);
        case Route::NeedsLine:
            m_log.Line("method: %s", shown);
            m_log.Line("ERROR: POST and HEAD need an internet connection (pexom is off line).");
            detail.what = "POST and HEAD need an internet connection: " + url;
            detail.why = "pexom is off line";
            return Answer::Offline;
        case Route::Banner: {
            std::string rule =
                BannerRuleFor(m_connection.m_host, m_request.m_path).value_or("banner rule");
            m_log.Line("banner: %s (%s)", shown, rule.c_str());
            g_statistics.Add(Statistics::Count::RefusedBanners);
            detail = {"refused as a banner: " + url, "banner rule: " + rule};
            g_recentDecisions.Add({.time = UnixTimeNow(),
                                   .kind = DecisionKind::Banner,
                                   .url = url,
                                   .host = m_connection.m_host,
                                   .rule = rule,
                                   .list = DecidingList::None,
                                   .entry = {}});
            return Answer::Banner;
        }
        case Route::NotAvailable:
            m_log.Line("not available: %s", shown);
            detail.what = "not in the cache: " + url + " (pexom is off line)";
            return Answer::Offline;
        case Route::FromCache:
            m_log.Line("cached: %s", shown);
            return ServeFromCache();
        case Route::Forward:
        case Route::Tunnel:
        case Route::NoTunnel:
        case Route::Reject:
            break;
    }
    if (facts.hasCopy && !CopyMayStandIn(head, facts)) {
        m_cache.CloseCachedCopy();
        facts.hasCopy = false;
    }
    m_log.Line("%s: %s", m_request.m_noStore ? "method" : (facts.hasCopy ? "cached" : "cacheable"),
               shown);
    return ForwardRequest(head, facts.hasCopy);
}

void ProxyClient::TakeRequest(const RequestHead& head) {
    const RequestUrl& url = head.m_url;
    m_connection.m_host = url.m_host;
    m_connection.m_port = url.m_port;
    m_connection.m_httpVersion = head.m_httpVersion;
    m_connection.m_closeAfterAnswer = m_connection.m_closeAfterAnswer || head.m_close;
    m_request.m_method = head.m_method;
    m_request.m_url = ShownUrl(head);
    m_request.m_path = url.m_path;
    m_request.m_query = url.m_query;
    m_request.m_noCache = m_request.m_noCache || head.m_noCache;
    m_request.m_noStore = m_request.m_noStore || head.m_noStore;
    if (url.m_pathWarning) {
        m_log.Line("warning: path does not start with '/'.");
    }
}

std::optional<Route> ProxyClient::DecideRouteWithClaim(const RequestHead& head, RouteFacts& facts,
                                                       std::optional<ListEntry>& rejecting) {
    auto patience = std::chrono::steady_clock::now() + kClaimPatience;
    for (;;) {
        bool cached = MakeCachePath();
        if (!cached || !m_cache.IsWrittenByAnother()) {
            facts.hasCopy = cached && m_cache.OpenCachedCopy();
            rejecting = RejectingEntry(m_connection.m_host, m_request.m_path);
            facts.rejected = rejecting.has_value();
            facts.offline = IsOffline();
            facts.prohibitAds = ServingSettings().m_prohibitAds;
            Route route = DecideRoute(head, facts);
            // Only a forwarded request may store; it writes alone.
            if (route != Route::Forward || !cached || m_cache.ClaimCacheFile()) {
                return route;
            }
            m_cache.CloseCachedCopy();  // another began writing meanwhile: its copy is the one
        }
        if (std::chrono::steady_clock::now() >= patience) {
            m_log.Line("ERROR: dead lock is detected!");
            return std::nullopt;
        }
        Log::FlushThreadLines();
        m_cache.WaitForWriter(kClaimPause);
    }
}

Answer ProxyClient::ForwardRequest(const RequestHead& head, bool hasCopy) {
    if (head.m_bodyLength) {
        m_input.m_postRemain = *head.m_bodyLength;
        m_request.m_hasBody = *head.m_bodyLength > 0;
    }
    if (m_sockets.Remote().IsOpen()) {
        m_connection.m_mayBeStale = true;  // it has served an answer already
    } else {
        Answer result = ConnectServer();
        if (!g_serverState.m_running) {
            return result;
        }
        if (result != Answer::None) {
            return (m_request.IsGet() && hasCopy) ? ServeFromCache() : result;
        }
    }
    const std::string& host = m_connection.m_host;
    if (m_scan.ArmScriptScan(host, m_request.m_path, m_request.IsHead(), m_request.m_kind)) {
        m_scan.NameUrl(m_request.m_url);
    }

    std::deque<std::string>& lines = m_input.m_requestLines;
    m_requestOut.Clear();
    if (m_request.WritesToRelay()) {
        AppendRequest(head.m_line, false);
    } else {
        const char* method = m_request.IsGet() ? "GET" : (m_request.IsHead() ? "HEAD" : "POST");
        std::string direct = std::string(method) + " " + m_request.m_path + m_request.m_query +
                             " HTTP/" + m_connection.m_httpVersion.data() + "\r\n";
        AppendRequest(direct, false);
    }
    // The Host line is the URL's authority, first, in place of the client's own.
    // Appended piece by piece: GCC 12's -Wrestrict misreads the concatenated temporaries.
    std::string hostLine = "Host: " + host;
    if (m_connection.m_port != (m_request.m_https ? 443 : 80)) {
        hostLine.append(":").append(std::to_string(m_connection.m_port));
    }
    hostLine.append("\r\n");
    AppendRequest(hostLine, false);
    // Hop-by-hop fields end here, but a 1.0 server closes after its answer unless the proxy
    // asks, as the browser did, to keep the connection.
    if (head.m_keepAlive && std::string_view(m_connection.m_httpVersion.data()) == "1.0") {
        AppendRequest("Connection: keep-alive\r\n", false);
    }
    while (!lines.empty() && lines.front() != kHeadEnd) {
        std::string header = std::move(lines.front());
        lines.pop_front();
        if (auto rewritten =
                RewriteRequestHeader(m_request, head.m_connectionOptions, std::move(header))) {
            AppendRequest(*rewritten, false);
        }
    }
    bool dynamic = MakeCachePath() && IsDynamicFileName(m_cache.Path());
    if (m_request.IsGet() && !m_request.m_noCache && !dynamic && MakeCachePath()) {
        if (auto revalidation = m_cache.RevalidationHeader()) {
            AppendRequest(*revalidation, false);
        }
    }
    // The archive kinds come in no coding. When the browser names none the proxy can read,
    // gzip is asked for: the proxy takes it off a page itself.
    std::string_view offered = m_request.m_acceptedCodings;
    if (!AcceptsGzip(m_request.m_kind)) {
        offered = "identity";
    } else if (offered.empty()) {
        offered = "gzip";
    }
    AppendRequest("Accept-Encoding: ", false);
    AppendRequest(offered, false);
    AppendRequest("\r\n", false);
    if (!lines.empty()) {
        lines.pop_front();
    }
    AppendRequest(kHeadEnd, true);

    m_input.m_state =
        m_input.m_postRemain > 0 ? RequestState::ForwardingBody : RequestState::ReadingHead;
    m_response.m_state = ResponseState::StatusLine;
    m_connection.m_serverInStep = false;
    return Answer::None;
}

Answer ProxyClient::ServeFromCache() {
    if (!MakeCachePath()) {
        return Answer::NullContent;
    }
    // Nothing is written from here on: readers of the URL need not wait for this answer.
    m_cache.ReleaseCacheFile(g_serverState.m_running);
    // The copy is the page as the server sent it: the filter reads it on its way out as it
    // reads a page from the server, by the settings and decisions of now.
    m_scan.Reset();
    if (m_scan.ArmScriptScan(m_connection.m_host, m_request.m_path, m_request.IsHead(),
                             m_request.m_kind)) {
        m_scan.NameUrl(m_request.m_url);
    }
    CachedAnswerSink client(m_sockets, m_scan, m_body);
    ServeResult served = m_cache.ServeFromCache(m_connection.m_httpVersion.data(),
                                                SystemMediaTypes(), UnixTimeNow(), client);
    if (m_body.Held() > 0) {
        m_body.DeliverHeld(true);  // a file shortened meanwhile: what came of it goes
    }
    m_body.Reset();
    switch (served) {
        case ServeResult::Served:
            // The answer ends with the connection: the relay loop finds the client gone.
            m_sockets.CloseClient(false);
            return Answer::None;
        case ServeResult::StatFailed:
            m_log.Line("ERROR: _fstat() failed!\r\n");
            break;
        case ServeResult::CannotAnswer:
            break;
    }
    m_request.m_answerDetail.what = "the cached copy cannot be read";
    return Answer::NullContent;
}

}  // namespace pexom
