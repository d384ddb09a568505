// SPDX-License-Identifier: MIT
// A request head as the browser sends it: read by the head parser, its route decided from facts
// the input chooses, and every header line through the forwarding rules.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "server/request_head.h"
#include "server/request_record.h"
#include "server/request_rules.h"
#include "server/route_decision.h"
#include "text/url_text.h"

using namespace pexom;
using pexom::fuzz::Check;
using pexom::fuzz::HasPrefixNoCase;

namespace {

std::string_view LineEnd(std::string_view line) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) {
        --end;
    }
    return line.substr(end);
}

// Fields that end at the proxy, whatever their value.
bool EndsAtTheProxy(std::string_view line) {
    for (std::string_view name : {"host:", "connection:", "proxy-connection:", "keep-alive:", "te:",
                                  "upgrade:", "http2-settings:"}) {
        if (HasPrefixNoCase(line, name)) {
            return true;
        }
    }
    return false;
}

// Headers some rule looks at; every other line must pass unchanged.
bool IsRuledHeader(std::string_view line, const std::vector<std::string>& connectionOptions) {
    for (const std::string& option : connectionOptions) {
        if (HasPrefixNoCase(line, option + ":")) {
            return true;
        }
    }
    for (std::string_view name :
         {"pragma", "if-none-match:", "if-modified-since:", "range:", "proxy-authorization:"}) {
        if (HasPrefixNoCase(line, name)) {
            return true;
        }
    }
    return line.find("Accept-Encoding") != std::string_view::npos;
}

void CheckHeaderRules(const RequestRecord& before,
                      const std::vector<std::string>& connectionOptions, std::string_view line) {
    RequestRecord request = before;
    auto out = RewriteRequestHeader(request, connectionOptions, std::string(line));
    Check(request.m_viaRelay == before.m_viaRelay && request.m_noCache == before.m_noCache,
          "the header rules never change the relay or no-cache flags", line);
    Check(request.m_noStore || !before.m_noStore, "no-store is never cleared", line);
    bool revalidates = before.m_noCache || !before.m_noStore;
    if (revalidates &&
        (HasPrefixNoCase(line, "if-none-match:") || HasPrefixNoCase(line, "if-modified-since:"))) {
        Check(!out, "the browser's own revalidation is dropped", line);
    }
    if (HasPrefixNoCase(line, "range:") && revalidates && !before.m_noCache) {
        Check(!out, "a range is dropped when the whole body is to be stored", line);
    }
    if (HasPrefixNoCase(line, "range:") && out) {
        Check(request.m_noStore, "a partial answer is never stored", line);
    }
    if (EndsAtTheProxy(line)) {
        Check(!out, "the Host line and hop-by-hop fields end at the proxy", line);
    }
    if (!out) {
        return;
    }
    Check(out->ends_with(LineEnd(line)), "a forwarded line keeps its line end", line);
    Check(out->find("Accept-Encoding") == std::string::npos,
          "the browser's Accept-Encoding never goes on", line);
    if (!before.m_viaRelay) {
        Check(!HasPrefixNoCase(*out, "proxy-authorization:"),
              "proxy credentials never reach an origin", line);
    }
    if (!IsRuledHeader(line, connectionOptions)) {
        Check(*out == line, "a header no rule names passes unchanged", line);
    }
}

