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
    // Frees the URL. Once the server has been told to stop (running false) ending clients
    // leave the set alone.
    void Release(std::string_view url, bool running);
    // How many URLs have been released so far; taken before a look, it lets WaitForRelease see
    // a release that came between the look and the wait.
    uint64_t Releases() const;
    // Waits until a URL is released after the count seen, or for upTo at most: a client that
    // found its URL claimed tries again as soon as the writer lets go.
    void WaitForRelease(uint64_t seen, std::chrono::milliseconds upTo);
    bool IsClaimed(std::string_view url) const;
    size_t Size() const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    uint64_t m_releases = 0;
    std::set<std::string, std::less<>> m_urls;
};

// Exists before any server starts; never saved.
extern CacheClaims g_cacheClaims;

}  // namespace pexom
