// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/body_pipeline.h"
#include "http/body_sink.h"
#include "report/client_log.h"

namespace pexom {

// What RecordingSink's scanner makes of a text: every "<" rewritten, as the filter rewrites in
// place without changing the length.
inline std::string Neutralised(std::string text) {
    std::replace(text.begin(), text.end(), '<', '[');
    return text;
}

// A sink that keeps back up to holdBack bytes unless the body is at its end, as the scanner may,
// rewrites every byte it is offered (those it keeps too, which a scanner may), and records what
// goes to the client and to the cache file.
class RecordingSink final : public BodySink {
  public:
    explicit RecordingSink(size_t holdBack) : m_holdBack(holdBack) {}

    size_t Scan(std::span<char> held, bool atEnd) override {
        std::replace(held.begin(), held.end(), '<', '[');
        return atEnd ? held.size() : held.size() - std::min(held.size(), m_holdBack);
    }
    void ToClient(std::span<const std::span<const char>> pieces) override {
        for (std::span<const char> piece : pieces) {
            client.append(piece.data(), piece.size());
        }
    }
    void ToCache(std::span<const char> bytes) override { cache.append(bytes.data(), bytes.size()); }

    std::string client;
    std::string cache;

  private:
    size_t m_holdBack;
};

// One run of the bare chain over the body cut into pieces, with a recording sink and the log of
// slot 0; each receive takes at most the room offered, as the relay's do, and the relay goes on
// after a step that does not end the body (a broken chunk).
struct ChainRun {
    explicit ChainRun(const BodyPlan& plan, size_t holdBack = 0)
        : sink(holdBack), chain(sink, log) {
        EXPECT_TRUE(chain.Begin(plan));
    }

    // Whether the relay would still read the body after this step.
    static bool GoesOn(BodyPipeline::Step step) {
        return step == BodyPipeline::Step::Continue || step == BodyPipeline::Step::ChunkBroken;
    }

    // The pieces as the server's sends, and what the relay does with them while the body goes on.
    void Receive(const std::vector<std::string_view>& pieces) {
        for (std::string_view piece : pieces) {
            while (!piece.empty() && GoesOn(last)) {
                std::span<char> room = chain.ReceiveRoom();
                ASSERT_FALSE(room.empty()) << "the chain stopped taking bytes";
                size_t take = std::min(room.size(), piece.size());
                std::copy_n(piece.begin(), take, room.begin());
                piece.remove_prefix(take);
                last = chain.Received(take);
            }
            unread += piece.size();
        }
    }
    // The pieces, then the server's close unless a step ended the body first.
    void Feed(const std::vector<std::string_view>& pieces) {
        Receive(pieces);
        if (GoesOn(last)) {
            wholeAtClose = chain.IsWholeAtClose();
            EXPECT_EQ(chain.DeliverHeld(true), BodyPipeline::Step::Continue);
        }
    }
    // What the client got since the last call.
    std::string ToClient() { return std::exchange(sink.client, {}); }

    RecordingSink sink;
    ClientLogger log{0};
    BodyPipeline chain;
    BodyPipeline::Step last = BodyPipeline::Step::Continue;
    size_t unread = 0;  // input left when a step ended the body
    bool wholeAtClose = false;
};

}  // namespace pexom
