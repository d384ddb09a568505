// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/request_record.h"

namespace pexom {

// Why a request head is refused. The request line's faults are answered at once; the header
// lines' only after the reject list has been asked, so that a listed URL is refused as listed
// whatever its head holds.
enum class HeadError {
    None,
    MalformedLine,      // a version other than HTTP/d.d at the end, or a CR before the method
    UnsupportedMethod,  // not GET, POST or HEAD of an http:// URL
    NoUrlEnd,           // no blank after the URL
    InvalidHost,
    InvalidPort,
    // The header lines:
    AmbiguousLine,  // a line a server could read otherwise than the proxy does
    InvalidLength,  // a Content-Length outside the grammar, or two that differ
    CodedBody,      // a Transfer-Encoding, whose body the proxy does not follow
    TwoHosts,       // more than one Host line
};

const char* ToString(HeadError error);
void PrintTo(HeadError error, std::ostream* out);

constexpr bool IsHeaderLineError(HeadError error) {
    return error >= HeadError::AmbiguousLine;
}

// Takes the host name at the start of an authority into host; returns the offset just past
// it, 0 when there is none (host is then left as it was).
size_t TakeHost(std::string_view text, std::string& host);

// The URL of a request line after its "http://": up to the last blank before the version.
struct RequestUrl {
    HeadError m_error = HeadError::None;  // None, NoUrlEnd, InvalidHost or InvalidPort
    size_t m_length = 0;                  // the text read, up to that last blank
    std::string m_host;                   // also when only the port is invalid
    uint16_t m_port = 80;
    std::string m_path;          // may be empty when a query follows the host at once
    std::string m_query;         // from the first '?', else from the first '=', else empty
    bool m_pathWarning = false;  // a path that does not start with '/'
};

// Reads the URL of a request line; the text ends at its first NUL, the URL at the last blank
// before that.
RequestUrl ParseRequestUrl(std::string_view text);

enum class ConnectError {
    None,
    NoHost,
    NoPort,       // the host is not followed by ':'
    InvalidPort,  // outside the server ports
    NoVersion,    // no " HTTP/" after the host
};

const char* ToString(ConnectError error);
void PrintTo(ConnectError error, std::ostream* out);

// The target of a CONNECT: the text after "CONNECT ", "host:port HTTP/x.y" and its line end.
struct ConnectTarget {
    ConnectError m_error = ConnectError::None;
    std::string m_host;  // known for every error but NoHost
    uint16_t m_port = 0;
    std::array<char, 4> m_httpVersion{};
    std::string m_text;  // the target as the client sent it, without its line end
};

ConnectTarget ParseConnectTarget(std::string_view text);

// A request head: its request line and its header lines, read without any I/O.
struct RequestHead {
    HeadError m_error = HeadError::None;
    Method m_method = Method::Get;
    ConnectTarget m_target;  // a CONNECT's; its header lines are not read
    // The request line as received, forwarded as it is through a relay proxy; a line without
    // a version is given " HTTP/1.0".
    std::string m_line;
    std::string m_shown;  // method and URL as logged, never with a URL's password
    RequestUrl m_url;
    std::array<char, 4> m_httpVersion{};  // the (up to) three characters after "HTTP/"
    bool m_noCache = false;               // a HEAD, or a browser's "Pragma: no-cache"
    bool m_noStore = false;               // a HEAD
    std::optional<int64_t> m_bodyLength;  // the Content-Length, when one is given
    int m_noCacheLines = 0;               // "Pragma: no-cache" lines of a GET or POST, each logged
    std::vector<std::string> m_connectionOptions;  // of the Connection lines, in order
    bool m_keepAlive = false;  // a Connection or Proxy-Connection line asks for keep-alive
    bool m_close = false;      // a Connection or Proxy-Connection line names close
};

// The server of an inspected HTTPS session, the CONNECT's target: the session's requests name
// a path only (origin-form) and stand for https://HOST[:PORT]PATH, whatever their Host line.
struct SessionOrigin {
    std::string m_host;
    uint16_t m_port = 443;
};

// Reads the request line and the header lines that follow it in lines, up to the blank line
// ("\r\n") or the end of lines. Header lines are read only when the request line holds. Every
// line keeps its line end. origin: the session the request came in; its request line must
// then name a path ("GET /x HTTP/1.1"), and the head reads as its https:// URL would, its
// m_line and m_shown included.
RequestHead ParseRequestHead(std::string_view requestLine, const std::deque<std::string>& lines,
                             const SessionOrigin* origin = nullptr);

// Whether a kept server connection, to host on port, can serve the request of this line: the
// URL names exactly that host and port (no port text stands for 80).
bool NamesServer(std::string_view requestLine, std::string_view host, uint16_t port);

}  // namespace pexom
