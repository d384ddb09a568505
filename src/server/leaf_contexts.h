// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/local_ca.h"
#include "platform/tls_stream.h"

namespace pexom {

inline constexpr size_t kMaxLeafContexts = 1000;

// The ready server sides of inspected hosts: for each host a context presenting a leaf of the
// local CA, kept in memory only, the least recently used going first when the set is full, and
// made anew a day before its leaf expires. Shared by the client threads.
class LeafContexts {
  public:
    explicit LeafContexts(std::shared_ptr<const LocalCa> ca, size_t capacity = kMaxLeafContexts);

    // The context for host (a name IsCertificateHostName accepts, in lower case, without a
    // trailing dot): the kept one, or one made now with a fresh P-256 key. Empty when no
    // leaf can be made for the name. now: seconds since 1970 UTC.
    TlsContext ForHost(std::string_view host, int64_t now);
    size_t Size() const;

  private:
    struct Entry {
        std::string m_host;
        TlsContext m_context;
        int64_t m_renewAt = 0;
    };

    std::shared_ptr<const LocalCa> m_ca;
    size_t m_capacity;
    mutable std::mutex m_lock;
    std::list<Entry> m_order;  // the most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byHost;
};

}  // namespace pexom
