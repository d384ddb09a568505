// SPDX-License-Identifier: MIT
#pragma once

// Temporary seam for tests: the cache and scanner parts are still empty operations, so nothing
// a user can see yet sets a cache file or shows what the scanner is armed for. Until they are
// built, tests reach those members through the rule that an explicit instantiation may name
// private members; replace each use by the part's own operation once it exists.

#include <string>

#include "cache/cache_entry.h"
#include "filter/scan_state.h"
#include "platform/files.h"

namespace pexom {

namespace part_access {

template <typename Tag, typename Tag::Type kMember>
struct Grant {
    friend typename Tag::Type MemberOf(Tag) { return kMember; }
};

#define PEXOM_TEST_MEMBER(TagName, Class, MemberType, member) \
    struct TagName {                                          \
        using Type = MemberType Class::*;                     \
        friend Type MemberOf(TagName);                        \
    };                                                        \
    template struct Grant<TagName, &Class::member>

PEXOM_TEST_MEMBER(CachePathTag, CacheEntry, std::string, m_path);
PEXOM_TEST_MEMBER(CacheStoreTag, CacheEntry, FileHandle, m_store);
PEXOM_TEST_MEMBER(ScanActiveXTag, ScanState, bool, m_scanActiveX);
PEXOM_TEST_MEMBER(ScanWinOpenTag, ScanState, bool, m_scanWinOpen);
PEXOM_TEST_MEMBER(ScanRefreshTag, ScanState, bool, m_scanRefresh);

#undef PEXOM_TEST_MEMBER

}  // namespace part_access

// Gives the entry a cache file name, as the disk cache will when it takes a request.
inline void SetCachePath(CacheEntry& cache, const std::string& path) {
    cache.*MemberOf(part_access::CachePathTag{}) = path;
}

// Starts writing the entry's cache file at its name; false when it cannot be created.
inline bool StartStoring(CacheEntry& cache) {
    const std::string& path = cache.*MemberOf(part_access::CachePathTag{});
    FileHandle& store = cache.*MemberOf(part_access::CacheStoreTag{});
    store.reset(std::fopen(path.c_str(), "wb"));
    return store != nullptr;
}

// Pushes what has been written to the cache file out to the disk.
inline void FlushStore(CacheEntry& cache) {
    std::fflush((cache.*MemberOf(part_access::CacheStoreTag{})).get());
}

struct ScanFlags {
    bool activeX;
    bool winOpen;
    bool refresh;
    bool operator==(const ScanFlags&) const = default;
};

inline ScanFlags FlagsOf(ScanState& scan) {
    return {scan.*MemberOf(part_access::ScanActiveXTag{}),
            scan.*MemberOf(part_access::ScanWinOpenTag{}),
            scan.*MemberOf(part_access::ScanRefreshTag{})};
}

inline void SetFlags(ScanState& scan, bool armed) {
    scan.*MemberOf(part_access::ScanActiveXTag{}) = armed;
    scan.*MemberOf(part_access::ScanWinOpenTag{}) = armed;
    scan.*MemberOf(part_access::ScanRefreshTag{}) = armed;
}

}  // namespace pexom
