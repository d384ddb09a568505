// SPDX-License-Identifier: MIT
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "server/proxy_client.h"

bool ProxyClient::IsRejectedUrl() const {
    return FindRejectEntry(g_lists.m_Reject, m_pszHost + m_pszPath).has_value();
}

bool ProxyClient::UseRelayFor() {
    if (m_bViaRelay && g_lists.m_NonProxyHosts.Size() > 0) {
        m_bViaRelay = !g_lists.m_NonProxyHosts.FindPrefix(m_pszHost).has_value();
    }
    return m_bViaRelay;
}
