// SPDX-License-Identifier: MIT
#include "corpus.h"

#include <gtest/gtest.h>

#include <memory>

#include "harness.h"

namespace pexom {

namespace {

std::string WithOrigin(std::string text, const std::string& origin) {
    for (size_t at = text.find("ORIGIN"); at != std::string::npos;
         at = text.find("ORIGIN", at + origin.size())) {
        text.replace(at, 6, origin);
    }
    return text;
}

// The first connection answers the case, and then a clean request when the connection is
// kept; a second connection answers the clean request when the proxy dropped the first. The
// body the case's request must bring is read before the answer, as a server does: one that
// answered and closed first would lose a body that the proxy sends after the head.
std::vector<OriginScript> Scripts(const CorpusCase& c) {
    OriginScript first;
    if (c.script) {
        first = *c.script;
    } else {
        first.push_back(ReadHead());
        if (c.originGets) {
            const std::string& gets = *c.originGets;
            size_t headEnd = gets.find("\r\n\r\n");
            if (headEnd != std::string::npos && headEnd + 4 < gets.size()) {
                first.push_back(ReadBytes(gets.size() - headEnd - 4));
            }
        }
        for (size_t i = 0; i < c.answer.size(); ++i) {
            if (i > 0) {
                first.push_back(Pause(30ms));
            }
            first.push_back(Send(c.answer[i]));
        }
        if (c.ending == Ending::Kept) {
            first.push_back(ReadHead());
            first.push_back(Send(kCleanAnswer));
        } else if (!c.originStaysOpen) {
            first.push_back(Close());
        }
    }
    return {first, {ReadHead(), Send(kCleanAnswer)}};
}

}  // namespace

void RunCorpusCase(const CorpusCase& c) {
    ScriptedOrigin origin(Scripts(c));
    std::string address = "127.0.0.1:" + std::to_string(origin.Port());
    TestSettings settings(c.settings);
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    for (const auto& line : c.logLines) {
        if (line.find("ERROR") != std::string::npos) {
            pexom.ExpectErrorLine(WithOrigin(line, address));
        }
    }

    RawClient client(settings.port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.Send(WithOrigin(c.request, address)));
    std::string expected = WithOrigin(c.expected, address);
    if (c.ending == Ending::Closed) {
        std::string got = client.ReadAll(10s);
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(client.IsClosed()) << "the proxy kept the connection";
    } else {
        EXPECT_EQ(client.ReadCount(expected.size(), 10s), expected);
        // Nothing else comes, and the connection still serves a clean request.
        EXPECT_EQ(client.ReadCount(1, 100ms), "");
        ASSERT_TRUE(client.Send("GET http://" + address + "/clean HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(client.ReadCount(kCleanAnswer.size(), 10s), kCleanAnswer);
        EXPECT_EQ(client.ReadCount(1, 50ms), "");
    }
    for (const auto& line : c.logLines) {
        EXPECT_TRUE(pexom.WaitForLine(WithOrigin(line, address), 5s)) << line;
    }
    if (c.answer.empty() && !c.script) {
        EXPECT_EQ(origin.ConnectionCount(), 0u) << "the origin was reached: " << origin.Received(0);
    }
    if (c.originGets) {
        EXPECT_TRUE(origin.WaitForReceived(0, WithOrigin(*c.originGets, address)));
        std::string received = origin.Received(0);
        if (c.ending == Ending::Kept) {
            received = received.substr(0, received.find("GET /clean"));
        }
        EXPECT_EQ(received, WithOrigin(*c.originGets, address));
    }
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace pexom
