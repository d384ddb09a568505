// SPDX-License-Identifier: MIT
// The brotli stage of the body pipeline (see coded_body.h) against the library's own reading of
// a br stream (RFC 7932).
#include "coded_body.h"
#include "whole_decodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pexom::fuzz::FuzzCodedBody(pexom::Coding::Brotli, pexom::fuzz::BrotliWhole, data, size);
}
