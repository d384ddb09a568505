// SPDX-License-Identifier: MIT
#include "http/response_head.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "config/settings.h"
#include "http/gzip_body.h"
#include "server/proxy_client.h"
#include "text/ascii_case.h"

namespace pexom {

namespace {

struct Reason {
    int status;
    const char* phrase;
};

constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "HTTP Version not supported"},
};

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string_view SkipBlanks(std::string_view text, bool tabsToo) {
    while (!text.empty() && (text.front() == ' ' || (tabsToo && text.front() == '\t'))) {
        text.remove_prefix(1);
    }
    return text;
}

// The decimal number at the start of text, as a status code is read: none without digits or
// when it does not fit.
std::optional<int> LeadingInt(std::string_view text) {
    text = SkipBlanks(text, true);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

// The Content-Length of a header line: the digits from its first digit on. None without a
// digit or for a number that does not fit 63 bits (never wrapped).
std::optional<int64_t> ContentLengthValue(std::string_view line) {
    size_t first = line.find_first_of("0123456789");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    auto digits = line.substr(first);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

const char* ReasonPhrase(int status) {
    auto found = std::find_if(std::begin(kReasons), std::end(kReasons),
                              [status](const Reason& reason) { return reason.status == status; });
    return found == std::end(kReasons) ? "Unknown" : found->phrase;
}

// Takes one complete response head line from m_line (NUL-terminated, line end kept). The
// status line and header lines are forwarded, except those the proxy re-emits or drops; the
// blank line settles framing and decoding and moves to the body state. 0 to carry on; 2 for a
// remote 404 (the proxy answers with its own page); 11 when a bodiless response closed the
// client connection; 12 when decoding cannot start; for a 304 on a cached copy, the result of
// serving it.
int ProxyClient::ProcessResponseLine() {
    std::string_view line(m_line.data(), ::strnlen(m_line.data(), m_line.size()));

    if (m_responseState == 1) {
        m_status = -1;
        size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            m_status = LeadingInt(line.substr(space + 1)).value_or(-1);
        }
        m_log.Line("reason code from remote server: %d (%s)", m_status, ReasonPhrase(m_status));
        if (m_status != 200 && m_status != 100) {
            m_scanActiveX = g_settings.m_detectActiveX;
            m_scanWinOpen = g_settings.m_detectWinOpen;
            m_scanRefresh = g_settings.m_detectRefreshUrl;
        }
        if ((m_status == 304 && m_cached) || m_status == 404) {
            CloseSocket(m_remoteSocket);
            m_remoteRemain = 0;
            m_remote[0] = '\0';
            return m_status == 404 ? 2 : ServeFromCache();
        }
        SendToClient(line.data(), line.size(), true);
        m_responseState = 2;
        return 0;
    }

    if (m_responseState != 2) {
        m_log.Line("ERROR: unexpected data from remote host: %s", m_line.data());
        return 0;
    }

    if (line.empty() || line.front() == '\r' || line.front() == '\n') {
        if (m_status == 100) {
            SendToClient(line.data(), line.size());
            m_log.Line("Header continues...");
            m_responseState = 1;
            return 0;
        }
        if (m_gzip) {
            if (m_contentKind > 5) {
                // Not text: the body passes through in the server's coding.
                m_gzip = false;
                m_scanActiveX = m_scanWinOpen = m_scanRefresh = false;
                constexpr std::string_view kGzipLine = "Content-Encoding: gzip\r\n";
                SendToClient(kGzipLine.data(), kGzipLine.size(), true);
            } else {
                if (!BeginGzipDecoding(m_inflater)) {
                    return 12;
                }
                m_inflateStatus = 0;
            }
        }
        if (m_chunked) {
            m_contentRemain = -1;
        }
        if (m_contentRemain >= 0 && !m_gzip) {
            char length[48];
            int written = std::snprintf(length, sizeof length, "Content-Length: %lld\r\n",
                                        static_cast<long long>(m_contentRemain));
            SendToClient(length, static_cast<size_t>(written), true);
        }
        if (m_gzip && m_contentRemain == -3) {
            // These browsers refuse a body without a length; the connection's end still ends it.
            constexpr std::string_view kFakeLength = "Content-Length: 999999\r\n";
            SendToClient(kFakeLength.data(), kFakeLength.size(), true);
            m_log.Line("fake content-length sent for 2ch.");
        }
        SendToClient(line.data(), line.size());
        if (m_contentRemain != 0 && m_status >= 200 && m_status != 204 && m_status != 304) {
            m_responseState = 3;
            if (m_status == 200) {
                StartCacheFile();
            }
            return 0;
        }
        m_responseState = 0;
        m_contentRemain = 0;
        if (m_closeAfterHeaders) {
            CloseSocket(m_clientSocket);
            return 11;
        }
        ResetForNextRequest();
        return 0;
    }

    if (Contains(line, "sgml")) {
        return 0;
    }
    if (StartsWithNoCase(line, "transfer-encoding:")) {
        auto value = line.substr(std::strlen("transfer-encoding:"));
        if (StartsWithNoCase(SkipBlanks(value, false), "chunked")) {
            m_chunked = true;
        } else {
            m_log.Line("ERROR: unknown transfer-encoding:%.*s", static_cast<int>(value.size()),
                       value.data());
        }
    }
    if (StartsWithNoCase(line, "content-encoding:")) {
        auto value = SkipBlanks(line.substr(std::strlen("content-encoding:")), true);
        if (StartsWithNoCase(value, "gzip")) {
            m_gzip = true;
            return 0;
        }
        // A body in another coding cannot be read by the scanner.
        m_scanActiveX = m_scanWinOpen = m_scanRefresh = false;
    }
    if (m_contentRemain != -3 && StartsWithNoCase(line, "content-length:")) {
        // Dropped: the proxy writes its own length at the end of the head.
        if (auto length = ContentLengthValue(line)) {
            m_contentRemain = *length;
        } else {
            m_log.Line("ERROR: Content-length is invalid!");
        }
        return 0;
    }
    SendToClient(line.data(), line.size(), true);
    // Seam: the cache issue reads a Last-Modified date into m_lastModified here.
    if (StartsWithNoCase(line, "content-type:") && !Contains(line, "text") &&
        !Contains(line, "script")) {
        m_scanActiveX = m_scanWinOpen = m_scanRefresh = false;
    }
    return 0;
}

}  // namespace pexom
