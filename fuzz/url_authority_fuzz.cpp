// SPDX-License-Identifier: MIT
// The authority and URL readers: host names, user information, "host:port" entries, the URL of
// a request line and the password mask of logged lines.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "server/request_head.h"
#include "text/numbers.h"
#include "text/url_text.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

bool AllHostChars(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsHostChar);
}

void CheckAuthority(std::string_view text) {
    size_t start = 99;
    size_t length = ParseAuthority(text, start);
    Check(start <= text.size() && length <= text.size() - start, "the host lies inside the text",
          text);
    Check(AllHostChars(text.substr(start, length)), "a host name is made of host characters", text);
    if (length > 0) {
        Check(start + length == text.size() || !IsHostChar(text[start + length]),
              "a host name runs to its last host character", text);
    }
    if (start > 0) {
        std::string_view user = text.substr(0, start);
        Check(user.back() == '@' && user.find(':') != std::string_view::npos,
              "user information ends with '@' and holds a colon", text);
    }

    std::string host = "unchanged";
    size_t after = TakeHost(text, host);
    Check(after == (length == 0 ? 0 : start + length), "TakeHost stops just past the host", text);
    Check(length == 0 ? host == "unchanged" : host == text.substr(start, length),
          "TakeHost takes exactly the host", text);

    std::string masked = MaskPassword(text);
    Check(MaskPassword(masked) == masked, "a masked text stays as it is", text);
    auto scheme = text.find("http://");
    if (scheme != std::string_view::npos) {
        size_t userStart = 0;
        std::string_view authority = text.substr(scheme + 7);
        ParseAuthority(authority, userStart);
        if (userStart > 0) {
            std::string_view password = authority.substr(0, userStart - 1);
            password = password.substr(password.find(':') + 1);
            std::string shown = std::string(text.substr(0, scheme + 7)) +
                                std::string(authority.substr(0, authority.find(':') + 1));
            Check(masked.starts_with(shown + "***@"), "the password is replaced by ***", text);
            Check(masked.size() + password.size() == text.size() + 3,
                  "only the password is replaced", text);
        } else {
            Check(masked == text, "a URL without a password is not changed", text);
        }
    } else {
        Check(masked == text, "a text without a URL is not changed", text);
    }
}

void CheckHostPort(std::string_view text) {
    auto split = ParseHostPort(text);
    if (!split) {
        return;
    }
    Check(!split->host.empty() && split->host.find(':') == std::string::npos,
          "a proxy entry's host is neither empty nor holds a colon", text);
    std::string written = split->host + ":" + std::to_string(split->port);
    Check(text.starts_with(written), "the entry begins with its host and port as written", text);
    Check(written.size() == text.size() || text[written.size()] < '0' || text[written.size()] > '9',
          "the port takes every digit", text);
}

void CheckRequestUrl(std::string_view text) {
    RequestUrl url = ParseRequestUrl(text);
    if (url.m_error != HeadError::None) {
        return;
    }
    std::string_view asCString = text.substr(0, text.find('\0'));
    Check(asCString.rfind(' ') == url.m_length, "the URL ends at the last blank", text);
    std::string_view read = text.substr(0, url.m_length);
    Check(!url.m_host.empty() && AllHostChars(url.m_host), "a request's host is a host name", text);
    Check(read.find(url.m_host) != std::string_view::npos, "the host is the URL's", text);
    Check(url.m_port == 80 || IsServerPort(url.m_port), "a request's port is a server port", text);
    Check(!(url.m_path + url.m_query).empty(), "a request has a path or a query", text);
    Check(url.m_path.find('?') == std::string::npos, "the query is not part of the path", text);
    Check(url.m_query.empty() || url.m_query[0] == '?' || url.m_query[0] == '=',
          "the query begins with '?' or '='", text);
    bool defaultPath = url.m_path == "/" && url.m_query.empty();
    Check(defaultPath || read.find(url.m_path + url.m_query) != std::string_view::npos,
          "path and query are the URL's own text", text);
    Check(url.m_pathWarning == !url.m_path.starts_with('/'),
          "a path that does not start with '/' is warned about", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckAuthority(text);
    CheckHostPort(text);
    CheckRequestUrl(text);
    return 0;
}
