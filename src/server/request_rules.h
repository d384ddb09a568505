// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/url_list.h"
#include "server/request_record.h"

namespace pexom {

// One header line of a request as it is to be sent on (line end kept), or none when it is
// dropped: the Host line, hop-by-hop fields (with the options of the head's Connection lines)
// and the browser's own coding and revalidation. Reads and sets the request's flags (relay,
// no-cache, no-store, the browser rules).
std::optional<std::string> RewriteRequestHeader(RequestRecord& request,
                                                const std::vector<std::string>& connectionOptions,
                                                std::string line);

// The reject list's entry the request's host and path fall under, if any.
std::optional<ListEntry> RejectingEntry(const std::string& host, const std::string& path);
// Whether a request for host goes through a relay proxy: hosts of the non-proxy host list are
// reached directly.
bool UseRelayFor(bool viaRelay, const std::string& host);

}  // namespace pexom
