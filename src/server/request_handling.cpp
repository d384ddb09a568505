// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>
#include <span>

#include "config/offline_rule.h"
#include "config/settings.h"
#include "platform/clock.h"
#include "server/proxy_client.h"
#include "server/request_headers.h"
#include "server/server_state.h"
#include "text/ascii_case.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr int kClaimRetries = 1000;
constexpr int kClaimPauseMs = 20;
constexpr std::string_view kHeadEnd = "\r\n";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A character that cannot continue a host name: the request names exactly the old host.
bool EndsHostName(std::string_view rest) {
    return rest.empty() || rest[0] == ':' || rest[0] == '/' || rest[0] == ' ' || rest[0] == '\r' ||
           rest[0] == '\n';
}

// The value of the first run of digits in a Content-Length line; none without digits or when
// it is too large to count.
std::optional<int64_t> FirstNumber(std::string_view line) {
    auto digit = line.find_first_of("0123456789");
    if (digit == std::string_view::npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (size_t i = digit; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (line[i] - '0');
    }
    return value;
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

}  // namespace

std::optional<std::string> RewriteRequestHeader(ProxyClient& client, std::string line) {
    if (!client.m_viaRelay && StartsWithNoCase(line, "pragma")) {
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
    if (!client.m_viaRelay && StartsWithNoCase(line, "proxy-connection:")) {
        line.erase(0, 6);
    } else if (client.m_viaRelay && StartsWithNoCase(line, "connection:")) {
        line.insert(0, "Proxy-");
    }
    if (client.m_noCache || !client.m_noStore) {
        if (StartsWithNoCase(line, "if-none-match:") ||
            StartsWithNoCase(line, "if-modified-since:")) {
            return std::nullopt;
        }
        if (StartsWithNoCase(line, "range:")) {
            if (!client.m_noCache) {
                return std::nullopt;  // the whole body is fetched, so that it can be stored
            }
            client.m_noStore = true;  // a partial answer is never stored
        }
    }
    if (Contains(line, "Accept-Encoding")) {
        return std::nullopt;
    }
    // Credentials for a proxy are never shown to an origin server.
    if (!client.m_viaRelay && StartsWithNoCase(line, "proxy-authorization:")) {
        return std::nullopt;
    }
    if (StartsWithNoCase(line, "user-agent:")) {
        std::string_view agent = line.size() > 12 ? std::string_view(line).substr(12) : "";
        if (StartsWithNoCase(agent, "Mozilla/4.")) {
            if (line.size() > 23 && line[23] >= '0' && line[23] <= '9') {
                client.m_closeAfterHeaders = true;
            }
        } else if (line.size() > 11 && (Contains(std::string_view(line).substr(11), "Katjusha") ||
                                        Contains(std::string_view(line).substr(11), "gikoNavi"))) {
            client.m_contentRemain = -3;
        }
    }
    return line;
}

void ProxyClient::AppendRequest(const char* text, size_t length, bool flush) {
    if (static_cast<size_t>(m_sendFill) + length > kMaxReceive) {
        SendToRemote(m_gzipIn.data(), static_cast<size_t>(m_sendFill));
        m_sendFill = 0;
    }
    if (length > kMaxReceive) {
        SendToRemote(text, length);
    } else {
        std::memcpy(std::span(m_gzipIn).subspan(static_cast<size_t>(m_sendFill), length).data(),
                    text, length);
        m_sendFill += static_cast<int>(length);
    }
    if (flush) {
        SendToRemote(m_gzipIn.data(), static_cast<size_t>(m_sendFill));
        m_sendFill = 0;
    }
}

int ProxyClient::HandleRequest() {
    if (m_requestLines.empty()) {
        return 4;
    }
    std::string line = std::move(m_requestLines.front());
    m_requestLines.pop_front();
    if (m_responseState != 0) {
        m_log.Line("ERROR: Remote host is not ready for accepting method!");
        return 3;
    }

    // A kept server connection serves only a request for the same host.
    if (m_remoteSocket.IsOpen()) {
        auto slashes = line.find("//");
        bool sameHost = false;
        if (slashes != std::string::npos && !m_host.empty()) {
            std::string_view named = std::string_view(line).substr(slashes + 2);
            sameHost = named.starts_with(m_host) && EndsHostName(named.substr(m_host.size()));
        }
        if (!sameHost) {
            CloseSocket(m_remoteSocket);
        }
    }
    m_host.clear();

    if (line.starts_with("CONNECT ")) {
        TunnelConnect(line.data() + 8);
        return 1;
    }

    auto version = line.find(" HTTP/");
    if (version == std::string::npos && line.size() > 11) {
        line.replace(line.find_first_of("\r\n"), std::string::npos, " HTTP/1.0\r\n");
        version = line.find(" HTTP/");
    }
    bool isPost = false;
    size_t urlStart = 0;
    m_getRequest = StartsWithNoCase(line, "GET http://");
    if (m_getRequest) {
        urlStart = 11;
    } else if (StartsWithNoCase(line, "POST http://")) {
        isPost = true;
        urlStart = 12;
    } else if (StartsWithNoCase(line, "HEAD http://")) {
        m_headRequest = true;
        urlStart = 12;
        m_noStore = true;
        m_noCache = true;
        m_contentRemain = 0;
    }
    if (version == std::string::npos || urlStart == 0) {
        m_log.Line("ERROR: Unsupported method.");
        return 3;
    }
    std::string_view versionText = std::string_view(line).substr(version + 6, 3);
    m_httpVersion.fill('\0');
    versionText.copy(m_httpVersion.data(), std::min<size_t>(3, versionText.size()));

    std::string received = line;  // forwarded as it is through a relay proxy
    if (!ParseRequestUrl(line.data() + urlStart)) {
        return 4;
    }
    // The request as logged: method and URL, never a password of the URL.
    std::string request = MaskPassword(line.c_str());
    const char* shown = request.c_str();

    for (int tries = 0; !ClaimCacheFile(); ++tries) {
        if (tries == kClaimRetries) {
            m_log.Line("ERROR: dead lock is detected!");
            return 8;
        }
        SleepMs(kClaimPauseMs);
    }
    if (IsRejectedUrl()) {
        m_log.Line("rejected: %s", shown);
        return 10;
    }

    for (const std::string& header : m_requestLines) {
        if (header == kHeadEnd) {
            break;
        }
        if (StartsWithNoCase(header, "content-length:")) {
            if (auto length = FirstNumber(header)) {
                m_postRemain = *length;
            } else {
                m_log.Line("ERROR: POST content-length is invalid!");
            }
        } else if (StartsWithNoCase(header, "pragma: no-cache")) {
            m_noCache = true;
            if (!m_headRequest) {
                m_log.Line("<force no-cache>");
            }
        }
    }

    m_contentKind = ContentKind();
    if (!m_cachePath.empty()) {
        m_cached.reset(std::fopen(m_cachePath.c_str(), "rb"));
    }
    bool offline = IsOffline();
    if ((isPost || m_headRequest) && offline) {
        m_log.Line("method: %s", shown);
        m_log.Line("ERROR: PUT/HEAD method requires internet connection.");
        return 8;
    }
    if (g_settings.m_prohibitAds && !m_noCache && LooksLikeBanner(m_host, m_path, !m_cached)) {
        m_log.Line("banner: %s", shown);
        return 9;
    }
    if (!m_cached && offline) {
        m_log.Line("not available: %s", shown);
        return 8;
    }
    if (m_getRequest && m_cached &&
        (offline || (!m_noCache && m_contentKind > 5 && m_query.empty()))) {
        m_log.Line("cached: %s", shown);
        return ServeFromCache();
    }
    m_log.Line("%s: %s", m_noStore ? "method" : (m_cached ? "cached" : "cacheable"), shown);

    if (!m_remoteSocket.IsOpen()) {
        int result = ConnectUpstream();
        if (!g_serverState.m_running) {
            return result;
        }
        if (result != 0) {
            return (m_getRequest && m_cached) ? ServeFromCache() : result;
        }
    }
    bool detecting =
        g_settings.m_detectActiveX || g_settings.m_detectWinOpen || g_settings.m_detectRefreshUrl;
    if (!m_headRequest && detecting && m_contentKind < 5) {
        ArmScriptScan();
    }

    m_sendFill = 0;
    if (m_viaRelay) {
        AppendRequest(received.data(), received.size(), false);
    } else {
        const char* method = m_getRequest ? "GET" : (isPost ? "POST" : "HEAD");
        std::string direct =
            std::string(method) + " " + m_path + m_query + " HTTP/" + m_httpVersion.data() + "\r\n";
        AppendRequest(direct.data(), direct.size(), false);
    }
    while (!m_requestLines.empty() && m_requestLines.front() != kHeadEnd) {
        std::string header = std::move(m_requestLines.front());
        m_requestLines.pop_front();
        if (auto rewritten = RewriteRequestHeader(*this, std::move(header))) {
            AppendRequest(rewritten->data(), rewritten->size(), false);
        }
    }
    if (m_getRequest && !m_noCache && !IsDynamicCachePath()) {
        AppendRevalidationHeader();
    }
    std::string_view encoding =
        m_contentKind < 30 ? "Accept-Encoding: gzip\r\n" : "Accept-Encoding: identity\r\n";
    AppendRequest(encoding.data(), encoding.size(), false);
    if (!m_requestLines.empty()) {
        m_requestLines.pop_front();
    }
    AppendRequest(kHeadEnd.data(), kHeadEnd.size(), true);

    m_requestState = m_postRemain > 0 ? 3 : 1;
    m_responseState = 1;
    return 0;
}

}  // namespace pexom
