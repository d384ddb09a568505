// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexom {

// An entry and the line of its list file it was read from (0: added since the file was read).
struct ListEntry {
    std::string text;
    int line = 0;

    bool operator==(const ListEntry&) const = default;
};

// An ordered set of entry texts in byte order (unsigned bytes from the left, a prefix first),
// compared exactly. Guarded by a lock of its own, held for one operation.
class UrlList {
  public:
    // False when the entry was already there (it keeps its first line).
    bool Insert(std::string entry, int line = 0);
    // False when the entry was not there.
    bool Remove(std::string_view entry);
    void Clear();
    // Every entry replaced by these, in one step: a reader sees the old list or the new. An
    // entry given twice keeps its first line.
    void Assign(const std::vector<ListEntry>& entries);
    size_t Size() const;
    bool Contains(std::string_view entry) const;
    // The entries in order, as they are now.
    std::vector<std::string> Entries() const;

    // The entry that begins text: text itself when it is an entry, otherwise only the greatest
    // entry below it is tried, so an entry hidden behind a nested one is not found.
    std::optional<std::string> FindPrefix(std::string_view text) const;
    // The same, with the line the entry came from, to tell the user which entry decided.
    std::optional<ListEntry> MatchPrefix(std::string_view text) const;
    // The entry equal to text, with its line.
    std::optional<ListEntry> MatchExact(std::string_view text) const;

  private:
    mutable std::mutex m_lock;
    // Entry to its line; std::string orders by unsigned bytes.
    std::map<std::string, int, std::less<>> m_entries;
};

}  // namespace pexom
