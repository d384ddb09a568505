// SPDX-License-Identifier: MIT
#include "filter/window_open_scanner.h"

#include "filter/host_rules.h"
#include "filter/page_text.h"

namespace pexom {

namespace {

constexpr std::string_view kMoeCall = "if(moe)window.open(";
constexpr std::string_view kWindowOpen = "window.open";
constexpr std::string_view kOpen = "open";
// Two calls that open an empty helper window of well-known page scripts, left alone.
constexpr std::string_view kVoteArguments = "(\"\",\"vote\"";
constexpr std::string_view kLinkWinCall = "LinkWin=window.open(\"\",\"NewPage\"";
constexpr size_t kLinkWinLead = 8;  // "LinkWin="

bool IsLeftAlone(std::span<char> text, size_t call, size_t parenthesis) {
    if (View(text).substr(parenthesis).starts_with(kVoteArguments)) {
        return true;
    }
    return call >= kLinkWinLead && call - kLinkWinLead + kLinkWinCall.size() <= text.size() &&
           View(text).substr(call - kLinkWinLead, kLinkWinCall.size()) == kLinkWinCall;
}

}  // namespace

void ScanWindowOpen(std::span<char> text, ScanFlags& flags, ScriptAsker* asker,
                    bool whiteSpaceBefore) {
    ApplyHostRules(text, flags.m_fix);
    if (size_t moe = FindIn(text, kMoeCall); moe != kNotFound) {
        Overwrite(text, moe + 3, " 0 )w1");  // if( 0 )w1ndow.open(
    }
    if (flags.m_scriptsAllowed) {
        return;
    }

    size_t from = 0;
    while (flags.m_scanWinOpen) {
        size_t call = FindIn(text, kWindowOpen, from);
        if (call == kNotFound) {
            break;
        }
        size_t parenthesis = SkipWhiteSpace(text, call + kWindowOpen.size());
        from = parenthesis;
        if (parenthesis >= text.size() || text[parenthesis] != '(' ||
            IsLeftAlone(text, call, parenthesis)) {
            continue;
        }
        if (!DecideToDisable(flags, ScriptKind::WinOpen, View(text).substr(call), asker)) {
            return;
        }
        Overwrite(text, call, "1; //w.0");
    }

    from = whiteSpaceBefore ? 0 : 1;
    while (flags.m_scanWinOpen) {
        size_t call = FindIn(text, kOpen, from);
        if (call == kNotFound) {
            break;
        }
        from = call + kOpen.size();
        bool bare = call == 0 ? whiteSpaceBefore : IsWhiteSpace(text[call - 1]);
        if (!bare) {
            continue;
        }
        size_t parenthesis = SkipWhiteSpace(text, from);
        if (parenthesis >= text.size() || text[parenthesis] != '(') {
            continue;
        }
        if (!DecideToDisable(flags, ScriptKind::WinOpen, View(text).substr(call), asker)) {
            return;
        }
        Overwrite(text, call, "1;//");
    }
}

}  // namespace pexom
