// SPDX-License-Identifier: MIT
#include "server/client_body_sink.h"

#include "config/settings.h"
#include "filter/script_alerts.h"

namespace pexom {

size_t ClientBodySink::Scan(std::span<char> held, bool atEnd) {
    ScriptAlerts alerts(m_connection.m_host, m_connection.m_port, m_connection.m_https.has_value(),
                        m_request.m_path);
    if (m_scan.IsScanning() && m_scan.IsLocalClient() && ServingSettings().m_checkEachScripts) {
        m_sockets.FlushClient();  // the user may be asked: what is ready goes first
    }
    return m_scan.ScanBody(held, atEnd, m_log, &alerts);
}

void ClientBodySink::ToClient(std::span<const std::span<const char>> pieces) {
    if (m_sockets.Client().IsOpen()) {
        m_sockets.SendToClientGathered(pieces);
    }
}

void ClientBodySink::ToCache(std::span<const char> bytes) {
    if (m_cache.IsStoring() && !m_cache.AppendToCacheFile(bytes)) {
        m_log.Line("ERROR: cache file cannot be written, deleted: %s", m_cache.Path().c_str());
    }
}

}  // namespace pexom
