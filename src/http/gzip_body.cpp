// SPDX-License-Identifier: MIT
#include "http/gzip_body.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

namespace pexom {

namespace {

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagsReserved = 0xE0;
constexpr size_t kFixedHeader = 10;

// The offset just past the NUL that ends a text starting at from; none while it does not end
// within bytes.
std::optional<size_t> PastNul(std::span<const unsigned char> bytes, size_t from) {
    auto tail = bytes.subspan(std::min(from, bytes.size()));
    auto nul = std::find(tail.begin(), tail.end(), 0);
    if (nul == tail.end()) {
        return std::nullopt;
    }
    return from + static_cast<size_t>(nul - tail.begin()) + 1;
}

}  // namespace

GzipWrapper ReadGzipWrapper(std::span<const unsigned char> bytes) {
    constexpr unsigned char kExpected[] = {0x1F, 0x8B, 0x08};
    for (size_t i = 0; i < std::size(kExpected) && i < bytes.size(); ++i) {
        if (bytes[i] != kExpected[i]) {
            return {GzipWrapper::State::Invalid, 0};
        }
    }
    if (bytes.size() < 4) {
        return {};
    }
    unsigned char flags = bytes[3];
    if ((flags & kFlagsReserved) != 0) {
        return {GzipWrapper::State::Invalid, 0};
    }
    size_t length = kFixedHeader;
    if ((flags & kFlagExtra) != 0) {
        if (bytes.size() < length + 2) {
            return {};
        }
        length += 2 + (bytes[length] | static_cast<size_t>(bytes[length + 1]) << 8);
    }
    for (unsigned char text : {kFlagName, kFlagComment}) {
        if ((flags & text) != 0) {
            auto past = PastNul(bytes, length);
            if (!past) {
                return {};
            }
            length = *past;
        }
    }
    if ((flags & kFlagHeaderCrc) != 0) {
        length += 2;
    }
    if (bytes.size() < length) {
        return {};
    }
    return {GzipWrapper::State::Complete, length};
}

bool BeginGzipDecoding(z_stream& stream) {
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_out = Z_NULL;
    return true;
}

}  // namespace pexom
