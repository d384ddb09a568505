// SPDX-License-Identifier: MIT
#include "cache/cache_folders.h"
#include "lists/list_append.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "lists/list_files.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// A fresh folder per test with a cache folder "Cache" inside (its case matters: paths are
// never lowered) and a plain file "file".
class CacheFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectories(m_root + "/Cache"));
        ASSERT_TRUE(CreateEmptyFile(m_root + "/file"));
    }
    void Read(const std::string& keyLine, int index) {
        ReadCacheFolder(IniFile::FromText("[general]\r\n" + keyLine + "\r\n"), index);
    }

    RecordingDesktop m_desktop;
    TempDir m_dir;
    std::string m_root = m_dir.Path();
};

TEST_F(CacheFolderTest, MissingKeyLeavesTheFolderUnusedSilently) {
    for (std::string line : {"", "cachedir=*", "other=1"}) {
        g_settings.m_cacheDir[0] = "stale";
        Read(line, 0);
        EXPECT_EQ(g_settings.m_cacheDir[0], "") << line;
    }
    EXPECT_TRUE(m_desktop.lines.empty());
    EXPECT_TRUE(m_desktop.boxes.empty());
}

struct ExistingCase {
    const char* name;
    int index;
    std::string suffix;  // after the root folder, as written in the file
    std::string logged;  // the folder name part of the 5128 line
};

void PrintTo(const ExistingCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.suffix);
}

class ExistingFolderTest : public CacheFolderTest,
                           public ::testing::WithParamInterface<ExistingCase> {};

