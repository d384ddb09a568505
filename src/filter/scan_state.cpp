// SPDX-License-Identifier: MIT
#include "filter/scan_state.h"

#include <algorithm>

#include "cache/resource_kinds.h"
#include "filter/activex_scanner.h"
#include "filter/host_rules.h"
#include "filter/move_resize_rule.h"
#include "filter/page_text.h"
#include "filter/refresh_scanner.h"
#include "filter/script_alerts.h"
#include "filter/window_open_scanner.h"
#include "platform/clock.h"
#include "report/recent_decisions.h"

namespace pexom {

namespace {

DecisionKind DecisionKindOf(ScriptKind kind) {
    switch (kind) {
        case ScriptKind::ActiveX:
            return DecisionKind::ActiveX;
        case ScriptKind::WinOpen:
            return DecisionKind::WinOpen;
        case ScriptKind::Refresh:
            break;
    }
    return DecisionKind::Refresh;
}

constexpr bool IsSeparator(char c) {
    return c == '\n' || c == '\r' || c == '>' || c == ';';
}

}  // namespace

ScanSettings ScanSettings::From(const Settings& settings) {
    return ScanSettings{settings.m_detectActiveX, settings.m_detectWinOpen,
                        settings.m_detectRefreshUrl, settings.m_checkEachScripts, settings.m_fixer};
}

ScanSettings CurrentScanSettings() {
    return ScanSettings::From(ServingSettings());
}

void ScanState::Reset() {
    m_flags = ScanFlags{};
    m_url.clear();
    m_host.clear();
    m_notTextCount = 0;
    m_whiteSpaceSent = false;
}

bool ScanState::ArmScriptScan(std::string_view host, std::string_view path, bool headRequest,
                              int contentKind, const ScanSettings& settings) {
    if (headRequest || !settings.AnyDetection() || !IsScannableKind(contentKind)) {
        return false;
    }
    m_flags.m_scanActiveX = settings.m_detectActiveX;
    m_flags.m_scanWinOpen = settings.m_detectWinOpen;
    m_flags.m_scanRefresh = settings.m_detectRefreshUrl;
    m_host = host;
    m_flags.m_fix = HostRulesFor(host);
    if (m_flags.m_fix.Any()) {
        m_flags.m_scriptsAllowed = true;
    }
    switch (LookupScriptDecision(host, path, m_flags)) {
        case ScriptDecision::NeverFilter:
            m_flags.m_scanActiveX = false;
            m_flags.m_scriptsAllowed = true;
            break;
        case ScriptDecision::AlwaysFilter:
            m_flags.DisableAll();
            m_flags.m_disabledBy.fill(DisabledBy::List);
            break;
        case ScriptDecision::None:
            break;
    }
    return true;
}

void ScanState::OnStatus(int status, const ScanSettings& settings) {
    if (status != 200 && status != 100) {
        m_flags.m_scanActiveX = settings.m_detectActiveX;
        m_flags.m_scanWinOpen = settings.m_detectWinOpen;
        m_flags.m_scanRefresh = settings.m_detectRefreshUrl;
    }
}

void ScanState::OnContentType(std::string_view line) {
    if (line.find("text") == std::string_view::npos &&
        line.find("script") == std::string_view::npos) {
        StopScanning();
    }
}

size_t ScanState::Release(std::span<char> held, size_t count) {
    if (count > 0) {
        m_whiteSpaceSent = IsWhiteSpace(held[count - 1]);
    }
    return count;
}

size_t ScanState::ScanBody(std::span<char> held, bool atEnd, const ClientLogger& log,
                           ScriptAsker* asker, const ScanSettings& settings) {
    if (!m_flags.AnyScan()) {
        return Release(held, held.size());
    }
    // The scanners read the text up to its first NUL, as a C string of the block.
    size_t textEnd = static_cast<size_t>(std::find(held.begin(), held.end(), '\0') - held.begin());
    size_t cut = held.size();
    if (!atEnd) {
        auto text = held.first(textEnd);
        auto last = std::find_if(text.rbegin(), text.rend(), IsSeparator);
        cut = static_cast<size_t>(text.rend() - last);
        if (cut == 0) {
            if (held.size() <= kMaxHeldText) {
                return 0;
            }
            if (++m_notTextCount == 1) {
                log.WindowLine("WARNING: the data maybe not a text.");
            } else {
                StopScanning();
            }
            return Release(held, held.size());
        }
    }
    if (cut < kMinScannedPiece) {
        return Release(held, cut);
    }

    auto text = held.first(std::min(cut, textEnd));
    std::array<int, kScriptKinds> before = m_flags.m_neutralised;
    ScriptAsker* ask = settings.m_checkEachScripts && m_localClient ? asker : nullptr;
    if (m_flags.m_scanWinOpen) {
        ScanWindowOpen(text, m_flags, ask, m_whiteSpaceSent);
    }
    if (!m_flags.m_scriptsAllowed && m_flags.m_scanRefresh) {
        ScanRefresh(text, m_flags, ask);
    }
    if (m_flags.m_scanActiveX) {
        ScanActiveX(text, m_flags, ask);
    }
    if (settings.m_fixer) {
        ApplyMoveResizeRule(text);
    }
    LogNeutralised(before, log);
    return Release(held, cut);
}

void ScanState::LogNeutralised(const std::array<int, kScriptKinds>& before,
                               const ClientLogger& log) const {
    for (ScriptKind kind : {ScriptKind::WinOpen, ScriptKind::Refresh, ScriptKind::ActiveX}) {
        size_t index = static_cast<size_t>(kind);
        if (before[index] == m_flags.m_neutralised[index]) {
            continue;  // most blocks neutralise nothing: no reason is worded for them
        }
        std::string_view what = DisabledKindText(kind);
        std::string reason = m_flags.DisabledReason(kind);
        for (int hit = before[index]; hit < m_flags.m_neutralised[index]; ++hit) {
            log.Line("%.*s: %s (%s)", static_cast<int>(what.size()), what.data(), m_url.c_str(),
                     reason.c_str());
            Decision decision{.time = UnixTimeNow(),
                              .kind = DecisionKindOf(kind),
                              .url = m_url,
                              .host = m_host,
                              .rule = reason,
                              .list = DecidingList::None,
                              .entry = {}};
            if (m_flags.m_disabledBy[index] == DisabledBy::List && m_flags.m_listEntry) {
                decision.list = DecidingList::Filtering;
                decision.entry = m_flags.m_listEntry->text;
            }
            g_recentDecisions.Add(std::move(decision));
        }
    }
}

}  // namespace pexom
