// SPDX-License-Identifier: MIT
#include "platform/test_override.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pexom {

namespace {

constexpr const char* kVariable = "PEXOM_TEST_OVERRIDE_OF_THIS_TEST_MS";

// Only a number of milliseconds from 1 up to the limit shortens it; anything else leaves it.
TEST(TestOverrideMs, OnlyANumberUpToTheLimitTakesItsPlace) {
    struct Case {
        const char* value;  // nullptr: unset
        uint32_t ms;
    };
    const Case cases[] = {
        {nullptr, 3000}, {"500", 500},          {"1", 1},       {"3000", 3000},
        {"3001", 3000},  {"99999999999", 3000}, {"0", 3000},    {"", 3000},
        {"fast", 3000},  {"-5", 3000},          {"250ms", 250},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            ::unsetenv(kVariable);
        } else {
            ::setenv(kVariable, c.value, 1);
        }
        EXPECT_EQ(TestOverrideMs(kVariable, 3000), c.ms) << (c.value ? c.value : "unset");
    }
    ::unsetenv(kVariable);
}

}  // namespace

}  // namespace pexom