// The folder is logged as written and used with exactly one trailing '/'.
TEST_P(ExistingFolderTest, IsLoggedAndGetsItsSlash) {
    const ExistingCase& c = GetParam();
    std::string written = m_root + c.suffix;
    Read(std::string(kCacheFolderKeys[c.index]) + "=" + written, c.index);
    std::string expected = written.ends_with('/') ? written : written + "/";
    EXPECT_EQ(g_settings.m_cacheDir[c.index], expected);
    EXPECT_EQ(m_desktop.lines,
              std::vector<std::string>{"Cache directory" + c.logged + ": " + written});
    EXPECT_TRUE(m_desktop.boxes.empty());
    for (int other = 0; other < kCacheFolderCount; ++other) {
        if (other != c.index) {
            EXPECT_EQ(g_settings.m_cacheDir[other], "") << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ExistingFolderTest,
                         ::testing::Values(ExistingCase{"GeneralFolder", 0, "/Cache", " (etc)"},
                                           ExistingCase{"Folder1", 1, "/Cache", "1"},
                                           ExistingCase{"Folder2WithItsSlash", 2, "/Cache/", "2"},
                                           ExistingCase{"Folder3", 3, "/Cache", "3"},
                                           ExistingCase{"Folder4", 4, "/Cache", "4"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct BadCase {
    const char* name;
    std::string suffix;  // after the root folder; "<empty>" for an empty value
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.suffix);
}

class BadFolderTest : public CacheFolderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFolderTest, IsReportedAndLeftUnused) {
    std::string written = GetParam().suffix == "<empty>" ? "" : m_root + GetParam().suffix;
    g_settings.m_cacheDir[2] = "stale/";
    Read("cachedir2=" + written, 2);
    EXPECT_EQ(g_settings.m_cacheDir[2], "");
    std::string message = "Cache directory '" + written + "' does not exist!";
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"ERROR: " + message});
    ASSERT_EQ(m_desktop.boxes.size(), 1u);
    EXPECT_EQ(m_desktop.boxes[0].text, message);
}

INSTANTIATE_TEST_SUITE_P(Folders, BadFolderTest,
                         ::testing::Values(BadCase{"Missing", "/missing"},
                                           BadCase{"OtherCase", "/cache"},
                                           BadCase{"AFile", "/file"}, BadCase{"Empty", "<empty>"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CacheFolderTest, ValueIsCutTo259Characters) {
    // Cut to 259 characters the value no longer names the folder and is reported as cut.
    std::string written = m_root + "/Cache";
    written += "/" + std::string(300 - written.size(), 'x');
    Read("cachedir=" + written, 0);
    EXPECT_EQ(g_settings.m_cacheDir[0], "");
    ASSERT_EQ(m_desktop.boxes.size(), 1u);
    EXPECT_EQ(m_desktop.boxes[0].text,
              "Cache directory '" + written.substr(0, 259) + "' does not exist!");
}

TEST_F(CacheFolderTest, EachKeyFillsItsOwnEntry) {
    std::string text = "[general]\r\ncachedir=" + m_root + "/Cache/\r\ncachedir2=" + m_root +
                       "/missing\r\ncachedir3=" + m_root + "\r\n";
    IniFile file = IniFile::FromText(text);
    for (int index = 0; index < kCacheFolderCount; ++index) {
        ReadCacheFolder(file, index);
    }
    EXPECT_EQ(g_settings.m_cacheDir[0], m_root + "/Cache/");
    EXPECT_EQ(g_settings.m_cacheDir[1], "");
    EXPECT_EQ(g_settings.m_cacheDir[2], "");
    EXPECT_EQ(g_settings.m_cacheDir[3], m_root + "/");
    EXPECT_EQ(g_settings.m_cacheDir[4], "");
    EXPECT_EQ(
        m_desktop.lines,
        (std::vector<std::string>{"Cache directory (etc): " + m_root + "/Cache/",
                                  "ERROR: Cache directory '" + m_root + "/missing' does not exist!",
                                  "Cache directory3: " + m_root}));
}

TEST_F(CacheFolderTest, NumberedFoldersLoadTheirListsWhateverTheFolder) {
    g_settings.m_iniPath = m_dir.File("pexom.ini");
    ASSERT_TRUE(ReplaceFileContent(m_dir.File("CacheUrls2.lst"), "# kept\r\nwww/a/\r\nwww/b/\r\n"));
    ASSERT_TRUE(ReplaceFileContent(m_dir.File("CacheUrls3.lst"), "www/c/\n"));
    IniFile file = IniFile::FromText("[general]\r\ncachedir2=" + m_root + "/missing\r\n");
    for (int index = 0; index < kCacheFolderCount; ++index) {
        ReadCacheFolder(file, index);
    }
    EXPECT_EQ(g_settings.m_cacheDir[2], "");
    EXPECT_EQ(g_lists.m_cacheUrls[1].Entries(), (std::vector<std::string>{"www/a/", "www/b/"}));
    EXPECT_EQ(g_lists.m_cacheUrls[2].Entries(), std::vector<std::string>{"www/c/"});
    EXPECT_EQ(g_lists.m_cacheUrls[0].Size(), 0u);
    EXPECT_EQ(g_lists.m_cacheUrls[3].Size(), 0u);
}

struct FolderChoiceCase {
    const char* name;
    std::vector<int> setFolders;  // numbered folders in use; the general one always is
    std::string key;
    int folder;
    std::string entry;
};

class CacheFolderForTest : public ::testing::TestWithParam<FolderChoiceCase> {
  protected:
    RecordingDesktop m_desktop;
};

// Lists 1 and 4 both hold "www/a/"; list 2 holds "www/a/b/", list 3 "www/x".
TEST_P(CacheFolderForTest, HighestListedFolderInUseWins) {
    const FolderChoiceCase& c = GetParam();
    g_settings.m_cacheDir[0] = "/general/";
    for (int index : c.setFolders) {
        g_settings.m_cacheDir[index] = "/f" + std::to_string(index) + "/";
    }
    g_lists.m_cacheUrls[0].Insert("www/a/");
    g_lists.m_cacheUrls[3].Insert("www/a/");
    g_lists.m_cacheUrls[1].Insert("www/a/b/");
    g_lists.m_cacheUrls[2].Insert("www/x");
    std::string entry = "stale";
    EXPECT_EQ(CacheFolderFor(c.key, &entry), c.folder);
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(CacheFolderFor(c.key), c.folder);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CacheFolderForTest,
    ::testing::Values(FolderChoiceCase{"BothSet", {1, 2, 3, 4}, "www/a/page", 4, "www/a/"},
                      FolderChoiceCase{"FourNotSet", {1, 2, 3}, "www/a/page", 1, "www/a/"},
                      FolderChoiceCase{
                          "NestedEntryOfAHigherList", {1, 2, 3, 4}, "www/a/b/c", 4, "www/a/"},
                      FolderChoiceCase{"NestedEntryOnlyList", {1, 2}, "www/a/b/c", 2, "www/a/b/"},
                      FolderChoiceCase{"ListedButNoFolderInUse", {}, "www/a/page", 0, ""},
                      FolderChoiceCase{"PrefixOfAHostName", {3}, "www/xyz", 3, "www/x"},
                      FolderChoiceCase{"Unlisted", {1, 2, 3, 4}, "other/a/", 0, ""}),
    [](const auto& tested) { return std::string(tested.param.name); });

class AppendToListTest : public CacheFolderTest {
  protected:
    void SetUp() override {
        CacheFolderTest::SetUp();
        g_settings.m_iniPath = m_dir.File("pexom.ini");
    }
};

// The file gets a line per append, the list the entry once, the log a line per append.
TEST_F(AppendToListTest, AppendsToTheFileAndTheList) {
    EXPECT_TRUE(AppendToList(g_settings.m_iniPath, ListType::CacheUrls1, "www/a/"));
    EXPECT_TRUE(AppendToList(g_settings.m_iniPath, ListType::CacheUrls1, "www/a/"));
    EXPECT_EQ(ReadWholeFile(m_dir.File("CacheUrls1.lst")), "www/a/\r\nwww/a/\r\n");
    EXPECT_EQ(g_lists.m_cacheUrls[0].Entries(), std::vector<std::string>{"www/a/"});
    EXPECT_EQ(m_desktop.lines,
              (std::vector<std::string>{"URL www/a/ is added into the cache folder 1.",
                                        "URL www/a/ is added into the cache folder 1."}));
}

struct ListTypeCase {
    int type;
    std::string file;
    std::string displayName;
    UrlList* list;
};

TEST_F(AppendToListTest, EachTypeHasItsFileListAndName) {
    const ListTypeCase cases[] = {
        {2, "CacheUrls2.lst", "cache folder 2", &g_lists.m_cacheUrls[1]},
        {3, "CacheUrls3.lst", "cache folder 3", &g_lists.m_cacheUrls[2]},
        {4, "CacheUrls4.lst", "cache folder 4", &g_lists.m_cacheUrls[3]},
        {5, "RejectUrls.lst", "reject list", &g_lists.m_reject},
        {6, "NonFilteringUrls.lst", "non-filtering list", &g_lists.m_nonFiltering},
        {7, "FilteringUrls.lst", "filtering list", &g_lists.m_filtering},
    };
    for (const ListTypeCase& c : cases) {
        m_desktop.lines.clear();
        std::string entry = "host" + std::to_string(c.type) + "/";
        ASSERT_TRUE(AppendToList(g_settings.m_iniPath, static_cast<ListType>(c.type), entry))
            << c.type;
        EXPECT_EQ(ReadWholeFile(m_dir.File(c.file)), entry + "\r\n") << c.type;
        EXPECT_EQ(c.list->Entries(), std::vector<std::string>{entry}) << c.type;
        EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"URL " + entry + " is added into the " +
                                                            c.displayName + "."});
    }
}

TEST_F(AppendToListTest, RefusesWithoutChangingAnything) {
    EXPECT_FALSE(AppendToList(g_settings.m_iniPath, ListType::CacheUrls1, ""));
    EXPECT_FALSE(AppendToList(g_settings.m_iniPath, ListType::CacheUrls1, "www/a/\nwww/b/"));
    EXPECT_FALSE(AppendToList(g_settings.m_iniPath, ListType::CacheUrls1, "www/a/\r"));
    EXPECT_FALSE(PathExists(m_dir.File("CacheUrls1.lst")));
    // A settings folder that does not exist: the list file cannot be opened.
    g_settings.m_iniPath = m_dir.File("missing/pexom.ini");
    EXPECT_FALSE(AppendToList(g_settings.m_iniPath, ListType::CacheUrls1, "www/a/"));
    EXPECT_EQ(g_lists.m_cacheUrls[0].Size(), 0u);
    EXPECT_TRUE(m_desktop.lines.empty());
}

}  // namespace

}  // namespace pexom
