// SPDX-License-Identifier: MIT
#include "part_access.h"

#include <cstdio>

#include "platform/files.h"

namespace pexom {

namespace {

// An explicit instantiation may name private members; each happens once, in this file.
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

#undef PEXOM_TEST_MEMBER

}  // namespace

void SetCachePath(CacheEntry& cache, const std::string& path) {
    cache.*MemberOf(CachePathTag{}) = path;
}

bool StartStoring(CacheEntry& cache) {
    const std::string& path = cache.*MemberOf(CachePathTag{});
    FileHandle& store = cache.*MemberOf(CacheStoreTag{});
    store.reset(std::fopen(path.c_str(), "wb"));
    return store != nullptr;
}

void FlushStore(CacheEntry& cache) {
    std::fflush((cache.*MemberOf(CacheStoreTag{})).get());
}

}  // namespace pexom
