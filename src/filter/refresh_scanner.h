// SPDX-License-Identifier: MIT
#pragma once

#include <span>

#include "filter/scan_flags.h"

namespace pexom {

// The refresh scanner over one block of page text: a meta tag that holds "http-equiv", then
// "refresh", then "url" (in any letter case) is an automatic move to another page; decided
// Disable, its "refresh" is turned into "nofresh" in place.
void ScanRefresh(std::span<char> text, ScanFlags& flags, ScriptAsker* asker);

}  // namespace pexom
