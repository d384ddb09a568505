// SPDX-License-Identifier: MIT
#include "lists/url_list.h"

namespace pexom {

bool UrlList::Insert(std::string entry, int line) {
    std::lock_guard guard(m_lock);
    return m_entries.try_emplace(std::move(entry), line).second;
}

void UrlList::Assign(const std::vector<ListEntry>& entries) {
    std::map<std::string, int, std::less<>> fresh;
    for (const ListEntry& entry : entries) {
        fresh.try_emplace(entry.text, entry.line);
    }
    std::lock_guard guard(m_lock);
    m_entries.swap(fresh);  // the old entries go after the lock
}

bool UrlList::Remove(std::string_view entry) {
    std::lock_guard guard(m_lock);
    auto place = m_entries.find(entry);
    if (place == m_entries.end()) {
        return false;
    }
    m_entries.erase(place);
    return true;
}

void UrlList::Clear() {
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

size_t UrlList::Size() const {
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

bool UrlList::Contains(std::string_view entry) const {
    std::lock_guard guard(m_lock);
    return m_entries.contains(entry);
}

std::vector<std::string> UrlList::Entries() const {
    std::lock_guard guard(m_lock);
    std::vector<std::string> entries;
    entries.reserve(m_entries.size());
    for (const auto& [entry, line] : m_entries) {
        entries.push_back(entry);
    }
    return entries;
}

std::optional<std::string> UrlList::FindPrefix(std::string_view text) const {
    if (auto match = MatchPrefix(text)) {
        return std::move(match->text);
    }
    return std::nullopt;
}

std::optional<ListEntry> UrlList::MatchPrefix(std::string_view text) const {
    std::lock_guard guard(m_lock);
    auto place = m_entries.lower_bound(text);
    if (place != m_entries.end() && place->first == text) {
        return ListEntry{place->first, place->second};
    }
    if (place == m_entries.begin()) {
        return std::nullopt;
    }
    const auto& before = *std::prev(place);
    if (text.starts_with(before.first)) {
        return ListEntry{before.first, before.second};
    }
    return std::nullopt;
}

std::optional<ListEntry> UrlList::MatchExact(std::string_view text) const {
    std::lock_guard guard(m_lock);
    if (auto place = m_entries.find(text); place != m_entries.end()) {
        return ListEntry{place->first, place->second};
    }
    return std::nullopt;
}

}  // namespace pexom
