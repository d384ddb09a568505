// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pexom {

// Process-wide values set at start-up.
struct AppState {
    std::string m_version;
    bool m_win95Family = false;  // never on Linux; kept for the shared socket-closing rule
    long m_timeZoneOffset = 0;   // local time minus UTC, seconds
    int m_listenerStarts = 0;
};

extern AppState g_appState;

inline constexpr int kExitFailure = -1;
inline constexpr size_t kMaxSettingsPath = 259;

// Version and time-zone offset.
void InitAppState();

// $XDG_CONFIG_HOME/pexom/pexom.ini, or ~/.config/pexom/pexom.ini; none without a home.
std::optional<std::string> DefaultSettingsPath();
// The cache folder a new settings file names: $XDG_CACHE_HOME/pexom/mirror, else
// ~/.cache/pexom/mirror; none without either.
std::optional<std::string> DefaultMirrorFolder();

// The name of the doorbell through which a second start on the settings file at iniPath asks
// the window of the pexom running on it to come to the front.
std::string WindowDoorbellName(std::string_view iniPath);

// The start-up steps before the front-end shows itself: fixes the settings path (from the
// command line's argument, or the default), offers to create a missing file (which makes the
// settings dirty), and takes the hold. False, after reporting, when pexom cannot start. When
// another pexom holds the file, its window is rung to the front; sayWhenRaised: say so too (a
// front-end whose user sees the window come needs no box about it).
bool PrepareSettingsFile(std::optional<std::string_view> commandLinePath,
                         bool sayWhenRaised = true);

// Runs once the log window exists: reads the settings and starts the listener. A front-end
// without a task tray says so (5133) before the listener starts.
void StartServices(bool trayAvailable = true);
// Releases the hold, reads every setting, loads the lists, and holds the file again.
void LoadSettings();
// Starts the listener thread; false (after an alert) when it could not be started.
bool StartListener();
// Stops the listener and the client threads. askUser: ask before dropping active connections
// (false when the user chose to keep them). Closes every client in the fifth of eight waits.
// betweenPasses runs after every wait: a front-end settles there what client threads wait on
// (their questions), so that they can end.
bool StopServer(bool forExit, bool askUser, const std::function<void()>& betweenPasses = {});
// The last steps: end banner of the log file, settings saved when dirty.
void ShutDown();

// Every process-wide record back to the state of a fresh start (for tests).
void ResetProcessState();

}  // namespace pexom
