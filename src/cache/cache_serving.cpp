// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

namespace pexom {

// Placeholders until the cache issue: without cached copies nothing is served from the cache
// (the null-content answer) and no request is made conditional.
int ProxyClient::ServeFromCache() {
    return 8;
}

void ProxyClient::AppendRevalidationHeader() {}

}  // namespace pexom
