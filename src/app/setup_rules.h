// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pexom {

// The entry tests of the setup dialog's list pages.

// No '/' and no ':'; an ASCII letter or digit first, or "*." first; not '.' last.
bool IsHostPattern(std::string_view text);
// An ASCII letter or digit first, or an IPv6 literal in brackets, and "host:port" as the
// random-proxy list reads it.
bool IsHostPortEntry(std::string_view text);
// An ASCII letter or digit first, or "*." first.
bool IsUrlPattern(std::string_view text);
// An ASCII letter or digit first.
bool IsUrlEntry(std::string_view text);

// "~" or "~/..." with the home folder ($HOME) in place of the "~"; other text as it is.
std::string ExpandHomeFolder(std::string_view text);

// A cache folder's field: empty is "not used"; otherwise the folder (ExpandHomeFolder) with its
// trailing '/', which must exist. None when it does not.
std::optional<std::string> CheckCacheFolderText(std::string_view text);

}  // namespace pexom
