// SPDX-License-Identifier: MIT
// The deflate stage of the body pipeline (see coded_body.h) against the library's own reading of
// the zlib format (RFC 1950) or bare deflate data (RFC 1951).
#include "coded_body.h"
#include "whole_decodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pexom::fuzz::FuzzCodedBody(pexom::Coding::Deflate, pexom::fuzz::DeflateWhole, data,
                                      size);
}
