// SPDX-License-Identifier: MIT
// Server connections kept between client connections: the next client connection to the same
// server is sent on the kept one, and a server that closed it meanwhile costs a GET nothing.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "http_text.h"
#include "origin_server.h"

namespace pexom {

namespace {

const std::string kFirst = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
const std::string kSecond = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond";

class ServerPool : public testing::Test {
  protected:
    void SetUp() override {
        pexom = std::make_unique<RunningPexom>(settings);
        ASSERT_TRUE(pexom->Started());
    }
    // One client connection, one request that asks to close: the answer, until the close.
    std::string Visit(const ScriptedOrigin& origin, const std::string& path,
                      const std::string& method = "GET", const std::string& body = "") {
        RawClient client(settings.port);
        std::string head = method + " " + origin.Url(path) + " HTTP/1.1\r\nConnection: close\r\n";
        if (!body.empty()) {
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        EXPECT_TRUE(client.Send(head + "\r\n" + body));
        return client.ReadAll(5s);
    }
    TestSettings settings;
    std::unique_ptr<RunningPexom> pexom;
};

TEST_F(ServerPool, TheNextClientConnectionIsSentOnTheKeptServerConnection) {
    ScriptedOrigin origin({{ReadHead(), Send(kFirst), ReadHead(), Send(kSecond)}});
    EXPECT_EQ(WithoutCloseLine(Visit(origin, "/first")), kFirst);
    EXPECT_EQ(WithoutCloseLine(Visit(origin, "/second")), kSecond);
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_TRUE(origin.WaitForReceived(0, "GET /second HTTP/1.1\r\n"));
    EXPECT_EQ(origin.Received(0).find("onnection: close"), std::string::npos)
        << "the client's close is its own, not the server connection's";
    // The lines reach the log after the answers reach the client: wait before counting.
    EXPECT_TRUE(pexom->WaitForLine("01: using a kept connection to 127.0.0.1."));
    EXPECT_EQ(pexom->CountLines("trying to connect to 127.0.0.1..."), 1u);
}

// The server closes the kept connection as the request arrives, before any byte of an answer:
// a GET or a HEAD goes again on a new connection, and the client never knows.
TEST_F(ServerPool, AKeptConnectionClosedByItsServerIsReplacedForAGetOrHead) {
    const std::string headAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
    for (const std::string method : {"GET", "HEAD"}) {
        ScriptedOrigin origin({{ReadHead(), Send(kFirst), ReadHead(), Close()},
                               {ReadHead(), Send(method == "GET" ? kSecond : headAnswer)}});
        EXPECT_EQ(WithoutCloseLine(Visit(origin, "/first")), kFirst) << method;
        EXPECT_EQ(WithoutCloseLine(Visit(origin, "/second", method)),
                  method == "GET" ? kSecond : headAnswer)
            << method;
        EXPECT_EQ(origin.ConnectionCount(), 2u) << method;
        EXPECT_TRUE(origin.Received(1).starts_with(method + " /second HTTP/1.1\r\n")) << method;
    }
    EXPECT_EQ(pexom->CountLines("kept connection closed by remote host, sending the request again"),
              2u);
}

// The server may have acted on a POST before it closed: it is never sent twice.
TEST_F(ServerPool, APostIsNeverSentAgain) {
    pexom->ExpectErrorLine("ERROR: no answer from remote host.");
    ScriptedOrigin origin({{ReadHead(), Send(kFirst), ReadHead(), ReadBytes(4), Close()},
                           {ReadHead(), Send(kSecond)}});
    EXPECT_EQ(WithoutCloseLine(Visit(origin, "/first")), kFirst);
    std::string answer = Visit(origin, "/form", "POST", "a=12");
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 ")) << answer;
    EXPECT_EQ(answer.find("second"), std::string::npos) << answer;
    EXPECT_TRUE(origin.WaitForEnded(0));
    EXPECT_FALSE(origin.WaitForConnections(2, 300ms));
    EXPECT_EQ(pexom->CountLines("sending the request again"), 0u);
}

// A server that says its connection ends after the answer (or, HTTP/1.0, does not say it
// stays) is never asked again on it, even while it has not closed it yet.
TEST_F(ServerPool, AnAnswerThatEndsItsConnectionIsNotKept) {
    for (const std::string first :
         {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nfirst",
          "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfirst"}) {
        ScriptedOrigin origin({{ReadHead(), Send(first)}, {ReadHead(), Send(kSecond)}});
        EXPECT_TRUE(Visit(origin, "/first").ends_with("first")) << first;
        EXPECT_EQ(WithoutCloseLine(Visit(origin, "/second")), kSecond) << first;
        EXPECT_EQ(origin.ConnectionCount(), 2u) << first;
        EXPECT_EQ(origin.Received(0).find("/second"), std::string::npos) << first;
    }
}

}  // namespace

}  // namespace pexom
