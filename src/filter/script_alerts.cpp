// SPDX-License-Identifier: MIT
#include "filter/script_alerts.h"

#include "config/settings.h"
#include "lists/list_append.h"
#include "lists/list_entry.h"
#include "lists/list_files.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

constexpr size_t kMaxUrlText = 1023;
constexpr size_t kMaxPrefix = 1023;
constexpr size_t kMaxDetail = 255;
constexpr size_t kDetailCutFrom = 32;
constexpr size_t kMaxAlertLine = 100;

AlertSlot g_alertSlot;

enum class Match { Prefix, Exact };

// The decision of the first list that holds the key; a filtering entry is named in flags.
ScriptDecision Lookup(std::string_view key, Match match, ScanFlags& flags) {
    auto in = [&](const UrlList& list) {
        return match == Match::Exact ? list.MatchExact(key) : list.MatchPrefix(key);
    };
    if (auto entry = in(g_lists.m_filtering)) {
        flags.m_listEntry = std::move(entry);
        return ScriptDecision::AlwaysFilter;
    }
    if (in(g_lists.m_nonFiltering)) {
        return ScriptDecision::NeverFilter;
    }
    return ScriptDecision::None;
}

std::string AlertLine(int message) {
    return std::string(CutUtf8(MessageCatalogue::Format(message), kMaxAlertLine));
}

}  // namespace

ScriptDecision LookupScriptDecision(std::string_view host, std::string_view path,
                                    ScanFlags& flags) {
    std::string key = std::string(host) + std::string(path);
    if (auto decision = Lookup(key, Match::Prefix, flags); decision != ScriptDecision::None) {
        return decision;
    }
    size_t dot = host.size() > 1 ? host.find('.', 1) : std::string_view::npos;
    if (dot == std::string_view::npos) {
        return ScriptDecision::None;
    }
    std::string starred(1, '*');
    starred += key.substr(dot);
    if (auto decision = Lookup(starred, Match::Prefix, flags); decision != ScriptDecision::None) {
        return decision;
    }
    size_t last = host.rfind('.');
    size_t secondLast = last > dot ? host.rfind('.', last - 1) : std::string_view::npos;
    if (secondLast == std::string_view::npos) {
        return ScriptDecision::None;  // fewer than three labels
    }
    std::string domain(1, '*');
    domain += host.substr(secondLast);
    switch (Lookup(domain, Match::Exact, flags)) {
        case ScriptDecision::AlwaysFilter:
            return ScriptDecision::AlwaysFilter;
        case ScriptDecision::NeverFilter:
            flags.m_scriptsAllowed = true;
            break;
        case ScriptDecision::None:
            break;
    }
    return ScriptDecision::None;
}

AlertSlot::Claim AlertSlot::WaitAndClaim() {
    std::unique_lock guard(m_lock);
    Claim claim = Claim::AtOnce;
    if (m_claimed) {
        ++m_waiters;
        bool freed = m_freed.wait_for(guard, m_longestWait, [this] { return !m_claimed; });
        --m_waiters;
        if (!freed) {
            return Claim::TimedOut;
        }
        claim = Claim::AfterWait;
    }
    m_claimed = true;
    return claim;
}

void AlertSlot::Free() {
    {
        std::lock_guard guard(m_lock);
        m_claimed = false;
        if (m_waiters == 0) {
            m_shownInPile = 0;
        }
    }
    m_freed.notify_all();
}

bool AlertSlot::IsFree() const {
    std::lock_guard guard(m_lock);
    return !m_claimed;
}

int AlertSlot::Waiters() const {
    std::lock_guard guard(m_lock);
    return m_waiters;
}

int AlertSlot::TakePlace() {
    std::lock_guard guard(m_lock);
    return ++m_shownInPile;
}

AlertSlot& TheAlertSlot() {
    return g_alertSlot;
}

std::string AlertUrlText(std::string_view host, std::string_view path, uint16_t port, bool https) {
    std::string url = https ? "https://" : "http://";
    url += host;
    if (port != (https ? 443 : 80)) {
        url += ':';
        url += std::to_string(port);
    }
    url += path;
    if (url.size() > kMaxUrlText) {
        url.resize(kMaxUrlText);
    }
    return url;
}

std::string ProposedPrefix(std::string_view urlText) {
    std::string rest = NormaliseListEntry(urlText).m_entry;
    size_t slash = rest.rfind('/', rest.find('?'));
    return slash == std::string::npos ? rest : rest.substr(0, slash + 1);
}

