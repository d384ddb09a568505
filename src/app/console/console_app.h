// SPDX-License-Identifier: MIT
#pragma once

// The headless pexom: `pexom [--headless] [SETTINGS_FILE]`. Returns the exit code.
int RunConsole(int argc, char** argv);
