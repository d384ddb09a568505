// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace pexom {

// The project's version, as the build gives it.
std::string_view PexomVersion();

}  // namespace pexom
