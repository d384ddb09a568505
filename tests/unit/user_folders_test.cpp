// SPDX-License-Identifier: MIT
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include "saved_variable.h"

namespace pexom {

namespace {

// A variable's value for one case: unset when null.
void SetOrUnset(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

TEST(UserFolders, FollowTheBaseFolderRules) {
    SavedVariable savedHome("HOME");
    SavedVariable savedConfig("XDG_CONFIG_HOME");
    SavedVariable savedCache("XDG_CACHE_HOME");
    SavedVariable savedData("XDG_DATA_HOME");
    struct Case {
        const char* home;
        const char* own;  // the kind's own variable
        UserFiles kind;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"/h", "/x/cache", UserFiles::Cache, "/x/cache"},
        {"/h", nullptr, UserFiles::Cache, "/h/.cache"},
        {"/h", nullptr, UserFiles::Config, "/h/.config"},
        {"/h", nullptr, UserFiles::Data, "/h/.local/share"},
        // A relative path is no base folder: the standard one is taken.
        {"/h", "relative", UserFiles::Config, "/h/.config"},
        {"/h", "", UserFiles::Data, "/h/.local/share"},
        {nullptr, "/x/data", UserFiles::Data, "/x/data"},
        {nullptr, nullptr, UserFiles::Cache, std::nullopt},
        {"relative", nullptr, UserFiles::Config, std::nullopt},
    };
    for (const Case& c : cases) {
        const char* own = c.kind == UserFiles::Config  ? "XDG_CONFIG_HOME"
                          : c.kind == UserFiles::Cache ? "XDG_CACHE_HOME"
                                                       : "XDG_DATA_HOME";
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            unsetenv(name);
        }
        SetOrUnset("HOME", c.home);
        SetOrUnset(own, c.own);
        EXPECT_EQ(UserFolder(c.kind), c.folder) << "HOME=" << (c.home ? c.home : "(unset)") << " "
                                                << own << "=" << (c.own ? c.own : "(unset)");
    }
}

}  // namespace

}  // namespace pexom
