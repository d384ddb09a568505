// SPDX-License-Identifier: MIT
#include <cstring>

#include "server/request_rules.h"
#include "text/numbers.h"
#include "text/url_text.h"

namespace pexom {

size_t TakeHost(std::string_view text, std::string& host) {
    size_t start = 0;
    size_t length = ParseAuthority(text, start);
    if (length == 0) {
        return 0;
    }
    host = std::string(text.substr(start, length));
    return start + length;
}

bool ParseRequestUrl(char* text, Connection& connection, RequestRecord& request,
                     const ClientLogger& log) {
    if (text == nullptr) {
        return false;
    }
    char* lastBlank = std::strrchr(text, ' ');
    if (lastBlank == nullptr) {
        return false;
    }
    *lastBlank = '\0';
    std::string_view t(text);

    size_t n = TakeHost(t, connection.m_host);
    if (n == 0) {
        log.Line("error: invalid hostname.");
        return false;
    }
    connection.m_port = 80;
    std::string_view path;
    if (n < t.size() && t[n] == ':') {
        std::string_view portText = t.substr(n + 1);
        // A longer number is invalid, never wrapped.
        auto value = IsPortText(portText) ? LeadingDecimal(portText, kMaxServerPort) : std::nullopt;
        if (!value || !IsServerPort(*value)) {
            log.Line("error: invalid port.");
            return false;
        }
        connection.m_port = static_cast<uint16_t>(*value);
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
    request.m_query.clear();
    if (query != std::string_view::npos) {
        request.m_query = std::string(path.substr(query));
        path = path.substr(0, query);
    }
    if (!path.starts_with('/')) {
        log.Line("warning: path does not start with '/'.");
    }
    request.m_path = std::string(path);
    return true;
}

}  // namespace pexom
