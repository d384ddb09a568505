// SPDX-License-Identifier: MIT
// CONNECT targets: the "host:port HTTP/x.y" text after the method, read by the tunnel's parser:
// a host name, a port in the server range, never a wrapped number, and the version.
#include <string>

#include "fuzz_support.h"
#include "server/request_head.h"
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
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ConnectTarget target = ParseConnectTarget(text);
    Check(text.starts_with(target.m_text) && WithoutLineEnd(text) == target.m_text,
          "the target as sent is the text without its line end", text);
    if (target.m_error == ConnectError::NoHost) {
        Check(target.m_host.empty(), "no host is read where there is none", text);
        return 0;
    }
    const std::string& host = target.m_host;
    std::string taken;
    size_t n = TakeHost(text, taken);
    Check(!host.empty() && host == taken && text.substr(n - host.size(), host.size()) == host,
          "the host is the text just before its end", text);
    for (char c : host) {
        Check(IsHostChar(c), "a tunnel's host is a host name", text);
    }
    if (target.m_error == ConnectError::NoPort) {
        return 0;
    }
    Check(text[n] == ':', "a port follows its colon", text);
    std::string_view portText = text.substr(n + 1);
    uint64_t exact = DigitsValue(portText, uint64_t{kMaxServerPort} + 1);
    if (target.m_error == ConnectError::InvalidPort) {
        Check(!IsServerPort(static_cast<uint32_t>(exact)),
              "a refused port is outside the server range as written, never wrapped", text);
        return 0;
    }
    Check(target.m_port == exact && IsServerPort(target.m_port),
          "a tunnel port is a server port, read as written", text);
    if (target.m_error == ConnectError::NoVersion) {
        Check(text.find(" HTTP/", n) == std::string_view::npos, "no version is found", text);
        return 0;
    }
    // The target written back from its parts reads the same; a host after user information
    // need not begin with a letter or digit, so it is written back behind some.
    bool plain = (host[0] >= '0' && host[0] <= '9') || (host[0] >= 'a' && host[0] <= 'z') ||
                 (host[0] >= 'A' && host[0] <= 'Z');
    std::string written = (plain ? "" : "user:pw@") + host + ":" + std::to_string(target.m_port) +
                          " HTTP/" + target.m_httpVersion.data();
    ConnectTarget again = ParseConnectTarget(written);
    Check(again.m_host == host && again.m_port == target.m_port,
          "a target reads back from its parts", written);
    return 0;
}
