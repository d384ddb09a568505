// SPDX-License-Identifier: MIT
// A failed expectation on a state prints its name: the printers sit beside the enumerations,
// where every test finds them.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "http/body_length.h"
#include "http/body_pipeline.h"
#include "http/body_plan.h"
#include "http/proxy_answers.h"
#include "http/response_head.h"
#include "platform/socket.h"
#include "server/client_input.h"
#include "server/request_head.h"
#include "server/route_decision.h"

namespace pexom {

namespace {

TEST(StateNames, TestFailuresPrintNamesNotNumbers) {
    EXPECT_EQ(testing::PrintToString(RequestState::ForwardingBody), "ForwardingBody");
    EXPECT_EQ(testing::PrintToString(ResponseState::StatusLine), "StatusLine");
    EXPECT_EQ(testing::PrintToString(Answer::GzipError), "GzipError");
    EXPECT_EQ(testing::PrintToString(Answer::None), "None");
    EXPECT_EQ(testing::PrintToString(DecodeState::StreamEnded), "StreamEnded");
    EXPECT_EQ(testing::PrintToString(BodyPipeline::Step::StreamEnded), "StreamEnded");
    EXPECT_EQ(testing::PrintToString(WaitResult::TimedOut), "TimedOut");
    EXPECT_EQ(testing::PrintToString(Framing::UntilClose), "UntilClose");
    EXPECT_EQ(testing::PrintToString(Coding::Gzip), "Gzip");
    EXPECT_EQ(testing::PrintToString(HeadError::InvalidPort), "InvalidPort");
    EXPECT_EQ(testing::PrintToString(Route::Tunnel), "Tunnel");
    EXPECT_STREQ(ToString(BodyLength::Unknown().StateOf()), "Unknown");
}

TEST(StateNames, EveryAnswerHasItsOwnName) {
    std::set<std::string_view> names;
    for (int value = static_cast<int>(Answer::None); value <= static_cast<int>(Answer::BadAnswer);
         ++value) {
        std::string_view name = ToString(static_cast<Answer>(value));
        EXPECT_NE(name, "?") << value;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

}  // namespace

}  // namespace pexom
