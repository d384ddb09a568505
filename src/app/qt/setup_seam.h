// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// SEAM: the setup dialog (pages 0 to 7) is built by the setup issue. Until then it says in
// the log that it is not available and changes nothing, so the server restarts as after a
// cancelled dialog.
void RunSetupDialog(int page);

}  // namespace pexom
