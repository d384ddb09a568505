// SPDX-License-Identifier: MIT
#include <cstdio>

#include "cache/cache_entry.h"
#include "cache/resource_kinds.h"

namespace pexom {

void CacheEntry::Reset() {
    m_cached.reset();
    AbandonCacheFile();
    m_path.clear();
}

void CacheEntry::OpenCachedCopy() {
    if (!m_path.empty()) {
        m_cached.reset(std::fopen(m_path.c_str(), "rb"));
    }
}

bool CacheEntry::IsDynamicPath() const {
    return !m_path.empty() && IsDynamicFileName(m_path);
}

void CacheEntry::AppendToCacheFile(std::span<const char> bytes) {
    if (m_store) {
        std::fwrite(bytes.data(), 1, bytes.size(), m_store.get());
    }
}

bool CacheEntry::AbandonCacheFile() {
    if (!m_store) {
        return false;
    }
    m_store.reset();
    RemoveFile(m_path);
    return true;
}

}  // namespace pexom
