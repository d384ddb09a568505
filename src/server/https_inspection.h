// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "config/local_ca.h"
#include "server/inspection_choice.h"
#include "server/leaf_contexts.h"

namespace pexom {

// What inspected HTTPS needs process-wide: the local CA, when inspection is on and the CA is
// usable, and the ready leaves it signed. Set while the listener is stopped; read by the
// client threads.
struct HttpsInspection {
    std::shared_ptr<const LocalCa> m_ca;
    std::unique_ptr<LeafContexts> m_leaves;
    // The sessions to servers: each verified against the system's store (or SSL_CERT_FILE's).
    TlsContext m_toServers;
    LearntHosts m_learnt;  // kept for the run, cleared at the next start

    bool IsUsable() const { return m_ca != nullptr && m_toServers.IsSet(); }
};

extern HttpsInspection g_httpsInspection;

// With inspect_https on: opens the local CA of DefaultCaFolder(), made on this first start
// when there is none, and logs what was found; a CA that cannot be used (a key others may
// read, a key of another user...) leaves inspection off with one ERROR line saying why.
// With the setting off, inspection is off and the CA is not looked at. SSLKEYLOGFILE, when
// set, is warned about.
void PrepareHttpsInspection();

// Inspection off, the CA and the leaves dropped (for tests and the next start).
void ResetHttpsInspection();

// The handshake waits of both sides, and the wait for the first bytes of a CONNECT.
inline constexpr int kTlsHandshakeMs = 10000;
inline constexpr int kFirstBytesMs = 5000;

// The REASON of "HTTPS not inspected (REASON): HOST" when the server's side of the session
// did not come about.
const char* VerificationReason(TlsResult result);

}  // namespace pexom