std::string ActiveXDetail(std::string_view context) {
    std::string_view detail = context.substr(0, kMaxDetail);
    if (detail.size() > kDetailCutFrom) {
        size_t end = detail.find_first_of("\n\r>)", kDetailCutFrom);
        if (end != std::string_view::npos) {
            bool blank = detail[end] == '\n' || detail[end] == '\r';
            detail = detail.substr(0, blank ? end : end + 1);
        }
    }
    return std::string(detail);
}

ScriptAlerts::SlotWait ScriptAlerts::WaitForAlertSlot(ScanFlags& flags) {
    Log::FlushThreadLines();  // another client's alert may keep this one waiting
    switch (m_slot.WaitAndClaim()) {
        case AlertSlot::Claim::AtOnce:
            return SlotWait::Claimed;
        case AlertSlot::Claim::TimedOut:
            return SlotWait::TimedOut;
        case AlertSlot::Claim::AfterWait:
            break;
    }
    // The alert waited for may have recorded a decision that covers this URL.
    switch (LookupScriptDecision(m_host, m_path, flags)) {
        case ScriptDecision::NeverFilter:
            flags.m_scanActiveX = false;
            flags.m_scriptsAllowed = true;
            break;
        case ScriptDecision::AlwaysFilter:
            flags.DisableAll();
            break;
        case ScriptDecision::None:
            return SlotWait::Claimed;
    }
    m_slot.Free();
    return SlotWait::Settled;
}

std::optional<bool> ScriptAlerts::DecidedWhileWaiting(ScanFlags& flags) {
    switch (WaitForAlertSlot(flags)) {
        case SlotWait::TimedOut:
            return true;
        case SlotWait::Settled:
            return flags.m_activeXDisabled && flags.m_winOpenDisabled && flags.m_refreshDisabled;
        case SlotWait::Claimed:
            break;
    }
    return std::nullopt;
}

bool ScriptAlerts::Show(ScriptAlertRequest alert) {
    Log::FlushThreadLines();
    alert.place = m_slot.TakePlace();
    alert.waiting = [this] { return m_slot.Waiters(); };
    ScriptAlertAnswer answer = TheDesktop().ShowScriptAlert(alert);
    // Recorded before the slot is freed, so a client waiting for it sees the decision.
    RecordStandingDecision(answer);
    m_slot.Free();
    return answer.button == ScriptAlertButton::Disable;
}

bool ScriptAlerts::AskScript(int message, ScanFlags& flags) {
    if (auto decided = DecidedWhileWaiting(flags)) {
        return *decided;
    }
    std::string url = AlertUrlText(m_host, m_path, m_port, m_https);
    std::string prefix = ProposedPrefix(url);
    std::string first = AlertLine(message);
    std::string second = AlertLine(message + 1);
    ScriptAlertRequest alert;
    alert.dialog = ScriptAlertDialog::JavaScript;
    alert.title = kJavaScriptAlertTitle;
    alert.url = url;
    alert.proposedPrefix = prefix;
    alert.firstLine = first;
    alert.secondLine = second;
    return Show(alert);
}

bool ScriptAlerts::AskActiveX(std::string_view context, ScanFlags& flags) {
    if (auto decided = DecidedWhileWaiting(flags)) {
        return *decided;
    }
    std::string url = AlertUrlText(m_host, m_path, m_port, m_https);
    std::string detail = ActiveXDetail(context);
    std::string prefix = ProposedPrefix(url);
    std::string first = AlertLine(kActiveXMessage);
    std::string second = AlertLine(kWindowOpenMessage + 1);
    ScriptAlertRequest alert;
    alert.dialog = ScriptAlertDialog::ActiveX;
    alert.title = kActiveXAlertTitle;
    alert.url = url;
    alert.proposedPrefix = prefix;
    alert.firstLine = first;
    alert.secondLine = second;
    alert.detail = detail;
    return Show(alert);
}

void RecordStandingDecision(const ScriptAlertAnswer& answer) {
    ListType list;
    if (answer.button == ScriptAlertButton::Disable &&
        answer.standing == StandingDecision::AlwaysDisable) {
        list = ListType::Filtering;
    } else if (answer.button == ScriptAlertButton::Enable &&
               answer.standing == StandingDecision::AlwaysEnable) {
        list = ListType::NonFiltering;
    } else {
        return;
    }
    std::string_view typed = TrimBlanks(std::string_view(answer.prefix).substr(0, kMaxPrefix));
    // An empty entry would begin every URL; a line end would write a second entry.
    if (typed.empty() || typed.find_first_of("\r\n") != std::string_view::npos) {
        return;
    }
    NormalisedEntry prefix = NormaliseListEntry(typed);
    if (prefix.m_problem == EntryProblem::None) {
        AppendToList(ServingSettings().m_iniPath, list, prefix.m_entry);
    }
}

}  // namespace pexom
