// SPDX-License-Identifier: MIT
// The tear-down every test relies on: it must see the error lines a test did not declare.
#include <gtest/gtest.h>

#include "harness.h"

namespace pexom {

namespace {

TEST(TearDown, FlagsOnlyTheErrorLinesATestDidNotDeclare) {
    TestSettings settings("detect_activex=yes\nrelayproxyport=70000\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("ERROR: Upstream proxy server's port is invalid");
    EXPECT_EQ(pexom.UnexpectedErrorLines(),
              std::vector<std::string>{"ERROR: Invalid value for the key 'detect_activex'."});
    pexom.ExpectErrorLine("key 'detect_activex'");
    EXPECT_TRUE(pexom.UnexpectedErrorLines().empty());
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace

}  // namespace pexom
