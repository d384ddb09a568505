// SPDX-License-Identifier: MIT
#pragma once

#include <span>

namespace pexom {

// Ends the statement before every ".resizeTo" and ".moveTo" call and comments out the rest of
// its line: they read ";//sizeTo" and ";//veTo".
void ApplyMoveResizeRule(std::span<char> text);

}  // namespace pexom
