// SPDX-License-Identifier: MIT
#pragma once

#include <span>

#include "filter/safe_classes.h"
#include "filter/scan_flags.h"

namespace pexom {

// The ActiveX scanner over one block of page text, in three passes: every "createInstance"
// (decided Disable: "create1nstance"), every "CreateObject" whose quoted name is not a safe
// ProgID ("Create0bject"), and every class identifier after "LSID:" or "lsid:" that is not on
// the safe list ("cls1d:"). An upper-case "LSID:" is preferred over a lower-case one further
// on, so of a "clsid:" before a "CLSID:" only the latter is examined.
void ScanActiveX(std::span<char> text, ScanFlags& flags, ScriptAsker* asker,
                 const SafeClasses& safe = TheSafeClasses());

}  // namespace pexom
