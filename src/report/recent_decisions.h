// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pexom {

// What the proxy did to a URL on its own account.
enum class DecisionKind {
    Rejected,  // refused by the reject list
    Banner,    // refused by the banner rule
    WinOpen,   // a window.open call neutralised
    Refresh,   // a meta refresh neutralised
    ActiveX,   // an ActiveX object neutralised
};

// The list whose entry made a decision.
enum class DecidingList { None, Reject, Filtering };

// One decision as the Blocked view shows it, with what its actions need: the site's host and
// the list entry that decided, if one did.
struct Decision {
    int64_t time = 0;  // seconds since the epoch
    DecisionKind kind = DecisionKind::Rejected;
    std::string url;   // as the log shows it
    std::string host;  // the URL's host, without the port
    std::string rule;  // as the log names it
    DecidingList list = DecidingList::None;
    std::string entry;  // the deciding entry's text, with list

    bool operator==(const Decision&) const = default;
};

// The latest decisions, oldest first, from every client thread; the front-ends read a copy.
class RecentDecisions {
  public:
    static constexpr size_t kKept = 200;

    void Add(Decision decision);
    std::vector<Decision> Snapshot() const;
    // How many were ever added: a view refreshes only when it grew.
    uint64_t Added() const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    std::deque<Decision> m_decisions;
    uint64_t m_added = 0;
};

extern RecentDecisions g_recentDecisions;

}  // namespace pexom
