// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>

#include "cache/cache_entry.h"
#include "filter/scan_state.h"
#include "http/body_sink.h"
#include "report/client_log.h"
#include "server/client_sockets.h"
#include "server/connection.h"
#include "server/request_record.h"

namespace pexom {

// The way out of a body on a client connection: the script scanner (which may ask the user),
// the client's socket while it is open, and the cache file being stored.
class ClientBodySink final : public BodySink {
  public:
    ClientBodySink(ClientSockets& sockets, ScanState& scan, CacheEntry& cache,
                   const Connection& connection, const RequestRecord& request,
                   const ClientLogger& log)
        : m_sockets(sockets),
          m_scan(scan),
          m_cache(cache),
          m_connection(connection),
          m_request(request),
          m_log(log) {}

    size_t Scan(std::span<char> held, bool atEnd) override;
    void ToClient(std::span<const std::span<const char>> pieces) override;
    void ToCache(std::span<const char> bytes) override;

  private:
    ClientSockets& m_sockets;
    ScanState& m_scan;
    CacheEntry& m_cache;
    const Connection& m_connection;
    const RequestRecord& m_request;
    const ClientLogger& m_log;
};

}  // namespace pexom
