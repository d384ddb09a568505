// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace pexom {

// The help contexts the program opens: the main window, and the setup pages and capture
// dialogs that name theirs.
inline constexpr int kHelpMainWindow = 4;

// The installed help page, else "pexom.html" beside the program file; "pexom.html" alone when
// the program's folder is not known.
QString HelpFilePath();
// The help page at a context's anchor ("#context-4"), or at its contents (context 0).
QString HelpUrl(int context);
// Opens it in the user's browser; false when nothing could open it.
bool OpenHelp(int context);

}  // namespace pexom
