// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "lists/list_files.h"
#include "platform/files.h"
#include "temp_dir.h"

namespace pexom {

namespace {

TEST(ListFiles, ReadsBareEntriesAndSkipsCommentsAndBlankLines) {
    std::string text =
        "# pages kept\r\n"
        "\r\n"
        "h/daily/\r\n"
        "\th/archive/ \r\n"
        "  ; old entry\r\n"
        "last/\ttab kept\t\n"
        "no-line-end";
    EXPECT_EQ(
        ReadListEntries(text),
        (std::vector<std::string>{"h/daily/", "h/archive/", "last/\ttab kept\t", "no-line-end"}));
}

TEST(ListFiles, CutsLongLinesIntoPiecesOf4095) {
    std::string text = std::string(4095, 'a') + "bbb\n";
    EXPECT_EQ(ReadListEntries(text), (std::vector<std::string>{std::string(4095, 'a'), "bbb"}));
}

// The log names the entry that decided by its file's line: comments, blank lines and the
// pieces of a long line must not shift the count.
TEST(ListFiles, AnEntryKeepsTheNumberOfItsLine) {
    TempDir folder;
    std::string path = folder.File("RejectUrls.lst");
    ASSERT_TRUE(ReplaceFileContent(path, "# ads\r\n\r\nads.h.net/\r\n" + std::string(4100, 'x') +
                                             "\n\t*.h.org/\nads.h.net/\n"));
    UrlList list;
    LoadUrlList(path, list);
    list.Insert("added/");
    EXPECT_EQ(list.MatchPrefix("ads.h.net/x.gif"),
              (ListEntry{"ads.h.net/", 3}));  // first line kept
    EXPECT_EQ(list.MatchPrefix(std::string(4095, 'x') + "x"),
              (ListEntry{std::string(4095, 'x'), 4}));
    EXPECT_EQ(list.MatchPrefix("xxxxx"), (ListEntry{"xxxxx", 4}));
    EXPECT_EQ(list.MatchExact("*.h.org/"), (ListEntry{"*.h.org/", 5}));
    EXPECT_EQ(DecidingEntryText("RejectUrls.lst", *list.MatchPrefix("*.h.org/a")),
              "RejectUrls.lst line 5: *.h.org/");
    EXPECT_EQ(DecidingEntryText("RejectUrls.lst", *list.MatchPrefix("added/a")),
              "RejectUrls.lst: added/");
    EXPECT_EQ(list.MatchExact("*.h.org"), std::nullopt);
}

TEST(ListFiles, PathLiesBesideTheSettingsFile) {
    EXPECT_EQ(ListFilePath("/home/u/.config/pexom/pexom.ini", "RejectUrls.lst"),
              "/home/u/.config/pexom/RejectUrls.lst");
    EXPECT_EQ(ListFilePath("pexom.ini", "RejectUrls.lst"), "RejectUrls.lst");
    EXPECT_EQ(ListFilePath("/" + std::string(250, 'd') + "/p.ini", "RejectUrls.lst"), std::nullopt);
}

TEST(ListFiles, ProxyEntriesThatDoNotSplitAreIgnored) {
    TempDir folder;
    std::string path = folder.File("RandProxies.lst");
    ASSERT_TRUE(
        ReplaceFileContent(path, "proxy:8080\r\nproxy\r\nproxy:08080\r\nb:1\r\nproxy:8080\r\n"));
    RandomProxies proxies;
    LoadProxyList(path, proxies);
    ASSERT_EQ(proxies.size(), 3u);  // equal entries are all kept
    EXPECT_EQ(proxies[0].m_host, "proxy");
    EXPECT_EQ(proxies[0].m_port, 8080);
    EXPECT_EQ(proxies[1].m_host, "b");
    EXPECT_EQ(proxies[2].m_host, "proxy");
}

TEST(ListFiles, MissingFileLeavesTheListAndCreatesOneOnSave) {
    TempDir folder;
    std::string path = folder.File("RejectUrls.lst");
    UrlList list;
    list.Insert("keep/");
    LoadUrlList(path, list);
    EXPECT_EQ(list.Size(), 1u);
    list.Insert("b/");
    list.Insert("a/");
    ASSERT_TRUE(SaveUrlList(path, list));
    EXPECT_EQ(ReadWholeFile(path), "a/\r\nb/\r\nkeep/\r\n");
}

TEST(ListFiles, SaveKeepsCommentsOrderAndIndentedLines) {
    TempDir folder;
    std::string path = folder.File("RejectUrls.lst");
    ASSERT_TRUE(ReplaceFileContent(path,
                                   "# head\r\n"
                                   "z/\r\n"
                                   "\r\n"
                                   "gone/\r\n"
                                   "a/\r\n"
                                   "a/\r\n"
                                   "  indented/\r\n"
                                   "; tail   \r\n"));
    UrlList list;
    LoadUrlList(path, list);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a/", "gone/", "indented/", "z/"}));

    UrlList edited;
    for (const char* entry : {"z/", "a/", "new/", "indented/"}) {
        edited.Insert(entry);
    }
    ASSERT_TRUE(SaveUrlList(path, edited));
    // The deleted entry goes; both copies of a/ stay; the indented line is no entry line, so
    // it stays as it is and its entry is written once more; new entries follow in order.
    EXPECT_EQ(ReadWholeFile(path),
              "# head\r\nz/\r\n\r\na/\r\na/\r\n  indented/\r\n; tail\r\nindented/\r\nnew/\r\n");

    // Saving what the file now holds changes nothing.
    UrlList again;
    LoadUrlList(path, again);
    std::string before = *ReadWholeFile(path);
    ASSERT_TRUE(SaveUrlList(path, again));
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(ListFiles, ProxySaveMatchesHostAndPortExactly) {
    TempDir folder;
    std::string path = folder.File("RandProxies.lst");
    ASSERT_TRUE(ReplaceFileContent(path, "# relays\r\nA:8080\r\na:8080\r\nb:3128\r\nbroken\r\n"));
    RandomProxies proxies = {{"a", 8080}, {"c", 80}};
    ASSERT_TRUE(SaveProxyList(path, proxies));
    EXPECT_EQ(ReadWholeFile(path), "# relays\r\na:8080\r\nc:80\r\n");
}

TEST(ListFiles, UnwritableFileIsLeftAlone) {
    TempDir folder;
    UrlList list;
    list.Insert("a/");
    EXPECT_FALSE(SaveUrlList(folder.File("missing/RejectUrls.lst"), list));
    EXPECT_FALSE(PathExists(folder.File("missing")));
}

TEST(ListFiles, LoadListFilesFillsTheNamedLists) {
    TempDir folder;
    ResetLists();
    ASSERT_TRUE(ReplaceFileContent(folder.File("RejectUrls.lst"), "r/\r\n"));
    ASSERT_TRUE(ReplaceFileContent(folder.File("NonFilteringUrls.lst"), "n/\r\n"));
    ASSERT_TRUE(ReplaceFileContent(folder.File("FilteringUrls.lst"), "f/\r\n"));
    ASSERT_TRUE(ReplaceFileContent(folder.File("NonProxyHosts.lst"), "local\r\n"));
    ASSERT_TRUE(ReplaceFileContent(folder.File("RandProxies.lst"), "p:81\r\n"));
    ASSERT_TRUE(ReplaceFileContent(folder.File("NeverInspect.lst"),
                                   "# banks\r\nBank.Example.\r\n  *.Health.example\r\n"));
    LoadListFiles(folder.File("pexom.ini"));
    EXPECT_TRUE(g_lists.m_reject.Contains("r/"));
    EXPECT_TRUE(g_lists.m_nonFiltering.Contains("n/"));
    EXPECT_TRUE(g_lists.m_filtering.Contains("f/"));
    EXPECT_TRUE(g_lists.m_nonProxyHosts.Contains("local"));
    ASSERT_EQ(g_lists.m_randomProxies.size(), 1u);
    EXPECT_EQ(g_lists.m_randomProxies[0].m_port, 81);
    EXPECT_EQ(g_lists.m_neverInspect.Entries(),
              (std::vector<std::string>{"*.health.example", "bank.example"}));
    ResetLists();
}

}  // namespace

}  // namespace pexom
