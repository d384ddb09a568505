// SPDX-License-Identifier: MIT
// The chunk decoder, fed in random receives: a sound encoding decodes to exactly its data, and
// any bytes decode the same however they are cut, unless the framing breaks.
#include <cstdio>
#include <string>

#include "body_feeder.h"
#include "fuzz_support.h"

using namespace pexom;
using pexom::fuzz::BodyRun;
using pexom::fuzz::Check;
using pexom::fuzz::FeedBody;

namespace {

// data in chunks of the plan's sizes, each size line written as the choice byte says.
std::string Encode(std::string_view data, uint8_t style, pexom::fuzz::SplitPlan& plan) {
    std::string framed;
    for (size_t at = 0; at < data.size();) {
        size_t size = std::min(plan.Next(9000), data.size() - at);
        char line[48];
        int written = std::snprintf(line, sizeof line, (style & 1) != 0 ? "%zX" : "%zx", size);
        framed.append(line, static_cast<size_t>(written));
        if ((style & 2) != 0) {
            framed += ";name=value";
        }
        framed += (style & 4) != 0 ? "\n" : "\r\n";
        framed += data.substr(at, size);
        framed += (style & 4) != 0 ? "\n" : "\r\n";
        at += size;
    }
    framed += "0\r\n\r\n";
    return framed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t mode = input.Byte();
    uint8_t split = input.Byte();
    size_t holdBack = input.Byte() % 24;
    std::string_view rest = input.Rest();

    if ((mode & 0x80) != 0) {
        pexom::fuzz::SplitPlan sizes(mode);
        std::string framed = Encode(rest, mode, sizes);
        BodyRun run = FeedBody(framed, true, {}, split, holdBack);
        Check(run.discards == 0, "a sound chunked body is never discarded", rest);
        Check(run.chunkedEnd && run.last == BodyPipeline::Step::LastChunk,
              "the zero-size chunk ends the body", rest);
        Check(run.output == rest, "a sound chunked body decodes to its data", rest);
        return 0;
    }

    BodyRun cut = FeedBody(rest, true, {}, split, holdBack);
    BodyRun whole = FeedBody(rest, true, {}, 255, 0);
    Check(cut.output.size() <= rest.size() && whole.output.size() <= rest.size(),
          "decoding never makes bytes", rest);
    if (cut.discards == 0 && whole.discards == 0) {
        Check(cut.output == whole.output, "the decoded body does not depend on the receives", rest);
        Check(cut.chunkedEnd == whole.chunkedEnd, "the end does not depend on the receives", rest);
    }
    return 0;
}
