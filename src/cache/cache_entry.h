// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/files.h"

namespace pexom {

// The disk cache's part of a connection: the request's cache file name, its claim, the cached
// copy and the file being stored. Seam until the disk cache is built: no request has a cache
// file, so every claim succeeds, nothing is stored and the cache never answers.
class CacheEntry {
  public:
    enum class ServeResult { Served, CannotAnswer, StatFailed };

    // Back to no cache file for the next request; a file still being written is deleted.
    void Reset();
    const std::string& Path() const { return m_path; }
    // True when the request may go on: no cache file, or this client now holds its claim.
    bool ClaimCacheFile() { return true; }
    void OpenCachedCopy();
    bool HasCachedCopy() const { return m_cached != nullptr; }
    bool IsStoring() const { return m_store != nullptr; }
    // The name has the extension of a script-generated page.
    bool IsDynamicPath() const;
    void StartCacheFile() {}
    void AppendToCacheFile(std::span<const char> bytes);
    void FinishCacheFile() {}
    // Deletes a file whose body did not end properly; false when none was being written.
    bool AbandonCacheFile();
    std::optional<std::string> RevalidationHeader() const { return std::nullopt; }

  private:
    std::string m_path;
    FileHandle m_cached;
    FileHandle m_store;
};

}  // namespace pexom
