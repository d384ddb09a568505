// SPDX-License-Identifier: MIT
#include "config/local_ca.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "temp_dir.h"

namespace pexom {

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class LocalCaTest : public testing::Test {
  protected:
    std::string Folder() const { return m_home.Path() + "/data/pexom/ca"; }
    std::string Key() const { return Folder() + "/ca.key"; }
    std::string Pem() const { return Folder() + "/ca.pem"; }

    TempDir m_home;
};

TEST_F(LocalCaTest, FirstOpenMakesItGuardedAndLaterOpensReadTheSame) {
    CaOpening made = OpenLocalCa(Folder(), CaMaking::WhenMissing);
    ASSERT_EQ(made.m_state, CaState::Made) << made.m_reason;
    ASSERT_TRUE(made.m_ca);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(m_home.Path() + "/data/pexom"), 0700u);
    EXPECT_EQ(ModeOf(Key()), 0600u);
    EXPECT_EQ(ModeOf(Pem()), 0644u);
    // Nothing but the two files: no temporary is left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"ca.key", "ca.pem"}));
    EXPECT_TRUE(made.m_ca->m_certificate.Matches(made.m_ca->m_key));
    EXPECT_EQ(ReadWholeFile(Pem()), made.m_ca->m_certificate.ToPem());

    CaOpening read = OpenLocalCa(Folder(), CaMaking::WhenMissing);
    ASSERT_EQ(read.m_state, CaState::Ready) << read.m_reason;
    EXPECT_EQ(read.m_ca->m_certificate.Fingerprint(), made.m_ca->m_certificate.Fingerprint());
    EXPECT_TRUE(read.m_ca->m_certificate.Matches(made.m_ca->m_key));
}

TEST_F(LocalCaTest, OnlyReadingMakesNothing) {
    CaOpening opening = OpenLocalCa(Folder(), CaMaking::Never);
    EXPECT_EQ(opening.m_state, CaState::NotMade);
    EXPECT_FALSE(opening.m_ca);
    EXPECT_FALSE(PathExists(m_home.Path() + "/data"));
}

TEST_F(LocalCaTest, MakingAfreshReplacesIt) {
    CaOpening first = OpenLocalCa(Folder(), CaMaking::WhenMissing);
    ASSERT_EQ(first.m_state, CaState::Made);
    CaOpening second = OpenLocalCa(Folder(), CaMaking::Afresh);
    ASSERT_EQ(second.m_state, CaState::Made) << second.m_reason;
    EXPECT_NE(second.m_ca->m_certificate.Fingerprint(), first.m_ca->m_certificate.Fingerprint());
    CaOpening read = OpenLocalCa(Folder(), CaMaking::Never);
    ASSERT_EQ(read.m_state, CaState::Ready);
    EXPECT_EQ(read.m_ca->m_certificate.Fingerprint(), second.m_ca->m_certificate.Fingerprint());
    EXPECT_EQ(ModeOf(Key()), 0600u);
}

TEST_F(LocalCaTest, AKeyOthersMayReadIsRefusedAndLeftAlone) {
    ASSERT_EQ(OpenLocalCa(Folder(), CaMaking::WhenMissing).m_state, CaState::Made);
    std::string before = ReadWholeFile(Key()).value_or("");
    for (unsigned mode : {0644u, 0640u, 0604u, 0660u}) {
        ASSERT_EQ(::chmod(Key().c_str(), mode), 0);
        CaOpening opening = OpenLocalCa(Folder(), CaMaking::WhenMissing);
        EXPECT_EQ(opening.m_state, CaState::Refused) << mode;
        EXPECT_FALSE(opening.m_ca);
        EXPECT_NE(opening.m_reason.find(Key() + " is open to others"), std::string::npos)
            << opening.m_reason;
        EXPECT_EQ(ModeOf(Key()), mode);  // never quietly repaired, nor replaced
        EXPECT_EQ(ReadWholeFile(Key()), before);
    }
}

