// SPDX-License-Identifier: MIT
// The zstd stage of the body pipeline (see coded_body.h) against the library's own reading of
// a zstd frame (RFC 8878) in a window of at most 8 MiB.
#include "coded_body.h"
#include "whole_decodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pexom::fuzz::FuzzCodedBody(pexom::Coding::Zstd, pexom::fuzz::ZstdWhole, data, size);
}
