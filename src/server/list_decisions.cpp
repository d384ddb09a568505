// SPDX-License-Identifier: MIT
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "server/proxy_client.h"

namespace pexom {

bool ProxyClient::IsRejectedUrl() const {
    return FindRejectEntry(g_lists.m_reject, m_host + m_path).has_value();
}

bool ProxyClient::UseRelayFor() {
    if (m_viaRelay && g_lists.m_nonProxyHosts.Size() > 0) {
        m_viaRelay = !g_lists.m_nonProxyHosts.FindPrefix(m_host).has_value();
    }
    return m_viaRelay;
}

}  // namespace pexom
