// SPDX-License-Identifier: MIT
#include "filter/host_rules.h"

#include "filter/page_text.h"

namespace pexom {

namespace {

// The statement yields 1 and the rest of the line becomes a comment.
constexpr std::string_view kOpenNeutraliser = "1; //w.0";

void ApplyFrameRule(std::span<char> text) {
    size_t open = FindIn(text, kHostRules.frameOpen);
    size_t close = FindIn(text, kHostRules.frameClose);
    if (open != kNotFound && close != kNotFound) {
        Overwrite(text, open, "<!--");
        Overwrite(text, close + kHostRules.frameClose.size() - 3, "-->");
    }
    if (size_t write = FindIn(text, kHostRules.documentWrite); write != kNotFound) {
        Overwrite(text, write, "//");
    }
    size_t image = FindIn(text, kHostRules.relativeImage);
    size_t imageLength = kHostRules.relativeImage.size();
    if (image == kNotFound) {
        image = FindIn(text, kHostRules.absoluteImage);
        imageLength = kHostRules.absoluteImage.size();
    }
    if (image == kNotFound) {
        return;
    }
    if (size_t end = FindIn(text, ">", image + imageLength); end != kNotFound) {
        Overwrite(text, image, "<!--");
        Overwrite(text, end - 2, "-->");
    }
}

}  // namespace

HostRuleFlags HostRulesFor(std::string_view host) {
    HostRuleFlags flags;
    flags.m_showPopup = host.find(kHostRules.showPopupHost) != std::string_view::npos;
    flags.m_frames = host.find(kHostRules.framesHost) != std::string_view::npos ||
                     host.starts_with(kHostRules.framesHostStart);
    flags.m_openPrefix = host.find(kHostRules.openPrefixHost) != std::string_view::npos;
    flags.m_popupFunction = host.find(kHostRules.popupFunctionHost) != std::string_view::npos;
    return flags;
}

void ApplyHostRules(std::span<char> text, const HostRuleFlags& flags) {
    if (flags.m_showPopup) {
        if (size_t call = FindIn(text, kHostRules.showPopupCall); call != kNotFound) {
            Overwrite(text, call, "//////");
        }
    }
    if (flags.m_frames) {
        ApplyFrameRule(text);
    }
    if (flags.m_openPrefix) {
        size_t call = FindIn(text, kHostRules.openPrefixes[0]);
        if (call == kNotFound) {
            call = FindIn(text, kHostRules.openPrefixes[1]);
        }
        if (call != kNotFound) {
            Overwrite(text, call, kOpenNeutraliser);
        }
    }
    if (flags.m_popupFunction) {
        if (size_t function = FindIn(text, kHostRules.popupFunction); function != kNotFound) {
            Overwrite(text, function, "////////");
        }
    }
}

}  // namespace pexom
