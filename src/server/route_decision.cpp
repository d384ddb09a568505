// SPDX-License-Identifier: MIT
#include "server/route_decision.h"

#include <ostream>

#include "cache/resource_kinds.h"
#include "text/text_pieces.h"

namespace pexom {

const char* ToString(Route route) {
    switch (route) {
        case Route::Tunnel:
            return "Tunnel";
        case Route::NoTunnel:
            return "NoTunnel";
        case Route::Reject:
            return "Reject";
        case Route::Malformed:
            return "Malformed";
        case Route::NeedsLine:
            return "NeedsLine";
        case Route::Banner:
            return "Banner";
        case Route::NotAvailable:
            return "NotAvailable";
        case Route::FromCache:
            return "FromCache";
        case Route::Forward:
            return "Forward";
    }
    return "?";
}

std::optional<std::string> BannerRuleFor(std::string_view host, std::string_view path) {
    auto rule = [](const char* where, std::string_view word) {
        return std::string(where) + " \"" + std::string(word) + "\"";
    };
    for (std::string_view prefix : {"ad.", "adimg.", "adv.", "ads."}) {
        if (host.starts_with(prefix)) {
            return rule("host begins with", prefix);
        }
    }
    for (std::string_view part :
         {"banner", "valuecommerce", "valueclick", "clclick", "custom-click", "cyberclick"}) {
        if (Contains(host, part)) {
            return rule("host contains", part);
        }
    }
    for (std::string_view prefix : {"/ad/", "/cm/", "/adv/", "/adclick", "/cmdata/"}) {
        if (path.starts_with(prefix)) {
            return rule("path begins with", prefix);
        }
    }
    for (std::string_view part : {"/ads/", "advertise"}) {
        if (Contains(path, part)) {
            return rule("path contains", part);
        }
    }
    return std::nullopt;
}

bool LooksLikeBanner(std::string_view host, std::string_view path) {
    return BannerRuleFor(host, path).has_value();
}

// The lists and the banner rule come before any answer from the cache: a copy kept before a
// URL was listed, or before banners were refused, is never shown.
Route DecideRoute(const RequestHead& head, const RouteFacts& facts) {
    if (facts.rejected) {
        return Route::Reject;
    }
    if (head.m_method == Method::Connect) {
        return facts.offline ? Route::NoTunnel : Route::Tunnel;
    }
    if (head.m_error != HeadError::None) {
        return Route::Malformed;
    }
    const RequestUrl& url = head.m_url;
    if ((head.m_method == Method::Post || head.m_method == Method::Head) && facts.offline) {
        return Route::NeedsLine;
    }
    // A banner asked for fresh goes to its server, but off line there is none to ask.
    if (facts.prohibitAds && (!head.m_noCache || facts.offline) &&
        LooksLikeBanner(url.m_host, url.m_path)) {
        return Route::Banner;
    }
    if (!facts.hasCopy && facts.offline) {
        return Route::NotAvailable;
    }
    // Images and other binary files without a query are taken as unchanging.
    if (head.m_method == Method::Get && facts.hasCopy &&
        (facts.offline ||
         (!head.m_noCache && IsBinaryKind(ContentKindOfPath(url.m_path)) && url.m_query.empty()))) {
        return Route::FromCache;
    }
    return Route::Forward;
}

bool CopyMayStandIn(const RequestHead& head, const RouteFacts& facts) {
    return facts.hasCopy &&
           !(facts.prohibitAds && LooksLikeBanner(head.m_url.m_host, head.m_url.m_path));
}

void PrintTo(Route route, std::ostream* out) {
    *out << ToString(route);
}

}  // namespace pexom
