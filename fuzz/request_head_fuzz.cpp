// SPDX-License-Identifier: MIT
// A request head as the browser sends it: cut into lines at LF, the request line's URL read,
// every header line through the forwarding rules, Content-Length values read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "report/client_log.h"
#include "server/connection.h"
#include "server/request_record.h"
#include "server/request_rules.h"
#include "text/numbers.h"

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

// Headers some rule looks at; every other line must pass unchanged.
bool IsRuledHeader(std::string_view line) {
    for (std::string_view name : {"pragma", "proxy-connection:", "connection:", "if-none-match:",
                                  "if-modified-since:", "range:", "proxy-authorization:"}) {
        if (HasPrefixNoCase(line, name)) {
            return true;
        }
    }
    return line.find("Accept-Encoding") != std::string_view::npos;
}

void CheckHeaderRules(const RequestRecord& before, std::string_view line) {
    RequestRecord request = before;
    auto out = RewriteRequestHeader(request, std::string(line));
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
    if (!out) {
        return;
    }
    Check(out->ends_with(LineEnd(line)), "a forwarded line keeps its line end", line);
    Check(out->find("Accept-Encoding") == std::string::npos,
          "the browser's Accept-Encoding never goes on", line);
    if (!before.m_viaRelay) {
        Check(!HasPrefixNoCase(*out, "proxy-authorization:"),
              "proxy credentials never reach an origin", line);
        Check(!HasPrefixNoCase(*out, "proxy-connection:"), "an origin never sees Proxy-Connection",
              line);
    }
    if (!IsRuledHeader(line)) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t flags = input.Byte();
    RequestRecord request;
    request.m_viaRelay = (flags & 1) != 0;
    request.m_noCache = (flags & 2) != 0;
    request.m_noStore = (flags & 4) != 0;
    std::string_view head = input.Rest();

    // Lines as the relay queues them: each with its LF; bytes after the last LF wait.
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < head.size();) {
        size_t lf = head.find('\n', at);
        if (lf == std::string_view::npos) {
            break;
        }
        lines.push_back(head.substr(at, lf + 1 - at));
        at = lf + 1;
    }
    if (lines.empty()) {
        return 0;
    }
    std::string requestLine(lines.front());
    for (std::string_view method : {"GET http://", "POST http://", "HEAD http://"}) {
        if (HasPrefixNoCase(requestLine, method)) {
            Connection connection(1, true);
            RequestRecord parsed;
            ClientLogger log(1);
            if (ParseRequestUrl(requestLine.data() + method.size(), connection, parsed, log)) {
                // "host=1" has the query "=1" and an empty path.
                Check(!connection.m_host.empty() && !(parsed.m_path + parsed.m_query).empty(),
                      "a read URL has a host and a path or query", lines.front());
            }
        }
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        CheckHeaderRules(request, line);
        if (HasPrefixNoCase(line, "content-length:")) {
            auto length = FirstDecimalNumber(line);
            Check(length == StatedLength(line), "a Content-Length reads as it is written", line);
        }
        if (line == "\r\n" || line == "\n") {
            break;
        }
    }
    return 0;
}
