// SPDX-License-Identifier: MIT
#include "server/inspection_choice.h"

#include <algorithm>

#include "lists/url_matching.h"
#include "platform/tls_certificates.h"

namespace pexom {

const char* ToString(InspectionChoice value) {
    switch (value) {
        case InspectionChoice::Inspect:
            return "Inspect";
        case InspectionChoice::Off:
            return "Off";
        case InspectionChoice::NoCa:
            return "NoCa";
        case InspectionChoice::RemoteClient:
            return "RemoteClient";
        case InspectionChoice::NotAName:
            return "NotAName";
        case InspectionChoice::NeverInspect:
            return "NeverInspect";
        case InspectionChoice::Learnt:
            return "Learnt";
        case InspectionChoice::NotTls:
            return "NotTls";
        case InspectionChoice::NoServerName:
            return "NoServerName";
        case InspectionChoice::OtherServerName:
            return "OtherServerName";
        case InspectionChoice::NoHttp11:
            return "NoHttp11";
    }
    return "?";
}

void PrintTo(InspectionChoice value, std::ostream* out) {
    *out << ToString(value);
}

const char* ReasonText(InspectionChoice value) {
    switch (value) {
        case InspectionChoice::Inspect:
            return "inspected";
        case InspectionChoice::Off:
            return "inspection off";
        case InspectionChoice::NoCa:
            return "no usable CA";
        case InspectionChoice::RemoteClient:
            return "client not on this machine";
        case InspectionChoice::NotAName:
            return "not a host name";
        case InspectionChoice::NeverInspect:
            return "never inspected";
        case InspectionChoice::Learnt:
            return "browser refused pexom's certificate";
        case InspectionChoice::NotTls:
            return "not TLS";
        case InspectionChoice::NoServerName:
            return "no server name";
        case InspectionChoice::OtherServerName:
            return "server name differs";
        case InspectionChoice::NoHttp11:
            return "no http/1.1";
    }
    return "?";
}

InspectionChoice ChooseInspection(const InspectionFacts& facts) {
    if (!facts.m_enabled) {
        return InspectionChoice::Off;
    }
    if (!facts.m_caUsable) {
        return InspectionChoice::NoCa;
    }
    if (!facts.m_localClient) {
        return InspectionChoice::RemoteClient;
    }
    std::string host = HostListForm(facts.m_host);
    if (!IsCertificateHostName(host)) {
        return InspectionChoice::NotAName;
    }
    if (facts.m_neverInspect) {
        return InspectionChoice::NeverInspect;
    }
    if (facts.m_learnt) {
        return InspectionChoice::Learnt;
    }
    if (facts.m_hello == nullptr) {
        return InspectionChoice::NotTls;
    }
    if (!facts.m_hello->m_serverName) {
        return InspectionChoice::NoServerName;
    }
    if (HostListForm(*facts.m_hello->m_serverName) != host) {
        return InspectionChoice::OtherServerName;
    }
    const auto& alpn = facts.m_hello->m_alpn;
    if (alpn && std::find(alpn->begin(), alpn->end(), "http/1.1") == alpn->end()) {
        return InspectionChoice::NoHttp11;
    }
    return InspectionChoice::Inspect;
}

bool LearntHosts::Learn(std::string_view host) {
    std::string name = HostListForm(host);
    std::lock_guard guard(m_lock);
    if (m_hosts.size() >= kMaxLearntHosts) {
        return false;
    }
    return m_hosts.insert(std::move(name)).second;
}

bool LearntHosts::Knows(std::string_view host) const {
    std::string name = HostListForm(host);
    std::lock_guard guard(m_lock);
    return m_hosts.find(name) != m_hosts.end();
}

void LearntHosts::Clear() {
    std::lock_guard guard(m_lock);
    m_hosts.clear();
}

}  // namespace pexom
