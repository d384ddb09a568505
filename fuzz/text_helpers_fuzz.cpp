// SPDX-License-Identifier: MIT
// The byte-string helpers: %XX decoding with its Shift JIS check, hexadecimal digits and the
// case change that keeps double-byte characters whole.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "text/shift_jis.h"
#include "text/url_text.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

// Whether text is whole Shift JIS: ASCII from the blank up and complete pairs only.
bool IsCleanText(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c)) {
            if (i + 1 >= text.size() || !IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
                return false;
            }
            ++i;
        } else if (c < 32 || c >= 128) {
            return false;
        }
    }
    return true;
}

std::string Escaped(std::string_view text, bool upper) {
    std::string out;
    for (char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, upper ? "%%%02X" : "%%%02x", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string decoded(text);
    bool valid = UrlDecodeInPlace(decoded);
    Check(decoded.size() <= text.size(), "decoding never lengthens", text);
    Check(IsCleanText(decoded), "what decoding keeps is clean text", text);
    if (valid) {
        std::string twice = decoded;
        bool stillValid = UrlDecodeInPlace(twice);
        if (decoded.find('%') == std::string::npos) {
            Check(stillValid && twice == decoded, "clean text decodes to itself", text);
        }
    }
    if (IsCleanText(text) && text.find('%') == std::string_view::npos) {
        Check(valid && decoded == text, "clean text without escapes stays as it is", text);
    }
    // Every byte escaped decodes back when the bytes are clean text.
    std::string escaped = Escaped(text.substr(0, 256), size % 2 == 0);
    bool escapedValid = UrlDecodeInPlace(escaped);
    std::string_view original = text.substr(0, 256);
    if (IsCleanText(original)) {
        Check(escapedValid && escaped == original, "escaped clean text decodes to itself", text);
    }

    for (size_t i = 0; i + 1 < text.size() && i < 64; ++i) {
        int pair = HexPairValue(text.substr(i));
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        Check(pair == (high < 0 || low < 0 ? 255 : high * 16 + low), "a pair is two digits", text);
        Check(high >= -1 && high < 16, "a digit is 0..15 or -1", text);
    }

    std::string lower = LowerCaseMbcs(text);
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c)) {
            if (i + 1 == text.size()) {
                break;
            }
            Check(out + 1 < lower.size() && lower[out] == text[i] && lower[out + 1] == text[i + 1],
                  "a double-byte character is kept whole", text);
            out += 2;
            ++i;
            continue;
        }
        char expected = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : text[i];
        Check(out < lower.size() && lower[out] == expected, "only ASCII capitals change", text);
        ++out;
    }
    Check(out == lower.size(), "nothing is added", text);
    return 0;
}
