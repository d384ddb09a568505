// SPDX-License-Identifier: MIT
#include "http/header_fields.h"

#include <algorithm>

#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

std::string_view NameOf(std::string_view line) {
    return line.substr(0, line.find(':'));
}

}  // namespace

bool HasTokenName(std::string_view line) {
    std::string_view name = NameOf(line);
    if (name.size() == line.size()) {
        // Without a colon the line end is no part of a name.
        name = WithoutLineEnd(name);
    }
    return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

std::optional<int64_t> ContentLengthValue(std::string_view value) {
    std::string_view digits = TrimBlanks(value);
    if (digits.empty()) {
        return std::nullopt;
    }
    int64_t length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        int digit = c - '0';
        if (length > (INT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        length = length * 10 + digit;
    }
    return length;
}

void RemoveBlanksBeforeColon(std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return;
    }
    size_t nameEnd = colon;
    while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t')) {
        --nameEnd;
    }
    line.erase(nameEnd, colon - nameEnd);
}

bool IsChunkedLast(std::string_view value) {
    std::string_view last;
    while (!value.empty()) {
        size_t comma = value.find(',');
        if (std::string_view coding = TrimBlanks(value.substr(0, comma)); !coding.empty()) {
            last = coding;
        }
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return EqualsNoCase(last, "chunked");
}

bool NamesDirective(std::string_view value, std::string_view directive) {
    value = WithoutLineEnd(value);
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        if (EqualsNoCase(TrimBlanks(item.substr(0, item.find('='))), directive)) {
            return true;
        }
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return false;
}

void AddConnectionOptions(std::string_view value, std::vector<std::string>& options) {
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view option = TrimBlanks(value.substr(0, comma));
        if (!option.empty()) {
            options.emplace_back(option);
        }
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
}

bool IsHopByHopLine(std::string_view line, const std::vector<std::string>& connectionOptions) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view name = line.substr(0, colon);
    for (std::string_view hop :
         {"connection", "keep-alive", "te", "upgrade", "http2-settings", "proxy-connection"}) {
        if (EqualsNoCase(name, hop)) {
            return true;
        }
    }
    return std::any_of(connectionOptions.begin(), connectionOptions.end(),
                       [name](const std::string& option) { return EqualsNoCase(name, option); });
}

}  // namespace pexom
