// SPDX-License-Identifier: MIT
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "cache/cache_claims.h"
#include "cache/resource_kinds.h"
#include "config/offline_rule.h"
#include "config/settings.h"
#include "platform/clock.h"
#include "report/log.h"
#include "server/proxy_client.h"
#include "server/request_rules.h"
#include "server/server_state.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/url_text.h"

namespace pexom {

namespace {

// A claim held longer than 1000 waits of 20 ms is taken for a dead lock.
constexpr auto kClaimPause = std::chrono::milliseconds(20);
constexpr auto kClaimPatience = 1000 * kClaimPause;
constexpr std::string_view kHeadEnd = "\r\n";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A character that cannot continue a host name: the request names exactly the old host.
bool EndsHostName(std::string_view rest) {
    return rest.empty() || rest[0] == ':' || rest[0] == '/' || rest[0] == ' ' || rest[0] == '\r' ||
           rest[0] == '\n';
}

// Whether the text after a request's host names port: no port text stands for 80.
bool NamesPort(std::string_view rest, uint16_t port) {
    if (!rest.starts_with(':')) {
        return port == 80;
    }
    long value = 0;
    size_t digits = 1;
    for (; digits < rest.size() && digits < 7 && rest[digits] >= '0' && rest[digits] <= '9';
         ++digits) {
        value = value * 10 + (rest[digits] - '0');
    }
    return digits > 1 && value == port;
}

bool LooksLikeBanner(std::string_view host, std::string_view path, bool checkPath) {
    for (std::string_view prefix : {"ad.", "adimg.", "adv.", "ads."}) {
        if (host.starts_with(prefix)) {
            return true;
        }
    }
    for (std::string_view part :
         {"banner", "valuecommerce", "valueclick", "clclick", "custom-click", "cyberclick"}) {
        if (Contains(host, part)) {
            return true;
        }
    }
    if (!checkPath) {
        return false;
    }
    for (std::string_view prefix : {"/ad/", "/cm/", "/adv/", "/adclick", "/cmdata/"}) {
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return Contains(path, "/ads/") || Contains(path, "advertise");
}

// A header line that a server could read otherwise than the proxy does (a folded
// continuation, blanks before the colon, a NUL, a CR inside the line), so that the body's end
// and the next request would not be where the proxy sees them.
bool IsAmbiguousHeaderLine(std::string_view line) {
    std::string_view bare = WithoutLineEnd(line);
    if (bare.empty()) {
        return false;
    }
    if (bare.front() == ' ' || bare.front() == '\t' ||
        bare.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
        return true;
    }
    return bare.substr(0, bare.find(':')).find_first_of(" \t") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> RewriteRequestHeader(RequestRecord& request, std::string line) {
    if (!request.m_viaRelay && StartsWithNoCase(line, "pragma")) {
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
    if (!request.m_viaRelay && StartsWithNoCase(line, "proxy-connection:")) {
        line.erase(0, 6);
    } else if (request.m_viaRelay && StartsWithNoCase(line, "connection:")) {
        line.insert(0, "Proxy-");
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
    if (Contains(line, "Accept-Encoding")) {
        return std::nullopt;
    }
    // Credentials for a proxy are never shown to an origin server.
    if (!request.m_viaRelay && StartsWithNoCase(line, "proxy-authorization:")) {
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

    // A kept server connection serves only a request for the same host.
    std::string& host = m_connection.m_host;
    if (m_sockets.Remote().IsOpen()) {
        auto slashes = line.find("//");
        bool sameHost = false;
        if (slashes != std::string::npos && !host.empty()) {
            std::string_view named = std::string_view(line).substr(slashes + 2);
            // The same name on another port is another server.
            sameHost = named.starts_with(host) && EndsHostName(named.substr(host.size())) &&
                       NamesPort(named.substr(host.size()), m_connection.m_port);
        }
        if (!sameHost) {
            m_sockets.CloseRemote();
        }
    }
    host.clear();

    if (line.starts_with("CONNECT ")) {
        TunnelConnect(std::string_view(line).substr(8));
        return Answer::TunnelEnded;
    }

    auto version = line.find(" HTTP/");
    if (version == std::string::npos && line.size() > 11) {
        line.replace(line.find_first_of("\r\n"), std::string::npos, " HTTP/1.0\r\n");
        version = line.find(" HTTP/");
    }
    size_t urlStart = 0;
    if (StartsWithNoCase(line, "GET http://")) {
        m_request.m_method = Method::Get;
        urlStart = 11;
    } else if (StartsWithNoCase(line, "POST http://")) {
        m_request.m_method = Method::Post;
        urlStart = 12;
    } else if (StartsWithNoCase(line, "HEAD http://")) {
        m_request.m_method = Method::Head;
        urlStart = 12;
        m_request.m_noStore = true;
        m_request.m_noCache = true;
    }
    if (version == std::string::npos || urlStart == 0) {
        m_log.Line("ERROR: Unsupported method.");
        return Answer::Unsupported;
    }
    std::string_view versionText = std::string_view(line).substr(version + 6, 3);
    m_connection.m_httpVersion.fill('\0');
    versionText.copy(m_connection.m_httpVersion.data(), std::min<size_t>(3, versionText.size()));

    std::string received = line;  // forwarded as it is through a relay proxy
    if (!ParseRequestUrl(line.data() + urlStart, m_connection, m_request, m_log)) {
        return Answer::BadRequest;
    }
    // The request as logged: method and URL, never a password of the URL.
    std::string request = MaskPassword(line.c_str());
    const char* shown = request.c_str();

    auto patience = std::chrono::steady_clock::now() + kClaimPatience;
    for (;;) {
        uint64_t releases = g_cacheClaims.Releases();
        if (!MakeCachePath() || m_cache.ClaimCacheFile()) {
            break;
        }
        if (std::chrono::steady_clock::now() >= patience) {
            m_log.Line("ERROR: dead lock is detected!");
            return Answer::NullContent;
        }
        Log::FlushThreadLines();
        g_cacheClaims.WaitForRelease(releases, kClaimPause);
    }
    if (IsRejectedUrl(host, m_request.m_path)) {
        m_log.Line("rejected: %s", shown);
        return Answer::Void;
    }

    std::optional<int64_t> bodyLength;
    for (const std::string& header : lines) {
        if (header == kHeadEnd) {
            break;
        }
        if (IsAmbiguousHeaderLine(header)) {
            m_log.Line("ERROR: malformed request header line.");
            return Answer::BadRequest;
        }
        if (StartsWithNoCase(header, "content-length:")) {
            if (auto length = FirstDecimalNumber(header)) {
                // Two lengths that differ leave the server free to take the other one: the
                // body's end, and so the next request, would not be where the proxy sees it.
                if (bodyLength && *bodyLength != *length) {
                    m_log.Line("ERROR: POST content-length is invalid!");
                    return Answer::BadRequest;
                }
                bodyLength = length;
                m_input.m_postRemain = *length;
            } else {
                m_log.Line("ERROR: POST content-length is invalid!");
            }
        } else if (StartsWithNoCase(header, "transfer-encoding:")) {
            // A coded request body is not followed here: its bytes would be read as request
            // lines while the server still waits for them.
            m_log.Line("ERROR: transfer-encoding of a request is not supported.");
            return Answer::BadRequest;
        } else if (StartsWithNoCase(header, "pragma: no-cache")) {
            m_request.m_noCache = true;
            if (!m_request.IsHead()) {
                m_log.Line("<force no-cache>");
            }
        }
    }

    m_request.m_kind = ContentKindOfPath(m_request.m_path);
    if (!m_cache.Path().empty()) {
        m_cache.OpenCachedCopy();
    }
    bool offline = IsOffline();
    bool hasCopy = m_cache.HasCachedCopy();
    if ((m_request.m_method == Method::Post || m_request.IsHead()) && offline) {
        m_log.Line("method: %s", shown);
        m_log.Line("ERROR: PUT/HEAD method requires internet connection.");
        return Answer::NullContent;
    }
    if (g_settings.m_prohibitAds && !m_request.m_noCache &&
        LooksLikeBanner(host, m_request.m_path, !hasCopy)) {
        m_log.Line("banner: %s", shown);
        return Answer::Banner;
    }
    if (!hasCopy && offline) {
        m_log.Line("not available: %s", shown);
        return Answer::NullContent;
    }
    if (m_request.IsGet() && hasCopy &&
        (offline ||
         (!m_request.m_noCache && IsBinaryKind(m_request.m_kind) && m_request.m_query.empty()))) {
        m_log.Line("cached: %s", shown);
        return ServeFromCache();
    }
    m_log.Line("%s: %s", m_request.m_noStore ? "method" : (hasCopy ? "cached" : "cacheable"),
               shown);

    if (!m_sockets.Remote().IsOpen()) {
        Answer result = ConnectUpstream();
        if (!g_serverState.m_running) {
            return result;
        }
        if (result != Answer::None) {
            return (m_request.IsGet() && hasCopy) ? ServeFromCache() : result;
        }
    }

    m_scan.ArmScriptScan(host, m_request.m_path, m_request.IsHead(), m_request.m_kind);

    m_requestOut.Clear();
    if (m_request.m_viaRelay) {
        AppendRequest(received, false);
    } else {
        const char* method = m_request.IsGet() ? "GET" : (m_request.IsHead() ? "HEAD" : "POST");
        std::string direct = std::string(method) + " " + m_request.m_path + m_request.m_query +
                             " HTTP/" + m_connection.m_httpVersion.data() + "\r\n";
        AppendRequest(direct, false);
    }
    while (!lines.empty() && lines.front() != kHeadEnd) {
        std::string header = std::move(lines.front());
        lines.pop_front();
        if (auto rewritten = RewriteRequestHeader(m_request, std::move(header))) {
            AppendRequest(*rewritten, false);
        }
    }
    bool dynamic = MakeCachePath() && IsDynamicFileName(m_cache.Path());
    if (m_request.IsGet() && !m_request.m_noCache && !dynamic && MakeCachePath()) {
        if (auto revalidation = m_cache.RevalidationHeader()) {
            AppendRequest(*revalidation, false);
        }
    }
    AppendRequest(AcceptsGzip(m_request.m_kind) ? "Accept-Encoding: gzip\r\n"
                                                : "Accept-Encoding: identity\r\n",
                  false);
    if (!lines.empty()) {
        lines.pop_front();
    }
    AppendRequest(kHeadEnd, true);

    // What the answer's body length is known to be before its head is read.
    if (m_request.m_keepServerLength) {
        m_response.m_bodyLength = BodyLength::NotRead();
    } else if (m_request.IsHead()) {
        m_response.m_bodyLength = BodyLength::Of(0);
    }
    m_input.m_state =
        m_input.m_postRemain > 0 ? RequestState::ForwardingBody : RequestState::ReadingHead;
    m_response.m_state = ResponseState::StatusLine;
    return Answer::None;
}

Answer ProxyClient::ServeFromCache() {
    if (!MakeCachePath()) {
        return Answer::NullContent;
    }
    // The answer's head and first blocks are gathered and leave together.
    class ClientSink final : public ByteSink {
      public:
        explicit ClientSink(ClientSockets& sockets) : m_sockets(sockets) {}
        bool Send(std::span<const char> bytes, bool more) override {
            return m_sockets.SendToClient(bytes, more);
        }

      private:
        ClientSockets& m_sockets;
    };
    ClientSink client(m_sockets);
    switch (m_cache.ServeFromCache(m_connection.m_httpVersion.data(),
                                   MimeTypeOfKind(ContentKindOfPath(m_request.m_path)),
                                   UnixTimeNow(), client)) {
        case ServeResult::Served:
            // The answer ends with the connection: the relay loop finds the client gone.
            m_sockets.CloseClient(false);
            return Answer::None;
        case ServeResult::StatFailed:
            m_log.Line("ERROR: _fstat() failed!\r\n");
            return Answer::NullContent;
        case ServeResult::CannotAnswer:
            break;
    }
    return Answer::NullContent;
}

}  // namespace pexom
