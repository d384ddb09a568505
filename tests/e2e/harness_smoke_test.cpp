// SPDX-License-Identifier: MIT
// The test peers themselves, without pexom: the scripted origin, tinyproxy and the HTTPS
// origin must work before any relay test can be believed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "https_origin.h"
#include "origin_server.h"

namespace pexom {

namespace {

const std::string kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Origin: scripted\r\nConnection: close\r\n\r\nhello";

OriginScript AnswerOnce() {
    return {ReadHead(), Send(kAnswer), Close()};
}

TEST(ScriptedOrigin, AnswersCurlWithExactBytesAndRecordsTheRequest) {
    ScriptedOrigin origin({AnswerOnce()});
    CurlResult curl = RunCurl({"--include", "--user-agent", "harness", origin.Url("/a/b?q=1")});
    EXPECT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_EQ(curl.output, kAnswer);
    EXPECT_TRUE(origin.WaitForScriptDone(0));
    EXPECT_EQ(origin.Received(0),
              "GET /a/b?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(origin.Port()) +
                  "\r\nUser-Agent: harness\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(origin.ConnectionCount(), 1u);
}

TEST(ScriptedOrigin, SendsInPiecesReadsBodiesAndClosesSurplusConnections) {
    ScriptedOrigin origin({{ReadHead(), ReadBytes(4), Send("HTTP/1.1 200 OK\r\nCont"), Pause(500ms),
                            Send("ent-Length: 2\r\n"), Pause(300ms), Send("\r\nok")}});
    RawClient client(origin.Port());
    ASSERT_TRUE(client.IsConnected());
    // The body arrives after the head, split, as a slow client would send it.
    ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab"));
    EXPECT_TRUE(origin.WaitForReceived(0, "\r\n\r\nab"));
    ASSERT_TRUE(client.Send("cd"));

    EXPECT_EQ(client.ReadUntil("Cont"), "HTTP/1.1 200 OK\r\nCont");
    EXPECT_EQ(client.ReadCount(1, 150ms), "");  // within the first pause
    EXPECT_EQ(client.ReadUntil("\r\n", 2s), "ent-Length: 2\r\n");
    EXPECT_EQ(client.ReadUntil("ok", 2s), "\r\nok");
    EXPECT_TRUE(origin.WaitForScriptDone(0));
    EXPECT_EQ(origin.Received(0), "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd");

    // Without a Close step the connection stays open and keeps recording.
    EXPECT_FALSE(client.IsClosed(100ms));
    ASSERT_TRUE(client.Send("GET /next HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(origin.WaitForReceived(0, "abcdGET /next HTTP/1.1\r\n\r\n"));

    RawClient surplus(origin.Port());
    EXPECT_TRUE(origin.WaitForConnections(2));
    EXPECT_TRUE(surplus.IsClosed(2s));
    EXPECT_EQ(origin.Received(1), "");

    client = RawClient(origin.Port());  // the old connection closes
    EXPECT_TRUE(origin.WaitForEnded(0));
}

TEST(ScriptedOrigin, ExchangeReturnsAllUntilTheClose) {
    ScriptedOrigin origin({AnswerOnce()});
    EXPECT_EQ(Exchange(origin.Port(), "GET / HTTP/1.0\r\n\r\n"), kAnswer);
    EXPECT_EQ(origin.Received(0), "GET / HTTP/1.0\r\n\r\n");
}

TEST(Tinyproxy, RelaysCurlToTheScriptedOrigin) {
    ScriptedOrigin origin({AnswerOnce()});
    TinyproxyProcess tinyproxy;
    CurlResult curl =
        RunCurl({"-x", "http://127.0.0.1:" + std::to_string(tinyproxy.Port()), origin.Url("/via")});
    EXPECT_EQ(curl.exitCode, 0) << curl.errors << tinyproxy.Log();
    EXPECT_EQ(curl.output, "hello");
    EXPECT_TRUE(origin.WaitForReceived(0, "\r\n\r\n"));
    EXPECT_TRUE(origin.Received(0).starts_with("GET /via HTTP/1.")) << origin.Received(0);
    EXPECT_NE(origin.Received(0).find("tinyproxy"), std::string::npos) << origin.Received(0);
}

TEST(HttpsOrigin, AnswersItsPagesOnAKeptConnectionToACurlThatTrustsTheTestCa) {
    TestCa ca;
    HttpsOrigin origin(
        ca, {{"/a?q=1", HttpAnswer("alpha", "X-Origin: tls\r\n")}, {"/b", HttpAnswer("beta")}});
    CurlResult curl =
        RunCurl({"--cacert", ca.CertificateFile(), "--include", "--write-out", "%{certs}",
                 origin.Url("/a?q=1"), origin.Url("/b"), origin.Url("/none")});
    ASSERT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_NE(
        curl.output.find("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Origin: tls\r\n\r\nalpha"),
        std::string::npos)
        << curl.output;
    EXPECT_NE(curl.output.find("\r\n\r\nbeta"), std::string::npos);
    EXPECT_NE(curl.output.find("HTTP/1.1 404 Not Found"), std::string::npos);
    // What curl saw is the certificate the origin says it shows.
    EXPECT_NE(curl.output.find(origin.CertificatePem()), std::string::npos) << curl.output;
    std::vector<std::string> requests = origin.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(
        requests[0].starts_with("GET /a?q=1 HTTP/1.1\r\nHost: " + origin.Authority() + "\r\n"))
        << requests[0];
    EXPECT_TRUE(requests[1].starts_with("GET /b HTTP/1.1\r\n"));
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_EQ(origin.HandshakeCount(), 1u);
    EXPECT_EQ(origin.ServerNames(), std::vector<std::string>{kTestOriginHost});
}

TEST(HttpsOrigin, RecordsARequestsBodyAndClosesWhenAsked) {
    TestCa ca;
    HttpsOrigin origin(ca, {{"/form", HttpAnswer("taken", "Connection: close\r\n")}});
    for (int round = 0; round < 2; ++round) {
        CurlResult curl = RunCurl({"--cacert", ca.CertificateFile(), "--data", "x=1&y=2",
                                   origin.Url("/form"), origin.Url("/form")});
        EXPECT_EQ(curl.exitCode, 0) << curl.errors;
        EXPECT_EQ(curl.output, "takentaken");
    }
    std::vector<std::string> requests = origin.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[0].starts_with("POST /form HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\nx=1&y=2")) << requests[0];
    // Each answer ended its connection.
    EXPECT_EQ(origin.ConnectionCount(), 4u);
}

struct FlawCase {
    ServerTls tls;
    int curlExit;
    const char* curlSays;  // in curl's error or verbose output
};

void PrintTo(const FlawCase& c, std::ostream* out) {
    *out << ToString(c.tls);
}

class HttpsOriginFlaw : public testing::TestWithParam<FlawCase> {};

// The flaw named is the one a client that trusts the test CA finds, and nothing else is wrong.
TEST_P(HttpsOriginFlaw, IsWhatACurlTrustingTheTestCaFinds) {
    const FlawCase& c = GetParam();
    TestCa ca;
    HttpsOrigin origin(ca, {{"/", HttpAnswer("page")}}, c.tls);
    CurlResult curl = RunCurl({"--verbose", "--cacert", ca.CertificateFile(), origin.Url("/")});
    EXPECT_EQ(curl.exitCode, c.curlExit) << curl.errors;
    EXPECT_NE(curl.errors.find(c.curlSays), std::string::npos) << curl.errors;
    EXPECT_EQ(curl.output, c.curlExit == 0 ? "page" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpsOriginFlaw,
    testing::Values(
        FlawCase{ServerTls::Verifiable, 0, "SSL certificate verify ok"},
        FlawCase{ServerTls::Expired, 60, "certificate has expired"},
        FlawCase{ServerTls::WrongHost, 60, "no alternative certificate subject name matches"},
        FlawCase{ServerTls::SelfSigned, 60, "self-signed certificate"},
        FlawCase{ServerTls::UnknownIssuer, 60, "unable to get local issuer certificate"},
        FlawCase{ServerTls::Tls11Only, 35, "TLSv1.1 (IN), TLS handshake"},
        FlawCase{ServerTls::AsksClientCertificate, 0, "Request CERT"}),
    [](const auto& tested) { return std::string(ToString(tested.param.tls)); });

TEST(HttpsOrigin, TinyproxyTunnelsToItOnlyOnThePortsItWasGiven) {
    TestCa ca;
    HttpsOrigin origin(ca, {{"/", HttpAnswer("through")}});
    TinyproxyProcess allowing({origin.Port()});
    CurlResult tunnelled =
        RunCurl({"--cacert", ca.CertificateFile(), "-x",
                 "http://127.0.0.1:" + std::to_string(allowing.Port()), origin.Url("/")});
    EXPECT_EQ(tunnelled.exitCode, 0) << tunnelled.errors << allowing.Log();
    EXPECT_EQ(tunnelled.output, "through");

    TinyproxyProcess refusing;
    CurlResult refused =
        RunCurl({"--cacert", ca.CertificateFile(), "-x",
                 "http://127.0.0.1:" + std::to_string(refusing.Port()), origin.Url("/")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.errors.find("403"), std::string::npos) << refused.errors;
}

}  // namespace

}  // namespace pexom
