// SPDX-License-Identifier: MIT
#include "platform/doorbell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace pexom {

namespace {

// A name of this test run's own, so that parallel runs never share a doorbell.
std::string TestName(const char* what) {
    return "pexom-test-" + std::to_string(::getpid()) + "-" + what;
}

TEST(Doorbell, RingIsHeardOnlyWhileSomeoneListens) {
    const std::string name = TestName("ring");
    EXPECT_FALSE(RingDoorbell(name));
    {
        Doorbell door(name);
        ASSERT_TRUE(door.IsOpen());
        EXPECT_FALSE(door.TakeRings());
        EXPECT_TRUE(RingDoorbell(name));
        EXPECT_TRUE(RingDoorbell(name));
        EXPECT_TRUE(door.TakeRings());   // both calls at once
        EXPECT_FALSE(door.TakeRings());  // and none left
    }
    // Its name goes with it: nobody hears, and the next one may take it.
    EXPECT_FALSE(RingDoorbell(name));
    Doorbell next(name);
    EXPECT_TRUE(next.IsOpen());
}

TEST(Doorbell, ANameHasOneListener) {
    const std::string name = TestName("taken");
    Doorbell first(name);
    ASSERT_TRUE(first.IsOpen());
    Doorbell second(name);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(RingDoorbell(name));
    EXPECT_TRUE(first.TakeRings());
}

// A listener that no longer accepts (a hung window) must not hang the second start: once its
// backlog is full, a ring fails at once instead of waiting.
TEST(Doorbell, AFullBacklogRefusesInsteadOfWaiting) {
    const std::string name = TestName("full");
    Doorbell door(name);
    ASSERT_TRUE(door.IsOpen());
    int heard = 0;
    for (int ring = 0; ring < 64; ++ring) {
        heard += RingDoorbell(name) ? 1 : 0;
    }
    EXPECT_GT(heard, 0);
    EXPECT_LT(heard, 64);
    EXPECT_TRUE(door.TakeRings());
    EXPECT_TRUE(RingDoorbell(name));  // room again
}

TEST(Doorbell, ANameThatCannotBeAnAddressIsRefused) {
    const std::string tooLong(200, 'x');
    EXPECT_FALSE(Doorbell(tooLong).IsOpen());
    EXPECT_FALSE(Doorbell("").IsOpen());
    EXPECT_FALSE(RingDoorbell(tooLong));
}

}  // namespace

}  // namespace pexom
