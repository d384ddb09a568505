// SPDX-License-Identifier: MIT
// Who may use the proxy and what it keeps to itself: refused peers get no byte while the
// listener goes on serving; passwords of URLs and proxy credentials never reach a log line or
// an origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "test_hosts.h"

namespace pexom {

namespace {

struct RefusalCase {
    const char* name;
    const char* rule;
    const char* refused;   // a peer outside the rule
    const char* admitted;  // a peer inside it, besides 127.0.0.1
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class Refusals : public testing::TestWithParam<RefusalCase> {};

// A refused peer that sends a whole request gets no byte, the origin never hears of it, and
// a burst of refusals leaves the listener serving every admitted peer.
TEST_P(Refusals, GetNoByteAndTheListenerGoesOnServing) {
    const RefusalCase& c = GetParam();
    std::vector<OriginScript> scripts(2, {ReadHead(), Send(kCleanAnswer), Close()});
    ScriptedOrigin origin(scripts);
    TestSettings settings(std::string("access_control=") + c.rule + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    std::string request = "GET " + origin.Url("/x") + " HTTP/1.1\r\n\r\n";

    for (int round = 0; round < 20; ++round) {
        RawClient peer(settings.port, c.refused);
        ASSERT_TRUE(peer.IsConnected());
        peer.Send(request);  // may fail once the proxy has closed
        EXPECT_EQ(peer.ReadAll(5s), "") << round;
        EXPECT_TRUE(peer.IsClosed()) << round;
    }
    EXPECT_TRUE(pexom.WaitForLines(std::string("Unauthorized access from: ") + c.refused, 20));
    EXPECT_EQ(origin.ConnectionCount(), 0u);

    EXPECT_EQ(Exchange(settings.port, request), kCleanAnswer);
    if (c.admitted != nullptr) {
        RawClient peer(settings.port, c.admitted);
        ASSERT_TRUE(peer.Send(request));
        EXPECT_EQ(peer.ReadAll(5s), kCleanAnswer);
    }
    EXPECT_EQ(pexom.CountLines("pexom is inactive."), 0u);
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Refusals,
    testing::Values(
        RefusalCase{"LocalhostRefusesTheSecondLoopback", "localhost", "127.0.0.2", nullptr},
        RefusalCase{"NetworkRefusesAPeerOutsideIt", "10.0.0.0/8", "127.0.0.2", nullptr},
        RefusalCase{"NetworkOfOneAddress", "127.0.0.2/32", "127.0.0.3", "127.0.0.2"},
        RefusalCase{"NetworkFromItsWrittenAddressUp", "127.0.0.9/29", "127.0.0.8", "127.0.0.15"}),
    [](const auto& tested) { return std::string(tested.param.name); });

const std::string kPassword = "s3cr3tpw";
const std::string kCredentials = "c2VjcmV0UHc";  // the token of Proxy-Authorization
const std::string kAuthorization = "Proxy-Authorization: Basic " + kCredentials + "=\r\n";

struct SecretCase {
    std::string name;
    std::string settings;
    std::vector<std::string> commands;  // console commands before the request
    std::string request;                // "ORIGIN" stands for the origin's address
    std::string logLine;                // the line that shows the request was handled
    std::vector<std::string> errorLines = {};
    std::string list = "";  // RejectUrls.lst
};

void PrintTo(const SecretCase& c, std::ostream* out) {
    *out << c.name;
}

std::string WithUser(const std::string& host, const std::string& path) {
    return "http://user:" + kPassword + "@" + host + path;
}

class Secrets : public testing::TestWithParam<SecretCase> {};

// Every way a request is logged, answered or passed on: the password and the credentials
// appear in no log line (window, file, standard error) and at no origin.
TEST_P(Secrets, AreNeverLoggedNorPassedToAnOrigin) {
    const SecretCase& c = GetParam();
    ScriptedOrigin origin({{ReadHead(), Pause(300ms), Send(kCleanAnswer), Close()}});
    std::string address = "127.0.0.1:" + std::to_string(origin.Port());
    auto fill = [&](std::string text) {
        for (size_t at = text.find("ORIGIN"); at != std::string::npos; at = text.find("ORIGIN")) {
            text.replace(at, 6, address);
        }
        return text;
    };
    TestSettings settings("logfile=true\n" + c.settings);
    if (!c.list.empty()) {
        WriteTextFile(settings.folder.File("RejectUrls.lst"), fill(c.list));
    }
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    for (const auto& line : c.errorLines) {
        pexom.ExpectErrorLine(line);
    }
    for (const auto& command : c.commands) {
        pexom.SendInput(command);
    }
    if (!c.commands.empty()) {
        ASSERT_TRUE(pexom.WaitForLine("< Offline mode >"));
    }

    RawClient client(settings.port);
    ASSERT_TRUE(client.Send(fill(c.request)));
    EXPECT_TRUE(pexom.WaitForLine(fill(c.logLine))) << fill(c.logLine);
    if (origin.ConnectionCount() > 0 && !c.request.starts_with("CONNECT")) {
        // While the answer is due, the connection report names the request too.
        EXPECT_TRUE(ReportShows(pexom, "00: http://127.0.0.1"));
    }
    client.ReadAll(2s);
    EXPECT_EQ(pexom.Stop(), 0);

    std::string everything = ReadTextFile(settings.folder.File("pexom.log")) + pexom.Stderr();
    for (const auto& line : pexom.StdoutLines()) {
        everything += line + "\n";
    }
    EXPECT_NE(everything.find(fill(c.logLine)), std::string::npos) << "the log file is empty";
    for (const std::string& secret : {kPassword, kCredentials}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " in:\n" << everything;
        EXPECT_EQ(origin.Received(0).find(secret), std::string::npos) << origin.Received(0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Secrets,
    testing::Values(
        SecretCase{
            "Relayed",
            "",
            {},
            "GET " + WithUser("ORIGIN", "/a?b=1") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
            "method: GET http://user:***@ORIGIN/a?b=1"},
        SecretCase{"Posted",
                   "",
                   {},
                   "POST " + WithUser("ORIGIN", "/p") + " HTTP/1.1\r\n" + kAuthorization +
                       "Content-Length: 2\r\n\r\nok",
                   "method: POST http://user:***@ORIGIN/p"},
        SecretCase{"OfAHead",
                   "",
                   {},
                   "HEAD " + WithUser("ORIGIN", "/h") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
                   "method: HEAD http://user:***@ORIGIN/h",
                   {"ERROR: unexpected data from remote host."}},
        SecretCase{
            "Rejected",
            "",
            {},
            "GET " + WithUser("ORIGIN", "/bad/x") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
            "rejected: GET http://user:***@ORIGIN/bad/x",
            {},
            "127.0.0.1/bad/\n"},
        SecretCase{
            "Banner",
            "prohibit_ads=true\n",
            {},
            "GET " + WithUser("ORIGIN", "/ads/x.gif") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
            "banner: GET http://user:***@ORIGIN/ads/x.gif"},
        SecretCase{"NotAvailableOffLine",
                   "",
                   {"offline"},
                   "GET " + WithUser("ORIGIN", "/o") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
                   "not available: GET http://user:***@ORIGIN/o"},
        SecretCase{"PostedOffLine",
                   "",
                   {"offline"},
                   "POST " + WithUser("ORIGIN", "/o") + " HTTP/1.1\r\n" + kAuthorization +
                       "Content-Length: 2\r\n\r\nok",
                   "method: POST http://user:***@ORIGIN/o",
                   {"ERROR: POST and HEAD need an internet connection (pexom is off line)."}},
        SecretCase{
            "Unresolvable",
            "",
            {},
            "GET " + WithUser(kUnresolvableHost, "/u") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
            "ERROR: gethostbyname() failed.",
            {"ERROR: gethostbyname() failed."}},
        SecretCase{
            "BadPort",
            "",
            {},
            "GET " + WithUser("127.0.0.1:79", "/") + " HTTP/1.1\r\n" + kAuthorization + "\r\n",
            "error: invalid port."},
        SecretCase{"Refused",
                   "",
                   {},
                   "GET " + WithUser("ORIGIN", "/r") + " HTTP/1.1\r\n" + kAuthorization +
                       "Transfer-Encoding: chunked\r\n\r\n",
                   "ERROR: transfer-encoding of a request is not supported.",
                   {"ERROR: transfer-encoding of a request is not supported."}},
        SecretCase{"TunnelRejected",
                   "",
                   {},
                   "CONNECT user:" + kPassword + "@ORIGIN HTTP/1.1\r\n" + kAuthorization + "\r\n",
                   "rejected: CONNECT 127.0.0.1",
                   {},
                   "127.0.0.1\n"},
        SecretCase{"Tunnelled",
                   "",
                   {},
                   "CONNECT user:" + kPassword + "@ORIGIN HTTP/1.1\r\n" + kAuthorization + "\r\n",
                   "HTTPS: 127.0.0.1"}),
    [](const auto& tested) { return tested.param.name; });

// Through a relay proxy the credentials are the relay's own (a browser answers the relay's
// 407 through the proxy), so they go to the relay; the URL's password reaches no origin
// behind it, and neither shows in a log line.
TEST(SecretsThroughARelay, NeverReachTheOriginNorTheLog) {
    ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), Close()}});
    TinyproxyProcess relay;
    TestSettings settings("via-proxy=true\nrelayproxyserver=127.0.0.1\nrelayproxyport=" +
                          std::to_string(relay.Port()) + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    std::string answer = Exchange(
        settings.port, "GET " + WithUser("127.0.0.1:" + std::to_string(origin.Port()), "/via") +
                           " HTTP/1.1\r\n" + kAuthorization + "\r\n");
    EXPECT_NE(answer.find("\r\n\r\nok"), std::string::npos) << answer << relay.Log();
    ASSERT_TRUE(origin.WaitForReceived(0, "\r\n\r\n"));
    EXPECT_EQ(origin.Received(0).find(kPassword), std::string::npos) << origin.Received(0);
    EXPECT_TRUE(pexom.WaitForLine("method: GET http://user:***@127.0.0.1:"));
    for (const std::string& secret : {kPassword, kCredentials}) {
        for (const auto& line : pexom.StdoutLines()) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace

}  // namespace pexom
