// SPDX-License-Identifier: MIT
#include <cstring>

#include "config/settings_file.h"
#include "server/proxy_client.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr uint32_t kMinRequestPort = 80;
constexpr uint32_t kMaxRequestPort = 65530;

}  // namespace

size_t ProxyClient::TakeHost(std::string_view text) {
    size_t start = 0;
    size_t length = ParseAuthority(text, start);
    if (length == 0) {
        return 0;
    }
    m_host = std::string(text.substr(start, length));
    return start + length;
}

bool ProxyClient::ParseRequestUrl(char* text) {
    if (text == nullptr) {
        return false;
    }
    char* lastBlank = std::strrchr(text, ' ');
    if (lastBlank == nullptr) {
        return false;
    }
    *lastBlank = '\0';
    std::string_view t(text);

    size_t n = TakeHost(t);
    if (n == 0) {
        m_log.Line("error: invalid hostname.");
        return false;
    }
    m_port = 80;
    std::string_view path;
    if (n < t.size() && t[n] == ':') {
        std::string_view portText = t.substr(n + 1);
        uint32_t value = 0;
        bool valid = IsPortText(portText);
        for (size_t i = 0; valid && i < portText.size() && portText[i] >= '0' && portText[i] <= '9';
             ++i) {
            value = value * 10 + static_cast<uint32_t>(portText[i] - '0');
            valid = value <= kMaxRequestPort;  // a longer number is invalid, never wrapped
        }
        if (!valid || value < kMinRequestPort) {
            m_log.Line("error: invalid port.");
            return false;
        }
        m_port = static_cast<uint16_t>(value);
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
    m_query.clear();
    if (query != std::string_view::npos) {
        m_query = std::string(path.substr(query));
        path = path.substr(0, query);
    }
    if (!path.starts_with('/')) {
        m_log.Line("warning: path does not start with '/'.");
    }
    m_path = std::string(path);
    return true;
}

}  // namespace pexom
