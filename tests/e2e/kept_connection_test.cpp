// SPDX-License-Identifier: MIT
// One client connection kept across requests, as a browser keeps it: each answer reaches the
// client framed by its own head, whatever the request before it was and whatever the server
// sent past the end of an answer.
#include <gtest/gtest.h>

#include <string>

#include "corpus.h"
#include "harness.h"
#include "http_text.h"

namespace pexom {

namespace {

// Reads one answer the way a browser does: the head, then as many body bytes as its
// Content-Length says (none for a HEAD).
std::string ReadAnswer(RawClient& client, bool head = false) {
    std::string answer = client.ReadUntil("\r\n\r\n", 5s);
    auto at = answer.find("Content-Length: ");
    if (head || at == std::string::npos) {
        return answer;
    }
    size_t length = std::stoul(answer.substr(at + 16));
    return answer + client.ReadCount(length, 5s);
}

const std::string kGood = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngood";
const std::string kHeadAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";

class KeptConnection : public testing::Test {
  protected:
    void SetUp() override {
        pexom = std::make_unique<RunningPexom>(settings);
        ASSERT_TRUE(pexom->Started());
    }
    static std::string Request(const char* method, const ScriptedOrigin& origin,
                               const std::string& path) {
        return std::string(method) + " " + origin.Url(path) + " HTTP/1.1\r\n\r\n";
    }

    TestSettings settings;
    std::unique_ptr<RunningPexom> pexom;
};

// A HEAD is one request: the answers after it are read as answers, at once, not passed on
// unparsed until the connection times out.
TEST_F(KeptConnection, AHeadDoesNotChangeTheRequestsAfterIt) {
    const std::string parsed =
        "HTTP/1.1 200 OK\r\nX-sgml: dropped\r\nContent-Length: 4\r\n\r\ngood";
    ScriptedOrigin origin({{ReadHead(), Send(kHeadAnswer), ReadHead(), Send(parsed), ReadHead(),
                            Send(kHeadAnswer), ReadHead(), Send(parsed)}});
    RawClient client(settings.port);
    ASSERT_TRUE(client.Send(Request("HEAD", origin, "/1")));
    EXPECT_EQ(ReadAnswer(client, true), kHeadAnswer);
    for (const char* path : {"/2", "/4"}) {
        ASSERT_TRUE(client.Send(Request("GET", origin, path)));
        // Parsed: the server's sgml line is dropped, and the answer comes within a second.
        EXPECT_EQ(client.ReadCount(kGood.size(), 1s), kGood) << path;
        if (std::string(path) == "/2") {
            ASSERT_TRUE(client.Send(Request("HEAD", origin, "/3")));
            EXPECT_EQ(ReadAnswer(client, true), kHeadAnswer);
        }
    }
    EXPECT_EQ(client.ReadCount(1, 100ms), "");
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_EQ(pexom->CountLines("< remote content received successfully >"), 4u);
}

// The decided rule for a body longer than its Content-Length: the client gets exactly the
// announced bytes, and the server connection, out of step with its own framing, is dropped,
// so the surplus can never be read as the answer to the client's next request.
struct SurplusCase {
    const char* name;
    OriginScript first;  // the first server connection
};

class Surplus : public KeptConnection, public testing::WithParamInterface<SurplusCase> {};

TEST_P(Surplus, NeverBecomesTheNextAnswer) {
    ScriptedOrigin origin({GetParam().first, {ReadHead(), Send(kGood)}});
    pexom->ExpectErrorLine("ERROR: unexpected data from remote host.");
    RawClient client(settings.port);
    ASSERT_TRUE(client.Send(Request("GET", origin, "/1")));
    EXPECT_EQ(ReadAnswer(client), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_TRUE(origin.WaitForEnded(0)) << "the server connection was kept";
    ASSERT_TRUE(client.Send(Request("GET", origin, "/2")));
    EXPECT_EQ(ReadAnswer(client), kGood);
    EXPECT_EQ(client.ReadCount(1, 100ms), "");
    EXPECT_EQ(origin.Received(1).substr(0, 17), "GET /2 HTTP/1.1\r\n");
}

const std::string kSmuggled = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil";

INSTANTIATE_TEST_SUITE_P(
    Decided, Surplus,
    testing::Values(
        SurplusCase{"InTheSameBlock",
                    {ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" + kSmuggled),
                     ReadHead(), Send(kSmuggled)}},
        SurplusCase{"InALaterBlock",
                    {ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                     Pause(50ms), Send(kSmuggled), ReadHead(), Send(kSmuggled)}},
        SurplusCase{"InTheBlockThatEndsTheBody",
                    {ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"), Pause(50ms),
                     Send("ok" + kSmuggled), ReadHead(), Send(kSmuggled)}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The decided bound on the lines one head may queue: a real head is served whole, a head that
// never ends is refused once it has queued the bound, without waiting for its end.
TEST_F(KeptConnection, AHeadThatNeverEndsIsRefusedAtTheBound) {
    pexom->ExpectErrorLine("ERROR: too many header lines received!");
    ScriptedOrigin origin(std::vector<OriginScript>{});
    RawClient client(settings.port);
    ASSERT_TRUE(client.Send("GET " + origin.Url("/") + " HTTP/1.1\r\n"));
    std::string lines;
    for (int i = 0; i < 127; ++i) {
        lines += "X-Line: " + std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(client.Send(lines));
    EXPECT_EQ(client.ReadCount(1, 300ms), "") << "refused within the bound";
    ASSERT_TRUE(client.Send("X-Line: one too many\r\n"));
    EXPECT_EQ(client.ReadAll(5s), kBadRequest);
    EXPECT_EQ(origin.ConnectionCount(), 0u);
}

// A client that asks to close is told so in the answer and its connection ends after it,
// though the server would keep its own: otherwise the client would wait for a close, or send
// its next request on a connection it believes kept.
TEST_F(KeptConnection, AClientsCloseEndsItsConnectionAfterTheAnswer) {
    const std::string kept =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nKeep-Alive: timeout=60\r\n"
        "Content-Length: 4\r\n\r\n";
    for (const char* method : {"GET", "HEAD"}) {
        bool head = std::string(method) == "HEAD";
        ScriptedOrigin origin({{ReadHead(), Send(head ? kept : kept + "good")}});
        RawClient client(settings.port);
        ASSERT_TRUE(client.Send(std::string(method) + " " + origin.Url("/") +
                                " HTTP/1.1\r\nConnection: close\r\n\r\n"));
        // The server's own say on the connection is not passed on beside the proxy's.
        EXPECT_EQ(WithoutCloseLine(client.ReadAll(5s)),
                  "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" + std::string(head ? "" : "good"))
            << method;
        EXPECT_TRUE(client.IsClosed()) << method;
    }
}

}  // namespace

}  // namespace pexom
