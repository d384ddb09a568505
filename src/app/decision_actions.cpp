// SPDX-License-Identifier: MIT
#include "app/decision_actions.h"

#include "lists/list_append.h"
#include "lists/list_files.h"
#include "report/log.h"
#include "report/message_catalogue.h"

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

// The list's name in the user's language (the log keeps ListDisplayName's English).
std::string ListName(ListType type) {
    switch (type) {
        case ListType::Reject:
            return MessageCatalogue::Format(5227);
        case ListType::Filtering:
            return MessageCatalogue::Format(5228);
        case ListType::NonFiltering:
            return MessageCatalogue::Format(5229);
        case ListType::CacheUrls1:
        case ListType::CacheUrls2:
        case ListType::CacheUrls3:
        case ListType::CacheUrls4:
            break;
    }
    return std::string(ListDisplayName(type));
}

ActionResult FileSite(std::string_view settingsPath, ListType type, const std::string& site) {
    std::string name = ListName(type);
    if (ListOfType(type).Contains(site)) {
        return {false, MessageCatalogue::Format(5224, {site, name})};
    }
    if (!AppendToList(settingsPath, type, site)) {
        return {false, MessageCatalogue::Format(5230, {ListFileOfType(type)})};
    }
    return {true, MessageCatalogue::Format(5225, {site, name})};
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
        return {false, MessageCatalogue::Format(5219)};
    }
    if (decision.kind == DecisionKind::Banner) {
        return {false, MessageCatalogue::Format(5220)};
    }
    if (decision.kind == DecisionKind::Rejected) {
        if (decision.list != DecidingList::Reject ||
            !TakeOffList(settingsPath, ListType::Reject, decision.entry)) {
            return {false, MessageCatalogue::Format(5221, {decision.entry})};
        }
        return {true, MessageCatalogue::Format(5222, {decision.entry})};
    }
    std::string taken;
    if (decision.list == DecidingList::Filtering &&
        TakeOffList(settingsPath, ListType::Filtering, decision.entry)) {
        taken = MessageCatalogue::Format(5223, {decision.entry}) + " ";
    }
    ActionResult filed = FileSite(settingsPath, ListType::NonFiltering, SiteEntry(decision));
    filed.message = taken + filed.message;
    filed.done = filed.done || !taken.empty();
    return filed;
}

ActionResult AlwaysBlockSite(std::string_view settingsPath, const Decision& decision) {
    if (decision.host.empty()) {
        return {false, MessageCatalogue::Format(5219)};
    }
    if (decision.kind == DecisionKind::Rejected) {
        return {false, MessageCatalogue::Format(5226)};
    }
    ListType type = IsScript(decision.kind) ? ListType::Filtering : ListType::Reject;
    return FileSite(settingsPath, type, SiteEntry(decision));
}

}  // namespace pexom
