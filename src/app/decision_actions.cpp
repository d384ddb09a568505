// SPDX-License-Identifier: MIT
#include "app/decision_actions.h"

#include "lists/list_append.h"
#include "lists/list_files.h"
#include "report/log.h"

namespace pexom {

namespace {

// Takes the entry off the list in memory and off its file beside the settings.
bool TakeOffList(std::string_view settingsPath, ListType type, const std::string& entry) {
    UrlList& list = ListOfType(type);
    auto path = ListFilePath(settingsPath, ListFileOfType(type));
    if (!path || !list.Remove(entry)) {
        return false;
    }
    if (!SaveUrlList(*path, list)) {
        list.Insert(entry);
        return false;
    }
    Log::AddLine("URL " + entry + " is taken off the " + std::string(ListDisplayName(type)) + ".");
    return true;
}

ActionResult FileSite(std::string_view settingsPath, ListType type, const std::string& site) {
    std::string name(ListDisplayName(type));
    if (ListOfType(type).Contains(site)) {
        return {false, site + " is in the " + name + " already."};
    }
    if (!AppendToList(settingsPath, type, site)) {
        return {false, "Cannot write " + std::string(ListFileOfType(type)) + "."};
    }
    return {true, site + " is added to the " + name + "."};
}

bool IsScript(DecisionKind kind) {
    return kind == DecisionKind::WinOpen || kind == DecisionKind::Refresh ||
           kind == DecisionKind::ActiveX;
}

}  // namespace

std::string SiteEntry(const Decision& decision) {
    return decision.host + "/";
}

ActionResult AllowSite(std::string_view settingsPath, const Decision& decision) {
    if (decision.host.empty()) {
        return {false, "The decision names no site."};
    }
    if (decision.kind == DecisionKind::Banner) {
        return {false,
                "The banner rule is no list's: it is lifted only for every site, by "
                "turning off prohibit_ads in the setup."};
    }
    if (decision.kind == DecisionKind::Rejected) {
        if (decision.list != DecidingList::Reject ||
            !TakeOffList(settingsPath, ListType::Reject, decision.entry)) {
            return {false, "'" + decision.entry + "' is not in the reject list any more."};
        }
        return {true, "'" + decision.entry + "' is taken off the reject list."};
    }
    std::string taken;
    if (decision.list == DecidingList::Filtering &&
        TakeOffList(settingsPath, ListType::Filtering, decision.entry)) {
        taken = "'" + decision.entry + "' is taken off the filtering list; ";
    }
    ActionResult filed = FileSite(settingsPath, ListType::NonFiltering, SiteEntry(decision));
    filed.message = taken + filed.message;
    filed.done = filed.done || !taken.empty();
    return filed;
}

ActionResult AlwaysBlockSite(std::string_view settingsPath, const Decision& decision) {
    if (decision.host.empty()) {
        return {false, "The decision names no site."};
    }
    if (decision.kind == DecisionKind::Rejected) {
        return {false, "The reject list refuses it already."};
    }
    ListType type = IsScript(decision.kind) ? ListType::Filtering : ListType::Reject;
    return FileSite(settingsPath, type, SiteEntry(decision));
}

}  // namespace pexom
