// SPDX-License-Identifier: MIT
// The manual page's SETTINGS section against the settings table, so that a key added to the
// table cannot go undocumented.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/settings_table.h"
#include "platform/files.h"

namespace pexom {

namespace {

// The tags of the page's SETTINGS section (a ".BR" line after ".TP"): the keys documented there.
std::vector<std::string> SettingsKeyLines() {
    auto page = ReadWholeFile(std::string(PEXOM_TEST_SOURCE_DIR) + "/../../docs/pexom.1");
    std::vector<std::string> lines;
    if (!page) {
        return lines;
    }
    std::istringstream input(*page);
    std::string line;
    bool inSettings = false;
    bool tag = false;
    while (std::getline(input, line)) {
        if (line.starts_with(".SH ")) {
            inSettings = line == ".SH SETTINGS";
        } else if (inSettings && tag && line.starts_with(".BR ")) {
            lines.push_back(line);
        }
        tag = line == ".TP";
    }
    return lines;
}

// roff writes a key's hyphen as "\-".
std::string RoffText(std::string_view key) {
    std::string text;
    for (char c : key) {
        text += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return text;
}

// The key as a whole word of the line: after ".BR " or a quote, before a blank or a quote.
bool NamesKey(const std::string& line, std::string_view key) {
    std::string word = RoffText(key);
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        char before = at == 0 ? ' ' : line[at - 1];
        char after = at + word.size() < line.size() ? line[at + word.size()] : ' ';
        if ((before == ' ' || before == '"') && (after == ' ' || after == '"')) {
            return true;
        }
    }
    return false;
}

TEST(ManualPage, DocumentsEverySettingsKeyWithItsDefault) {
    std::vector<std::string> lines = SettingsKeyLines();
    ASSERT_FALSE(lines.empty()) << "no SETTINGS section in docs/pexom.1";
    for (const SettingRow& row : SettingsTable()) {
        const std::string* documented = nullptr;
        for (const std::string& line : lines) {
            if (NamesKey(line, row.m_key)) {
                documented = &line;
                break;
            }
        }
        ASSERT_NE(documented, nullptr) << row.m_key << " is not in the manual page's SETTINGS";
        // A switch of its own shows its default; the older names have none of their own.
        if (row.m_type == SettingType::Bool && row.m_flag != nullptr) {
            EXPECT_NE(documented->find("(default " + std::string(row.m_default) + ")"),
                      std::string::npos)
                << *documented;
        }
    }
}

}  // namespace

}  // namespace pexom
