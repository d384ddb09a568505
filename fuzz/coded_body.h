// SPDX-License-Identifier: MIT
#pragma once

// One content coding's stage of the body pipeline under the fuzzer. A body coded by the
// coding's own encoder decodes to exactly its text however it arrives (plain or chunked, the
// reads cut anywhere, bytes held back or not); any other bytes decode to what the library makes
// of them in one go, and end the body only when the library finds the stream whole.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "body_feeder.h"
#include "coded_bodies.h"
#include "fuzz_support.h"

namespace pexom::fuzz {

// The library's own reading of a whole stream at once: none unless the stream ends properly,
// or when it makes more than kMaxRecordedOutput.
using WholeDecoding = std::optional<std::string> (*)(std::string_view coded);

inline std::string ChunkedBy(std::string_view data, SplitPlan& plan) {
    std::string framed;
    for (size_t at = 0; at < data.size();) {
        size_t size = std::min(plan.Next(6000), data.size() - at);
        char line[32];
        int written = std::snprintf(line, sizeof line, "%zx\r\n", size);
        framed.append(line, static_cast<size_t>(written));
        framed += data.substr(at, size);
        framed += "\r\n";
        at += size;
    }
    return framed + "0\r\n\r\n";
}

// Input: a mode byte (high bit: code the rest with coding at the level of its low bits, and
// chunk it when 0x40 is set; else take the rest as coded bytes), a split seed, the bytes the
// sink holds back, then the rest.
inline int FuzzCodedBody(Coding coding, WholeDecoding wholeDecoding, const uint8_t* data,
                         size_t size) {
    FuzzInput input(data, size);
    uint8_t mode = input.Byte();
    uint8_t split = input.Byte();
    size_t holdBack = input.Byte() % 24;
    std::string_view rest = input.Rest();

    if ((mode & 0x80) != 0) {
        std::string coded = Encoded(coding, rest, 1 + (mode & 7));
        bool chunked = (mode & 0x40) != 0;
        SplitPlan sizes(split ^ mode);
        BodyRun run =
            FeedBody(chunked ? ChunkedBy(coded, sizes) : coded, chunked, {coding}, split, holdBack);
        Check(run.output == rest, "a coded body decodes to its text", rest);
        Check(
            run.last == (chunked ? BodyPipeline::Step::LastChunk : BodyPipeline::Step::StreamEnded),
            "the body ends with its stream", rest);
        return 0;
    }

    BodyRun run = FeedBody(rest, false, {coding}, split, holdBack);
    std::optional<std::string> expected = wholeDecoding(rest);
    if (expected && !run.outputCut) {
        Check(run.output == *expected, "a stream the library accepts decodes to its text", rest);
        Check(run.last == BodyPipeline::Step::StreamEnded, "a sound stream ends the body", rest);
    }
    if (!expected && !run.outputCut) {
        Check(run.last != BodyPipeline::Step::StreamEnded,
              "a stream the library refuses never ends the body as whole", rest);
    }
    return 0;
}

}  // namespace pexom::fuzz
