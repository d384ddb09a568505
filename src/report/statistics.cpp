// SPDX-License-Identifier: MIT
#include "report/statistics.h"

namespace pexom {

Statistics g_statistics;

StatisticsSnapshot Statistics::Snapshot() const {
    auto read = [this](Count count) {
        return m_counts[static_cast<size_t>(count)].load(std::memory_order_relaxed);
    };
    StatisticsSnapshot counts;
    counts.m_requests = read(Count::Requests);
    counts.m_cacheAnswers = read(Count::CacheAnswers);
    counts.m_cacheBytes = read(Count::CacheBytes);
    counts.m_refusedByList = read(Count::RefusedByList);
    counts.m_refusedBanners = read(Count::RefusedBanners);
    counts.m_neutralisedActiveX = read(Count::NeutralisedActiveX);
    counts.m_neutralisedWinOpen = read(Count::NeutralisedWinOpen);
    counts.m_neutralisedRefresh = read(Count::NeutralisedRefresh);
    counts.m_errors = read(Count::Errors);
    return counts;
}

void Statistics::Reset() {
    for (auto& count : m_counts) {
        count.store(0, std::memory_order_relaxed);
    }
}

std::vector<std::string> StatisticsLines(const StatisticsSnapshot& counts) {
    auto line = [](const char* name, uint64_t value) {
        return std::string(name) + ": " + std::to_string(value);
    };
    return {
        line("requests", counts.m_requests),
        line("answered from the cache", counts.m_cacheAnswers),
        line("bytes from the cache", counts.m_cacheBytes),
        line("refused by the reject list", counts.m_refusedByList),
        line("refused by the banner rule", counts.m_refusedBanners),
        line("neutralised ActiveX objects", counts.m_neutralisedActiveX),
        line("neutralised window.open calls", counts.m_neutralisedWinOpen),
        line("neutralised meta refreshes", counts.m_neutralisedRefresh),
        line("errors", counts.m_errors),
    };
}

}  // namespace pexom
