// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pexom {

// What the proxy has done since it started, counted by every thread where the decision is
// made; the front-ends read a snapshot. Relaxed atomics: each count is exact, a snapshot of
// several counts is not one instant.
struct StatisticsSnapshot {
    uint64_t m_requests = 0;
    uint64_t m_cacheAnswers = 0;
    uint64_t m_cacheBytes = 0;
    uint64_t m_refusedByList = 0;
    uint64_t m_refusedBanners = 0;
    uint64_t m_neutralisedActiveX = 0;
    uint64_t m_neutralisedWinOpen = 0;
    uint64_t m_neutralisedRefresh = 0;
    uint64_t m_errors = 0;

    bool operator==(const StatisticsSnapshot&) const = default;
};

class Statistics {
  public:
    enum class Count {
        Requests,
        CacheAnswers,
        CacheBytes,
        RefusedByList,
        RefusedBanners,
        NeutralisedActiveX,
        NeutralisedWinOpen,
        NeutralisedRefresh,
        Errors,
    };

    void Add(Count count, uint64_t amount = 1) {
        m_counts[static_cast<size_t>(count)].fetch_add(amount, std::memory_order_relaxed);
    }
    StatisticsSnapshot Snapshot() const;
    void Reset();

  private:
    static constexpr size_t kCounts = static_cast<size_t>(Count::Errors) + 1;
    std::atomic<uint64_t> m_counts[kCounts] = {};
};

extern Statistics g_statistics;

// The counts as the console's report prints them, one "name: value" line each.
std::vector<std::string> StatisticsLines(const StatisticsSnapshot& counts);

}  // namespace pexom
