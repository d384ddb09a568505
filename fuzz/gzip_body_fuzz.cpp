// SPDX-License-Identifier: MIT
// The gzip header reader and the decoding stage of the body pipeline: the header's verdict
// never changes as more bytes come, a body compressed by zlib decodes to exactly its text however
// it arrives (plain or chunked), and a stream zlib itself accepts decodes to zlib's output.
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "body_feeder.h"
#include "fuzz_support.h"
#include "http/gzip_body.h"

using namespace pexom;
using pexom::fuzz::BodyRun;
using pexom::fuzz::Check;
using pexom::fuzz::FeedBody;

namespace {

std::span<const unsigned char> Bytes(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Every prefix: need more, then one verdict that stays.
void CheckWrapperPrefixes(std::string_view bytes) {
    GzipWrapper final = ReadGzipWrapper(Bytes(bytes));
    Check(final.state != GzipWrapper::State::Complete || final.length <= bytes.size(),
          "a header lies within the bytes", bytes);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        GzipWrapper early = ReadGzipWrapper(Bytes(bytes.substr(0, n)));
        if (final.state == GzipWrapper::State::Complete) {
            bool complete = n >= final.length;
            Check(early.state ==
                      (complete ? GzipWrapper::State::Complete : GzipWrapper::State::NeedMore),
                  "a sound header is complete exactly at its end", bytes);
            Check(!complete || early.length == final.length, "a header's length stays", bytes);
        } else if (final.state == GzipWrapper::State::NeedMore) {
            Check(early.state == GzipWrapper::State::NeedMore,
                  "an unfinished header needs more at every prefix", bytes);
        } else if (early.state != GzipWrapper::State::NeedMore) {
            Check(early.state == GzipWrapper::State::Invalid, "an invalid header stays invalid",
                  bytes);
        }
    }
}

std::string Compress(std::string_view text, uint8_t options) {
    z_stream stream{};
    Check(deflateInit2(&stream, (options & 3) * 3, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK,
          "zlib starts a compressor");
    gz_header header{};
    std::string extra =
        "ex\x04\x00"
        "data";
    char name[] = "page.html";
    char comment[] = "a comment";
    header.extra = reinterpret_cast<Bytef*>(extra.data());
    header.extra_len = (options & 4) != 0 ? static_cast<uInt>(extra.size()) : 0;
    if ((options & 4) == 0) {
        header.extra = Z_NULL;
    }
    header.name = (options & 8) != 0 ? reinterpret_cast<Bytef*>(name) : Z_NULL;
    header.comment = (options & 16) != 0 ? reinterpret_cast<Bytef*>(comment) : Z_NULL;
    header.hcrc = (options & 32) != 0 ? 1 : 0;
    deflateSetHeader(&stream, &header);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    Check(deflate(&stream, Z_FINISH) == Z_STREAM_END, "zlib compresses");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Chunked(std::string_view data, pexom::fuzz::SplitPlan& plan) {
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

// zlib's own reading of a whole gzip stream; none unless it ends properly.
std::optional<std::string> ZlibInflate(std::string_view bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 31) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    std::vector<unsigned char> room(16384);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result == Z_OK && out.size() < (1u << 22)) {
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(room.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(room.data()), room.size() - stream.avail_out);
        if (result == Z_BUF_ERROR ||
            (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            break;
        }
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t mode = input.Byte();
    uint8_t split = input.Byte();
    size_t holdBack = input.Byte() % 24;
    std::string_view rest = input.Rest();

    if ((mode & 0x80) != 0) {
        std::string compressed = Compress(rest, mode);
        bool chunked = (mode & 0x40) != 0;
        pexom::fuzz::SplitPlan sizes(split ^ mode);
        BodyRun run = FeedBody(chunked ? Chunked(compressed, sizes) : compressed, chunked, true,
                               split, holdBack);
        Check(run.output == rest, "a compressed body decodes to its text", rest);
        Check(
            run.last == (chunked ? BodyPipeline::Step::LastChunk : BodyPipeline::Step::StreamEnded),
            "the body ends with its stream", rest);
        return 0;
    }

    CheckWrapperPrefixes(rest.substr(0, 600));
    BodyRun run = FeedBody(rest, false, true, split, holdBack);
    GzipWrapper wrapper = ReadGzipWrapper(Bytes(rest));
    if (wrapper.state == GzipWrapper::State::Complete && wrapper.length <= kMaxReceive) {
        if (auto expected = ZlibInflate(rest)) {
            Check(run.output == *expected, "a stream zlib accepts decodes to zlib's text", rest);
            Check(run.last == BodyPipeline::Step::StreamEnded, "a sound stream ends the body",
                  rest);
        }
    }
    if (run.last == BodyPipeline::Step::StreamEnded) {
        Check(wrapper.state == GzipWrapper::State::Complete, "only a sound header starts a body",
              rest);
    }
    return 0;
}
