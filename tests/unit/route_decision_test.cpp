// SPDX-License-Identifier: MIT
#include "server/route_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

namespace pexom {

namespace {

struct RouteCase {
    const char* name;
    Method method;
    const char* host;
    const char* path;  // a query after '?'
    RouteFacts facts;
    Route route;
    bool noCache = false;
    HeadError error = HeadError::None;
};

RequestHead HeadOf(const RouteCase& c) {
    RequestHead head;
    head.m_method = c.method;
    head.m_error = c.error;
    head.m_noCache = c.noCache;
    head.m_url.m_host = c.host;
    std::string_view path = c.path;
    head.m_url.m_path = std::string(path.substr(0, path.find('?')));
    if (path.find('?') != std::string_view::npos) {
        head.m_url.m_query = std::string(path.substr(path.find('?')));
    }
    return head;
}

TEST(RouteDecision, EachCheckInItsOrder) {
    // Facts: rejected, offline, hasCopy, prohibitAds.
    constexpr RouteFacts kOnline{false, false, false, false};
    constexpr RouteFacts kOffline{false, true, false, false};
    constexpr RouteFacts kCopy{false, false, true, false};
    constexpr RouteFacts kOfflineCopy{false, true, true, false};
    constexpr RouteFacts kRejected{true, false, false, false};
    constexpr RouteFacts kRejectedOffline{true, true, false, false};
    constexpr RouteFacts kRejectedCopy{true, false, true, false};
    constexpr RouteFacts kNoAds{false, false, false, true};
    constexpr RouteFacts kNoAdsCopy{false, false, true, true};
    constexpr RouteFacts kNoAdsOffline{false, true, false, true};
    constexpr RouteFacts kNoAdsOfflineCopy{false, true, true, true};
    constexpr Method kGet = Method::Get;
    const RouteCase cases[] = {
        {"forward", kGet, "h.net", "/a.html", kOnline, Route::Forward},
        {"post forward", Method::Post, "h.net", "/form", kOnline, Route::Forward},
        // A CONNECT asks the list and the line.
        {"tunnel", Method::Connect, "h.net", "", kOnline, Route::Tunnel},
        {"tunnel off line", Method::Connect, "h.net", "", kOffline, Route::NoTunnel},
        {"tunnel rejected", Method::Connect, "h.net", "", kRejected, Route::Reject},
        {"tunnel rejected off line", Method::Connect, "h.net", "", kRejectedOffline, Route::Reject},
        // The list comes before everything the head says, and before the line.
        {"rejected", kGet, "h.net", "/a", kRejected, Route::Reject},
        {"rejected before malformed", kGet, "h.net", "/a", kRejected, Route::Reject, false,
         HeadError::CodedBody},
        {"rejected off line", Method::Post, "h.net", "/a", kRejectedOffline, Route::Reject},
        {"rejected with a copy", kGet, "h.net", "/a.gif", kRejectedCopy, Route::Reject},
        {"malformed", kGet, "h.net", "/a", kOffline, Route::Malformed, false,
         HeadError::AmbiguousLine},
        {"post off line", Method::Post, "h.net", "/a", kOfflineCopy, Route::NeedsLine},
        {"head off line", Method::Head, "h.net", "/a", kOffline, Route::NeedsLine, true},
        // Banners: by host or path, before any copy answers; never for a fresh copy.
        {"banner host", kGet, "ads.h.net", "/a.gif", kNoAds, Route::Banner},
        {"banner host part", kGet, "x.valueclick.net", "/", kNoAdsCopy, Route::Banner},
        {"banner path", kGet, "h.net", "/ad/1.gif", kNoAds, Route::Banner},
        {"banner path with a copy", kGet, "h.net", "/ad/1.gif", kNoAdsCopy, Route::Banner},
        {"banner copy off line", kGet, "h.net", "/ads/1.gif", kNoAdsOfflineCopy, Route::Banner},
        {"banner copy allowed", kGet, "h.net", "/ad/1.gif", kCopy, Route::FromCache},
        {"banner asked fresh", kGet, "ads.h.net", "/a.gif", kNoAds, Route::Forward, true},
        {"banner asked fresh off line", kGet, "h.net", "/ad/1.gif", kNoAdsOfflineCopy,
         Route::Banner, true},
        {"banners allowed", kGet, "ads.h.net", "/a.gif", kOnline, Route::Forward},
        {"banner before off line", kGet, "ads.h.net", "/a.gif", kNoAdsOffline, Route::Banner},
        {"not available", kGet, "h.net", "/a.html", kOffline, Route::NotAvailable},
        // Off line a copy answers whatever it is; on line only an image without a query.
        {"off line copy", kGet, "h.net", "/a.html?q", kOfflineCopy, Route::FromCache},
        {"image copy", kGet, "h.net", "/a.gif", kCopy, Route::FromCache},
        {"image copy with a query", kGet, "h.net", "/a.gif?q", kCopy, Route::Forward},
        {"page copy", kGet, "h.net", "/a.html", kCopy, Route::Forward},
        {"image copy asked fresh", kGet, "h.net", "/a.gif", kCopy, Route::Forward, true},
        {"post with a copy", Method::Post, "h.net", "/a.gif", kCopy, Route::Forward},
    };
    for (const RouteCase& c : cases) {
        EXPECT_EQ(DecideRoute(HeadOf(c), c.facts), c.route) << c.name;
    }
}

// The log and the answer page name the banner rule that matched: the first by the rules' order.
TEST(RouteDecision, TheBannerRuleIsNamed) {
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"ads.h.net", "/banner/a.gif", "host begins with \"ads.\""},
        {"x.valueclick.net", "/", "host contains \"valueclick\""},
        {"h.net", "/cmdata/1.gif", "path begins with \"/cmdata/\""},
        {"h.net", "/x/advertise.png", "path contains \"advertise\""},
        {"road.h.net", "/x/ad/1.gif", std::nullopt},
    };
    for (const auto& [host, path, rule] : cases) {
        EXPECT_EQ(BannerRuleFor(host, path), rule) << host << path;
    }
}

// A copy answers in a forwarded request's place unless banners are refused and it is one.
TEST(RouteDecision, ACopyStandsInForItsServerButNeverABanners) {
    const RouteCase cases[] = {
        {"page copy", Method::Get, "h.net", "/a.html", {false, false, true, false}, Route::Forward},
        {"no copy", Method::Get, "h.net", "/a.html", {false, false, false, false}, Route::Forward},
        {"banner copy allowed",
         Method::Get,
         "h.net",
         "/ads/a.gif",
         {false, false, true, false},
         Route::Forward},
        {"banner copy refused",
         Method::Get,
         "h.net",
         "/ads/a.gif",
         {false, false, true, true},
         Route::Forward,
         true},
        {"banner host refused",
         Method::Get,
         "ads.h.net",
         "/a.gif",
         {false, false, true, true},
         Route::Forward,
         true},
        {"other copy refusing",
         Method::Get,
         "h.net",
         "/a.gif",
         {false, false, true, true},
         Route::Forward,
         true},
    };
    const bool standsIn[] = {true, false, true, false, false, true};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(CopyMayStandIn(HeadOf(cases[i]), cases[i].facts), standsIn[i]) << cases[i].name;
    }
}

}  // namespace

}  // namespace pexom
