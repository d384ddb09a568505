// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "lists/list_files.h"
#include "lists/url_list.h"
#include "lists/url_matching.h"

namespace pexom {

namespace {

void Fill(UrlList& list, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        list.Insert(entry);
    }
}

TEST(UrlList, KeepsUniqueEntriesInUnsignedByteOrder) {
    UrlList list;
    Fill(list, {"b", "a\xE0", "a", "B", "a"});
    EXPECT_EQ(list.Size(), 4u);
    // Upper case before lower case, a prefix before its longer forms, bytes from 128 last.
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"B", "a", "a\xE0", "b"}));
    EXPECT_FALSE(list.Insert("b"));
    EXPECT_TRUE(list.Contains("a\xE0"));
    EXPECT_FALSE(list.Contains("A"));
}

struct PrefixCase {
    std::vector<std::string> entries;
    const char* text;
    const char* found;  // null: none
};

class FindPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(FindPrefix, TriesOnlyTheEntryRightBeforeTheText) {
    UrlList list;
    Fill(list, GetParam().entries);
    auto found = list.FindPrefix(GetParam().text);
    if (GetParam().found == nullptr) {
        EXPECT_FALSE(found.has_value()) << *found;
    } else {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPrefix,
    testing::Values(PrefixCase{{}, "A/", nullptr},               // an empty list
                    PrefixCase{{"A/"}, "A/", "A/"},              // exact
                    PrefixCase{{"A/", "A/b"}, "A/b/c", "A/b"},   // nested: the inner one
                    PrefixCase{{"A/", "A/b"}, "A/a", "A/"},      // before the nested one
                    PrefixCase{{"A/", "A/b"}, "A/c", nullptr},   // hidden behind A/b
                    PrefixCase{{"A/"}, "a/", nullptr},           // case counts
                    PrefixCase{{"intra"}, "intranet", "intra"},  // a host name prefix
                    PrefixCase{{"b/"}, "a/", nullptr},           // nothing before it
                    PrefixCase{{"host/x"}, "host/", nullptr}));  // longer than the text

struct RejectCase {
    std::vector<std::string> entries;
    const char* key;
    const char* found;  // null: not rejected
};

class RejectEntry : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectEntry, MatchesTheKeyOrItsStarredFirstLabel) {
    UrlList list;
    Fill(list, GetParam().entries);
    auto found = FindRejectEntry(list, GetParam().key);
    if (GetParam().found == nullptr) {
        EXPECT_FALSE(found.has_value()) << *found;
    } else {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectEntry,
    testing::Values(RejectCase{{"ads.h.net/"}, "ads.h.net/banner.gif", "ads.h.net/"},
                    RejectCase{{"ads.h.net/"}, "ADS.h.net/banner.gif", nullptr},
                    RejectCase{{"*.h.net/"}, "img.h.net/x", "*.h.net/"},
                    RejectCase{{"*.h.net/"}, "h.net/x", nullptr},      // no label in front
                    RejectCase{{"*.h.net/"}, "a.b.h.net/x", nullptr},  // one label only
                    RejectCase{{"*/x.gif"}, "intra/x.gif", nullptr},   // no dot in the host
                    RejectCase{{"*.gif"}, "intra/a.gif", nullptr},     // the dot is the path's
                    RejectCase{{"*.h.net/"}, ".h.net/x", nullptr},     // a dot first is no label
                    RejectCase{{}, "a.b/x", nullptr}));

}  // namespace

}  // namespace pexom
