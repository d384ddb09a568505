// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// The effects of the menu commands, shared by every front-end; the front-ends add only their
// menus' checks and greying, read from g_runtimeModes and these questions.

// At most this many random proxies are offered as upstream choices (all take part in
// randomize).
inline constexpr int kOfferedRandomProxies = 16;

void CommandOffline();    // Off-line: flips the off-line mode
void CommandNonCache();   // Non-cache: flips the non-cache mode
void CommandRandomize();  // Randomize: flips randomize, which needs random proxies

// An upstream item: -1 direct, 0 the relay proxy of the settings, k >= 1 the k-th random
// proxy. Logs the new choice when it changed.
void CommandUpstream(int choice);
// The upstream items exist only with a relay proxy in the settings.
bool IsUpstreamChoiceOffered(int choice);
bool IsRandomizeOffered();

void LogUpstreamChoice();

}  // namespace pexom
