// SPDX-License-Identifier: MIT
// The real binary's start-up and shut-down: the settings file, its messages, the hold, the
// port and the exit paths.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"

namespace pexom {

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& each : lines) {
        if (each == line) {
            return true;
        }
    }
    return false;
}

// Waits until the listener has either started or reported that it cannot.
void WaitForListener(PexomProcess& pexom) {
    bool known = false;
    for (int turn = 0; turn < 100 && !known; ++turn) {
        known = pexom.WaitForLine("pexom is active.", 50ms) ||
                pexom.WaitForLine("ERROR: Specified port", 50ms);
    }
    ASSERT_TRUE(known);
}

TEST(StartUp, CreatesMissingSettingsFileAndWritesEveryKeyAtExit) {
    TempDir home;
    // No settings path on the command line: the per-user default, whose folder is made too.
    PexomProcess pexom({{"--headless"}, home.Path(), {{"XDG_CONFIG_HOME", home.Path()}}});
    // The default port may be taken, by this machine or a parallel test.
    pexom.ExpectErrorLine("ERROR: Specified port 8080 is not available.");
    WaitForListener(pexom);
    std::string path = home.Path() + "/pexom/pexom.ini";
    EXPECT_TRUE(HasLine(pexom.StdoutLines(), ".ini file: " + path));
    EXPECT_TRUE(pexom.WaitForStderr("pexom confirmation: The settings file was not found:\n" +
                                    path + "\nDo you want to create it now?\n"));
    EXPECT_TRUE(HasLine(pexom.StdoutLines(), "Port is not specified, default value will be used."));
    // The new file names a cache folder of the user's alone, so caching works from the start.
    const std::string mirror = home.Path() + "/.cache/pexom/mirror";
    EXPECT_TRUE(HasLine(pexom.StdoutLines(), "Cache directory (etc): " + mirror));
    EXPECT_EQ(std::filesystem::status(mirror).permissions(), std::filesystem::perms::owner_all);
    pexom.Stop();
    EXPECT_EQ(ReadTextFile(path),
              "[general]\r\nport=8080\r\nvia-ppp=false\r\nvia-proxy=false\r\n"
              "relayproxyserver=*\r\nrelayproxyport=8080\r\naccess_control=localhost\r\n"
              "logfile=false\r\ntasktray=false\r\ndetect_activex=false\r\n"
              "detect_winopen=false\r\ndetect_refreshurl=false\r\ncheck_each_scripts=false\r\n"
              "prohibit_ads=false\r\nfixer=false\r\ninspect_https=false\r\ncachedir=" +
                  mirror + "/\r\n");
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

// A cache folder that others may enter is not taken over: the box names it and says where to
// choose one, and the new file names none.
TEST(StartUp, FirstStartLeavesACacheFolderOpenToOthersAlone) {
    TempDir home;
    const std::string mirror = home.Path() + "/.cache/pexom/mirror";
    std::filesystem::create_directories(mirror);
    std::filesystem::permissions(mirror, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec);
    PexomProcess pexom({{"--headless"}, home.Path(), {{"XDG_CONFIG_HOME", home.Path()}}});
    pexom.ExpectErrorLine("ERROR: Specified port 8080 is not available.");
    WaitForListener(pexom);
    EXPECT_TRUE(
        pexom.WaitForStderr("pexom error: The cache folder cannot be made yours alone: " + mirror +
                            " is open to others (mode 0750, not 0700)\n"
                            "Nothing is cached until you choose a folder on the Other page "
                            "of the setup dialog.\n"))
        << pexom.Stderr();
    EXPECT_FALSE(HasLine(pexom.StdoutLines(), "Cache directory (etc): " + mirror));
    pexom.Stop();
    EXPECT_EQ(ReadTextFile(home.Path() + "/pexom/pexom.ini").find("cachedir"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(mirror).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
}

// On a terminal the question waits for the user's answer; a stop signal cancels it at once.
struct CreateAnswerCase {
    const char* name;
    const char* typed;  // nullptr: SIGTERM instead of an answer
    bool created;
};

void PrintTo(const CreateAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class CreateOnATerminal : public testing::TestWithParam<CreateAnswerCase> {};

TEST_P(CreateOnATerminal, AsksWhetherToCreateTheSettingsFile) {
    const CreateAnswerCase& c = GetParam();
    TempDir home;
    std::string path = home.Path() + "/pexom/pexom.ini";
    PexomProcess::Options options{{"--headless"}, home.Path(), {{"XDG_CONFIG_HOME", home.Path()}}};
    options.terminal = true;
    PexomProcess pexom(options);
    pexom.ExpectErrorLine("ERROR: Specified port 8080 is not available.");
    ASSERT_TRUE(pexom.WaitForStderr("pexom confirmation: The settings file was not found:\n" +
                                    path + "\nDo you want to create it now?\n[OK/cancel] "));
    if (c.typed == nullptr) {
        pexom.Signal(SIGTERM);
    } else {
        pexom.SendInput(c.typed);
    }
    if (c.created) {
        WaitForListener(pexom);
        pexom.Stop();  // its code is a failure when another test holds the default port
        EXPECT_TRUE(ReadTextFile(path).starts_with("[general]\r\nport=8080\r\n"));
    } else {
        auto code = pexom.WaitForExit(5s);
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CreateOnATerminal,
                         testing::Values(CreateAnswerCase{"Yes", "y", true},
                                         CreateAnswerCase{"EmptyTakesOk", "", true},
                                         CreateAnswerCase{"No", "no", false},
                                         CreateAnswerCase{"StopSignal", nullptr, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(StartUp, ExitOnATerminalAsksWhileClientsAreConnected) {
    TestSettings settings;
    RunningPexom pexom(settings, {.terminal = true});
    ASSERT_TRUE(pexom.Started());
    Socket client = ConnectTo(settings.port);
    ASSERT_TRUE(ReportShows(pexom, "Active connections: 1"));
    const std::string question =
        "pexom confirmation: Caution:\nEvery open connection will be lost.\nContinue?\n"
        "[ok/CANCEL] ";
    pexom.SendInput("exit");
    ASSERT_TRUE(pexom.WaitForStderr(question));
    pexom.SendInput("maybe");
    ASSERT_TRUE(pexom.WaitForStderr(question + "[ok/CANCEL] "));
    // The answer and a command typed with it: the command runs after the answer.
    pexom.SendInput("n\nreport");
    EXPECT_TRUE(ReportShows(pexom, "Active connections: 1"));
    pexom.SendInput("exit\nyes");
    auto code = pexom.WaitForExit(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

TEST(StartUp, ReportsInvalidValuesAndRunsOnDefaults) {
    TestSettings settings(
        "logfile=true\nvia-proxy=true\nrelayproxyserver=relay.example\nrelayproxyport=70000\n"
        "detect_activex=yes\naccess_control=any\nwatch_ppp=true\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("ERROR: Upstream proxy server's port is invalid");
    pexom.ExpectErrorLine("ERROR: Invalid value for the key 'detect_activex'.");
    auto lines = pexom.StdoutLines();
    EXPECT_TRUE(HasLine(lines,
                        "ERROR: Upstream proxy server's port is invalid, default port "
                        "will be used."));
    EXPECT_TRUE(HasLine(lines, "Upstream proxy server is used: relay.example:8080"));
    EXPECT_TRUE(HasLine(lines, "ERROR: Invalid value for the key 'detect_activex'."));
    EXPECT_TRUE(HasLine(lines, "Please specify 'true' or 'false'."));
    EXPECT_TRUE(HasLine(lines, "Access allowed: localhost"));
    EXPECT_FALSE(HasLine(lines, "ActiveX detection is enabled."));
    EXPECT_TRUE(
        pexom.WaitForStderr("pexom error: The access control address\n'any'\nis not recognised; "
                            "the setting is not used.\n"));
    EXPECT_TRUE(pexom.WaitForStderr("pexom error: Invalid value for the key 'detect_activex'.\n"));
    EXPECT_EQ(pexom.Stop(), 0);

    // The errors reach the log file between its banners; the clean file is not rewritten.
    std::string log = ReadTextFile(settings.folder.File("pexom.log"));
    EXPECT_EQ(log.find("\npexom 0.1.0 started: "), 0u) << log;
    EXPECT_NE(log.find("\nERROR: Upstream proxy server's port is invalid, default port will be "
                       "used.\n"),
              std::string::npos);
    EXPECT_NE(log.find("\npexom 0.1.0 terminated: "), std::string::npos);
    EXPECT_EQ(ReadTextFile(settings.path).find("\r\n"), std::string::npos);
}

TEST(StartUp, InvalidPortFallsBackToTheDefault) {
    TestSettings settings("port=79\n");
    PexomProcess pexom(settings.Options());
    pexom.ExpectErrorLine("ERROR: Port setting is invalid, default port will be used.");
    // The default port may be taken, by this machine or a parallel test.
    pexom.ExpectErrorLine("ERROR: Specified port 8080 is not available.");
    WaitForListener(pexom);
    auto lines = pexom.StdoutLines();
    EXPECT_TRUE(HasLine(lines, "ERROR: Port setting is invalid, default port will be used."));
    EXPECT_TRUE(HasLine(lines, "Server port: 8080"));
    pexom.Stop();
}

TEST(StartUp, PortAlreadyTakenEndsWithAnError) {
    Socket taken;
    ASSERT_FALSE(Socket::CreateTcp4(taken).Failed());
    uint16_t port = FreePort();
    ASSERT_FALSE(taken.BindAnyAddress(port).Failed());
    ASSERT_FALSE(taken.Listen(1).Failed());
    TestSettings settings("port=" + std::to_string(port) + "\n");
    PexomProcess pexom(settings.Options());
    pexom.ExpectErrorLine("ERROR: Specified port " + std::to_string(port) + " is not available.");
    auto code = pexom.WaitForExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    auto lines = pexom.StdoutLines();
    EXPECT_TRUE(
        HasLine(lines, "ERROR: Specified port " + std::to_string(port) + " is not available."));
    EXPECT_TRUE(HasLine(lines, "Please check whether another server is running."));
    EXPECT_FALSE(HasLine(lines, "pexom is active."));
    EXPECT_NE(pexom.Stderr().find("pexom error: Specified port " + std::to_string(port)),
              std::string::npos);
}

// Once the port serves, the console says how to point a browser at it and what becomes of
// HTTPS, with the way to look inside it while it passes unseen.
struct HintCase {
    const char* name;
    const char* keys;
    std::vector<std::string> https;
};

void PrintTo(const HintCase& c, std::ostream* out) {
    *out << c.name;
}

class StartHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(StartHint, SaysHowToPointABrowserAtPexom) {
    const HintCase& c = GetParam();
    TempDir data;
    TestSettings settings(c.keys);
    RunningPexom pexom(settings, StartOptions{.environment = {{"XDG_DATA_HOME", data.Path()}}});
    ASSERT_TRUE(pexom.Started());
    std::vector<std::string> hint = {
        "To browse through pexom, set the browser's proxy for HTTP "
        "and HTTPS to 127.0.0.1, port " +
        std::to_string(settings.port) + "."};
    hint.insert(hint.end(), c.https.begin(), c.https.end());
    ASSERT_TRUE(pexom.WaitForLine(hint.back()));
    std::vector<std::string> lines = pexom.StdoutLines();
    auto active = std::find(lines.begin(), lines.end(), "pexom is active.");
    ASSERT_NE(active, lines.end());
    auto said = std::search(active, lines.end(), hint.begin(), hint.end());
    EXPECT_NE(said, lines.end()) << "the hint's lines in order after pexom is active";
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inspection, StartHint,
    ::testing::Values(
        HintCase{"Off",
                 "",
                 {"HTTPS pages pass through unseen: pexom neither filters nor caches them while "
                  "HTTPS inspection is off.",
                  "To look inside them, set inspect_https=true in the settings file and start "
                  "pexom again, then run pexom --install-ca."}},
        HintCase{"On",
                 "inspect_https=true\n",
                 {"HTTPS inspection is on: the pages of the HTTPS servers pexom can verify are "
                  "filtered and cached too, for browsers that trust pexom's local CA."}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(StartUp, SecondInstanceOnTheSameSettingsFileStops) {
    TestSettings settings;
    RunningPexom first(settings);
    ASSERT_TRUE(first.Started());

    PexomProcess second(settings.Options());
    auto code = second.WaitForExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_NE(second.Stderr().find(
                  "pexom error: pexom is already running on this settings file:\n" + settings.path),
              std::string::npos)
        << second.Stderr();
    EXPECT_TRUE(second.StdoutLines().empty());

    // The first one is not disturbed.
    Socket client = ConnectTo(settings.port);
    EXPECT_TRUE(ReportShows(first, "Active connections: 1"));
    EXPECT_EQ(first.Stop(), 0);
}

TEST(StartUp, ReportAndExitCommands) {
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    ASSERT_TRUE(ReportShows(pexom, "No active connections."));

    std::vector<Socket> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(ConnectTo(settings.port));
    }
    EXPECT_TRUE(ReportShows(pexom, "Active connections: 3"));

    // Exit with clients asks first; without a terminal the answer is the default, Cancel.
    pexom.SendInput("exit");
    ASSERT_TRUE(pexom.WaitForExit(1s) == std::nullopt);
    EXPECT_TRUE(pexom.WaitForStderr(
        "pexom confirmation: Caution:\nEvery open connection will be lost.\nContinue?\n"));

    clients.clear();
    ASSERT_TRUE(ReportShows(pexom, "No active connections."));
    pexom.SendInput("exit");
    auto code = pexom.WaitForExit(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(HasLine(pexom.StdoutLines(), "pexom is inactive."));
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

TEST(StartUp, UnreadableSettingsPathIsRefused) {
    TempDir folder;
    // A folder where the settings file should be: the offer to create it fails, then the hold.
    PexomProcess pexom({{"--headless", folder.Path()}, folder.Path(), {}});
    auto code = pexom.WaitForExit(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_NE(pexom.Stderr().find("pexom error: Can't open: " + folder.Path()), std::string::npos);
}

}  // namespace

}  // namespace pexom
