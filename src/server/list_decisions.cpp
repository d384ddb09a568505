// SPDX-License-Identifier: MIT
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "server/request_rules.h"

namespace pexom {

std::optional<ListEntry> RejectingEntry(const std::string& host, const std::string& path) {
    return FindRejectEntry(g_lists.m_reject, host + path);
}

bool UseRelayFor(bool viaRelay, const std::string& host) {
    if (viaRelay && g_lists.m_nonProxyHosts.Size() > 0) {
        return !g_lists.m_nonProxyHosts.FindPrefix(host).has_value();
    }
    return viaRelay;
}

}  // namespace pexom
