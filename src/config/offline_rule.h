// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// Whether requests are to be served as off line: the user chose off-line mode, or via-ppp is
// set and no dial-up connection is up. Called from any thread.
bool IsOffline();

}  // namespace pexom
