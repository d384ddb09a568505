// SPDX-License-Identifier: MIT
// The architecture as the tree shows it: includes point down the layers only, system calls
// live in platform/, and member names carry no type letters.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "source_tree.h"

namespace pexom {

namespace {

// Lowest first; a folder may include its own and any lower one.
const std::map<std::string, int>& LayerRanks() {
    static const std::map<std::string, int> ranks = {
        {"text", 0},  {"platform", 1}, {"report", 2}, {"config", 3}, {"lists", 3},
        {"cache", 4}, {"filter", 5},   {"http", 6},   {"server", 7}, {"app", 8},
    };
    return ranks;
}

std::string LayerOf(const std::string& path) {
    return path.substr(0, path.find('/'));
}

TEST(SourceLayout, TheTreeHoldsSources) {
    EXPECT_GT(SourceFiles().size(), 50u);
}

TEST(SourceLayout, IncludesPointDownTheLayersOnly) {
    const std::regex include(R"re(#include "([a-z_]+)/)re");
    for (const SourceFile& file : SourceFiles()) {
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
    for (const SourceFile& file : SourceFiles()) {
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
    for (const SourceFile& file : SourceFiles()) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(file.text, found, typed))
            << file.path << " has " << found[0];
    }
}

}  // namespace

}  // namespace pexom
