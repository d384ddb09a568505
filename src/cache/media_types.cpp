// SPDX-License-Identifier: MIT
#include "cache/media_types.h"

#include "platform/files.h"
#include "text/ascii_case.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

std::string LowerCased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = LowerAscii(c);
    }
    return lower;
}

// The words of a line, split at blanks.
template <typename Each>
void ForEachWord(std::string_view line, Each each) {
    for (line = SkipBlanks(line); !line.empty(); line = SkipBlanks(line)) {
        size_t end = 0;
        while (end < line.size() && !IsBlank(line[end])) {
            ++end;
        }
        each(line.substr(0, end));
        line.remove_prefix(end);
    }
}

}  // namespace

MediaTypes MediaTypes::Parse(std::string_view text) {
    MediaTypes table;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string_view type;
        ForEachWord(line, [&](std::string_view word) {
            if (type.empty()) {
                type = word;
            } else if (IsKeepableMediaType(type)) {
                // An extension listed twice keeps its first type.
                table.m_types.emplace(LowerCased(word), std::string(type));
            }
        });
    }
    return table;
}

MediaTypes MediaTypes::Load(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path);
    return text ? Parse(*text) : MediaTypes();
}

std::optional<std::string_view> MediaTypes::TypeOfName(std::string_view name) const {
    name = name.substr(name.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    auto found = m_types.find(LowerCased(name.substr(dot + 1)));
    if (found == m_types.end()) {
        return std::nullopt;
    }
    return found->second;
}

const MediaTypes& SystemMediaTypes() {
    static const MediaTypes kTable = MediaTypes::Load(std::string(kSystemMediaTypesFile));
    return kTable;
}

bool IsKeepableMediaType(std::string_view value) {
    if (value.empty() || value.size() > kMediaTypeLimit) {
        return false;
    }
    for (char c : value) {
        if (c < ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

}  // namespace pexom
