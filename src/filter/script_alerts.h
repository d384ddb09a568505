// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "filter/scan_flags.h"
#include "report/desktop.h"

namespace pexom {

// A standing decision of the filtering lists for a URL.
enum class ScriptDecision { None = 0, NeverFilter = 1, AlwaysFilter = 2 };

// Looks the URL key (host followed by path) up in "FilteringUrls.lst", then
// "NonFilteringUrls.lst"; then the same with the host's first label as "*"; then, for a host
// of three labels or more, "*." and its last two labels, exactly. That last form in the
// non-filtering list allows window.open and refresh (sets m_scriptsAllowed) but still has
// ActiveX examined, so it gives None.
ScriptDecision LookupScriptDecision(std::string_view host, std::string_view path, ScanFlags& flags);

inline constexpr std::string_view kActiveXAlertTitle = "pexom ActiveX alert";
inline constexpr std::string_view kJavaScriptAlertTitle = "pexom JavaScript alert";

// The one alert shown at a time, process-wide: claiming it is one step under its lock, so two
// clients never show alerts at once.
class AlertSlot {
  public:
    static constexpr std::chrono::milliseconds kLongestWait{50 * 1200};

    explicit AlertSlot(std::chrono::milliseconds longestWait = kLongestWait)
        : m_longestWait(longestWait) {}

    enum class Claim { AtOnce, AfterWait, TimedOut };
    // Claims the slot, waiting while another alert holds it, at most the longest wait. The
    // claimer frees it.
    Claim WaitAndClaim();
    void Free();
    bool IsFree() const;
    // How many clients wait for the slot now.
    int Waiters() const;
    // For the claimer about to show its alert: its place among the alerts shown since the slot
    // was last left with nobody waiting (1 for the first).
    int TakePlace();

  private:
    std::chrono::milliseconds m_longestWait;
    mutable std::mutex m_lock;
    std::condition_variable m_freed;
    bool m_claimed = false;
    int m_waiters = 0;
    int m_shownInPile = 0;
};

AlertSlot& TheAlertSlot();

// The page's URL as the user knows it: "http://" or "https://", the host, the port when it is
// not the scheme's own, and the path; at most 1023 characters.
std::string AlertUrlText(std::string_view host, std::string_view path, uint16_t port = 80,
                         bool https = false);
// What an alert proposes to record: the URL in the lists' form (NormaliseListEntry), cut after
// its last "/" before any query.
std::string ProposedPrefix(std::string_view urlText);
// The detail text of an ActiveX hit: at most 255 characters from the hit, ended after the
// first LF, CR, ">" or ")" from the 33rd character on (a white-space one is dropped).
std::string ActiveXDetail(std::string_view context);

// The questions of one client's response through the Desktop port. Another alert open: waits
// for it (then follows a standing decision it recorded), and Disables after the longest wait.
class ScriptAlerts final : public ScriptAsker {
  public:
    ScriptAlerts(std::string_view host, std::string_view path, AlertSlot& slot = TheAlertSlot())
        : m_host(host), m_path(path), m_slot(slot) {}
    // The alerts show the URL with its port and scheme; the lists are looked up without them.
    ScriptAlerts(std::string_view host, uint16_t port, bool https, std::string_view path)
        : m_host(host), m_path(path), m_port(port), m_https(https), m_slot(TheAlertSlot()) {}

    bool AskScript(int message, ScanFlags& flags) override;
    bool AskActiveX(std::string_view context, ScanFlags& flags) override;

  private:
    enum class SlotWait { Claimed, Settled, TimedOut };
    SlotWait WaitForAlertSlot(ScanFlags& flags);
    // The answer when this client need not ask (Disable after a timed-out wait, or what the
    // alert waited for recorded); none when this client now holds the slot and asks.
    std::optional<bool> DecidedWhileWaiting(ScanFlags& flags);
    bool Show(ScriptAlertRequest alert);

    std::string_view m_host;
    std::string_view m_path;
    uint16_t m_port = 80;
    bool m_https = false;
    AlertSlot& m_slot;
};

// Records the standing decision of an answered alert: the prefix is appended to
// "FilteringUrls.lst" with Disable and AlwaysDisable, to "NonFilteringUrls.lst" with Enable and
// AlwaysEnable. An inconsistent choice or an empty prefix records nothing.
void RecordStandingDecision(const ScriptAlertAnswer& answer);

}  // namespace pexom
