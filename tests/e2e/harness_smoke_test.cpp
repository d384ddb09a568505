// SPDX-License-Identifier: MIT
// The test peers themselves, without pexom: the scripted origin, tinyproxy and the TLS origin
// must work before any relay test can be believed.
#include <gtest/gtest.h>

#include <string>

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

TEST(TlsOrigin, AnswersCurlDirectlyAndThroughTinyproxy) {
    TlsOrigin tls;
    std::string url = "https://127.0.0.1:" + std::to_string(tls.Port()) + "/";
    CurlResult direct = RunCurl({"--insecure", url});
    EXPECT_EQ(direct.exitCode, 0) << direct.errors << tls.Log();
    EXPECT_NE(direct.output.find("s_server"), std::string::npos) << direct.output;

    // CONNECT reaches only the ports tinyproxy was given.
    TinyproxyProcess allowing({tls.Port()});
    CurlResult tunnelled =
        RunCurl({"--insecure", "-x", "http://127.0.0.1:" + std::to_string(allowing.Port()), url});
    EXPECT_EQ(tunnelled.exitCode, 0) << tunnelled.errors << allowing.Log();
    EXPECT_NE(tunnelled.output.find("s_server"), std::string::npos) << tunnelled.output;

    TinyproxyProcess refusing;
    CurlResult refused =
        RunCurl({"--insecure", "-x", "http://127.0.0.1:" + std::to_string(refusing.Port()), url});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.errors.find("403"), std::string::npos) << refused.errors;
}

}  // namespace

}  // namespace pexom
