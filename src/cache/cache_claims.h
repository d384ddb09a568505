// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace pexom {

// The URLs whose cache files clients are writing at the moment: one writer per URL, and a
// reader of a URL's copy waits for its writer to finish, so that it reads the copy that writer
// leaves. Readers hold nothing and never wait for one another, nor does a writer wait for them:
// a copy is replaced by a rename, so a file open for reading never changes under its reader.
// A URL is the one kept with its file (host, port, path and query); two URLs that share a file
// write it under names of their own (see CacheEntry). The lock is held for one look-up and one
// change, never across a file operation.
class CacheClaims {
  public:
    // True when no client was writing the URL's file and this one now is; false while another
    // is.
    bool Claim(std::string_view url);
    // Frees the URL, and wakes its waiters if it has any: a release nobody waits for costs one
    // look-up. Once the server has been told to stop (running false) ending clients leave the
    // set alone.
    void Release(std::string_view url, bool running);
    // Waits until the URL is not claimed, or for upTo at most: a client that found its URL
    // claimed tries again as soon as the writer lets go. Returns at once when it is free
    // already, so a release between the caller's look and this wait is never missed. True when
    // the URL is free.
    bool WaitForRelease(std::string_view url, std::chrono::milliseconds upTo);
    bool IsClaimed(std::string_view url) const;
    size_t Size() const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    // Signalled when a URL that has waiters is released; each waiter looks at its own URL.
    std::condition_variable m_released;
    std::set<std::string, std::less<>> m_urls;
    std::multiset<std::string, std::less<>> m_waitedFor;  // a URL once for each waiter
};

// Exists before any server starts; never saved.
extern CacheClaims g_cacheClaims;

}  // namespace pexom
