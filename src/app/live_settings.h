// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"

namespace pexom {

// Changes that take effect without a restart. Every function runs on the front-end's thread;
// the client threads and the listener see the result at the next request or turn (the settings
// and the random proxies published whole, each list replaced in one step), and connections in
// progress go on as they are.

// Reads the settings file and every list file again (SIGHUP, the Reload command): the log says
// what changed. A value that is not valid keeps the one in use, with its message.
void ReloadSettingsAndLists();

// After the front-end's thread changed g_settings and the lists (the setup dialog's OK): writes
// the settings when they changed, publishes them and the random proxies, and logs what changed
// since before.
void ApplySettings(const Settings& before);

// Reads again each list file that changed on disk since it was last read (an editor, or
// pexom's own append); a file that cannot be read keeps the previous entries, and the log says
// why. Looks at the files at most once a second, so it may be called on every turn.
void CheckListFiles();

// Remembers how every list file looks now, after the lists were loaded at start, and whether
// HTTPS is inspected: that one setting changes only at the next start.
void RememberListFiles();

}  // namespace pexom
