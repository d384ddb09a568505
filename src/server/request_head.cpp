// SPDX-License-Identifier: MIT
#include "server/request_head.h"

#include <algorithm>
#include <ostream>

#include "http/header_fields.h"
#include "http/response_head.h"
#include "platform/ip_address.h"

#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr std::string_view kHeadEnd = "\r\n";

// A header line that a server could read otherwise than the proxy does (a folded
// continuation, a name that is not a token, a NUL or a CR inside the line, nothing but line
// ends), so that the body's end and the next request would not be where the proxy sees them.
bool IsAmbiguousHeaderLine(std::string_view line) {
    std::string_view bare = WithoutLineEnd(line);
    if (bare.empty() || bare.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
        return true;
    }
    return !HasTokenName(bare);
}

// Whether the end of a request line, after its last blank and before its line end, is a
// version: "HTTP/" and a digit on either side of a dot.
bool EndsWithVersion(std::string_view line) {
    std::string_view bare = WithoutLineEnd(line);
    std::string_view version = bare.substr(bare.rfind(' ') + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return version.size() == 8 && version.starts_with("HTTP/") && digit(version[5]) &&
           version[6] == '.' && digit(version[7]);
}

// The (up to) three characters of a version, as the head keeps them.
std::array<char, 4> VersionAt(std::string_view text) {
    std::array<char, 4> version{};
    text.substr(0, 3).copy(version.data(), 3);
    return version;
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

// Whether the options of a Connection or Proxy-Connection line name the option.
bool NamesOption(std::string_view options, std::string_view wanted) {
    std::vector<std::string> named;
    AddConnectionOptions(options, named);
    return std::any_of(named.begin(), named.end(), [wanted](const std::string& option) {
        return EqualsNoCase(option, wanted);
    });
}

// The header lines of a head whose request line holds, up to the first that refuses it.
void ReadHeaderLines(const std::deque<std::string>& lines, RequestHead& head) {
    bool hasHost = false;
    for (const std::string& header : lines) {
        if (header == kHeadEnd) {
            return;
        }
        if (IsAmbiguousHeaderLine(header)) {
            head.m_error = HeadError::AmbiguousLine;
            return;
        }
        std::string_view line = WithoutLineEnd(header);
        if (auto value = AfterHeaderName(line, "content-length:")) {
            // A length the proxy reads otherwise than a server might, or two that differ,
            // would put the body's end, and so the next request, elsewhere for each.
            std::optional<int64_t> length = ContentLengthValue(*value);
            if (!length || (head.m_bodyLength && *head.m_bodyLength != *length)) {
                head.m_error = HeadError::InvalidLength;
                return;
            }
            head.m_bodyLength = length;
        } else if (StartsWithNoCase(line, "transfer-encoding:")) {
            // A coded request body is not followed here: its bytes would be read as request
            // lines while the server still waits for them.
            head.m_error = HeadError::CodedBody;
            return;
        } else if (StartsWithNoCase(line, "host:")) {
            // Which of two the server would take is its own choice.
            if (hasHost) {
                head.m_error = HeadError::TwoHosts;
                return;
            }
            hasHost = true;
        } else if (auto options = AfterHeaderName(line, "connection:")) {
            AddConnectionOptions(*options, head.m_connectionOptions);
            head.m_keepAlive = head.m_keepAlive || NamesOption(*options, "keep-alive");
            head.m_close = head.m_close || NamesOption(*options, "close");
        } else if (auto proxyOptions = AfterHeaderName(line, "proxy-connection:")) {
            head.m_keepAlive = head.m_keepAlive || NamesOption(*proxyOptions, "keep-alive");
            head.m_close = head.m_close || NamesOption(*proxyOptions, "close");
        } else if (StartsWithNoCase(line, "pragma: no-cache")) {
            head.m_noCache = true;
            if (head.m_method != Method::Head) {
                ++head.m_noCacheLines;
            }
        }
    }
}

}  // namespace

const char* ToString(HeadError error) {
    switch (error) {
        case HeadError::None:
            return "None";
        case HeadError::MalformedLine:
            return "MalformedLine";
        case HeadError::UnsupportedMethod:
            return "UnsupportedMethod";
        case HeadError::NoUrlEnd:
            return "NoUrlEnd";
        case HeadError::InvalidHost:
            return "InvalidHost";
        case HeadError::InvalidPort:
            return "InvalidPort";
        case HeadError::AmbiguousLine:
            return "AmbiguousLine";
        case HeadError::InvalidLength:
            return "InvalidLength";
        case HeadError::CodedBody:
            return "CodedBody";
        case HeadError::TwoHosts:
            return "TwoHosts";
    }
    return "?";
}

const char* ToString(ConnectError error) {
    switch (error) {
        case ConnectError::None:
            return "None";
        case ConnectError::NoHost:
            return "NoHost";
        case ConnectError::NoPort:
            return "NoPort";
        case ConnectError::InvalidPort:
            return "InvalidPort";
        case ConnectError::NoVersion:
            return "NoVersion";
    }
    return "?";
}

size_t TakeHost(std::string_view text, std::string& host) {
    size_t start = 0;
    size_t length = ParseAuthority(text, start);
    std::string_view taken = text.substr(start, length);
    if (length == 0 || (taken.starts_with('[') && !HostLiteralAddress(taken))) {
        return 0;
    }
    host = std::string(taken);
    return start + length;
}

RequestUrl ParseRequestUrl(std::string_view text) {
    RequestUrl url;
    text = text.substr(0, text.find('\0'));
    size_t lastBlank = text.rfind(' ');
    if (lastBlank == std::string_view::npos) {
        url.m_error = HeadError::NoUrlEnd;
        return url;
    }
    url.m_length = lastBlank;
    std::string_view t = text.substr(0, lastBlank);

    size_t n = TakeHost(t, url.m_host);
    if (n == 0) {
        url.m_error = HeadError::InvalidHost;
        return url;
    }
    std::string_view path;
    if (n < t.size() && t[n] == ':') {
        std::string_view portText = t.substr(n + 1);
        // A longer number is invalid, never wrapped.
        auto value = IsPortText(portText) ? LeadingDecimal(portText, kMaxServerPort) : std::nullopt;
        if (!value || !IsServerPort(*value)) {
            url.m_error = HeadError::InvalidPort;
            return url;
        }
        url.m_port = static_cast<uint16_t>(*value);
        auto slash = portText.find('/');
        path = slash == std::string_view::npos ? std::string_view() : portText.substr(slash);
    } else {
        path = t.substr(n);
    }
    if (path.empty()) {
        path = "/";
    }
    auto query = path.find('?');
    if (query == std::string_view::npos) {
        query = path.find('=');
    }
    if (query != std::string_view::npos) {
        url.m_query = std::string(path.substr(query));
        path = path.substr(0, query);
    }
    url.m_pathWarning = !path.starts_with('/');
    url.m_path = std::string(path);
    return url;
}

ConnectTarget ParseConnectTarget(std::string_view text) {
    ConnectTarget target;
    target.m_text = std::string(WithoutLineEnd(text));
    size_t n = TakeHost(text, target.m_host);
    if (n == 0) {
        target.m_error = ConnectError::NoHost;
        return target;
    }
    if (n >= text.size() || text[n] != ':') {
        target.m_error = ConnectError::NoPort;
        return target;
    }
    uint32_t port = LeadingDecimal(text.substr(n + 1), kMaxServerPort).value_or(0);
    if (!IsServerPort(port)) {
        target.m_error = ConnectError::InvalidPort;
        return target;
    }
    target.m_port = static_cast<uint16_t>(port);
    size_t version = text.find(" HTTP/", n);
    if (version == std::string_view::npos) {
        target.m_error = ConnectError::NoVersion;
        return target;
    }
    target.m_httpVersion = VersionAt(text.substr(version + 6));
    return target;
}

RequestHead ParseRequestHead(std::string_view requestLine, const std::deque<std::string>& lines,
                             const SessionOrigin* origin) {
    RequestHead head;
    if (requestLine.starts_with("CONNECT ") && origin == nullptr) {
        head.m_method = Method::Connect;
        head.m_target = ParseConnectTarget(requestLine.substr(8));
        return head;
    }
    // A CR before the method would be taken for a blank line by some readers.
    if (requestLine.starts_with('\r') && requestLine != kHeadEnd) {
        head.m_error = HeadError::MalformedLine;
        return head;
    }
    std::string line(requestLine);
    std::string_view scheme = "http://";
    if (origin != nullptr) {
        // Only a path names the session's server; any other form could name another.
        size_t blank = line.find(' ');
        if (blank == std::string::npos || blank + 1 >= line.size() || line[blank + 1] != '/') {
            head.m_error = HeadError::UnsupportedMethod;
            return head;
        }
        scheme = "https://";
        std::string authority = origin->m_host;
        if (origin->m_port != 443) {
            authority.append(":").append(std::to_string(origin->m_port));
        }
        line.insert(blank + 1, std::string(scheme) + authority);
    }
    size_t version = line.find(" HTTP/");
    if (version == std::string::npos && line.size() > 11) {
        line.replace(std::min(line.find_first_of("\r\n"), line.size()), std::string::npos,
                     " HTTP/1.0\r\n");
        version = line.find(" HTTP/");
    }
    size_t urlStart = 0;
    auto startsWith = [&](std::string_view method) {
        return line.size() > method.size() + scheme.size() && StartsWithNoCase(line, method) &&
               line[method.size()] == ' ' &&
               StartsWithNoCase(std::string_view(line).substr(method.size() + 1), scheme);
    };
    if (startsWith("GET")) {
        head.m_method = Method::Get;
        urlStart = 4 + scheme.size();
    } else if (startsWith("POST")) {
        head.m_method = Method::Post;
        urlStart = 5 + scheme.size();
    } else if (startsWith("HEAD")) {
        head.m_method = Method::Head;
        urlStart = 5 + scheme.size();
        head.m_noStore = true;
        head.m_noCache = true;
    }
    if (version == std::string::npos || urlStart == 0) {
        head.m_error = HeadError::UnsupportedMethod;
        return head;
    }
    // Junk after the version, or a version of more digits, is not repaired into a request.
    if (!EndsWithVersion(line)) {
        head.m_error = HeadError::MalformedLine;
        return head;
    }
    std::string_view bare = WithoutLineEnd(line);
    head.m_httpVersion = VersionAt(bare.substr(bare.size() - 3));
    head.m_url = ParseRequestUrl(std::string_view(line).substr(urlStart));
    if (head.m_url.m_error != HeadError::None) {
        head.m_error = head.m_url.m_error;
        return head;
    }
    if (origin != nullptr) {
        head.m_url.m_port = origin->m_port;  // 443 when the authority names none
    }
    head.m_shown = MaskPassword(std::string_view(line).substr(0, urlStart + head.m_url.m_length));
    head.m_line = std::move(line);
    ReadHeaderLines(lines, head);
    return head;
}

bool NamesServer(std::string_view requestLine, std::string_view host, uint16_t port) {
    auto slashes = requestLine.find("//");
    if (slashes == std::string_view::npos || host.empty()) {
        return false;
    }
    std::string_view named = requestLine.substr(slashes + 2);
    // The same name on another port is another server.
    return named.starts_with(host) && EndsHostName(named.substr(host.size())) &&
           NamesPort(named.substr(host.size()), port);
}

void PrintTo(HeadError error, std::ostream* out) {
    *out << ToString(error);
}

void PrintTo(ConnectError error, std::ostream* out) {
    *out << ToString(error);
}

}  // namespace pexom
