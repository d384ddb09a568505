// SPDX-License-Identifier: MIT
#include "platform/ini_file.h"

#include <optional>
#include <vector>

#include "platform/files.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

// The lines of text, each without its LF; a CR before it is kept, so that a rewritten file
// keeps its line ends.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// What a line says: without its CR and the blanks around it.
std::string_view LineText(std::string_view line) {
    return TrimBlanks(WithoutLineEnd(line));
}

// The section name of a "[name]" line, none for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = LineText(line);
    if (line.size() < 2 || line.front() != '[') {
        return std::nullopt;
    }
    auto close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(1, close - 1));
}

// The key of a "key=value" line, none for comments and lines without "=".
std::optional<std::string_view> KeyName(std::string_view line) {
    line = LineText(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') {
        return std::nullopt;
    }
    auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(0, equals));
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    return FromText(ReadWholeFile(path).value_or(std::string()));
}

IniFile IniFile::FromText(std::string text) {
    IniFile file;
    file.m_text = std::move(text);
    return file;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback, size_t bufferSize) const {
    bool inSection = false;
    std::optional<std::string_view> found;
    for (std::string_view line : SplitLines(m_text)) {
        if (auto name = SectionName(line)) {
            inSection = EqualsNoCase(*name, section);
            continue;
        }
        auto name = KeyName(line);
        if (inSection && name && EqualsNoCase(*name, key)) {
            std::string_view text = LineText(line);
            found = TrimBlanks(text.substr(text.find('=') + 1));
            break;
        }
    }
    std::string value(found.value_or(fallback));
    if (bufferSize > 0 && value.size() > bufferSize - 1) {
        value.resize(bufferSize - 1);
    }
    return value;
}

bool ReplaceIniSection(const std::string& path, std::string_view section, std::string_view lines,
                       std::initializer_list<std::string_view> keep) {
    std::string old = ReadWholeFile(path).value_or(std::string());
    std::string before;  // everything up to and including the section's header
    std::string kept;    // kept key lines of the section
    std::string after;   // every other section
    bool inSection = false;
    bool seen = false;
    for (std::string_view line : SplitLines(old)) {
        std::string whole = std::string(line) + "\n";
        if (auto name = SectionName(line)) {
            inSection = EqualsNoCase(*name, section);
            if (inSection && !seen) {
                seen = true;
                before += whole;
            } else if (!inSection) {
                (seen ? after : before) += whole;
            }
            continue;
        }
        if (!inSection) {
            (seen ? after : before) += whole;
            continue;
        }
        auto key = KeyName(line);
        for (std::string_view keptKey : keep) {
            if (key && EqualsNoCase(*key, keptKey)) {
                kept += whole;
                break;
            }
        }
    }
    if (!seen) {
        if (!before.empty() && before.back() != '\n') {
            before += "\n";
        }
        // Appended piece by piece: GCC 12 sees a false overlap in "[" + std::string.
        before += '[';
        before += section;
        before += "]\r\n";
    }
    return ReplaceFileContent(path, before + std::string(lines) + kept + after);
}

}  // namespace pexom
