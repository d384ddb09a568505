// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "lists/list_append.h"

namespace pexom {

// Filing URLs into the cache and reject lists from the menus. A seam: the setup issue builds
// the capture of the browser's URL and its dialog; until then each call says in the log that
// it is not available, and files nothing.

// The Access menu's and the tray's "Cache 1" to "Cache 4" and "Reject": the browser's URL.
void CaptureBrowserUrl(ListType list);
// The URL popup's "Cache 1" to "Cache 4" and "Reject": the URL of a logged line.
void AddLoggedUrl(ListType list, std::string_view loggedLine);

}  // namespace pexom
