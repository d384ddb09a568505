// SPDX-License-Identifier: MIT
#include "platform/user_folders.h"

#include <cstdlib>

namespace pexom {

namespace {

std::optional<std::string> AbsolutePathIn(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

std::optional<std::string> HomeFolder() {
    return AbsolutePathIn("HOME");
}

std::optional<std::string> UserFolder(UserFiles kind) {
    struct Rule {
        const char* variable;
        const char* underHome;
    };
    static constexpr Rule kRules[] = {
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_DATA_HOME", "/.local/share"},
    };
    const Rule& rule = kRules[static_cast<int>(kind)];
    if (auto folder = AbsolutePathIn(rule.variable)) {
        return folder;
    }
    auto home = HomeFolder();
    if (!home) {
        return std::nullopt;
    }
    return *home + rule.underHome;
}

}  // namespace pexom
