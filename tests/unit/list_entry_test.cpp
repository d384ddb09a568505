// SPDX-License-Identifier: MIT
#include "lists/list_entry.h"

#include <gtest/gtest.h>

namespace pexom {

namespace {

struct EntryCase {
    const char* name;
    const char* typed;
    const char* entry;
    EntryProblem problem;
};

class NormaliseListEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(NormaliseListEntryTest, GivesTheFormTheListsMatch) {
    NormalisedEntry result = NormaliseListEntry(GetParam().typed);
    EXPECT_EQ(result.m_entry, GetParam().entry);
    EXPECT_EQ(result.m_problem, GetParam().problem);
}

constexpr EntryProblem kFine = EntryProblem::None;

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseListEntryTest,
    testing::Values(
        EntryCase{"AlreadyInForm", "www.example.com/dir/", "www.example.com/dir/", kFine},
        EntryCase{"HostAlone", "www.example.com", "www.example.com", kFine},
        EntryCase{"Http", "http://www.example.com/dir/", "www.example.com/dir/", kFine},
        EntryCase{"HttpsAnyCase", "HTTPS://WWW.Example.com/Dir/", "www.example.com/Dir/", kFine},
        EntryCase{"Port", "www.example.com:8081/a/", "www.example.com/a/", kFine},
        EntryCase{"SchemePortNoPath", " http://www.example.com:8081 ", "www.example.com", kFine},
        EntryCase{"UserInformation", "http://me:pw@host.example/a/", "host.example/a/", kFine},
        EntryCase{"FragmentGoes", "http://a.example/p.html#top", "a.example/p.html", kFine},
        EntryCase{"QueryStays", "a.example:81?q=1:2", "a.example?q=1:2", kFine},
        EntryCase{"ColonInThePathStays", "a.example/x:y/", "a.example/x:y/", kFine},
        EntryCase{"Pattern", "http://*.Example.com/", "*.example.com/", kFine},
        EntryCase{"Ipv6", "http://[::1]:8080/a/", "[::1]/a/", kFine},
        EntryCase{"OtherScheme", "ftp://ftp.example.com/pub/", "", EntryProblem::OtherScheme},
        EntryCase{"NoHost", "http:///dir/", "", EntryProblem::NoHost},
        EntryCase{"OnlyAPath", "/dir/", "", EntryProblem::NoHost},
        EntryCase{"PortNotANumber", "www.example.com:80a/", "", EntryProblem::BadPort},
        EntryCase{"PortTooLarge", "www.example.com:65536/", "", EntryProblem::BadPort},
        EntryCase{"PortMissing", "www.example.com:/", "", EntryProblem::BadPort}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(EntryProblemMessage, SaysWhyForEachProblem) {
    EXPECT_EQ(EntryProblemMessage(EntryProblem::None), "");
    for (EntryProblem problem :
         {EntryProblem::OtherScheme, EntryProblem::NoHost, EntryProblem::BadPort}) {
        EXPECT_FALSE(EntryProblemMessage(problem).empty());
    }
    EXPECT_NE(EntryProblemMessage(EntryProblem::BadPort).find("port"), std::string::npos);
}

}  // namespace

}  // namespace pexom
