// SPDX-License-Identifier: MIT
#pragma once

// Bodies in each content coding, made by the codings' own libraries as a server would make
// them: for the unit, end-to-end and fuzz tests alike.

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "http/body_plan.h"

namespace pexom {

// zlib's deflate of text: windowBits 15 the zlib format, -15 bare deflate data, 31 a gzip
// member.
inline std::string ZlibDeflated(std::string_view text, int windowBits, int level = 9) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib does not start");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("zlib does not compress");
    }
    return out;
}

inline std::string RawDeflated(std::string_view text) {
    return ZlibDeflated(text, -15);
}

// The trailer of a gzip member holding text (RFC 1952): its CRC-32 and its length, little-endian.
inline std::string GzipTrailer(std::string_view text) {
    uLong values[] = {
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())),
        static_cast<uLong>(text.size())};
    std::string bytes;
    for (uLong value : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    }
    return bytes;
}

// text in coding, as servers send it: gzip a gzip member, deflate the zlib format, br and zstd
// one stream (a zstd frame with its checksum).
inline std::string Encoded(Coding coding, std::string_view text, int level = 9) {
    switch (coding) {
        case Coding::Identity:
            return std::string(text);
        case Coding::Gzip:
            return ZlibDeflated(text, 31, level);
        case Coding::Deflate:
            return ZlibDeflated(text, 15, level);
        case Coding::Brotli: {
            std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
            size_t size = out.size();
            if (!BrotliEncoderCompress(level, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                       reinterpret_cast<const uint8_t*>(text.data()), &size,
                                       reinterpret_cast<uint8_t*>(out.data()))) {
                throw std::runtime_error("brotli does not compress");
            }
            out.resize(size);
            return out;
        }
        case Coding::Zstd: {
            ZSTD_CCtx* context = ZSTD_createCCtx();
            ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
            ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
            std::string out(ZSTD_compressBound(text.size()), '\0');
            size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
            ZSTD_freeCCtx(context);
            if (ZSTD_isError(size)) {
                throw std::runtime_error("zstd does not compress");
            }
            out.resize(size);
            return out;
        }
    }
    throw std::runtime_error("no such coding");
}

// text with every coding of stack applied in its order.
inline std::string Encoded(const CodingStack& stack, std::string_view text) {
    std::string coded(text);
    for (Coding coding : stack.Applied()) {
        coded = Encoded(coding, coded);
    }
    return coded;
}

}  // namespace pexom
