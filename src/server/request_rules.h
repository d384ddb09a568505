// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "report/client_log.h"
#include "server/connection.h"
#include "server/request_record.h"

namespace pexom {

// One header line of a request as it is to be sent on (line end kept), or none when it is
// dropped. Reads and sets the request's flags (relay, no-cache, no-store, the browser rules).
std::optional<std::string> RewriteRequestHeader(RequestRecord& request, std::string line);

// Takes the host name at the start of an authority into host; returns the offset just past
// it, 0 when there is none (host is then left as it was).
size_t TakeHost(std::string_view text, std::string& host);

// Splits the text after "http://" of a request line into the connection's host and port and
// the request's path and query. The last blank (before the HTTP version) is overwritten with a
// NUL, which stays. Failures are logged.
bool ParseRequestUrl(char* text, Connection& connection, RequestRecord& request,
                     const ClientLogger& log);

// The request's host and path fall under the reject list.
bool IsRejectedUrl(const std::string& host, const std::string& path);
// Whether a request for host goes through a relay proxy: hosts of the non-proxy host list are
// reached directly.
bool UseRelayFor(bool viaRelay, const std::string& host);

}  // namespace pexom
