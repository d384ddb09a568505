// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lists/url_list.h"

namespace pexom {

// The three kinds of undesirable script the scanners look for.
enum class ScriptKind { ActiveX, WinOpen, Refresh };
inline constexpr size_t kScriptKinds = 3;

// What disabled a kind in a response, for the log.
enum class DisabledBy {
    Setting,  // its detection setting, nobody asked
    Answer,   // the user's answer to an alert (or one recorded while this client waited)
    List,     // the filtering list's entry
};

// The free-hosting rules that apply to the requested host.
struct HostRuleFlags {
    bool m_showPopup = false;      // rule A
    bool m_frames = false;         // rule B
    bool m_openPrefix = false;     // rule C
    bool m_popupFunction = false;  // rule D

    bool Any() const { return m_showPopup || m_frames || m_openPrefix || m_popupFunction; }
};

// What the scanners know of one response; they change it as hits are decided.
struct ScanFlags {
    bool m_scanActiveX = false;
    bool m_scanWinOpen = false;
    bool m_scanRefresh = false;
    // The generic window.open checks and the refresh check are skipped.
    bool m_scriptsAllowed = false;
    // Disable has been decided for the kind: later hits are neutralised without asking.
    bool m_activeXDisabled = false;
    bool m_winOpenDisabled = false;
    bool m_refreshDisabled = false;
    HostRuleFlags m_fix;
    // The filtering list's entry that disabled every kind, if one did.
    std::optional<ListEntry> m_listEntry;
    // For each kind: what disabled it, and how many hits were neutralised in this response.
    std::array<DisabledBy, kScriptKinds> m_disabledBy{};
    std::array<int, kScriptKinds> m_neutralised{};

    bool AnyScan() const { return m_scanActiveX || m_scanWinOpen || m_scanRefresh; }
    void StopScanning() { m_scanActiveX = m_scanWinOpen = m_scanRefresh = false; }
    void DisableAll() { m_activeXDisabled = m_winOpenDisabled = m_refreshDisabled = true; }
    bool& DisabledFlag(ScriptKind kind);
    // Why the kind's hits are neutralised, as the log shows it ("FilteringUrls.lst line 3:
    // h.net/", "your answer", "detect_winopen is on").
    std::string DisabledReason(ScriptKind kind) const;
};

// The catalogue messages of the questions: the first line of each, its second line the next
// number; the ActiveX question ends with the window.open one's second line.
inline constexpr int kWindowOpenMessage = 5214;
inline constexpr int kRefreshMessage = 5177;
inline constexpr int kActiveXMessage = 5216;

// Puts a hit to the user. Both questions block until they are settled and may change the
// flags (a standing decision recorded meanwhile by another client); true means Disable.
class ScriptAsker {
  public:
    virtual ~ScriptAsker() = default;
    // message: kWindowOpenMessage or kRefreshMessage.
    virtual bool AskScript(int message, ScanFlags& flags) = 0;
    // context: the page text from the hit to the end of the scanned text.
    virtual bool AskActiveX(std::string_view context, ScanFlags& flags) = 0;
};

// The words the log gives a neutralised kind ("disabled window.open").
std::string_view DisabledKindText(ScriptKind kind);

// The decision on one hit: true when it is to be neutralised (the kind's disabled flag is then
// set, and the hit counted). Asks only when asker is given and the kind is not disabled yet; an
// Enable allows the kind for the rest of the response (window.open also ends the refresh check).
bool DecideToDisable(ScanFlags& flags, ScriptKind kind, std::string_view context,
                     ScriptAsker* asker);

}  // namespace pexom
