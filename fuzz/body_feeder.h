// SPDX-License-Identifier: MIT
#pragma once

// Feeds a response body through the body pipeline the way the relay does: every receive lands in
// the room the pipeline offers, cut by a split plan; the sink records what reaches the client.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "http/body_pipeline.h"

namespace pexom::fuzz {

// More decoded output than a fuzz run records: a small coded input may stand for far more.
inline constexpr size_t kMaxRecordedOutput = size_t{1} << 24;

struct BodyRun {
    std::string output;       // the decoded body as the client gets it, up to the limit
    bool outputCut = false;   // more than kMaxRecordedOutput came out
    int discards = 0;         // broken chunk framing
    bool chunkedEnd = false;  // the zero-size chunk ended the body
    BodyPipeline::Step last = BodyPipeline::Step::Continue;
    size_t fed = 0;  // input bytes handed over before the run stopped
};

// A sink that keeps back up to holdBack bytes unless the body is at its end, as the scanner
// may, and records the decoded bytes that go.
class RecordingSink final : public BodySink {
  public:
    RecordingSink(BodyRun& run, size_t holdBack) : m_run(run), m_holdBack(holdBack) {}
    size_t Scan(std::span<char> held, bool atEnd) override {
        Check(held.size() <= kMaxReceive, "the sink is never offered more than a buffer");
        return atEnd ? held.size() : held.size() - std::min(held.size(), m_holdBack);
    }
    void ToClient(std::span<const std::span<const char>>) override {}
    void ToCache(std::span<const char> bytes) override {
        if (m_run.output.size() + bytes.size() > kMaxRecordedOutput) {
            m_run.outputCut = true;
            return;
        }
        m_run.output.append(bytes.data(), bytes.size());
    }

  private:
    BodyRun& m_run;
    size_t m_holdBack;
};

inline bool IsFinal(BodyPipeline::Step step) {
    return step != BodyPipeline::Step::Continue;
}

// The whole of bytes through a pipeline set up for chunked input and/or codings; the reads are
// cut by a plan from splitSeed (255: as much as the room takes).
inline BodyRun FeedBody(std::string_view bytes, bool chunked, const CodingStack& codings,
                        uint8_t splitSeed, size_t holdBack) {
    BodyRun run;
    RecordingSink sink(run, holdBack);
    ClientLogger log(0);
    BodyPipeline pipeline(sink, log);
    Check(pipeline.Begin(BodyPlan{.framing = chunked ? Framing::Chunked : Framing::UntilClose,
                                  .decoded = codings}),
          "the chain starts");
    SplitPlan plan(splitSeed);
    size_t at = 0;
    while (at < bytes.size()) {
        std::span<char> room = pipeline.ReceiveRoom();
        // An empty room would be a receive of nothing, which the relay takes for a close.
        Check(!room.empty(), "the pipeline always has room for the next receive", bytes);
        size_t take =
            std::min(splitSeed == 255 ? room.size() : plan.Next(room.size()), bytes.size() - at);
        std::memcpy(room.data(), bytes.data() + at, take);
        at += take;
        BodyPipeline::Step step = pipeline.Received(take);
        if (step == BodyPipeline::Step::ChunkBroken) {
            ++run.discards;  // the relay carries on: later bytes are read from a size line
            continue;
        }
        run.last = step;
        run.chunkedEnd = step == BodyPipeline::Step::LastChunk;
        if (IsFinal(run.last)) {
            break;
        }
    }
    run.fed = at;
    if (!IsFinal(run.last)) {
        pipeline.DeliverHeld(true);  // the server closed: whatever is held goes
    }
    return run;
}

}  // namespace pexom::fuzz
