// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>

#include "filter/scan_flags.h"

namespace pexom {

// The fixed rules against the pop-up and banner scripts that free web-hosting providers put
// into their members' pages. One table: the host words that select a rule and the patterns it
// rewrites (README, "Host rules"). Searches are case-sensitive; only the first occurrence of a
// pattern in a block is rewritten.
struct HostRuleTable {
    // A: a pop-up call; its first 6 bytes become "//////".
    std::string_view showPopupHost;
    std::string_view showPopupCall;
    // B: frames, document.write and banner images, for a host that contains framesHost or
    // begins with framesHostStart. An <IFRAME ... /IFRAME> pair becomes <!--AME ... /IFRA-->,
    // "document.write" becomes "//cument.write", and an image tag from the first of the two
    // IMG prefixes found up to the next ">" becomes "<!-- ... -->".
    std::string_view framesHost;
    std::string_view framesHostStart;
    std::string_view frameOpen;
    std::string_view frameClose;
    std::string_view documentWrite;
    std::string_view relativeImage;
    std::string_view absoluteImage;  // looked for only when relativeImage is absent
    // C: the provider's own pop-up addresses; the first found has its first 8 bytes turned
    // into "1; //w.0" (the second is looked for only when the first is absent).
    std::string_view openPrefixHost;
    std::string_view openPrefixes[2];
    // D: a pop-up function; its first 8 bytes become "////////".
    std::string_view popupFunctionHost;
    std::string_view popupFunction;
};

inline constexpr HostRuleTable kHostRules = {
    .showPopupHost = "tripod.",
    .showPopupCall = "TripodShowPopup();",
    .framesHost = "geocities.",
    .framesHostStart = "members.",
    .frameOpen = "<IFRAME",
    .frameClose = "/IFRAME>",
    .documentWrite = "document.write",
    .relativeImage = "<IMG src=\"/",
    .absoluteImage = "<IMG src=\"http://visit.geocities.com/",
    .openPrefixHost = "fortunecity.",
    .openPrefixes = {"window.open(\"http://ad.fortunecity.com/",
                     "window.open(\"http://www.fortunecity.com/popup/"},
    .popupFunctionHost = "angelfire.",
    .popupFunction = "function popup",
};

// The rules that apply to a requested host name.
HostRuleFlags HostRulesFor(std::string_view host);

// Rewrites the first occurrences of the patterns of the rules in flags.
void ApplyHostRules(std::span<char> text, const HostRuleFlags& flags);

}  // namespace pexom
