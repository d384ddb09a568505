// SPDX-License-Identifier: MIT
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "server/request_head.h"

namespace pexom {

// Where a request goes, in the order the checks are made.
enum class Route {
    Reject,        // the URL, or the host of a CONNECT, is on the reject list
    Tunnel,        // a CONNECT: the connection becomes a tunnel to its target
    NoTunnel,      // a CONNECT off line: answered, never tunnelled
    Malformed,     // a header line refuses the head
    NeedsLine,     // a POST or HEAD off line
    Banner,        // looks like an advertisement
    NotAvailable,  // off line without a cached copy
    FromCache,     // the cached copy answers
    Forward,       // to the server or the relay proxy
};

const char* ToString(Route route);
void PrintTo(Route route, std::ostream* out);

// What the decision needs beyond the head, as plain values: the lists' verdict, the line's
// state, the cache's and the settings'. A CONNECT asks only for rejected and offline.
struct RouteFacts {
    bool rejected = false;  // by the reject list
    bool offline = false;
    bool hasCopy = false;      // the cache holds a copy of the URL
    bool prohibitAds = false;  // the setting that refuses banners
};

// The route of a head whose request line holds.
Route DecideRoute(const RequestHead& head, const RouteFacts& facts);

// Whether the copy of a forwarded request may answer in the server's place (a server that
// cannot be reached, a 304): never a banner's while banners are refused (one asked for fresh
// is forwarded, and its copy is not shown).
bool CopyMayStandIn(const RequestHead& head, const RouteFacts& facts);

// Whether host and path look like an advertisement's.
bool LooksLikeBanner(std::string_view host, std::string_view path);
// The banner rule they fall under, as the log and the answer page name it
// ("host begins with \"ad.\""), or none.
std::optional<std::string> BannerRuleFor(std::string_view host, std::string_view path);

}  // namespace pexom
