// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// Byte classes of Shift JIS, the double-byte code page of the texts this proxy inspects. Every
// case change or character test keeps a lead byte and its trail byte together.
constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

constexpr bool IsTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

constexpr bool IsSingleByteKatakana(unsigned char c) {
    return c >= 0xA6 && c <= 0xDF;
}

}  // namespace pexom
