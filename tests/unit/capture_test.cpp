// SPDX-License-Identifier: MIT
#include "app/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/setup_rules.h"
#include "config/settings.h"
#include "lists/list_files.h"
#include "temp_dir.h"

namespace pexom {

namespace {

struct BrowserCase {
    const char* name;
    std::optional<std::string_view> url;
    const char* entry;
    const char* message;
};

class ProposeBrowserUrlTest : public testing::TestWithParam<BrowserCase> {
  protected:
    void SetUp() override {
        ResetSettings();
        g_settings.m_cacheDir[1] = "/home/user/my.cache/one/";
    }
    void TearDown() override { ResetSettings(); }
};

TEST_P(ProposeBrowserUrlTest, ProposesHostAndDirectory) {
    CaptureProposal proposal = ProposeBrowserUrl(GetParam().url);
    EXPECT_EQ(proposal.m_entry, GetParam().entry);
    EXPECT_EQ(proposal.m_message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProposeBrowserUrlTest,
    testing::Values(
        BrowserCase{"NoBrowser", std::nullopt, "",
                    "No browser address was found: copy the address bar first."},
        BrowserCase{"Http", "http://www.example.com/dir/page.html", "www.example.com/dir/", ""},
        // The lists name the host without its port, as the log's pop-up menu files it.
        BrowserCase{"PortDropped", "http://www.example.com:8081/a/b?q=/1", "www.example.com/a/",
                    ""},
        BrowserCase{"HostOnly", "http://www.example.com", "www.example.com", ""},
        BrowserCase{"Https", "https://www.example.com/dir/", "www.example.com/dir/", ""},
        BrowserCase{"Ftp", "ftp://ftp.example.com/pub/", "",
                    "Only http:// and https:// pages can be filed."},
        BrowserCase{"FileOfSetFolder", "file:///home/user/my.cache/one/www.example.com/d/p.html",
                    "www.example.com/d/", ""},
        BrowserCase{"FileOfOtherFolder", "file:///var/cache/px/www.example.org/news/x.html",
                    "www.example.org/news/", ""},
        // A host folder with a port, and a page name with a query.
        BrowserCase{"FileOfAPortFolder",
                    "file:///home/user/my.cache/one/www.example.com+8081/d/p%3Fq=1.html",
                    "www.example.com/d/", ""},
        BrowserCase{"FileOfAPortFolderElsewhere",
                    "file:///var/cache/px/www.example.org+81/news/x.html", "www.example.org/news/",
                    ""},
        BrowserCase{"PlusInAPathStays", "file:///var/cache/px/www.example.org/a+1/x.html",
                    "www.example.org/a+1/", ""},
        BrowserCase{"FileNotOfACache", "file:///home/user/notes", "",
                    "Only http:// and https:// pages can be filed."}),
    [](const auto& param) { return std::string(param.param.name); });

struct LoggedCase {
    const char* name;
    const char* line;
    std::optional<std::string> entry;
};

class ProposeLoggedUrlTest : public testing::TestWithParam<LoggedCase> {};

TEST_P(ProposeLoggedUrlTest, DropsThePort) {
    EXPECT_EQ(ProposeLoggedUrl(GetParam().line), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProposeLoggedUrlTest,
    testing::Values(
        LoggedCase{"Plain", "01: GET http://www.example.com/dir/page.html", "www.example.com/dir/"},
        LoggedCase{"Port", "02: GET http://www.example.com:8081/dir/x.gif", "www.example.com/dir/"},
        LoggedCase{"PortWithoutPath", "http://www.example.com:8081", "www.example.com"},
        LoggedCase{"UserInfo", "http://me:pw@host.example/a/b", "host.example/a/"},
        LoggedCase{"Https", "07: GET https://Host.Example:8443/a/b.js", "host.example/a/"},
        LoggedCase{"WordsAfterTheUrl", "08: GET http://host.example/a/b (from the cache)",
                   "host.example/a/"},
        LoggedCase{"NoHost", "03: GET http:///dir/", std::nullopt},
        LoggedCase{"NoSlashes", "Server port: 8080", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(UrlInClipboardText, TakesTheFirstLineWithAScheme) {
    EXPECT_EQ(UrlInClipboardText("  http://a.example/x \nmore"), "http://a.example/x");
    EXPECT_EQ(UrlInClipboardText("file:///tmp/a.html"), "file:///tmp/a.html");
    EXPECT_EQ(UrlInClipboardText("some words: here"), std::nullopt);
    EXPECT_EQ(UrlInClipboardText("www.example.com/"), std::nullopt);
    EXPECT_EQ(UrlInClipboardText(":x"), std::nullopt);
    EXPECT_EQ(UrlInClipboardText(""), std::nullopt);
}

TEST(CaptureEntryMessage, NamesTheCoveringEntryAndRefusesPatternsForCaches) {
    ResetLists();
    g_lists.m_cacheUrls[1].Insert("www.example.com/");
    g_lists.m_reject.Insert("ads.example.com/");
    std::string entry = "www.example.com/dir/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::CacheUrls1),
              "'www.example.com/' is already cached.");
    entry = "*.example.com/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::CacheUrls3),
              "* cannot be used for a cache folder.");
    entry = "ads.example.com/banner/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::Reject),
              "'ads.example.com/' is already in the reject list.");
    entry = "other.example/%7Euser/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::CacheUrls1), "");
    EXPECT_EQ(entry, "other.example/~user/");
    entry = "http://Other.example:81/%7Euser/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::CacheUrls1), "");
    EXPECT_EQ(entry, "other.example/~user/");
    entry = "http://www.example.com:8080/dir/";  // covered once its port is gone
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::CacheUrls1),
              "'www.example.com/' is already cached.");
    entry = "ftp://www.example.com/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::Reject),
              "Only http:// and https:// addresses can be listed.");
    entry = "bad%0Aline/";
    EXPECT_EQ(CaptureEntryMessage(entry, ListType::Reject), "Cannot decode the URL.");
    EXPECT_EQ(entry, "");
    ResetLists();
}

TEST(CaptureEntryHasHost, PatternsOnlyForTheRejectList) {
    EXPECT_TRUE(CaptureEntryHasHost("www.example.com/", ListType::CacheUrls1));
    EXPECT_FALSE(CaptureEntryHasHost("/dir/", ListType::CacheUrls1));
    EXPECT_FALSE(CaptureEntryHasHost("*.example.com", ListType::CacheUrls2));
    EXPECT_TRUE(CaptureEntryHasHost("*.example.com", ListType::Reject));
    EXPECT_FALSE(CaptureEntryHasHost("", ListType::Reject));
}

struct EntryCase {
    const char* name;
    const char* text;
    bool hostPattern;
    bool hostPort;
    bool urlPattern;
    bool url;
};

class SetupEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(SetupEntryTest, AcceptsWhatEachListHolds) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(IsHostPattern(c.text), c.hostPattern);
    EXPECT_EQ(IsHostPortEntry(c.text), c.hostPort);
    EXPECT_EQ(IsUrlPattern(c.text), c.urlPattern);
    EXPECT_EQ(IsUrlEntry(c.text), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupEntryTest,
    testing::Values(EntryCase{"Host", "example.com", true, false, true, true},
                    EntryCase{"Wildcard", "*.example", true, false, true, false},
                    EntryCase{"HostPort", "proxy:8080", false, true, true, true},
                    EntryCase{"Path", "a/b", false, false, true, true},
                    EntryCase{"FinalDot", "example.", false, false, true, true},
                    EntryCase{"PortTooLarge", "proxy:70000", false, false, true, true},
                    EntryCase{"Ipv6HostPort", "[::1]:3128", false, true, false, false},
                    EntryCase{"Ipv6WithoutBrackets", "::1:3128", false, false, false, false},
                    EntryCase{"Star", "*example", false, false, false, false},
                    EntryCase{"Empty", "", false, false, false, false},
                    EntryCase{"LeadingDot", ".example", false, false, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CheckCacheFolderText, AddsTheSlashAndNeedsAFolder) {
    TempDir dir;
    EXPECT_EQ(CheckCacheFolderText(""), "");
    EXPECT_EQ(CheckCacheFolderText(dir.Path()), dir.Path() + "/");
    EXPECT_EQ(CheckCacheFolderText(dir.Path() + "/"), dir.Path() + "/");
    EXPECT_EQ(CheckCacheFolderText(dir.File("missing")), std::nullopt);
}

TEST(CheckCacheFolderText, ExpandsTheHomeFolder) {
    TempDir home;
    std::filesystem::create_directory(home.File("cache"));
    std::string saved = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", (home.Path() + "/").c_str(), 1);
    EXPECT_EQ(CheckCacheFolderText("~/cache"), home.File("cache") + "/");
    EXPECT_EQ(CheckCacheFolderText("~"), home.Path() + "/");
    EXPECT_EQ(ExpandHomeFolder("~user/cache"), "~user/cache");  // another user's: left alone
    EXPECT_EQ(ExpandHomeFolder("/a/~/b"), "/a/~/b");
    EXPECT_EQ(CheckCacheFolderText("~/missing"), std::nullopt);
    setenv("HOME", saved.c_str(), 1);
}

}  // namespace

}  // namespace pexom
