// SPDX-License-Identifier: MIT
// CONNECT targets: the "host:port HTTP/x.y" text after the method, read with the same helpers as
// the tunnel: a host name, a port in the server range, never a wrapped number.
#include <string>

#include "fuzz_support.h"
#include "server/request_rules.h"
#include "text/numbers.h"
#include "text/url_text.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

// The value of the leading digits, counted exactly up to a bound.
uint64_t DigitsValue(std::string_view text, uint64_t bound) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min(bound, value * 10 + static_cast<uint64_t>(c - '0'));
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view target(reinterpret_cast<const char*>(data), size);
    std::string host = "none";
    size_t n = TakeHost(target, host);
    Check(n <= target.size(), "the host ends inside the target", target);
    if (n == 0) {
        Check(host == "none", "no host leaves the connection's host alone", target);
        return 0;
    }
    Check(!host.empty() && target.substr(n - host.size(), host.size()) == host,
          "the host is the text just before its end", target);
    for (char c : host) {
        Check(IsHostChar(c), "a tunnel's host is a host name", target);
    }
    if (n >= target.size() || target[n] != ':') {
        return 0;  // no port: refused
    }
    std::string_view portText = target.substr(n + 1);
    auto port = LeadingDecimal(portText, kMaxServerPort);
    if (!port) {
        Check(portText.empty() || portText[0] < '0' || portText[0] > '9',
              "digits always read as a number", target);
        return 0;
    }
    uint64_t exact = DigitsValue(portText, uint64_t{kMaxServerPort} + 1);
    Check(*port == exact, "a port reads as written, a longer one as just above the range", target);
    Check(*port <= kMaxServerPort + 1, "a port never wraps", target);
    if (IsServerPort(*port)) {
        Check(*port >= 80 && *port <= 65530, "a tunnel port is a server port", target);
        // The target written back from its parts reads the same; a host after user information
        // need not begin with a letter or digit, so it is written back behind some.
        bool plain = (host[0] >= '0' && host[0] <= '9') || (host[0] >= 'a' && host[0] <= 'z') ||
                     (host[0] >= 'A' && host[0] <= 'Z');
        std::string written =
            (plain ? "" : "user:pw@") + host + ":" + std::to_string(*port) + " HTTP/1.0";
        std::string again;
        size_t m = TakeHost(written, again);
        Check(again == host && written[m] == ':' &&
                  LeadingDecimal(std::string_view(written).substr(m + 1), kMaxServerPort) == port,
              "a target reads back from its parts", written);
    }
    return 0;
}
