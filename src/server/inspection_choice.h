// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "server/client_hello.h"

namespace pexom {

// Whether a CONNECT tunnel is looked inside, and why not: the rules that come before any TLS of
// pexom's own. Every reason but Off is logged as "HTTPS not inspected (REASON): HOST".
enum class InspectionChoice {
    Inspect,
    Off,              // inspect_https is off: the tunnel of today
    NoCa,             // the local CA cannot be used
    RemoteClient,     // the browser is not on this machine
    NotAName,         // the CONNECT host is an IP literal, or no name a certificate may carry
    NeverInspect,     // NeverInspect.lst names the host
    Learnt,           // a browser refused pexom's certificate for the host during this run
    NotTls,           // the server spoke first, or the browser's first bytes are no ClientHello
    NoServerName,     // the ClientHello names no server
    OtherServerName,  // the ClientHello names another server than the CONNECT host
    NoHttp11,         // the ClientHello's ALPN list leaves http/1.1 out
};

const char* ToString(InspectionChoice value);
void PrintTo(InspectionChoice value, std::ostream* out);
// The REASON of the log line.
const char* ReasonText(InspectionChoice value);

// What the choice is made from. hello: the browser's ClientHello, read whole; none when the
// server spoke first or the first bytes were no ClientHello.
struct InspectionFacts {
    bool m_enabled = false;
    bool m_caUsable = false;
    bool m_localClient = false;
    std::string_view m_host;
    bool m_neverInspect = false;
    bool m_learnt = false;
    const ClientHello* m_hello = nullptr;
};

// The rules in their order: the setting, the CA, the client, the host, the lists, then the
// hello. The server name compares with the host without regard to ASCII case or one trailing
// dot on either.
InspectionChoice ChooseInspection(const InspectionFacts& facts);

// The hosts whose browser refused pexom's certificate this run (host list form), tunnelled from
// then on. Shared by the client threads; at most kMaxLearntHosts are kept, the first ones.
class LearntHosts {
  public:
    static constexpr size_t kMaxLearntHosts = 10000;

    // False when the host was known already (or the set is full).
    bool Learn(std::string_view host);
    bool Knows(std::string_view host) const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_hosts;
};

}  // namespace pexom
