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
    std::lock_guard guard(m_lock);
    if (auto found = m_names.find(key); found != m_names.end()) {
        m_names.erase(found);
    }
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
