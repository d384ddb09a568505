// SPDX-License-Identifier: MIT
// Changes without a restart: a list file edited on disk, SIGHUP and the reload command with a
// new port while a connection is in progress, and a bad value that keeps the one in use.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "corpus.h"
#include "harness.h"

namespace pexom {

namespace {

const std::string kKeptAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Whether a connection to the port on 127.0.0.1 is taken at all.
bool Reaches(uint16_t port) {
    return ConnectTo(port).IsOpen();
}

// The settings file with the key's line set to the value (added when it has none).
void SetKey(const TestSettings& settings, const std::string& key, const std::string& value) {
    std::string text = ReadTextFile(settings.path);
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) {
        text += key + "=" + value + "\n";
    } else {
        size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, key + "=" + value);
    }
    WriteTextFile(settings.path, text);
}

// A list edited on disk is used by the next request, on a connection kept open across the
// edit, and the log names the new entry's line; a list file that cannot be read keeps the
// entries in use.
TEST(LiveLists, AnEditedListTakesEffectWhileAKeptConnectionStaysOpen) {
    ScriptedOrigin origin(
        {{ReadHead(), Send(kKeptAnswer), ReadHead(), Send(kKeptAnswer), Close()}});
    TestSettings settings;
    const std::string list = settings.folder.File("RejectUrls.lst");
    WriteTextFile(list, "# nothing yet\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("RejectUrls.lst cannot be read");

    RawClient client(settings.port);
    ASSERT_TRUE(client.Send("GET " + origin.Url("/a/1") + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("ok"), kKeptAnswer);

    WriteTextFile(list, "# nothing yet\n127.0.0.1/b/\n");
    ASSERT_TRUE(pexom.WaitForLine("RejectUrls.lst is read again.", 5s));
    ASSERT_TRUE(client.Send("GET " + origin.Url("/a/2") + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("ok"), kKeptAnswer) << "the kept connection serves on";
    EXPECT_NE(Exchange(settings.port, "GET " + origin.Url("/b/x") + " HTTP/1.1\r\n\r\n"),
              kKeptAnswer);
    EXPECT_TRUE(pexom.WaitForLine("rejected: GET " + origin.Url("/b/x") +
                                  " (RejectUrls.lst line 2: 127.0.0.1/b/)"))
        << "a list read again names the deciding entry's line, as one read at the start does";
    EXPECT_EQ(origin.ConnectionCount(), 1u);

    // A directory in its place cannot be read, not even by root: the entries stay.
    std::filesystem::remove(list);
    std::filesystem::create_directory(list);
    ASSERT_TRUE(pexom.WaitForLine("RejectUrls.lst cannot be read (read() failed", 5s));
    EXPECT_TRUE(pexom.WaitForLine("its previous entries stay in use."));
    Exchange(settings.port, "GET " + origin.Url("/b/y") + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(pexom.WaitForLine("rejected: GET " + origin.Url("/b/y")));
    EXPECT_EQ(pexom.Stop(), 0);
}

struct ReloadCase {
    const char* name;
    bool bySignal;  // SIGHUP, or the console's reload command
};

void PrintTo(const ReloadCase& c, std::ostream* out) {
    *out << c.name;
}

class LiveReload : public testing::TestWithParam<ReloadCase> {};

// A new port is listened on before the old one closes; the request in progress on the old
// port completes, and a changed setting applies to the requests after it.
TEST_P(LiveReload, MovesThePortWhileARequestIsInProgress) {
    ScriptedOrigin origin({{ReadHead(), Pause(1500ms), Send(kCleanAnswer), Close()},
                           {ReadHead(), Send(kCleanAnswer), Close()}});
    TestSettings settings;
    WriteTextFile(settings.folder.File("RejectUrls.lst"), "127.0.0.1/late/\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    const uint16_t oldPort = settings.port;
    const uint16_t newPort = FreePort();

    RawClient slow(oldPort);
    ASSERT_TRUE(slow.Send("GET " + origin.Url("/slow") + " HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(origin.WaitForReceived(0, "\r\n\r\n"));
    SetKey(settings, "port", std::to_string(newPort));
    SetKey(settings, "prohibit_ads", "true");
    if (GetParam().bySignal) {
        pexom.Signal(SIGHUP);
    } else {
        pexom.SendInput("reload");
    }
    ASSERT_TRUE(pexom.WaitForLine("Listening on port " + std::to_string(newPort)));
    EXPECT_TRUE(pexom.WaitForLine("Setting changed: port=" + std::to_string(newPort) + " (was " +
                                  std::to_string(oldPort) + ")."));
    EXPECT_TRUE(pexom.WaitForLine("Setting changed: prohibit_ads=true (was false)."));

    EXPECT_EQ(slow.ReadAll(), kCleanAnswer) << "the request in progress completes";
    EXPECT_FALSE(Reaches(oldPort));
    EXPECT_EQ(Exchange(newPort, "GET " + origin.Url("/next") + " HTTP/1.1\r\n\r\n"), kCleanAnswer);
    Exchange(newPort, "GET " + origin.Url("/ads/banner.gif") + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(pexom.WaitForLine("banner: GET " + origin.Url("/ads/banner.gif")));
    EXPECT_EQ(origin.ConnectionCount(), 2u);
    EXPECT_EQ(pexom.CountLines("pexom is inactive."), 0u);
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, LiveReload,
                         testing::Values(ReloadCase{"Sighup", true},
                                         ReloadCase{"ReloadCommand", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A value that is not valid keeps the one in use, with its message; so does a port that
// cannot be listened on.
TEST(LiveReload, ABadValueKeepsTheOneInUse) {
    TestSettings settings("access_control=localhost\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("Port setting is invalid");
    pexom.ExpectErrorLine("Invalid value for the key 'detect_activex'");
    pexom.ExpectErrorLine("cannot be listened on");
    const uint16_t port = settings.port;
    SetKey(settings, "access_control", "300.1.2.3/8");
    SetKey(settings, "detect_activex", "yes");
    SetKey(settings, "port", "70000");
    pexom.Signal(SIGHUP);
    ASSERT_TRUE(pexom.WaitForLine("The value of port is not valid: port=" + std::to_string(port) +
                                  " stays in use."));
    EXPECT_TRUE(
        pexom.WaitForLine("The value of access_control is not valid: "
                          "access_control=localhost stays in use."));
    EXPECT_TRUE(pexom.WaitForLine("The value of detect_activex is not valid"));
    EXPECT_TRUE(pexom.WaitForStderr("The access control address"));
    EXPECT_EQ(Exchange(port, "GET http://-/ HTTP/1.0\r\n\r\n").substr(0, 9), "HTTP/1.0 ");

    // A port taken by another program: the old one serves on and the log says so.
    Socket taken;
    ASSERT_FALSE(Socket::CreateTcp4(taken).Failed());
    const uint16_t busy = FreePort();
    ASSERT_FALSE(taken.Bind(LoopbackAddress(), busy).Failed());
    ASSERT_FALSE(taken.Listen(1).Failed());
    SetKey(settings, "port", std::to_string(busy));
    pexom.SendInput("reload");
    EXPECT_TRUE(pexom.WaitForLine("ERROR: port " + std::to_string(busy)));
    EXPECT_TRUE(pexom.WaitForLine("port " + std::to_string(port) + " (this machine) serves on."));
    EXPECT_TRUE(Reaches(port));
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace

}  // namespace pexom
