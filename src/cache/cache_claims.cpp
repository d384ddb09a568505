// SPDX-License-Identifier: MIT
#include "cache/cache_claims.h"

#include "text/url_text.h"

namespace pexom {

CacheClaims g_cacheClaims;

bool CacheClaims::Claim(std::string_view cachePath) {
    std::string key = LowerCaseMbcs(cachePath);
    std::lock_guard guard(m_lock);
    return m_names.insert(std::move(key)).second;
}

void CacheClaims::Release(std::string_view cachePath, bool running) {
    if (!running || cachePath.empty()) {
        return;
    }
    std::string key = LowerCaseMbcs(cachePath);
    {
        std::lock_guard guard(m_lock);
        auto found = m_names.find(key);
        if (found == m_names.end()) {
            return;
        }
        m_names.erase(found);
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

bool CacheClaims::IsClaimed(std::string_view cachePath) const {
    std::string key = LowerCaseMbcs(cachePath);
    std::lock_guard guard(m_lock);
    return m_names.contains(key);
}

size_t CacheClaims::Size() const {
    std::lock_guard guard(m_lock);
    return m_names.size();
}

void CacheClaims::Clear() {
    std::lock_guard guard(m_lock);
    m_names.clear();
}

}  // namespace pexom
