// SPDX-License-Identifier: MIT
#include "http/line_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace pexom {

namespace {

constexpr size_t kLimit = 16;

// What feeding the buffer gives, written out: each line taken, then "+" when more is needed or
// "!" when the line is overlong, with what is still held.
std::string Cuts(LineBuffer& buffer) {
    std::string out;
    for (;;) {
        LineBuffer::Taken taken = buffer.TakeLine();
        if (taken.cut != LineBuffer::Cut::Line) {
            out += taken.cut == LineBuffer::Cut::NeedMore ? "+" : "!";
            return out + std::string(buffer.Held().data(), buffer.Held().size());
        }
        out += "[" + std::string(taken.line.data(), taken.line.size()) + "]";
    }
}

// Puts the bytes in, as far as the room takes them.
size_t Put(LineBuffer& buffer, std::string_view bytes) {
    std::span<char> room = buffer.Room();
    size_t count = std::min(room.size(), bytes.size());
    std::copy_n(bytes.begin(), count, room.begin());
    buffer.Added(count);
    return count;
}

struct LineCase {
    const char* name;
    std::vector<std::string_view> receives;  // one Put and Cuts each
    std::vector<std::string> cuts;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class LineBufferTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineBufferTest, CutsLinesAcrossReceives) {
    LineBuffer buffer(kLimit);
    std::vector<std::string> cuts;
    for (std::string_view bytes : GetParam().receives) {
        EXPECT_EQ(Put(buffer, bytes), bytes.size());
        cuts.push_back(Cuts(buffer));
        // The byte after the held ones ends them as text.
        EXPECT_EQ(buffer.Held().data()[buffer.Held().size()], '\0');
    }
    EXPECT_EQ(cuts, GetParam().cuts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBufferTest,
    testing::Values(
        LineCase{"WholeLines", {"a\r\nbc\n\r\n"}, {"[a\r\n][bc\n][\r\n]+"}},
        LineCase{"ALineSplitOverReceives",
                 {"GET ", "/x\r", "\nHost"},
                 {"+GET ", "+GET /x\r", "[GET /x\r\n]+Host"}},
        LineCase{"AnLfOnlyLineEndAndABareCr", {"a\rb\nc"}, {"[a\rb\n]+c"}},
        // The longest line that fits has its LF as the limit's last byte.
        LineCase{"ALineOfTheLimitExactly", {"0123456789abcd\r\n"}, {"[0123456789abcd\r\n]+"}},
        LineCase{"TheLimitWithoutAnLf", {"0123456789abcdef"}, {"!0123456789abcdef"}},
        LineCase{"TheLimitReachedOverReceives",
                 {"0123456789", "abcdef"},
                 {"+0123456789", "!0123456789abcdef"}},
        // What the lines taken leave moves to the front, so the room is the limit's rest.
        LineCase{"TakenLinesFreeTheirRoom",
                 {"ab\n0123456789", "abcde\n"},
                 {"[ab\n]+0123456789", "[0123456789abcde\n]+"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(LineBufferRoomTest, NeverOffersMoreThanTheLimitAndClearEmptiesIt) {
    LineBuffer buffer(kLimit);
    EXPECT_EQ(buffer.Room().size(), kLimit);
    EXPECT_EQ(Put(buffer, "0123456789abcdefXYZ"), kLimit);
    EXPECT_TRUE(buffer.Room().empty());
    buffer.Clear();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.Room().size(), kLimit);
    EXPECT_EQ(Cuts(buffer), "+");
}

// The room starts small and grows only as a line needs it, up to the limit; Clear lets the
// grown room go.
TEST(LineBufferRoomTest, GrowsForALongLineUpToTheLimitAndShrinksWhenCleared) {
    LineBuffer buffer(kLimit, 4);
    EXPECT_EQ(buffer.Room().size(), 4u);
    EXPECT_EQ(Put(buffer, "ab\ncdef"), 4u);
    EXPECT_EQ(Cuts(buffer), "[ab\n]+c");
    EXPECT_EQ(buffer.Room().size(), 3u);  // the rest of the first room, not yet grown
    EXPECT_EQ(Put(buffer, "def"), 3u);
    EXPECT_EQ(buffer.Room().size(), 4u);  // full: doubled
    EXPECT_EQ(Put(buffer, "0123456789abcdefgh"), 4u);
    EXPECT_EQ(Put(buffer, "456789abcdefgh"), 8u);
    EXPECT_EQ(Cuts(buffer), "!cdef0123456789ab");
    EXPECT_TRUE(buffer.Room().empty());
    buffer.Clear();
    EXPECT_EQ(buffer.Room().size(), 4u);
    EXPECT_EQ(Put(buffer, "line\n"), 4u);
    EXPECT_EQ(Put(buffer, "\n"), 1u);
    EXPECT_EQ(Cuts(buffer), "[line\n]+");
    EXPECT_EQ(buffer.Held().data()[0], '\0');
}

}  // namespace

}  // namespace pexom
