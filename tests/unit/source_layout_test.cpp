// SPDX-License-Identifier: MIT
// The architecture as the tree shows it: includes point down the layers only, system calls
// live in platform/, and member names carry no type letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pexom {

namespace {

namespace fs = std::filesystem;

// Lowest first; a folder may include its own and any lower one.
const std::map<std::string, int>& LayerRanks() {
    static const std::map<std::string, int> ranks = {
        {"text", 0},  {"platform", 1}, {"report", 2}, {"config", 3}, {"lists", 3},
        {"cache", 4}, {"filter", 5},   {"http", 6},   {"server", 7}, {"app", 8},
    };
    return ranks;
}

struct SourceFile {
    std::string path;  // relative to src/
    std::string text;
};

std::vector<SourceFile> Sources() {
    std::vector<SourceFile> files;
    fs::path root = fs::path(PEXOM_TEST_SOURCE_DIR) / ".." / ".." / "src";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            files.push_back({fs::relative(entry.path(), root).string(), text.str()});
        }
    }
    return files;
}

std::string LayerOf(const std::string& path) {
    return path.substr(0, path.find('/'));
}

TEST(SourceLayout, TheTreeHoldsSources) {
    EXPECT_GT(Sources().size(), 50u);
}

TEST(SourceLayout, IncludesPointDownTheLayersOnly) {
    const std::regex include(R"re(#include "([a-z_]+)/)re");
    for (const SourceFile& file : Sources()) {
        auto own = LayerRanks().find(LayerOf(file.path));
        if (own == LayerRanks().end()) {
            continue;  // main.cpp sits above every layer
        }
        for (std::sregex_iterator it(file.text.begin(), file.text.end(), include), end; it != end;
             ++it) {
            auto other = LayerRanks().find((*it)[1].str());
            ASSERT_NE(other, LayerRanks().end()) << file.path << " includes " << (*it)[0];
            EXPECT_LE(other->second, own->second) << file.path << " includes " << (*it)[0];
        }
    }
}

TEST(SourceLayout, SystemCallsLiveInPlatformOnly) {
    const std::regex call(
        R"(::(recv|send|sendto|poll|select|setsockopt|socket|connect|accept|bind|listen|read|write|open|close|pipe|fcntl|ioctl)\()");
    for (const SourceFile& file : Sources()) {
        if (LayerOf(file.path) == "platform") {
            continue;
        }
        std::smatch found;
        EXPECT_FALSE(std::regex_search(file.text, found, call))
            << file.path << " calls " << found[0];
    }
}

TEST(SourceLayout, MembersCarryNoTypeLetters) {
    const std::regex typed(R"(\bm_(n|b|sz|psz|str|w|t|fp|a|dw|sock)[A-Z]\w*)");
    for (const SourceFile& file : Sources()) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(file.text, found, typed))
            << file.path << " has " << found[0];
    }
}

}  // namespace

}  // namespace pexom
