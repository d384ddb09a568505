// SPDX-License-Identifier: MIT
#include "filter/safe_classes.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "config/settings.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

constexpr const char* kFlash = "D27CDB6E-AE6D-11CF-96B8-444553540000";

class SafeClassesLoad : public testing::Test {
  protected:
    void Load(const std::string& content, const ProgIdLookup& lookup = {}) {
        std::string path = m_dir.File(std::string(kSafeClsidsFile));
        ASSERT_TRUE(ReplaceFileContent(path, content));
        m_safe.Load(path, lookup);
    }
    RecordingDesktop m_desktop;
    TempDir m_dir;
    SafeClasses m_safe;
};

TEST_F(SafeClassesLoad, ReadsEntriesSkipsCommentsAndReportsNonIdentifiers) {
    Load(
        "  \td27cdb6e-ae6d-11cf-96b8-444553540000\r\n"
        "{0002DF01-0000-0000-C000-000000000046}\r\n"
        "# comment\n"
        "\n"
        "xyz is not one\r\n"
        "0002DF01-0000-0000-C000-000000000046 the browser control\n"
        "D27CDB6E-AE6D-11CF-96B8-444553540000\n");
    EXPECT_EQ(m_safe.ClsidCount(), 2u);  // the upper-case repeat is the same identifier
    EXPECT_TRUE(m_safe.IsSafeClsid(kFlash));
    EXPECT_TRUE(m_safe.IsSafeClsid("0002df01-0000-0000-c000-000000000046\"></OBJECT>"));
    EXPECT_EQ(Log::WindowLines(),
              std::vector<std::string>{"ERROR: 'xyz is not one' is not recognized as CLSID."});
}

TEST_F(SafeClassesLoad, AsksForTheProgIdWithTheWholeLine) {
    std::vector<std::string> asked;
    Load("0002DF01-0000-0000-C000-000000000046 rest\n" + std::string(kFlash) + "\n",
         [&](std::string_view line) -> std::optional<std::string> {
             asked.emplace_back(line);
             if (line.starts_with("D27")) {
                 return std::string("ShockwaveFlash.ShockwaveFlash");
             }
             return std::nullopt;
         });
    EXPECT_EQ(asked,
              (std::vector<std::string>{"0002DF01-0000-0000-C000-000000000046 rest", kFlash}));
    EXPECT_EQ(m_safe.ProgIdCount(), 1u);
    EXPECT_EQ(m_safe.ClsidCount(), 2u);  // known to the lookup or not
    EXPECT_TRUE(m_safe.IsSafeProgId("ShockwaveFlash.ShockwaveFlash.7\")"));
}

TEST_F(SafeClassesLoad, AMissingFileLeavesNothingSafe) {
    m_safe.Load(m_dir.File("none.lst"));
    EXPECT_EQ(m_safe.ClsidCount(), 0u);
    EXPECT_FALSE(m_safe.IsSafeClsid(kFlash));
    EXPECT_TRUE(Log::WindowLines().empty());
}

TEST_F(SafeClassesLoad, TheSettingsLoadReadsTheListBesideTheSettingsFile) {
    g_settings.m_iniPath = m_dir.File("pexom.ini");
    ASSERT_TRUE(ReplaceFileContent(g_settings.m_iniPath, "[general]\r\n"));
    ASSERT_TRUE(ReplaceFileContent(m_dir.File("SafeClsids.lst"), std::string(kFlash) + "\r\n"));
    LoadSettings();
    EXPECT_TRUE(IsSafeClsid(kFlash));
    EXPECT_FALSE(IsSafeProgId("ShockwaveFlash.ShockwaveFlash"));  // no registry to ask
}

struct LookupCase {
    const char* name;
    const char* text;
    bool safe;
};

class ClsidLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(ClsidLookup, ComparesTheNext36CharactersWithoutCase) {
    SafeClasses safe;
    safe.AddClsid(kFlash);
    EXPECT_EQ(safe.IsSafeClsid(GetParam().text), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClsidLookup,
    testing::Values(LookupCase{"Exact", "D27CDB6E-AE6D-11CF-96B8-444553540000", true},
                    LookupCase{"LowerCase", "d27cdb6e-ae6d-11cf-96b8-444553540000", true},
                    LookupCase{"FollowedByTheTag", "D27CDB6E-AE6D-11CF-96B8-444553540000\">", true},
                    LookupCase{"BlankFirst", " D27CDB6E-AE6D-11CF-96B8-444553540000", false},
                    LookupCase{"BraceFirst", "{D27CDB6E-AE6D-11CF-96B8-444553540000}", false},
                    LookupCase{"CutShort", "D27CDB6E-AE6D-11CF", false},
                    LookupCase{"OtherDigit", "D27CDB6E-AE6D-11CF-96B8-444553540001", false}),
    [](const auto& tested) { return std::string(tested.param.name); });

class ProgIdLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(ProgIdLookupTest, AProgIdBeginningTheTextIsSafe) {
    SafeClasses safe;
    EXPECT_TRUE(safe.AddProgId("Safe.Control"));
    EXPECT_TRUE(safe.AddProgId("Other"));
    EXPECT_TRUE(safe.AddProgId("Safe.B"));
    // Two that begin alike count as one: neither the longer nor the shorter gets in.
    EXPECT_FALSE(safe.AddProgId("Safe.Control.1"));
    EXPECT_FALSE(safe.AddProgId("Safe"));
    EXPECT_EQ(safe.ProgIdCount(), 3u);
    EXPECT_EQ(safe.IsSafeProgId(GetParam().text), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgIdLookupTest,
                         testing::Values(LookupCase{"Name", "Safe.Control\")", true},
                                         LookupCase{"WithVersion", "Safe.Control.1\")", true},
                                         LookupCase{"Between", "Safe.Bz\")", true},
                                         LookupCase{"OtherCase", "safe.control\")", false},
                                         LookupCase{"CutShort", "Safe.Contr\")", false},
                                         LookupCase{"Shorter", "Safe", false},
                                         LookupCase{"Last", "Other\")", true},
                                         LookupCase{"Empty", "", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(SafeProgIds, OnlyTheFirst60CharactersCount) {
    SafeClasses safe;
    std::string sixty(60, 'P');
    EXPECT_TRUE(safe.AddProgId(sixty + "ignored"));
    EXPECT_TRUE(safe.IsSafeProgId(sixty + "X\")"));
    EXPECT_FALSE(safe.IsSafeProgId(sixty.substr(1)));
}

}  // namespace

}  // namespace pexom
