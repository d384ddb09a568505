// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace pexom {

// The home folder, when HOME names an absolute path.
std::optional<std::string> HomeFolder();

enum class UserFiles { Config, Cache, Data };

// Where this user's files of a kind go by the desktop's base-folder rules: XDG_CONFIG_HOME,
// XDG_CACHE_HOME or XDG_DATA_HOME when it names an absolute path, else the standard folder
// under the home folder; none without either.
std::optional<std::string> UserFolder(UserFiles kind);

}  // namespace pexom
