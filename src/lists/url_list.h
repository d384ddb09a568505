// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pexom {

// An ordered set of entry texts in byte order (unsigned bytes from the left, a prefix first),
// compared exactly. Guarded by a lock of its own, held for one operation.
class UrlList {
  public:
    // False when the entry was already there.
    bool Insert(std::string entry);
    void Clear();
    // Every entry replaced by these, in one step: a reader sees the old list or the new.
    void Assign(const std::vector<std::string>& entries);
    size_t Size() const;
    bool Contains(std::string_view entry) const;
    // The entries in order, as they are now.
    std::vector<std::string> Entries() const;

    // The entry that begins text: text itself when it is an entry, otherwise only the greatest
    // entry below it is tried, so an entry hidden behind a nested one is not found.
    std::optional<std::string> FindPrefix(std::string_view text) const;

  private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_entries;  // std::string orders by unsigned bytes
};

}  // namespace pexom