// The value a Content-Length line states: the digits from the first one; none past 63 bits.
std::optional<int64_t> StatedLength(std::string_view line) {
    size_t first = line.find_first_of("0123456789");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (size_t i = first; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        int digit = line[i] - '0';
        if (value > (INT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

void CheckRequestLine(const RequestHead& head, std::string_view line) {
    if (head.m_method == Method::Connect) {
        Check(line.starts_with("CONNECT "), "only a CONNECT line opens a tunnel", line);
        Check(head.m_target.m_text == line.substr(8, line.size() - 8 - LineEnd(line).size()),
              "a tunnel's target is the line's own text", line);
        return;
    }
    if (head.m_error != HeadError::None && !IsHeaderLineError(head.m_error)) {
        return;
    }
    const char* names[] = {"GET http://", "POST http://", "HEAD http://"};
    std::string_view method = names[static_cast<int>(head.m_method)];
    Check(HasPrefixNoCase(line, method), "the method is the line's", line);
    Check(head.m_noStore == (head.m_method == Method::Head), "only a HEAD is never stored", line);
    Check(head.m_line.ends_with('\n') && head.m_line.find(" HTTP/") != std::string::npos,
          "the line for a relay has a version and its line end", line);
    const RequestUrl& url = head.m_url;
    // "host=1" has the query "=1" and an empty path.
    Check(!url.m_host.empty() && !(url.m_path + url.m_query).empty(),
          "a read URL has a host and a path or query", line);
    Check(head.m_shown == MaskPassword(head.m_shown), "the logged request shows no password", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t flags = input.Byte();
    RequestRecord request;
    request.m_viaRelay = (flags & 1) != 0;
    request.m_noCache = (flags & 2) != 0;
    request.m_noStore = (flags & 4) != 0;
    RouteFacts facts;
    facts.rejected = (flags & 8) != 0;
    facts.offline = (flags & 16) != 0;
    facts.hasCopy = (flags & 32) != 0;
    facts.prohibitAds = (flags & 64) != 0;
    std::string_view bytes = input.Rest();

    // Lines as the relay queues them: each with its LF, a blank line as CRLF; bytes after the
    // last LF wait.
    std::deque<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t lf = bytes.find('\n', at);
        if (lf == std::string_view::npos) {
            break;
        }
        std::string_view line = bytes.substr(at, lf + 1 - at);
        bool blank = line[0] == '\r' || line[0] == '\n';
        lines.emplace_back(blank ? std::string_view("\r\n") : line);
        at = lf + 1;
    }
    if (lines.empty()) {
        return 0;
    }
    std::string requestLine = std::move(lines.front());
    lines.pop_front();
    RequestHead head = ParseRequestHead(requestLine, lines);
    CheckRequestLine(head, requestLine);

    bool readsHeaders = head.m_method != Method::Connect &&
                        (head.m_error == HeadError::None || IsHeaderLineError(head.m_error));
    for (const std::string& line : lines) {
        if (line == "\r\n") {
            break;
        }
        CheckHeaderRules(request, head.m_connectionOptions, line);
        if (!readsHeaders || head.m_error != HeadError::None) {
            continue;
        }
        if (HasPrefixNoCase(line, "content-length:")) {
            if (auto stated = StatedLength(line)) {
                Check(head.m_bodyLength == stated, "every Content-Length states the body's length",
                      line);
            }
        }
        Check(!HasPrefixNoCase(line, "transfer-encoding:"), "a coded request body is refused",
              line);
    }

    Route route = DecideRoute(head, facts);
    if (head.m_method == Method::Connect) {
        Check(route == (facts.rejected  ? Route::Reject
                        : facts.offline ? Route::NoTunnel
                                        : Route::Tunnel),
              "a CONNECT is a tunnel unless its host is listed or the line is off", requestLine);
        return 0;
    }
    if (!readsHeaders) {
        return 0;  // refused before any route
    }
    Check(route != Route::Tunnel && route != Route::NoTunnel, "only a CONNECT tunnels",
          requestLine);
    Check(!facts.rejected || route == Route::Reject, "a listed URL is always rejected",
          requestLine);
    Check(head.m_error == HeadError::None || route == Route::Reject || route == Route::Malformed,
          "a refused head is never served", requestLine);
    if (route == Route::FromCache) {
        Check(facts.hasCopy && head.m_method == Method::Get, "only a GET is answered from a copy",
              requestLine);
        Check(!facts.prohibitAds || !LooksLikeBanner(head.m_url.m_host, head.m_url.m_path),
              "a banner is never answered from a copy while banners are refused", requestLine);
    }
    if (route == Route::Forward) {
        Check(!facts.offline, "nothing is forwarded off line", requestLine);
    }
    return 0;
}
