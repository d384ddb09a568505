// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

namespace pexom {

// Placeholders until the cache issue: no URL has a cache file yet, so every claim succeeds,
// m_cachePath stays empty and no cache file is ever opened.
bool ProxyClient::ClaimCacheFile() {
    return true;
}

void ProxyClient::StartCacheFile() {}

void ProxyClient::CompleteCacheFile() {}

}  // namespace pexom
