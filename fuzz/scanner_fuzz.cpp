// SPDX-License-Identifier: MIT
// The script scanner over a page body in random receives: every byte goes on exactly once, in
// place and in order, the scanner never keeps back more than it may, and the end lets all go.
#include <array>
#include <string>

#include "filter/scan_state.h"
#include "fuzz_support.h"
#include "http/body_pipeline.h"
#include "report/client_log.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

// Hosts with and without the host rules.
constexpr std::array<std::string_view, 8> kHosts = {
    "www.example.com",     "ad.example.jp",     "www.geocities.co.jp", "members.tripod.com",
    "www.fortunecity.com", "www.angelfire.com", "members.example.org", "localhost"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t choice = input.Byte();
    std::string_view host = kHosts[input.Byte() % kHosts.size()];
    pexom::fuzz::SplitPlan plan(input.Byte());
    std::string_view body = input.Rest();

    ScanSettings settings;
    settings.m_detectActiveX = (choice & 1) != 0;
    settings.m_detectWinOpen = (choice & 2) != 0;
    settings.m_detectRefreshUrl = (choice & 4) != 0;
    settings.m_fixer = (choice & 8) != 0;
    ScanState state((choice & 16) != 0);
    state.ArmScriptScan(host, "/index.html", false, 2, settings);
    ClientLogger log(3);

    std::string held;
    std::string sent;
    size_t at = 0;
    auto offer = [&](bool atEnd) {
        size_t go = state.ScanBody(std::span<char>(held.data(), held.size()), atEnd, log, nullptr,
                                   settings);
        Check(go <= held.size(), "the scanner lets go only of what it holds", held);
        if (atEnd) {
            Check(go == held.size(), "at the end of the body everything goes", held);
        } else if (go == 0) {
            Check(held.size() <= kMaxHeldText, "the scanner keeps back at most 2048 bytes", held);
        }
        sent += held.substr(0, go);
        held.erase(0, go);
    };
    while (at < body.size()) {
        size_t take = std::min(plan.Next(kMaxReceive - held.size()), body.size() - at);
        held += body.substr(at, take);
        at += take;
        offer(at == body.size() && (choice & 0x80) != 0);
    }
    offer(true);
    Check(sent.size() == body.size(), "the scanned text keeps its length", body);
    if (!settings.AnyDetection() && !settings.m_fixer) {
        Check(sent == body, "a page nothing scans goes as it came", body);
    }
    // Rewrites neutralise calls and tags in place: the text ends at a NUL, so no NUL moves, and
    // a rewrite never writes a line end.
    for (size_t i = 0; i < body.size(); ++i) {
        Check((sent[i] == '\0') == (body[i] == '\0'), "NULs are never written nor rewritten", body);
        Check((sent[i] != '\r' && sent[i] != '\n') || sent[i] == body[i],
              "a rewrite never writes a line end", body);
    }
    return 0;
}
