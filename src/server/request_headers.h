// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace pexom {

class ProxyClient;

// One header line of a request as it is to be sent on (line end kept), or none when it is
// dropped. Reads and sets the client's request flags (relay, no-cache, no-store, the browser
// rules).
std::optional<std::string> RewriteRequestHeader(ProxyClient& client, std::string line);

}  // namespace pexom
