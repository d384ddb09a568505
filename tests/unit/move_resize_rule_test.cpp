// SPDX-License-Identifier: MIT
#include "filter/move_resize_rule.h"

#include <gtest/gtest.h>

#include "scripted_asker.h"

namespace pexom {

namespace {

TEST(MoveResizeRule, EndsTheStatementBeforeEveryCall) {
    auto rule = [](std::span<char> text) { ApplyMoveResizeRule(text); };
    EXPECT_EQ(Scanned("window.resizeTo(1,1);self.moveTo(0,0);top.moveTo(9,9)", rule),
              "window;//sizeTo(1,1);self;//veTo(0,0);top;//veTo(9,9)");
    EXPECT_EQ(Scanned("resizeTo(1,1); x.moveBy(1,1)", rule), "resizeTo(1,1); x.moveBy(1,1)");
}

}  // namespace

}  // namespace pexom
