// SPDX-License-Identifier: MIT
#include "cache/cache_naming.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "lists/list_files.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

struct NameCase {
    const char* name;
    std::string target;  // path and query
    CacheName result;
    std::string file;  // after "/c/www" when made
};

class BuildCacheNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BuildCacheNameTest, ConvertsTheTarget) {
    const NameCase& c = GetParam();
    std::string name = "stale";
    EXPECT_EQ(BuildCacheName("/c/", "www", 80, c.target, name), c.result);
    EXPECT_EQ(name, c.result == CacheName::Made ? "/c/www" + c.file : "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BuildCacheNameTest,
    ::testing::Values(
        NameCase{"Root", "/", CacheName::Made, "/index.html"},
        NameCase{"File", "/dir/a.html", CacheName::Made, "/dir/a.html"},
        NameCase{"SlashRunsAndBlank", "//dir///b%20c.gif", CacheName::Made, "/dir/b c.gif"},
        NameCase{"UnsafeCharactersEscaped", "/a:b*c", CacheName::Made, "/a%3Ab%2Ac"},
        NameCase{"TildeDirectory", "/%7euser/", CacheName::Made, "/~user/index.html"},
        NameCase{"DirectoryEndingInSlashRun", "/a//", CacheName::Made, "/a/index.html"},
        NameCase{"EscapedSlashStaysEscaped", "/a%2Fb", CacheName::Made, "/a%2Fb"},
        NameCase{"EscapedBackslashStaysEscaped", "/a%5cb", CacheName::Made, "/a%5Cb"},
        NameCase{"NotAnEscape", "/%zz", CacheName::Made, "/_"},
        NameCase{"EscapeFFIsNoText", "/%FF", CacheName::Made, "/%FF"},
        NameCase{"EscapedNul", "/a%00", CacheName::Made, "/a%00"},
        NameCase{"EscapedLetter", "/a%41x", CacheName::Made, "/aAx"},
        NameCase{"EscapedPercent", "/100%25", CacheName::Made, "/100%"},
        NameCase{"PercentThatWouldReadAsAnEscape", "/%2541", CacheName::Made, "/%2541"},
        NameCase{"PercentAtEnd", "/a%", CacheName::Made, "/a_"},
        NameCase{"PercentAndOneCharacterEndTheName", "/a%4", CacheName::Made, "/a_"},
        NameCase{"BrokenEscapeKeepsTheSlash", "/a%4/b", CacheName::Made, "/a_/b"},
        NameCase{"LetterCaseKept", "/Dir/File.HTML", CacheName::Made, "/Dir/File.HTML"},
        NameCase{"KeptPunctuation", "/ !#$&'()+-.=@[]^_`~", CacheName::Made,
                 "/ !#$&'()+-.=@[]^_`~"},
        NameCase{"EscapedPunctuation", "/\"<>|\\\x01\x7f", CacheName::Made,
                 "/%22%3C%3E%7C%5C%01%7F"},
        NameCase{"EscapedUtf8", "/docs/%E6%97%A5%E6%9C%AC%E8%AA%9E.html", CacheName::Made,
                 "/docs/\u65e5\u672c\u8a9e.html"},
        NameCase{"RawUtf8", "/\xc3\xa9t\xc3\xa9/", CacheName::Made,
                 "/\xc3\xa9t\xc3\xa9/index.html"},
        NameCase{"FourByteUtf8", "/%F0%9F%8D%90", CacheName::Made, "/\xf0\x9f\x8d\x90"},
        NameCase{"ShiftJisPairEscaped", "/\x82\xa0.html", CacheName::Made, "/%82%A0.html"},
        NameCase{"EscapedShiftJisPairStaysEscaped", "/%82%A0", CacheName::Made, "/%82%A0"},
        NameCase{"KatakanaEscaped", "/\xb1\xdf", CacheName::Made, "/%B1%DF"},
        NameCase{"OverlongForm", "/%C0%AF", CacheName::Made, "/%C0%AF"},
        NameCase{"Surrogate", "/%ED%A0%80", CacheName::Made, "/%ED%A0%80"},
        NameCase{"TruncatedSequence", "/%E6%97.html", CacheName::Made, "/%E6%97.html"},
        NameCase{"ThreeDotsAreAName", "/.../x", CacheName::Made, "/.../x"},
        NameCase{"DotsInsideAName", "/..a/b..", CacheName::Made, "/..a/b.."},
        NameCase{"DotDotStep", "/a/../b", CacheName::None, ""},
        NameCase{"DotDotLast", "/a/..", CacheName::None, ""},
        NameCase{"EscapedDotDot", "/%2e%2E/x", CacheName::None, ""},
        NameCase{"DotStep", "/./x", CacheName::None, ""},
        NameCase{"NoLeadingSlash", "x", CacheName::None, ""},
        NameCase{"QueryBeforeTheExtension", "/search.html?q=pears", CacheName::Made,
                 "/search?q=pears.html"},
        NameCase{"QueryWithoutExtension", "/search?q=pears&n=2", CacheName::Made,
                 "/search?q=pears&n=2"},
        NameCase{"EmptyQuery", "/a.gif?", CacheName::Made, "/a?.gif"},
        NameCase{"QueryOfADirectory", "/d/?x=1", CacheName::Made, "/d/index?x=1.html"},
        NameCase{"QueryEscapesKeptAsSent", "/a?q=%E6%97", CacheName::Made, "/a?q=%E6%97"},
        NameCase{"QueryOfADotFile", "/.hidden?x", CacheName::Made, "/.hidden?x"},
        NameCase{"QueryWithADotIsHashed", "/a.js?v=1.2", CacheName::Made,
                 "/a?#28a6343a8d9678aa.js"},
        NameCase{"QueryWithASlashIsHashed", "/a?x=/b", CacheName::Made, "/a?#3dd479532bf3034c"},
        NameCase{"LongQueryIsHashed", "/a?" + std::string(64, 'q'), CacheName::Made,
                 "/a?#e3b50a2ce92723ee"},
        NameCase{"QueryOf64IsExact", "/a?" + std::string(63, 'q'), CacheName::Made,
                 "/a?" + std::string(63, 'q')},
        NameCase{"EscapedQuestionMarkIsPath", "/a%3Fb=1", CacheName::Made, "/a%3Fb=1"},
        NameCase{"EqualsWithoutQuestionMarkIsPath", "/a=b/c", CacheName::Made, "/a=b/c"},
        NameCase{"NameOf249IsKept", "/" + std::string(242, 'x'), CacheName::Made,
                 "/" + std::string(242, 'x')},
        NameCase{"SequencePastTheLimitIsKept", "/" + std::string(241, 'x') + "\xc3\xa9",
                 CacheName::Made, "/" + std::string(241, 'x') + "\xc3\xa9"},
        NameCase{"DirectoryAt249GetsIndex", "/" + std::string(241, 'x') + "/", CacheName::Made,
                 "/" + std::string(241, 'x') + "/index.html"},
        NameCase{"QueryPastTheLimitIsKept", "/" + std::string(242, 'x') + "?y", CacheName::Made,
                 "/" + std::string(242, 'x') + "?y"},
        NameCase{"CharacterAfter249IsTooLong", "/" + std::string(243, 'x'), CacheName::TooLong, ""},
        NameCase{"SkippedSlashAfter249IsTooLong", "/" + std::string(242, 'x') + "//",
                 CacheName::TooLong, ""}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(BuildCacheNameTest, APortOtherThan80HasAFolderOfItsOwn) {
    std::string name;
    ASSERT_EQ(BuildCacheName("/c/", "127.0.0.1", 8007, "/a.html", name), CacheName::Made);
    EXPECT_EQ(name, "/c/127.0.0.1+8007/a.html");
    ASSERT_EQ(BuildCacheName("/c/", "127.0.0.1", 80, "/a.html", name), CacheName::Made);
    EXPECT_EQ(name, "/c/127.0.0.1/a.html");
}

// The literal's folder is one name inside the cache folder, whatever its colons and port.
TEST(BuildCacheNameTest, AnIpv6LiteralIsOneFolderWithEscapedColons) {
    std::string name;
    ASSERT_EQ(BuildCacheName("/c/", "[2001:db8::1]", 8080, "/x/a.html", name), CacheName::Made);
    EXPECT_EQ(name, "/c/[2001%3Adb8%3A%3A1]+8080/x/a.html");
    ASSERT_EQ(BuildCacheName("/c/", "[::1]", 80, "/", name), CacheName::Made);
    EXPECT_EQ(name, "/c/[%3A%3A1]/index.html");
}

TEST(BuildCacheNameTest, HashedNamesAreToldApart) {
    std::string name;
    ASSERT_EQ(BuildCacheName("/c/", "www", 80, "/a?x=1.2", name), CacheName::Made);
    EXPECT_TRUE(IsHashedCacheName(name));
    ASSERT_EQ(BuildCacheName("/c/", "www", 80, "/a#b?x=1", name), CacheName::Made);
    EXPECT_FALSE(IsHashedCacheName(name));
}

TEST(CacheUrlTextTest, NamesThePortOnlyWhenNotTheDefault) {
    EXPECT_EQ(CacheUrlText({"www", "/a", "?q=1", 80, 200, false}), "http://www/a?q=1");
    EXPECT_EQ(CacheUrlText({"www", "/a", "", 8080, 200, false}), "http://www:8080/a");
}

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
    EXPECT_EQ(BuildCacheName(c.folder, c.host, 80, "/a", name), c.result);
    EXPECT_EQ(name.empty(), c.result != CacheName::Made);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, CacheNameHostTest,
    ::testing::Values(HostCase{"Plain", "/c/", "Www.Example-1_x.com", CacheName::Made},
                      HostCase{"DotDot", "/c/", "..", CacheName::None},
                      HostCase{"Dot", "/c/", ".", CacheName::None},
                      HostCase{"Slash", "/c/", "a/b", CacheName::None},
                      HostCase{"Empty", "/c/", "", CacheName::None},
                      HostCase{"Ipv6Literal", "/c/", "[2001:db8::1]", CacheName::Made},
                      HostCase{"BracketsWithASlash", "/c/", "[::1/..]", CacheName::None},
                      HostCase{"BareIpv6", "/c/", "::1", CacheName::None},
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
    EXPECT_EQ(MakeCachePath({"www", "/a", "", 80, 200, false}, m_path, m_noStore), CacheName::Made);
    EXPECT_EQ(m_path, "/general/www/a");
    // Later calls keep it, even once the status is no longer 200.
    EXPECT_EQ(MakeCachePath({"www", "/other", "", 80, 304, false}, m_path, m_noStore),
              CacheName::Made);
    EXPECT_EQ(m_path, "/general/www/a");
    EXPECT_FALSE(m_noStore);
}

TEST_F(MakeCachePathTest, PortAndQueryNameTheirOwnFile) {
    EXPECT_EQ(MakeCachePath({"www", "/s.html", "?q=pears", 8001, 200, false}, m_path, m_noStore),
              CacheName::Made);
    EXPECT_EQ(m_path, "/general/www+8001/s?q=pears.html");
}

TEST_F(MakeCachePathTest, AnHttpsPageHasAMirrorOfItsOwnWhere443IsTheDefaultPort) {
    struct Case {
        CacheUrl url;
        const char* path;
        const char* kept;
    } const cases[] = {
        {{"www", "/a.html", "", 443, 200, false, true},
         "/general/+https/www/a.html",
         "https://www/a.html"},
        {{"www", "/a.html", "", 80, 200, false, true},
         "/general/+https/www+80/a.html",
         "https://www:80/a.html"},
        {{"www", "/a.html", "", 8443, 200, false, true},
         "/general/+https/www+8443/a.html",
         "https://www:8443/a.html"},
        // The same URL over HTTP never names the HTTPS mirror's file, nor the other way round.
        {{"www", "/a.html", "", 443, 200, false, false},
         "/general/www+443/a.html",
         "http://www:443/a.html"},
        // No host folder of the HTTP mirror can take the HTTPS mirror's name.
        {{"https", "/www/a.html", "", 80, 200, false, false},
         "/general/https/www/a.html",
         "http://https/www/a.html"},
    };
    for (const Case& c : cases) {
        std::string path;
        bool noStore = false;
        EXPECT_EQ(MakeCachePath(c.url, path, noStore), CacheName::Made) << c.path;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(CacheUrlText(c.url), c.kept);
    }
}

TEST_F(MakeCachePathTest, AnHttpsMirrorIsFoundPerHostAndPortInAnyFolderInUse) {
    TempDir general;
    TempDir numbered;
    g_settings.m_cacheDir[0] = general.Path() + "/";
    g_settings.m_cacheDir[2] = numbered.Path() + "/";
    ASSERT_TRUE(CreateDirectory(numbered.Path() + "/+https"));
    ASSERT_TRUE(CreateDirectory(numbered.Path() + "/+https/www"));
    ASSERT_TRUE(CreateDirectory(numbered.Path() + "/+https/www+8443"));
    ASSERT_TRUE(CreateDirectory(general.Path() + "/plain"));
    EXPECT_TRUE(HasHttpsMirror("www", 443));
    EXPECT_TRUE(HasHttpsMirror("www", 8443));
    EXPECT_FALSE(HasHttpsMirror("www", 9443));
    EXPECT_FALSE(HasHttpsMirror("plain", 443));  // an HTTP mirror is none
    EXPECT_FALSE(HasHttpsMirror("..", 443));
    EXPECT_FALSE(HasHttpsMirror("www/../www", 443));
    EXPECT_FALSE(HasHttpsMirror("", 443));
}

TEST_F(MakeCachePathTest, NoStoreAndNonCacheModeRefuseEvenWithAPath) {
    m_path = "/general/www/a";
    m_noStore = true;
    EXPECT_EQ(MakeCachePath({"www", "/a", "", 80, 200, false}, m_path, m_noStore), CacheName::None);
    m_noStore = false;
    EXPECT_EQ(MakeCachePath({"www", "/a", "", 80, 200, true}, m_path, m_noStore), CacheName::None);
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
    ::testing::Values(RefusalCase{"NoHost", {"", "/a", "", 80, 200, false}, CacheName::None},
                      RefusalCase{"NoPath", {"www", "", "", 80, 200, false}, CacheName::None},
                      RefusalCase{"Status404", {"www", "/a", "", 80, 404, false}, CacheName::None},
                      RefusalCase{"NoFolder", {"www", "/a", "", 80, 200, false}, CacheName::None},
                      RefusalCase{"DotDot", {"www", "/../a", "", 80, 200, false}, CacheName::None},
                      RefusalCase{
                          "TooLong", {"www", kLongPath, "", 80, 200, false}, CacheName::TooLong}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(MakeCachePathTest, CacheUrlListsChooseTheFolderByTheDecodedKey) {
    g_settings.m_cacheDir[2] = "/two/";
    g_lists.m_cacheUrls[1].Insert("www/my docs/");
    EXPECT_EQ(MakeCachePath({"www", "/my%20docs//a.html", "", 80, 200, false}, m_path, m_noStore),
              CacheName::Made);
    EXPECT_EQ(m_path, "/two/www/my docs/a.html");

    std::string other;
    EXPECT_EQ(MakeCachePath({"www", "/my%2520docs/a.html", "", 80, 200, false}, other, m_noStore),
              CacheName::Made);
    // The decoded "%20" is kept escaped, as it would otherwise read as a blank.
    EXPECT_EQ(other, "/general/www/my%2520docs/a.html");
}

TEST_F(MakeCachePathTest, WithoutAGeneralFolderOnlyListedUrlsAreCached) {
    g_settings.m_cacheDir[0].clear();
    g_settings.m_cacheDir[1] = "/one/";
    g_lists.m_cacheUrls[0].Insert("www/keep/");
    EXPECT_EQ(MakeCachePath({"www", "/keep/a", "", 80, 200, false}, m_path, m_noStore),
              CacheName::Made);
    EXPECT_EQ(m_path, "/one/www/keep/a");
    std::string other;
    EXPECT_EQ(MakeCachePath({"www", "/drop/a", "", 80, 200, false}, other, m_noStore),
              CacheName::None);
}

}  // namespace

}  // namespace pexom