TEST_F(LocalCaTest, AKeyThatIsALinkIsRefused) {
    ASSERT_EQ(OpenLocalCa(Folder(), CaMaking::WhenMissing).m_state, CaState::Made);
    std::string elsewhere = m_home.Path() + "/elsewhere.key";
    ASSERT_EQ(::rename(Key().c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), Key().c_str()), 0);
    CaOpening opening = OpenLocalCa(Folder(), CaMaking::WhenMissing);
    EXPECT_EQ(opening.m_state, CaState::Refused);
    EXPECT_NE(opening.m_reason.find("link"), std::string::npos) << opening.m_reason;
}

TEST_F(LocalCaTest, AFolderOthersMayEnterIsRefused) {
    ASSERT_EQ(OpenLocalCa(Folder(), CaMaking::WhenMissing).m_state, CaState::Made);
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    CaOpening opening = OpenLocalCa(Folder(), CaMaking::WhenMissing);
    EXPECT_EQ(opening.m_state, CaState::Refused);
    EXPECT_NE(opening.m_reason.find("mode 0755, not 0700"), std::string::npos) << opening.m_reason;
}

TEST_F(LocalCaTest, ACertificateOfAnotherKeyIsDamaged) {
    ASSERT_EQ(OpenLocalCa(Folder(), CaMaking::WhenMissing).m_state, CaState::Made);
    PrivateKey other = PrivateKey::MakeP256();
    ASSERT_TRUE(ReplaceFileContent(Pem(), MakeCaCertificate(other, "other").ToPem()));
    EXPECT_EQ(OpenLocalCa(Folder(), CaMaking::WhenMissing).m_state, CaState::Damaged);
    ASSERT_TRUE(ReplaceFileContent(Pem(), "not a certificate"));
    EXPECT_EQ(OpenLocalCa(Folder(), CaMaking::WhenMissing).m_state, CaState::Damaged);
}

TEST_F(LocalCaTest, FirstStartsAtOnceMakeOneCa) {
    constexpr int kStarts = 8;
    std::vector<CaOpening> openings(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] { openings[i] = OpenLocalCa(Folder(), CaMaking::WhenMissing); });
    }
    for (std::thread& start : starts) {
        start.join();
    }
    int made = 0;
    std::set<std::string> fingerprints;
    for (const CaOpening& opening : openings) {
        ASSERT_TRUE(opening.m_ca) << ToString(opening.m_state) << ": " << opening.m_reason;
        made += opening.m_state == CaState::Made ? 1 : 0;
        fingerprints.insert(opening.m_ca->m_certificate.Fingerprint());
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(fingerprints.size(), 1u);
    CaOpening read = OpenLocalCa(Folder(), CaMaking::Never);
    ASSERT_EQ(read.m_state, CaState::Ready);
    EXPECT_EQ(read.m_ca->m_certificate.Fingerprint(), *fingerprints.begin());
}

TEST(LocalCaName, NamesUserMachineAndDateWithinSixtyFourBytes) {
    EXPECT_EQ(LocalCaName("ann", "box", "2026-12-20"), "pexom local CA (ann@box, 2026-12-20)");
    std::string name = LocalCaName("ann", std::string(80, 'm'), "2026-12-20");
    EXPECT_EQ(name.size(), 64u);
    EXPECT_TRUE(name.starts_with("pexom local CA (ann@mmm"));
    EXPECT_TRUE(name.ends_with("m, 2026-12-20)"));
    // A character is never cut in two.
    std::string utf8 = LocalCaName("\xC3\xA9" + std::string(60, 'x'), "box", "2026-12-20");
    EXPECT_LE(utf8.size(), 64u);
    EXPECT_TRUE(utf8.ends_with("x, 2026-12-20)"));
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DefaultCaFolder, FollowsXdgDataHomeThenHome) {
    ScopedVariable home("HOME", "/h");
    {
        ScopedVariable data("XDG_DATA_HOME", "/d");
        EXPECT_EQ(DefaultCaFolder(), "/d/pexom/ca");
    }
    ScopedVariable relative("XDG_DATA_HOME", "relative");
    EXPECT_EQ(DefaultCaFolder(), "/h/.local/share/pexom/ca");
}

}  // namespace

}  // namespace pexom
