// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// Whether the Qt front-end can open its platform here: a display is named (or a platform is
// asked for by QT_QPA_PLATFORM) and Qt can connect to it. Tried in a copy of the process,
// since Qt ends a process whose platform fails. Call it before any thread is started.
bool DesktopAvailable(int argc, char** argv);

// The desktop pexom: `pexom [SETTINGS_FILE]` with the main window. Returns the exit code.
int RunDesktop(int argc, char** argv);

}  // namespace pexom
