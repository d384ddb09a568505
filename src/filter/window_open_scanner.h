// SPDX-License-Identifier: MIT
#pragma once

#include <span>

#include "filter/scan_flags.h"

namespace pexom {

// The window.open scanner over one block of page text: the host rules of flags, the
// "if(moe)" rule, then (unless scripts are allowed) every window.open call, with or without
// white space before its parenthesis, and every bare open call after white space. A hit that
// is decided Disable is broken in place: "window.open(" reads "1; //w.0pen(" and " open(" reads
// " 1;//(". whiteSpaceBefore: the byte just before the block was white space, so an open call
// at the block's very start counts as bare.
void ScanWindowOpen(std::span<char> text, ScanFlags& flags, ScriptAsker* asker,
                    bool whiteSpaceBefore = false);

}  // namespace pexom
