// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// The headless pexom: `pexom [--headless] [SETTINGS_FILE]`. Returns the exit code.
int RunConsole(int argc, char** argv);

}  // namespace pexom
