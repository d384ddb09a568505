// SPDX-License-Identifier: MIT
#include "cache/cache_naming.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "lists/list_files.h"
#include "recording_desktop.h"

namespace pexom {

namespace {

struct NameCase {
    const char* name;
    std::string path;
    CacheName result;
    std::string file;  // after "/c/www" when made
};

class BuildCacheNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BuildCacheNameTest, ConvertsThePath) {
    const NameCase& c = GetParam();
    std::string name = "stale";
    EXPECT_EQ(BuildCacheName("/c/", "www", c.path, name), c.result);
    EXPECT_EQ(name, c.result == CacheName::Made ? "/c/www" + c.file : "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BuildCacheNameTest,
    ::testing::Values(
        NameCase{"Root", "/", CacheName::Made, "/index.html"},
        NameCase{"File", "/dir/a.html", CacheName::Made, "/dir/a.html"},
        NameCase{"SlashRunsAndBlank", "//dir///b%20c.gif", CacheName::Made, "/dir/b c.gif"},
        NameCase{"UnsafeCharacters", "/a:b*c", CacheName::Made, "/a_b_c"},
        NameCase{"TildeDirectory", "/%7euser/", CacheName::Made, "/~user/index.html"},
        NameCase{"DirectoryEndingInSlashRun", "/a//", CacheName::Made, "/a/index.html"},
        NameCase{"EscapedSlash", "/a%2Fb", CacheName::Made, "/a_b"},
        NameCase{"EscapedBackslash", "/a%5cb", CacheName::Made, "/a_b"},
        NameCase{"NotAnEscape", "/%zz", CacheName::Made, "/_"},
        NameCase{"EscapeFF", "/%FF", CacheName::Made, "/_"},
        NameCase{"EscapedNul", "/a%00", CacheName::Made, "/a_"},
        NameCase{"EscapedLetter", "/a%41x", CacheName::Made, "/aAx"},
        NameCase{"EscapedPercent", "/100%25", CacheName::Made, "/100%"},
        NameCase{"PercentAtEnd", "/a%", CacheName::Made, "/a_"},
        NameCase{"PercentAndOneCharacterEndTheName", "/a%4", CacheName::Made, "/a_"},
        NameCase{"BrokenEscapeTakesTheSlash", "/a%4/b", CacheName::Made, "/a_b"},
        NameCase{"LetterCaseKept", "/Dir/File.HTML", CacheName::Made, "/Dir/File.HTML"},
        NameCase{"KeptPunctuation", "/ !#$&'()+-.=@[]^_`~", CacheName::Made,
                 "/ !#$&'()+-.=@[]^_`~"},
        NameCase{"ReplacedPunctuation", "/\"<>|?\\\x01\x7f", CacheName::Made, "/________"},
        NameCase{"RawShiftJisPair", "/\x82\xa0.html", CacheName::Made, "/\x82\xa0.html"},
        NameCase{"PairWithBackslashTrail", "/\x95\\", CacheName::Made, "/\x95\\"},
        NameCase{"EscapedShiftJisPair", "/%82%A0", CacheName::Made, "/_A0"},
        NameCase{"LeadBeforeSlashLosesIt", "/\x82/x", CacheName::Made, "/_x"},
        NameCase{"LeadBeforeBlank", "/\x82 x", CacheName::Made, "/_x"},
        NameCase{"LeadAtEndDropped", "/a/b\x82", CacheName::Made, "/a/b"},
        NameCase{"LeadAfterSlashAtEnd", "/a/\x82", CacheName::Made, "/a/index.html"},
        NameCase{"Katakana", "/\xb1\xdf", CacheName::Made, "/\xb1\xdf"},
        NameCase{"HighBytesThatAreNoText", "/\xa1\xa5\x80\xa0\xfd\xff", CacheName::Made, "/______"},
        NameCase{"ThreeDotsAreAName", "/.../x", CacheName::Made, "/.../x"},
        NameCase{"DotsInsideAName", "/..a/b..", CacheName::Made, "/..a/b.."},
        NameCase{"DotDotStep", "/a/../b", CacheName::None, ""},
        NameCase{"DotDotLast", "/a/..", CacheName::None, ""},
        NameCase{"EscapedDotDot", "/%2e%2E/x", CacheName::None, ""},
        NameCase{"DotStep", "/./x", CacheName::None, ""},
        NameCase{"NoLeadingSlash", "x", CacheName::None, ""},
        NameCase{"NameOf249IsKept", "/" + std::string(242, 'x'), CacheName::Made,
                 "/" + std::string(242, 'x')},
        NameCase{"PairPastTheLimitIsKept", "/" + std::string(241, 'x') + "\x82\xa0",
                 CacheName::Made, "/" + std::string(241, 'x') + "\x82\xa0"},
        NameCase{"DirectoryAt249GetsIndex", "/" + std::string(241, 'x') + "/", CacheName::Made,
                 "/" + std::string(241, 'x') + "/index.html"},
        NameCase{"CharacterAfter249IsTooLong", "/" + std::string(243, 'x'), CacheName::TooLong, ""},
        NameCase{"SkippedSlashAfter249IsTooLong", "/" + std::string(242, 'x') + "//",
                 CacheName::TooLong, ""}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct HostCase {
    const char* name;
    std::string folder;
    std::string host;
    CacheName result;
};

class CacheNameHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(CacheNameHostTest, HostAndFolderAreChecked) {
    const HostCase& c = GetParam();
    std::string name;
    EXPECT_EQ(BuildCacheName(c.folder, c.host, "/a", name), c.result);
    EXPECT_EQ(name.empty(), c.result != CacheName::Made);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, CacheNameHostTest,
    ::testing::Values(HostCase{"Plain", "/c/", "Www.Example-1_x.com", CacheName::Made},
                      HostCase{"DotDot", "/c/", "..", CacheName::None},
                      HostCase{"Dot", "/c/", ".", CacheName::None},
                      HostCase{"Slash", "/c/", "a/b", CacheName::None},
                      HostCase{"Empty", "/c/", "", CacheName::None},
                      HostCase{"FolderAloneTooLong", "/" + std::string(250, 'c') + "/", "www",
                               CacheName::TooLong}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(CacheLookupKeyTest, DecodesOnlyBlankAndTildeAndJoinsSlashRuns) {
    EXPECT_EQ(CacheLookupKey("www", "/a%20b%7ec%7Ed%41"), "www/a b~c~d%41");
    EXPECT_EQ(CacheLookupKey("www", "//a///b/"), "www/a/b/");
    EXPECT_EQ(CacheLookupKey("www", "/%%20%2520"), "www/% %2520");
    EXPECT_EQ(CacheLookupKey("Www", "/A"), "Www/A");
}

// The gate over a request's state, with the folders and cache URL lists of the settings.
class MakeCachePathTest : public ::testing::Test {
  protected:
    void SetUp() override { g_settings.m_cacheDir[0] = "/general/"; }

    RecordingDesktop m_desktop;  // resets the settings and lists
    std::string m_path;
    bool m_noStore = false;
};

TEST_F(MakeCachePathTest, MakesThePathOnceAndKeepsIt) {
    EXPECT_EQ(MakeCachePath({"www", "/a", 200, false}, m_path, m_noStore), CacheName::Made);
    EXPECT_EQ(m_path, "/general/www/a");
    // Later calls keep it, even once the status is no longer 200.
    EXPECT_EQ(MakeCachePath({"www", "/other", 304, false}, m_path, m_noStore), CacheName::Made);
    EXPECT_EQ(m_path, "/general/www/a");
    EXPECT_FALSE(m_noStore);
}

TEST_F(MakeCachePathTest, NoStoreAndNonCacheModeRefuseEvenWithAPath) {
    m_path = "/general/www/a";
    m_noStore = true;
    EXPECT_EQ(MakeCachePath({"www", "/a", 200, false}, m_path, m_noStore), CacheName::None);
    m_noStore = false;
    EXPECT_EQ(MakeCachePath({"www", "/a", 200, true}, m_path, m_noStore), CacheName::None);
    EXPECT_TRUE(m_noStore);
    EXPECT_EQ(m_path, "/general/www/a");  // kept for the claim's release
}

struct RefusalCase {
    const char* name;
    CacheUrl url;
    CacheName result;
};

class MakeCachePathRefusalTest : public MakeCachePathTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MakeCachePathRefusalTest, SetsNoStoreAndLeavesNoPath) {
    g_settings.m_cacheDir[0] = std::string(GetParam().name) == "NoFolder" ? "" : "/general/";
    EXPECT_EQ(MakeCachePath(GetParam().url, m_path, m_noStore), GetParam().result);
    EXPECT_EQ(m_path, "");
    EXPECT_TRUE(m_noStore);
}

const std::string kLongPath = "/" + std::string(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Refusals, MakeCachePathRefusalTest,
    ::testing::Values(RefusalCase{"NoHost", {"", "/a", 200, false}, CacheName::None},
                      RefusalCase{"NoPath", {"www", "", 200, false}, CacheName::None},
                      RefusalCase{"Status404", {"www", "/a", 404, false}, CacheName::None},
                      RefusalCase{"NoFolder", {"www", "/a", 200, false}, CacheName::None},
                      RefusalCase{"DotDot", {"www", "/../a", 200, false}, CacheName::None},
                      RefusalCase{"TooLong", {"www", kLongPath, 200, false}, CacheName::TooLong}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(MakeCachePathTest, CacheUrlListsChooseTheFolderByTheDecodedKey) {
    g_settings.m_cacheDir[2] = "/two/";
    g_lists.m_cacheUrls[1].Insert("www/my docs/");
    EXPECT_EQ(MakeCachePath({"www", "/my%20docs//a.html", 200, false}, m_path, m_noStore),
              CacheName::Made);
    EXPECT_EQ(m_path, "/two/www/my docs/a.html");

    std::string other;
    EXPECT_EQ(MakeCachePath({"www", "/my%2520docs/a.html", 200, false}, other, m_noStore),
              CacheName::Made);
    EXPECT_EQ(other, "/general/www/my%20docs/a.html");
}

TEST_F(MakeCachePathTest, WithoutAGeneralFolderOnlyListedUrlsAreCached) {
    g_settings.m_cacheDir[0].clear();
    g_settings.m_cacheDir[1] = "/one/";
    g_lists.m_cacheUrls[0].Insert("www/keep/");
    EXPECT_EQ(MakeCachePath({"www", "/keep/a", 200, false}, m_path, m_noStore), CacheName::Made);
    EXPECT_EQ(m_path, "/one/www/keep/a");
    std::string other;
    EXPECT_EQ(MakeCachePath({"www", "/drop/a", 200, false}, other, m_noStore), CacheName::None);
}

}  // namespace

}  // namespace pexom
