// SPDX-License-Identifier: MIT
#pragma once

#include "app/command_line.h"

namespace pexom {

// The headless pexom, and the answers to --help, --version and a wrong command line. Returns
// the exit code.
int RunConsole(const CommandLine& arguments);

}  // namespace pexom
