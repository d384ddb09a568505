// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace pexom {

// The cache file names that clients hold at the moment, so that a file is never read while
// it is written, nor written by two clients. Names are kept lower-cased (Shift JIS pairs
// whole): two URLs whose names differ only in case share one claim, as they would share one
// file on a file system that ignores case. The lock is held for one look-up and one change,
// never across a file operation.
class CacheClaims {
  public:
    // True when the name was free and is now claimed; false while it is claimed.
    bool Claim(std::string_view cachePath);
    // Frees the name, whoever claimed it. Once the server has been told to stop (running
    // false) ending clients leave the set alone.
    void Release(std::string_view cachePath, bool running);
    bool IsClaimed(std::string_view cachePath) const;
    size_t Size() const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_names;
};

// Exists before any server starts; never saved.
extern CacheClaims g_cacheClaims;

}  // namespace pexom
