// SPDX-License-Identifier: MIT
// The CA commands of the real binary with a real certutil, in a home of the test's own: the
// NSS database Chromium reads (~/.pki/nssdb) and a Firefox profile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "harness.h"
#include "platform/child_process.h"

namespace pexom {

namespace {

constexpr const char* kNickname = "pexom local CA";

class CaCommands : public testing::Test {
  protected:
    void SetUp() override {
        m_profile = m_home.Path() + "/.mozilla/firefox/abcd.default-release";
        std::filesystem::create_directories(m_profile);
        ASSERT_TRUE(Certutil(m_profile, {"-N", "--empty-password"}).Succeeded());
    }

    std::string Chromium() const { return m_home.Path() + "/.pki/nssdb"; }
    std::string CaFolder() const { return m_home.Path() + "/data/pexom/ca"; }

    static ProgramRun Certutil(const std::string& database, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"certutil", "-d", "sql:" + database});
        return RunProgram(arguments, 30000);
    }

    // The certificate of the nickname in the database as PEM; empty when it holds none.
    static std::string Installed(const std::string& database) {
        ProgramRun listed = Certutil(database, {"-L", "-n", kNickname, "-a"});
        return listed.Succeeded() ? listed.output : std::string();
    }

    // The trust flags of the nickname's line in the database's list ("C,," for a CA of servers).
    static std::string Trust(const std::string& database) {
        std::string listing = Certutil(database, {"-L"}).output;
        size_t at = listing.find(kNickname);
        if (at == std::string::npos) {
            return {};
        }
        std::string line = listing.substr(at, listing.find('\n', at) - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.pop_back();
        }
        return line.substr(line.find_last_of(' ') + 1);
    }

    // pexom with the arguments to its end: its exit code, with standard output and error kept.
    int Run(std::vector<std::string> arguments, std::map<std::string, std::string> more = {}) {
        std::map<std::string, std::string> environment = {
            {"HOME", m_home.Path()}, {"XDG_DATA_HOME", m_home.Path() + "/data"}};
        environment.merge(more);
        PexomProcess pexom({std::move(arguments), m_home.Path(), environment});
        auto code = pexom.WaitForExit(60s);
        m_stdout.clear();
        for (const std::string& line : pexom.StdoutLines()) {
            m_stdout += line + "\n";
        }
        m_stderr = pexom.Stderr();
        return code.value_or(-1000);
    }

    static std::string Same(std::string pem) {
        pem.erase(std::remove(pem.begin(), pem.end(), '\r'), pem.end());
        return pem;
    }

    TempDir m_home;
    std::string m_profile;
    std::string m_stdout;
    std::string m_stderr;
};

TEST_F(CaCommands, InstallRotateAndUninstallInEveryBrowserDatabase) {
    ASSERT_EQ(Run({"--install-ca"}), 0) << m_stdout << m_stderr;
    std::string pem = ReadTextFile(CaFolder() + "/ca.pem");
    ASSERT_FALSE(pem.empty());
    EXPECT_NE(m_stdout.find("Made a new CA in " + CaFolder()), std::string::npos) << m_stdout;
    EXPECT_NE(m_stdout.find("Made the NSS database " + Chromium()), std::string::npos);
    EXPECT_NE(m_stdout.find("Added the CA to " + Chromium()), std::string::npos);
    EXPECT_NE(m_stdout.find("Added the CA to " + m_profile), std::string::npos);
    for (const std::string& database : {Chromium(), m_profile}) {
        EXPECT_EQ(Same(Installed(database)), Same(pem)) << database;
        EXPECT_EQ(Trust(database), "C,,") << database;
    }
    // Installed again: still one copy.
    ASSERT_EQ(Run({"--install-ca"}), 0) << m_stderr;
    EXPECT_EQ(m_stdout.find("Made a new CA"), std::string::npos);

    ASSERT_EQ(Run({"--rotate-ca"}), 0) << m_stdout << m_stderr;
    std::string rotated = ReadTextFile(CaFolder() + "/ca.pem");
    EXPECT_NE(rotated, pem);
    for (const std::string& database : {Chromium(), m_profile}) {
        EXPECT_EQ(Same(Installed(database)), Same(rotated)) << database;
    }

    ASSERT_EQ(Run({"--uninstall-ca"}), 0) << m_stdout << m_stderr;
    EXPECT_NE(m_stdout.find("Removed the CA from " + Chromium()), std::string::npos) << m_stdout;
    EXPECT_NE(m_stdout.find("Removed the CA from " + m_profile), std::string::npos);
    for (const std::string& database : {Chromium(), m_profile}) {
        EXPECT_EQ(Installed(database), "") << database;
    }
    EXPECT_EQ(ReadTextFile(CaFolder() + "/ca.pem"), rotated);  // the CA itself stays
    ASSERT_EQ(Run({"--uninstall-ca"}), 0);
    EXPECT_NE(m_stdout.find("The CA was not in " + Chromium()), std::string::npos) << m_stdout;
}

TEST_F(CaCommands, ExportWritesTheCertificateAndNeverTheKey) {
    std::string file = m_home.Path() + "/exported.pem";
    ASSERT_EQ(Run({"--export-ca", file}), 0) << m_stderr;
    std::string pem = ReadTextFile(CaFolder() + "/ca.pem");
    EXPECT_EQ(ReadTextFile(file), pem);
    EXPECT_NE(m_stdout.find("Wrote the CA certificate to " + file), std::string::npos);

    ASSERT_EQ(Run({"--export-ca"}), 0) << m_stderr;
    EXPECT_EQ(Same(m_stdout), Same(pem));  // standard output holds the certificate alone
    EXPECT_EQ(m_stdout.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(m_stderr.find("PRIVATE KEY"), std::string::npos);

    EXPECT_NE(Run({"--export-ca", m_home.Path() + "/missing/folder/ca.pem"}), 0);
    EXPECT_NE(m_stderr.find("Could not write"), std::string::npos) << m_stderr;
}

TEST_F(CaCommands, SayWhatTheyCouldNotAndFail) {
    // Without certutil on the path.
    EXPECT_NE(Run({"--install-ca"}, {{"PATH", m_home.Path()}}), 0);
    EXPECT_NE(m_stderr.find("certutil was not found: install libnss3-tools"), std::string::npos)
        << m_stderr;
    // A key others may read is never used, nor replaced.
    ASSERT_EQ(::chmod((CaFolder() + "/ca.key").c_str(), 0644), 0);
    EXPECT_NE(Run({"--install-ca"}), 0);
    EXPECT_NE(m_stderr.find("No usable CA: " + CaFolder() + "/ca.key is open to others"),
              std::string::npos)
        << m_stderr;
    EXPECT_EQ(Installed(m_profile), "");
    // Two commands at once are a wrong command line.
    EXPECT_NE(Run({"--install-ca", "--rotate-ca"}), 0);
    EXPECT_NE(m_stderr.find("usage: pexom"), std::string::npos);
}

TEST_F(CaCommands, HelpListsThem) {
    ASSERT_EQ(Run({"--help"}), 0);
    for (const char* option :
         {"--export-ca [FILE]", "--install-ca", "--uninstall-ca", "--rotate-ca"}) {
        EXPECT_NE(m_stdout.find(option), std::string::npos) << option;
    }
}

}  // namespace

}  // namespace pexom
