// SPDX-License-Identifier: MIT
#pragma once

#include <zlib.h>

#include <cstddef>
#include <span>

namespace pexom {

// What the start of a compressed body says about its gzip header.
struct GzipWrapper {
    enum class State { Complete, NeedMore, Invalid };
    State state = State::NeedMore;
    size_t length = 0;  // header bytes to skip; only with Complete
};

// Reads the gzip header (RFC 1952) at the start of bytes without reading past them. Invalid:
// wrong magic, a method other than deflate or a reserved flag bit, as soon as the bytes held
// show it. NeedMore: the header may be sound but does not end within bytes.
GzipWrapper ReadGzipWrapper(std::span<const unsigned char> bytes);

// Sets stream up for the raw deflate data that follows a gzip header; false when zlib refuses.
// The output pointer is left null: the header of the body has not been read yet.
bool BeginGzipDecoding(z_stream& stream);

}  // namespace pexom
