// SPDX-License-Identifier: MIT
#include "lists/url_list.h"

namespace pexom {

bool UrlList::Insert(std::string entry) {
    std::lock_guard guard(m_lock);
    return m_entries.insert(std::move(entry)).second;
}

void UrlList::Assign(const std::vector<std::string>& entries) {
    std::set<std::string, std::less<>> fresh(entries.begin(), entries.end());
    std::lock_guard guard(m_lock);
    m_entries.swap(fresh);  // the old entries go after the lock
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
    return m_entries.find(entry) != m_entries.end();
}

std::vector<std::string> UrlList::Entries() const {
    std::lock_guard guard(m_lock);
    return {m_entries.begin(), m_entries.end()};
}

std::optional<std::string> UrlList::FindPrefix(std::string_view text) const {
    std::lock_guard guard(m_lock);
    auto place = m_entries.lower_bound(text);
    if (place != m_entries.end() && *place == text) {
        return *place;
    }
    if (place == m_entries.begin()) {
        return std::nullopt;
    }
    const std::string& before = *std::prev(place);
    if (text.starts_with(before)) {
        return before;
    }
    return std::nullopt;
}

}  // namespace pexom
