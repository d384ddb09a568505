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
    bool waited;
    {
        std::lock_guard guard(m_lock);
        auto found = m_urls.find(url);
        if (found == m_urls.end()) {
            return;
        }
        m_urls.erase(found);
        waited = m_waitedFor.contains(url);
    }
    if (waited) {
        m_released.notify_all();
    }
}

bool CacheClaims::WaitForRelease(std::string_view url, std::chrono::milliseconds upTo) {
    std::unique_lock lock(m_lock);
    if (!m_urls.contains(url)) {
        return true;
    }
    auto waiting = m_waitedFor.emplace(url);
    bool released = m_released.wait_for(lock, upTo, [&] { return !m_urls.contains(url); });
    m_waitedFor.erase(waiting);
    return released;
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
