// SPDX-License-Identifier: MIT
#include "lists/list_append.h"

#include <gtest/gtest.h>

#include "lists/list_files.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

TEST(AppendToList, WritesTheLineEveryTimeAndKeepsTheEntryOnce) {
    RecordingDesktop desktop;
    TempDir dir;
    std::string settings = dir.File("pexom.ini");
    ASSERT_TRUE(AppendToList(settings, ListType::Filtering, "www.example.com/"));
    ASSERT_TRUE(AppendToList(settings, ListType::Filtering, "www.example.com/"));
    ASSERT_TRUE(AppendToList(settings, ListType::NonFiltering, "*.example.org"));
    EXPECT_EQ(ReadWholeFile(dir.File("FilteringUrls.lst")),
              "www.example.com/\r\nwww.example.com/\r\n");
    EXPECT_EQ(ReadWholeFile(dir.File("NonFilteringUrls.lst")), "*.example.org\r\n");
    EXPECT_EQ(g_lists.m_filtering.Entries(), std::vector<std::string>{"www.example.com/"});
    EXPECT_TRUE(g_lists.m_nonFiltering.Contains("*.example.org"));
    EXPECT_EQ(Log::WindowLines(), (std::vector<std::string>{
                                      "URL www.example.com/ is added into the filtering list.",
                                      "URL www.example.com/ is added into the filtering list.",
                                      "URL *.example.org is added into the non-filtering list."}));
}

TEST(AppendToList, AFileThatCannotBeOpenedChangesNothing) {
    RecordingDesktop desktop;
    TempDir dir;
    EXPECT_FALSE(AppendToList(dir.File("missing/pexom.ini"), ListType::Reject, "ads.example/"));
    EXPECT_EQ(g_lists.m_reject.Size(), 0u);
    EXPECT_TRUE(Log::WindowLines().empty());
}

TEST(AppendToList, NamesEveryNumberedList) {
    EXPECT_EQ(ListDisplayName(ListType::CacheUrls3), "cache folder 3");
    EXPECT_EQ(ListFileOfType(ListType::CacheUrls3), "CacheUrls3.lst");
    EXPECT_EQ(&ListOfType(ListType::CacheUrls3), &g_lists.m_cacheUrls[2]);
    EXPECT_EQ(ListDisplayName(ListType::Reject), "reject list");
    EXPECT_EQ(ListFileOfType(ListType::NonFiltering), "NonFilteringUrls.lst");
}

}  // namespace

}  // namespace pexom
