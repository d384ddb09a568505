// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    // How many names have been released so far; taken before a claim, it lets WaitForRelease
    // see a release that came between the claim and the wait.
    uint64_t Releases() const;
    // Waits until a name is released after the count seen, or for upTo at most: a client that
    // found its name claimed tries again as soon as the holder lets go.
    void WaitForRelease(uint64_t seen, std::chrono::milliseconds upTo);
    bool IsClaimed(std::string_view cachePath) const;
    size_t Size() const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    uint64_t m_releases = 0;
    std::set<std::string, std::less<>> m_names;
};

// Exists before any server starts; never saved.
extern CacheClaims g_cacheClaims;

}  // namespace pexom
