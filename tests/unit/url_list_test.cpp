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
    const char* name;
    std::vector<std::string> entries;
    const char* text;
    const char* found;  // null: none
};

void PrintTo(const PrefixCase& c, std::ostream* out) {
    *out << c.name << ": " << c.text;
}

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
    testing::Values(
        PrefixCase{"EmptyList", {}, "A/", nullptr},                      // an empty list
        PrefixCase{"Exact", {"A/"}, "A/", "A/"},                         // exact
        PrefixCase{"NestedTheInnerOne", {"A/", "A/b"}, "A/b/c", "A/b"},  // nested: the inner one
        PrefixCase{"BeforeTheNestedOne", {"A/", "A/b"}, "A/a", "A/"},    // before the nested one
        PrefixCase{"HiddenBehindTheNestedOne", {"A/", "A/b"}, "A/c", nullptr},  // hidden behind A/b
        PrefixCase{"CaseCounts", {"A/"}, "a/", nullptr},                        // case counts
        PrefixCase{"HostNamePrefix", {"intra"}, "intranet", "intra"},  // a host name prefix
        PrefixCase{"NothingBefore", {"b/"}, "a/", nullptr},            // nothing before it
        PrefixCase{"LongerThanTheText", {"host/x"}, "host/", nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });  // longer than the text

struct RejectCase {
    const char* name;
    std::vector<std::string> entries;
    const char* key;
    const char* found;  // null: not rejected
};

void PrintTo(const RejectCase& c, std::ostream* out) {
    *out << c.name << ": " << c.key;
}

class RejectEntry : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectEntry, MatchesTheKeyOrItsStarredFirstLabel) {
    UrlList list;
    Fill(list, GetParam().entries);
    auto found = FindRejectEntry(list, GetParam().key);
    if (GetParam().found == nullptr) {
        EXPECT_FALSE(found.has_value()) << found->text;
    } else {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->text, GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectEntry,
    testing::Values(
        RejectCase{"Exact", {"ads.h.net/"}, "ads.h.net/banner.gif", "ads.h.net/"},
        RejectCase{"CaseCounts", {"ads.h.net/"}, "ADS.h.net/banner.gif", nullptr},
        RejectCase{"StarredFirstLabel", {"*.h.net/"}, "img.h.net/x", "*.h.net/"},
        RejectCase{"NoLabelInFront", {"*.h.net/"}, "h.net/x", nullptr},     // no label in front
        RejectCase{"OneLabelOnly", {"*.h.net/"}, "a.b.h.net/x", nullptr},   // one label only
        RejectCase{"NoDotInTheHost", {"*/x.gif"}, "intra/x.gif", nullptr},  // no dot in the host
        RejectCase{"DotOfThePath", {"*.gif"}, "intra/a.gif", nullptr},      // the dot is the path's
        RejectCase{
            "DotFirstIsNoLabel", {"*.h.net/"}, ".h.net/x", nullptr},  // a dot first is no label
        RejectCase{"EmptyList", {}, "a.b/x", nullptr},
        // An IPv6 literal matches as written, brackets and letter case included.
        RejectCase{
            "Ipv6Literal", {"[2001:db8::1]/ads/"}, "[2001:db8::1]/ads/x", "[2001:db8::1]/ads/"},
        RejectCase{"Ipv6LiteralWrittenOtherwise", {"[2001:db8::1]/"}, "[2001:DB8::1]/x", nullptr},
        RejectCase{"Ipv6LiteralHasNoLabels", {"*.2.3.4]/"}, "[::ffff:1.2.3.4]/x", nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct HostListedCase {
    const char* name;
    std::vector<std::string> entries;  // as LoadHostList stores them
    const char* host;
    bool listed;
};

void PrintTo(const HostListedCase& c, std::ostream* out) {
    *out << c.name << ": " << c.host;
}

class HostListed : public testing::TestWithParam<HostListedCase> {};

TEST_P(HostListed, MatchesTheNameOrAStarredDomainAboveIt) {
    UrlList list;
    Fill(list, GetParam().entries);
    EXPECT_EQ(IsHostListed(list, GetParam().host), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostListed,
    testing::Values(
        HostListedCase{"Exact", {"bank.example"}, "bank.example", true},
        HostListedCase{"CaseAndTrailingDot", {"bank.example"}, "BANK.Example.", true},
        HostListedCase{"NotASubdomainOfAnExactName", {"bank.example"}, "www.bank.example", false},
        HostListedCase{"NotAPrefix", {"bank.example"}, "bank.examples", false},
        HostListedCase{"StarredHoldsTheDomain", {"*.bank.example"}, "bank.example", true},
        HostListedCase{"StarredHoldsEveryDepth", {"*.bank.example"}, "a.b.bank.example", true},
        HostListedCase{"StarredIsLabelWise", {"*.bank.example"}, "mybank.example", false},
        HostListedCase{"StarredIsNotBelowIt", {"*.www.bank.example"}, "bank.example", false},
        HostListedCase{"EmptyHost", {"*."}, "", false},
        HostListedCase{"EmptyList", {}, "bank.example", false}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
