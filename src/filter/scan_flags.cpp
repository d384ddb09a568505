// SPDX-License-Identifier: MIT
#include "filter/scan_flags.h"

#include "lists/list_files.h"
#include "report/statistics.h"

namespace pexom {

namespace {

Statistics::Count NeutralisedCount(ScriptKind kind) {
    switch (kind) {
        case ScriptKind::ActiveX:
            return Statistics::Count::NeutralisedActiveX;
        case ScriptKind::WinOpen:
            return Statistics::Count::NeutralisedWinOpen;
        case ScriptKind::Refresh:
            break;
    }
    return Statistics::Count::NeutralisedRefresh;
}

}  // namespace

bool& ScanFlags::DisabledFlag(ScriptKind kind) {
    switch (kind) {
        case ScriptKind::ActiveX:
            return m_activeXDisabled;
        case ScriptKind::WinOpen:
            return m_winOpenDisabled;
        case ScriptKind::Refresh:
            break;
    }
    return m_refreshDisabled;
}

std::string ScanFlags::DisabledReason(ScriptKind kind) const {
    switch (m_disabledBy[static_cast<size_t>(kind)]) {
        case DisabledBy::List:
            return m_listEntry ? DecidingEntryText(kFilteringListFile, *m_listEntry)
                               : std::string(kFilteringListFile);
        case DisabledBy::Answer:
            return "your answer";
        case DisabledBy::Setting:
            break;
    }
    switch (kind) {
        case ScriptKind::ActiveX:
            return "detect_activex is on";
        case ScriptKind::WinOpen:
            return "detect_winopen is on";
        case ScriptKind::Refresh:
            break;
    }
    return "detect_refreshurl is on";
}

std::string_view DisabledKindText(ScriptKind kind) {
    switch (kind) {
        case ScriptKind::ActiveX:
            return "disabled ActiveX";
        case ScriptKind::WinOpen:
            return "disabled window.open";
        case ScriptKind::Refresh:
            break;
    }
    return "disabled refresh";
}

bool DecideToDisable(ScanFlags& flags, ScriptKind kind, std::string_view context,
                     ScriptAsker* asker) {
    size_t index = static_cast<size_t>(kind);
    if (asker != nullptr && !flags.DisabledFlag(kind)) {
        bool disable = false;
        switch (kind) {
            case ScriptKind::ActiveX:
                disable = asker->AskActiveX(context, flags);
                break;
            case ScriptKind::WinOpen:
                disable = asker->AskScript(kWindowOpenMessage, flags);
                break;
            case ScriptKind::Refresh:
                disable = asker->AskScript(kRefreshMessage, flags);
                break;
        }
        if (!disable) {
            switch (kind) {
                case ScriptKind::ActiveX:
                    flags.m_scanActiveX = false;
                    break;
                case ScriptKind::WinOpen:
                    flags.m_scriptsAllowed = true;
                    break;
                case ScriptKind::Refresh:
                    flags.m_scanRefresh = false;
                    break;
            }
            return false;
        }
        flags.m_disabledBy[index] = DisabledBy::Answer;
    } else if (!flags.DisabledFlag(kind)) {
        flags.m_disabledBy[index] = DisabledBy::Setting;
    }
    flags.DisabledFlag(kind) = true;
    ++flags.m_neutralised[index];
    g_statistics.Add(NeutralisedCount(kind));
    return true;
}

}  // namespace pexom
