// SPDX-License-Identifier: MIT
#include "app/decision_actions.h"

#include <gtest/gtest.h>

#include "lists/list_files.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "report/message_catalogue.h"
#include "temp_dir.h"

namespace pexom {

namespace {

Decision ScriptDecidedBy(const std::string& entry) {
    return {.time = 0,
            .kind = DecisionKind::WinOpen,
            .url = "http://www.h.test/dir/p.html",
            .host = "www.h.test",
            .rule = "FilteringUrls.lst line 2: " + entry,
            .list = DecidingList::Filtering,
            .entry = entry};
}

// A script the filtering list disabled is allowed only when that entry goes: a filtering
// entry wins over a non-filtering one. The file keeps its comment.
TEST(DecisionActions, AllowingAScriptTakesTheDecidingEntryOffAndFilesTheSite) {
    RecordingDesktop desktop;
    TempDir dir;
    std::string settings = dir.File("pexom.ini");
    ResetLists();
    ASSERT_TRUE(ReplaceFileContent(dir.File("FilteringUrls.lst"), "# mine\r\nwww.h.test/dir/\r\n"));
    LoadListFiles(settings);
    ActionResult allowed = AllowSite(settings, ScriptDecidedBy("www.h.test/dir/"));
    EXPECT_TRUE(allowed.done);
    EXPECT_EQ(allowed.message,
              "'www.h.test/dir/' is taken off the filtering list. www.h.test/ is added to the "
              "non-filtering list.");
    EXPECT_EQ(ReadWholeFile(dir.File("FilteringUrls.lst")), "# mine\r\n");
    EXPECT_EQ(ReadWholeFile(dir.File("NonFilteringUrls.lst")), "www.h.test/\r\n");
    EXPECT_FALSE(g_lists.m_filtering.Contains("www.h.test/dir/"));

    // Blocked for good: the site into the filtering list; twice is refused with a reason.
    ActionResult blocked = AlwaysBlockSite(settings, ScriptDecidedBy("www.h.test/dir/"));
    EXPECT_EQ(blocked.message, "www.h.test/ is added to the filtering list.");
    EXPECT_FALSE(AlwaysBlockSite(settings, ScriptDecidedBy("x")).done);
    EXPECT_EQ(ReadWholeFile(dir.File("FilteringUrls.lst")), "# mine\r\nwww.h.test/\r\n");
    ResetLists();
}

TEST(DecisionActions, WhatCannotBeDoneSaysWhy) {
    RecordingDesktop desktop;
    TempDir dir;
    std::string settings = dir.File("pexom.ini");
    Decision banner{.time = 0,
                    .kind = DecisionKind::Banner,
                    .url = "http://ads.h.test/x.gif",
                    .host = "ads.h.test",
                    .rule = "host begins with \"ads.\"",
                    .list = DecidingList::None,
                    .entry = {}};
    EXPECT_FALSE(AllowSite(settings, banner).done);
    Decision rejected = banner;
    rejected.kind = DecisionKind::Rejected;
    rejected.list = DecidingList::Reject;
    rejected.entry = "ads.h.test/";
    ActionResult gone = AllowSite(settings, rejected);  // taken off meanwhile
    EXPECT_FALSE(gone.done);
    EXPECT_EQ(gone.message, "'ads.h.test/' is no longer in the reject list.");
    EXPECT_FALSE(AlwaysBlockSite(settings, rejected).done);
    EXPECT_FALSE(PathExists(dir.File("RejectUrls.lst")));
}

// With a Japanese locale the messages are Japanese, the list's name too; the entry as written.
TEST(DecisionActions, MessagesFollowTheLanguage) {
    RecordingDesktop desktop;
    TempDir dir;
    std::string settings = dir.File("pexom.ini");
    ResetLists();
    MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
    ActionResult blocked = AlwaysBlockSite(settings, ScriptDecidedBy("www.h.test/dir/"));
    ActionResult again = AlwaysBlockSite(settings, ScriptDecidedBy("www.h.test/dir/"));
    MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
    EXPECT_EQ(blocked.message, "www.h.test/ をフィルタリングリストに追加しました。");
    EXPECT_EQ(again.message, "www.h.test/ は既にフィルタリングリストにあります。");
    ResetLists();
}

}  // namespace

}  // namespace pexom
