// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace pexom {

// The running program's own file, with its links resolved; none when the system does not say.
std::optional<std::string> ProgramFilePath();

}  // namespace pexom
