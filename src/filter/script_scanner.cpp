// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

namespace pexom {

// Placeholders until the script-filter issue: nothing is armed and every held byte may go
// unchanged.
void ProxyClient::ArmScriptScan() {}

int ProxyClient::ScanBody(bool) {
    return m_remoteRemain;
}

}  // namespace pexom
