// SPDX-License-Identifier: MIT
#include "server/https_inspection.h"

#include "config/settings.h"
#include "report/log.h"

namespace pexom {

HttpsInspection g_httpsInspection;

void PrepareHttpsInspection() {
    ResetHttpsInspection();
    if (!ServingSettings().m_inspectHttps) {
        return;
    }
    auto folder = DefaultCaFolder();
    if (!folder) {
        Log::AddLine("ERROR: HTTPS not inspected: no home folder holds the local CA");
        return;
    }
    CaOpening opening = OpenLocalCa(*folder, CaMaking::WhenMissing);
    if (!opening.m_ca) {
        Log::AddLine("ERROR: HTTPS not inspected: " + opening.m_reason);
        return;
    }
    if (opening.m_state == CaState::Made) {
        Log::AddLine("HTTPS inspection: a new local CA was made in " + *folder +
                     "; pexom --install-ca adds it to the browsers");
    }
    Log::AddLine("HTTPS inspection: local CA " + opening.m_ca->m_certificate.Fingerprint());
    if (auto keyLog = KeyLogFile()) {
        Log::AddLine("WARNING: " + std::string(kKeyLogVariable) +
                     " is set: the secrets of every inspected session are written to " + *keyLog);
    }
    g_httpsInspection.m_toServers = TlsContext::ForServers();
    if (!g_httpsInspection.m_toServers.IsSet()) {
        Log::AddLine("ERROR: HTTPS not inspected: the trusted certificates cannot be loaded");
        return;
    }
    g_httpsInspection.m_leaves = std::make_unique<LeafContexts>(opening.m_ca);
    g_httpsInspection.m_ca = std::move(opening.m_ca);
}

const char* VerificationReason(TlsResult result) {
    switch (result) {
        case TlsResult::Done:
            return "verified";
        case TlsResult::TimedOut:
            return "no TLS handshake in time";
        case TlsResult::PeerClosed:
            return "server closed the handshake";
        case TlsResult::Expired:
            return "certificate out of its dates";
        case TlsResult::WrongHost:
            return "certificate for another host";
        case TlsResult::Untrusted:
            return "certificate not trusted";
        case TlsResult::CertificateRejected:
            return "certificate rejected";
        case TlsResult::ClientCertificateAsked:
            return "client certificate asked";
        case TlsResult::RefusedByPeer:
            return "server refused the handshake";
        case TlsResult::Failed:
            return "TLS handshake failed";
    }
    return "?";
}

void ResetHttpsInspection() {
    g_httpsInspection.m_toServers = TlsContext();
    g_httpsInspection.m_leaves.reset();
    g_httpsInspection.m_ca.reset();
    g_httpsInspection.m_learnt.Clear();
}

}  // namespace pexom
