// SPDX-License-Identifier: MIT
#pragma once

// Feeds a response body through the body pipeline the way the relay does: every receive lands in
// the room the pipeline offers, cut by a split plan; the outlet records what reaches the client.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "http/body_pipeline.h"

namespace pexom::fuzz {

struct BodyRun {
    std::string output;       // the decoded body as the client gets it
    int discards = 0;         // broken chunk framing
    bool chunkedEnd = false;  // the outlet was told of the zero-size chunk
    BodyPipeline::Step last = BodyPipeline::Step::Continue;
    size_t fed = 0;  // input bytes handed over before the run stopped
};

// An outlet that keeps back up to holdBack bytes unless the body is at its end, as the scanner
// may, and takes the rest.
class RecordingOutlet final : public BodyOutlet {
  public:
    RecordingOutlet(BodyRun& run, size_t holdBack) : m_run(run), m_holdBack(holdBack) {}
    size_t ScanAndSendBody(std::span<char> held, bool atEnd, bool) override {
        Check(held.size() <= kMaxReceive, "the outlet is never offered more than a buffer");
        size_t go = atEnd ? held.size() : held.size() - std::min(held.size(), m_holdBack);
        m_run.output.append(held.data(), go);
        return go;
    }
    void EndChunkedBody() override { m_run.chunkedEnd = true; }
    void DiscardBrokenChunk(bool) override { ++m_run.discards; }

  private:
    BodyRun& m_run;
    size_t m_holdBack;
};

inline bool IsFinal(BodyPipeline::Step step) {
    return step != BodyPipeline::Step::Continue;
}

// The whole of bytes through a pipeline set up for chunked and/or gzip input; the reads are cut
// by a plan from splitSeed (255: as much as the room takes).
inline BodyRun FeedBody(std::string_view bytes, bool chunked, bool gzip, uint8_t splitSeed,
                        size_t holdBack) {
    BodyRun run;
    RecordingOutlet outlet(run, holdBack);
    BodyPipeline pipeline(outlet);
    if (gzip) {
        Check(pipeline.BeginDecoding(), "zlib starts a decoder");
    }
    pipeline.Begin(chunked);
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
        run.last = pipeline.Received(take);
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
