// SPDX-License-Identifier: MIT
#include "server/https_inspection.h"

#include "config/settings.h"
#include "report/log.h"

namespace pexom {

HttpsInspection g_httpsInspection;

void PrepareHttpsInspection() {
    ResetHttpsInspection();
    if (!g_settings.m_inspectHttps) {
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
    g_httpsInspection.m_leaves = std::make_unique<LeafContexts>(opening.m_ca);
    g_httpsInspection.m_ca = std::move(opening.m_ca);
}

void ResetHttpsInspection() {
    g_httpsInspection.m_leaves.reset();
    g_httpsInspection.m_ca.reset();
    g_httpsInspection.m_learnt.Clear();
}

}  // namespace pexom
