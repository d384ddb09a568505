// SPDX-License-Identifier: MIT
#pragma once

// Each coding's library reading a whole stream in one go, as the fuzz targets' reference: none
// unless the stream ends properly within the bytes, or when it makes more than the fuzz runs
// record. Only the first stream counts; what follows it is not read.

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "body_feeder.h"

namespace pexom::fuzz {

inline std::optional<std::string> ZlibWhole(std::string_view bytes, int windowBits) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    std::vector<unsigned char> room(16384);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result == Z_OK && out.size() <= kMaxRecordedOutput) {
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(room.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(room.data()), room.size() - stream.avail_out);
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            break;  // cut short
        }
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || out.size() > kMaxRecordedOutput) {
        return std::nullopt;
    }
    return out;
}

inline std::optional<std::string> GzipWhole(std::string_view bytes) {
    return ZlibWhole(bytes, 16 + MAX_WBITS);
}

// The zlib format when the first two bytes are its header (RFC 1950), else bare deflate data.
inline std::optional<std::string> DeflateWhole(std::string_view bytes) {
    auto byte = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(bytes[at])); };
    bool zlib = bytes.size() >= 2 && (byte(0) & 0x0F) == Z_DEFLATED && (byte(0) >> 4) <= 7 &&
                ((byte(0) << 8) | byte(1)) % 31 == 0;
    return ZlibWhole(bytes, zlib ? MAX_WBITS : -MAX_WBITS);
}

inline std::optional<std::string> BrotliWhole(std::string_view bytes) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    std::vector<uint8_t> room(16384);
    auto in = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t inLeft = bytes.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() <= kMaxRecordedOutput) {
        uint8_t* next = room.data();
        size_t outLeft = room.size();
        result = BrotliDecoderDecompressStream(state, &inLeft, &in, &outLeft, &next, nullptr);
        out.append(reinterpret_cast<char*>(room.data()), room.size() - outLeft);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out.size() > kMaxRecordedOutput) {
        return std::nullopt;
    }
    return out;
}

// With the window the proxy allows (8 MiB).
inline std::optional<std::string> ZstdWhole(std::string_view bytes) {
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, 23);
    std::string out;
    std::vector<char> room(16384);
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    size_t result = 1;
    while (result != 0 && !ZSTD_isError(result) && out.size() <= kMaxRecordedOutput) {
        ZSTD_outBuffer chunk{room.data(), room.size(), 0};
        result = ZSTD_decompressStream(stream, &chunk, &in);
        out.append(room.data(), chunk.pos);
        if (!ZSTD_isError(result) && result != 0 && in.pos == in.size && chunk.pos < chunk.size) {
            break;  // cut short
        }
    }
    ZSTD_freeDStream(stream);
    if (result != 0 || out.size() > kMaxRecordedOutput) {
        return std::nullopt;
    }
    return out;
}

}  // namespace pexom::fuzz
