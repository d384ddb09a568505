// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lists/list_append.h"

namespace pexom {

// Filing URLs into the cache and reject lists from the menus. The two commands below are
// defined by the desktop front-end, which owns the "Add cache folder" dialog; the rules they
// follow are here.

// The Access menu's and the tray's "Cache 1" to "Cache 4" and "Reject": the browser's URL.
void CaptureBrowserUrl(ListType list);
// The URL popup's "Cache 1" to "Cache 4" and "Reject": the URL of a logged line.
void AddLoggedUrl(ListType list, std::string_view loggedLine);

// What the dialog opens with: the entry (without "http://") and its message line.
struct CaptureProposal {
    std::string m_entry;
    std::string m_message;
};

// The proposal for the browser's URL; none gives "No browser address was found: copy the address
// bar first.". A "file:" URL of a page inside a cache folder becomes the web address it was stored
// for; anything else that is not "http://" or "https://" is refused with "Only http:// and https://
// pages can be filed.". The entry is the URL's host and directory in the lists' form
// (NormaliseListEntry), as ProposeLoggedUrl gives it.
CaptureProposal ProposeBrowserUrl(std::optional<std::string_view> url);

// The proposal for a logged line: host and directory of the URL after its first "//", in the
// lists' form. None when the line names no host.
std::optional<std::string> ProposeLoggedUrl(std::string_view loggedLine);

// The first URL in a clipboard text: its first line, trimmed, when it has a scheme ("http:",
// "https:", "file:", "ftp:"...). Browsers put the address bar's text there when it is copied.
std::optional<std::string> UrlInClipboardText(std::string_view text);

// The message line for an entry being edited, after its %-decoding and NormaliseListEntry
// (entry is changed in place): "Cannot decode the URL." (entry emptied), why the entry cannot be
// listed, "* cannot be used for a cache folder.", "'%s' is already cached.", "'%s' is already
// in the reject list." or empty.
std::string CaptureEntryMessage(std::string& entry, ListType list);

// Why nothing may be filed into the list: a cache folder that is not set; empty otherwise.
std::string CaptureListMessage(ListType list);

// Whether OK may file the entry: it has a host, or is a "*" pattern of the reject list.
bool CaptureEntryHasHost(std::string_view entry, ListType list);

}  // namespace pexom
