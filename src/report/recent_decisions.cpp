// SPDX-License-Identifier: MIT
#include "report/recent_decisions.h"

namespace pexom {

RecentDecisions g_recentDecisions;

void RecentDecisions::Add(Decision decision) {
    std::lock_guard guard(m_lock);
    if (m_decisions.size() == kKept) {
        m_decisions.pop_front();
    }
    m_decisions.push_back(std::move(decision));
    ++m_added;
}

std::vector<Decision> RecentDecisions::Snapshot() const {
    std::lock_guard guard(m_lock);
    return {m_decisions.begin(), m_decisions.end()};
}

uint64_t RecentDecisions::Added() const {
    std::lock_guard guard(m_lock);
    return m_added;
}

void RecentDecisions::Clear() {
    std::lock_guard guard(m_lock);
    m_decisions.clear();
    m_added = 0;
}

}  // namespace pexom
