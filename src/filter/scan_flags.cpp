// SPDX-License-Identifier: MIT
#include "filter/scan_flags.h"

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

bool DecideToDisable(ScanFlags& flags, ScriptKind kind, std::string_view context,
                     ScriptAsker* asker) {
    if (asker != nullptr && !flags.DisabledFlag(kind)) {
        bool disable = false;
        switch (kind) {
            case ScriptKind::ActiveX:
                disable = asker->AskActiveX(context, flags);
                break;
            case ScriptKind::WinOpen:
                disable = asker->AskScript(0, flags);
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
    }
    flags.DisabledFlag(kind) = true;
    g_statistics.Add(NeutralisedCount(kind));
    return true;
}

}  // namespace pexom
