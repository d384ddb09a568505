// SPDX-License-Identifier: MIT
#pragma once

// Temporary seam for tests: the cache part is still empty operations, so nothing a user can see
// yet sets a cache file. Until they are
// built, tests reach those members (part_access.cpp); replace each use by the part's own
// operation once it exists.

#include <string>

#include "cache/cache_entry.h"

namespace pexom {

// Gives the entry a cache file name, as the disk cache will when it takes a request.
void SetCachePath(CacheEntry& cache, const std::string& path);
// Starts writing the entry's cache file at its name; false when it cannot be created.
bool StartStoring(CacheEntry& cache);
// Pushes what has been written to the cache file out to the disk.
void FlushStore(CacheEntry& cache);

}  // namespace pexom
