// SPDX-License-Identifier: MIT
#include "filter/refresh_scanner.h"

#include <array>

#include "filter/page_text.h"
#include "text/ascii_case.h"
#include "text/shift_jis.h"

namespace pexom {

namespace {

constexpr size_t kScratchSize = 1024;

// The lower-cased copy of a tag's text, at most 1023 bytes; Shift JIS pairs are copied as they
// are, so every byte keeps its offset in the page.
struct LowerTag {
    std::array<char, kScratchSize> bytes;
    size_t size = 0;

    explicit LowerTag(std::string_view tag) {
        size = std::min(tag.size(), kScratchSize - 1);
        for (size_t i = 0; i < size; ++i) {
            if (IsLeadByte(static_cast<unsigned char>(tag[i])) && i + 1 < size) {
                bytes[i] = tag[i];
                ++i;
                bytes[i] = tag[i];
            } else {
                bytes[i] = LowerAscii(tag[i]);
            }
        }
    }
    std::string_view View() const { return {bytes.data(), size}; }
};

// The offset of "refresh" in a meta tag's lower-cased text when the tag is a refresh with a
// URL; kNotFound otherwise.
size_t RefreshWithUrl(std::string_view lowerTag) {
    size_t equiv = lowerTag.find("http-equiv");
    if (equiv == kNotFound) {
        return kNotFound;
    }
    size_t refresh = lowerTag.find("refresh", equiv + 10);
    if (refresh == kNotFound || lowerTag.find("url", refresh + 7) == kNotFound) {
        return kNotFound;
    }
    return refresh;
}

}  // namespace

void ScanRefresh(std::span<char> text, ScanFlags& flags, ScriptAsker* asker) {
    size_t from = 0;
    while (flags.m_scanRefresh) {
        size_t open = FindIn(text, "<", from);
        if (open == kNotFound) {
            return;
        }
        size_t close = FindIn(text, ">", open + 1);
        if (close == kNotFound) {
            return;
        }
        size_t name = SkipWhiteSpace(text, open + 1);
        if (name < close && StartsWithNoCase(View(text).substr(name, close - name), "meta")) {
            LowerTag tag(View(text).substr(name, close - name));
            size_t refresh = RefreshWithUrl(tag.View());
            if (refresh != kNotFound &&
                DecideToDisable(flags, ScriptKind::Refresh, View(text).substr(open), asker)) {
                Overwrite(text, name + refresh, "no");
            }
        }
        from = close;
    }
}

}  // namespace pexom
