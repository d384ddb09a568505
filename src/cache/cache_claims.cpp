// SPDX-License-Identifier: MIT
#include "cache/cache_claims.h"

namespace pexom {

CacheClaims g_cacheClaims;

bool CacheClaims::Claim(std::string_view url) {
    std::lock_guard guard(m_lock);
    return m_urls.emplace(url).second;
}

void CacheClaims::Release(std::string_view url, bool running) {
    if (!running || url.empty()) {
        return;
    }
    {
        std::lock_guard guard(m_lock);
        auto found = m_urls.find(url);
        if (found == m_urls.end()) {
            return;
        }
        m_urls.erase(found);
        ++m_releases;
    }
    m_released.notify_all();
}

uint64_t CacheClaims::Releases() const {
    std::lock_guard guard(m_lock);
    return m_releases;
}

void CacheClaims::WaitForRelease(uint64_t seen, std::chrono::milliseconds upTo) {
    std::unique_lock lock(m_lock);
    m_released.wait_for(lock, upTo, [&] { return m_releases != seen; });
}

bool CacheClaims::IsClaimed(std::string_view url) const {
    std::lock_guard guard(m_lock);
    return m_urls.contains(url);
}

size_t CacheClaims::Size() const {
    std::lock_guard guard(m_lock);
    return m_urls.size();
}

void CacheClaims::Clear() {
    std::lock_guard guard(m_lock);
    m_urls.clear();
}

}  // namespace pexom
