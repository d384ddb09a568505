// SPDX-License-Identifier: MIT
#include "http/response_head.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>

#include "text/ascii_case.h"
#include "text/text_pieces.h"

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

}  // namespace

const char* ReasonPhrase(int status) {
    auto found = std::find_if(std::begin(kReasons), std::end(kReasons),
                              [status](const Reason& reason) { return reason.status == status; });
    return found == std::end(kReasons) ? "Unknown" : found->phrase;
}

int StatusOfLine(std::string_view line) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return -1;
    }
    std::string_view text = SkipBlanks(line.substr(space + 1));
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error != std::errc() || end == text.data() ? -1 : value;
}

std::optional<std::string_view> AfterHeaderName(std::string_view line,
                                                std::string_view nameAndColon) {
    if (!StartsWithNoCase(line, nameAndColon)) {
        return std::nullopt;
    }
    return line.substr(nameAndColon.size());
}

const char* ToString(ResponseState value) {
    switch (value) {
        case ResponseState::Idle:
            return "Idle";
        case ResponseState::StatusLine:
            return "StatusLine";
        case ResponseState::Headers:
            return "Headers";
        case ResponseState::Body:
            return "Body";
    }
    return "?";
}

void PrintTo(ResponseState value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace pexom
