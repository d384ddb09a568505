// SPDX-License-Identifier: MIT
// The gzip stage of the body pipeline (see coded_body.h) against the library's own reading of
// a gzip member (RFC 1952): header, data, CRC-32 and length.
#include "coded_body.h"
#include "whole_decodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pexom::fuzz::FuzzCodedBody(pexom::Coding::Gzip, pexom::fuzz::GzipWhole, data, size);
}
