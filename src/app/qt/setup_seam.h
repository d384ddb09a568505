// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// Runs the setup dialog at a page (0 to 7) until OK or Cancel. OK stores the changed settings
// (setting the settings' dirty flag) and saves the changed lists; the caller decides from the
// flag whether the program ends or the server restarts.
void RunSetupDialog(int page);

}  // namespace pexom
