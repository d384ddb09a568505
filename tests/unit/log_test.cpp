// SPDX-License-Identifier: MIT
#include "report/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "recording_desktop.h"
#include "report/version.h"
#include "tcp_pair.h"
#include "temp_dir.h"

namespace pexom {

namespace {

class LogTest : public ::testing::Test {
  protected:
    RecordingDesktop m_desktop;
};

TEST_F(LogTest, WindowKeepsTheLast512Lines) {
    for (int i = 1; i <= 513; ++i) {
        Log::AddListLine("line " + std::to_string(i));
    }
    std::vector<std::string> window = Log::WindowLines();
    ASSERT_EQ(window.size(), 512u);
    EXPECT_EQ(window.front(), "line 2");
    EXPECT_EQ(window.back(), "line 513");
    for (int i = 514; i <= 1200; ++i) {
        Log::AddListLine("line " + std::to_string(i));
    }
    window = Log::WindowLines();
    ASSERT_EQ(window.size(), 512u);
    EXPECT_EQ(window.front(), "line 689");
    EXPECT_EQ(window.back(), "line 1200");
    EXPECT_EQ(m_desktop.lines.size(), 1200u);  // every line was shown once, in order
    EXPECT_EQ(m_desktop.lines.back(), "line 1200");
}

TEST_F(LogTest, NothingReachesAWindowThatDoesNotExist) {
    Log::CloseWindow();
    Log::AddListLine("early");
    Log::Info(5112);
    Log::Error(5134, {"/x"});
    EXPECT_TRUE(m_desktop.lines.empty());
    EXPECT_TRUE(Log::WindowLines().empty());
    ASSERT_EQ(m_desktop.boxes.size(), 1u);  // the error box still shows
    EXPECT_EQ(m_desktop.boxes[0].text, "Can't open: /x");
    Log::OpenWindow();
    Log::AddListLine("late");
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"late"});
}

// A client thread sending to a peer that has stopped reading may wait up to the send limit:
// what it logged before must be seen meanwhile, not when the send gives up.
TEST_F(LogTest, ABatchHandsItsLinesOnWhileItsThreadWaitsForASlowPeer) {
    TcpPair pair;
    std::atomic<bool> sendReturned = false;
    std::thread sender([&] {
        Log::ThreadLineBatch batch;
        Log::AddLine("sending to a peer that reads nothing");
        std::string bytes(32 << 20, 'x');  // far more than the socket buffers hold
        pair.near.SendAll(bytes, false, 20'000);
        sendReturned = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool seen = false;
    while (!seen && !sendReturned && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen =
            Log::WindowLines() == std::vector<std::string>{"sending to a peer that reads nothing"};
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(sendReturned);
    pair.near.ShutdownBoth();  // the send fails at its next wait
    sender.join();
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"sending to a peer that reads nothing"});
}

struct ErrorCase {
    const char* name;
    int number;
    std::string_view insert;
    std::string_view boxText;
    std::vector<std::string> windowLines;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.insert);
}

class LogErrorTest : public LogTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LogErrorTest, BoxWithoutPrefixAndOneWindowLinePerLine) {
    const ErrorCase& c = GetParam();
    Log::Error(c.number, {c.insert});
    ASSERT_EQ(m_desktop.boxes.size(), 1u);
    EXPECT_EQ(m_desktop.boxes[0].title, "pexom error");
    EXPECT_EQ(m_desktop.boxes[0].text, c.boxText);
    EXPECT_EQ(m_desktop.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(m_desktop.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(m_desktop.lines, c.windowLines);
    EXPECT_EQ(Log::WindowLines(), c.windowLines);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LogErrorTest,
    ::testing::Values(
        ErrorCase{
            "MultiLineMessage",
            5163,
            "",
            "The server could not be stopped.\nNothing is served\nuntil the server starts again.",
            {"ERROR: The server could not be stopped.", "Nothing is served",
             "until the server starts again."}},
        ErrorCase{"MessageWithItsOwnPrefix",
                  5146,
                  "",
                  "ERROR: socket() failed. Can't continue.",
                  {"ERROR: ERROR: socket() failed. Can't continue."}},
        ErrorCase{
            "KeyInsert",
            5173,
            "port",
            "Invalid value for the key 'port'.\nPlease specify 'true' or 'false'.",
            {"ERROR: Invalid value for the key 'port'.", "Please specify 'true' or 'false'."}},
        // Blank pieces vanish and continuation lines lose their leading blanks.
        ErrorCase{"BlankPiecesVanish",
                  5134,
                  "a\r\n \t b\n\n   \r",
                  "Can't open: a\r\n \t b\n\n   \r",
                  {"ERROR: Can't open: a", "b"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A fresh folder per test, removed afterwards, so parallel runs never share files.
class LogFileTest : public LogTest {
  protected:
    void SetUp() override { m_path = m_folder + "/pexom.log"; }
    void TearDown() override { Log::CloseFile(); }
    std::string Content() const { return ReadWholeFile(m_path).value_or("<unreadable>"); }

    static std::string Escaped(std::string_view text) {
        std::string out;
        for (char c : text) {
            if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
                out += '\\';
            }
            out += c;
        }
        return out;
    }
    // "\npexom VERSION EVENT: YYYY/MM/DD HH:MM:SS\n", the hour padded with a blank.
    static std::string BannerPattern(std::string_view event) {
        return "\npexom " + Escaped(PexomVersion()) + " " + std::string(event) +
               ": 20\\d\\d/(0[1-9]|1[0-2])/(0[1-9]|[12]\\d|3[01]) ( \\d|1\\d|2[0-3]):[0-5]\\d:"
               "[0-5]\\d\n";
    }

    TempDir m_dir;
    std::string m_folder = m_dir.Path();
    std::string m_path;
};

TEST_F(LogFileTest, FileGetsBannersAndCrLfLines) {
    Log::OpenFile(m_path);
    ASSERT_TRUE(Log::IsFileOpen());
    Log::AddLine("both");
    Log::AppendFileLine("file only");
    Log::AddListLine("window only");
    Log::Info(5112);
    Log::InfoAndFile(5154, {"http://a/", "cache folder 1"});
    Log::Error(5163);
    Log::CloseFile();
    EXPECT_FALSE(Log::IsFileOpen());
    Log::AppendFileLine("after closing");
    Log::AddLine("after closing too");

    std::string body =
        "both\nfile only\nURL http://a/ is added into the cache folder 1.\n"
        "ERROR: The server could not be stopped.\nNothing is served\nuntil the server starts "
        "again.\n";
    std::string content = Content();
    EXPECT_TRUE(std::regex_match(content, std::regex(BannerPattern("started") + Escaped(body) +
                                                     BannerPattern("terminated"))))
        << content;
    EXPECT_EQ(m_desktop.lines, (std::vector<std::string>{
                                   "both", "window only", "Starting pexom...",
                                   "URL http://a/ is added into the cache folder 1.",
                                   "ERROR: The server could not be stopped.", "Nothing is served",
                                   "until the server starts again.", "after closing too"}));
}

TEST_F(LogFileTest, OpeningAgainAppends) {
    ASSERT_TRUE(ReplaceFileContent(m_path, "older run\r\n"));
    Log::OpenFile(m_path);
    Log::AddLine("first");
    Log::CloseFile();
    Log::OpenFile(m_path);
    Log::AddLine("second");
    Log::CloseFile();
    std::string content = Content();
    EXPECT_TRUE(std::regex_match(
        content, std::regex("older run\r\n" + BannerPattern("started") + "first\n" +
                            BannerPattern("terminated") + BannerPattern("started") + "second\n" +
                            BannerPattern("terminated"))))
        << content;
}

TEST_F(LogFileTest, OpenFileDeniesOtherWriters) {
    Log::OpenFile(m_path);
    ASSERT_TRUE(Log::IsFileOpen());
    FileHold other;
    EXPECT_TRUE(other.Acquire(m_path, FileHold::Mode::WriteAppendExclusive).Failed());
}

TEST_F(LogFileTest, FileHeldByAnotherHolderIsNotUsed) {
    FileHold other;
    ASSERT_FALSE(other.Acquire(m_path, FileHold::Mode::WriteAppendExclusive).Failed());
    Log::OpenFile(m_path);
    EXPECT_FALSE(Log::IsFileOpen());
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"Can't access log file: " + m_path});
    EXPECT_TRUE(m_desktop.boxes.empty());
    Log::AddLine("window only now");
    Log::Error(5163);
    Log::CloseFile();
    EXPECT_EQ(Content(), "");  // neither banner nor line
}

TEST_F(LogFileTest, UnopenablePathIsReportedOnce) {
    std::string path = m_folder + "/missing/pexom.log";
    Log::OpenFile(path);
    EXPECT_FALSE(Log::IsFileOpen());
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"Can't access log file: " + path});
}

struct LongErrorCase {
    const char* name;
    std::string filler;
    size_t expectedSize;
};

void PrintTo(const LongErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class LongErrorTest : public LogFileTest, public ::testing::WithParamInterface<LongErrorCase> {};

// Prefix and message share the 1023-byte limit, and the cut never splits a character.
TEST_P(LongErrorTest, PrefixedMessageStaysWithinTheLimit) {
    const auto& [name, filler, expectedSize] = GetParam();
    std::string insert;
    while (insert.size() < 1500) {
        insert += filler;
    }
    Log::OpenFile(m_path);
    Log::Error(5134, {insert});
    Log::CloseFile();
    std::string expected = ("ERROR: Can't open: " + insert).substr(0, expectedSize);
    ASSERT_EQ(m_desktop.lines, std::vector<std::string>{expected});
    ASSERT_EQ(m_desktop.boxes.size(), 1u);
    EXPECT_EQ(m_desktop.boxes[0].text, expected.substr(7));
    EXPECT_NE(Content().find("\n" + expected + "\n\npexom "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Limit, LongErrorTest,
                         ::testing::Values(LongErrorCase{"Ascii", "x", 1023},
                                           LongErrorCase{"ThreeByteCharacters", "あ", 1021}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(LogFileTest, LinesOfThreadsNeverMix) {
    Log::OpenFile(m_path);
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                Log::AddLine("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                             std::string(200, static_cast<char>('a' + t)));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Log::CloseFile();

    std::vector<int> nextFile(kThreads, 0);
    std::vector<int> nextWindow(kThreads, 0);
    std::regex linePattern("thread (\\d) line (\\d+) ([a-d])+");
    auto check = [&](const std::string& line, std::vector<int>& next) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, linePattern)) << line;
        int t = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), next[t]++);  // each thread's lines in its order
        EXPECT_EQ(line.substr(line.size() - 200), std::string(200, static_cast<char>('a' + t)));
    };
    std::string content = Content();
    size_t begin = content.find("\n", 2) + 1;  // after the start banner
    size_t end = content.rfind("\npexom ");
    ASSERT_LT(begin, end);
    std::string body = content.substr(begin, end - begin);
    for (size_t at = 0; at < body.size();) {
        size_t lineEnd = body.find("\n", at);
        ASSERT_NE(lineEnd, std::string::npos);
        check(body.substr(at, lineEnd - at), nextFile);
        at = lineEnd + 1;
    }
    for (const std::string& line : m_desktop.lines) {
        check(line, nextWindow);
    }
    EXPECT_EQ(nextFile, std::vector<int>(kThreads, kLines));
    EXPECT_EQ(nextWindow, std::vector<int>(kThreads, kLines));
}

TEST_F(LogFileTest, ABatchHandsItsLinesOnWholeAndInOrderWhenItFlushes) {
    Log::OpenFile(m_path);
    size_t before = Content().size();
    {
        Log::ThreadLineBatch batch;
        Log::AddLine("first");
        Log::AppendFileLine("file only");
        Log::AddListLine("window only");
        EXPECT_TRUE(m_desktop.lines.empty());
        EXPECT_EQ(Content().size(), before);
        Log::FlushThreadLines();
        EXPECT_EQ(m_desktop.lines, (std::vector<std::string>{"first", "window only"}));
        EXPECT_EQ(Content().substr(before), "first\nfile only\n");
        Log::AddLine("last");
        // Asking the user shows what came before the question first.
        Log::Error(5134, {"/x"});
    }
    EXPECT_EQ(m_desktop.lines,
              (std::vector<std::string>{"first", "window only", "last", "ERROR: Can't open: /x"}));
    EXPECT_EQ(Content().substr(before), "first\nfile only\nlast\nERROR: Can't open: /x\n");
    // Without a batch a line goes at once.
    Log::AddLine("unbatched");
    EXPECT_EQ(m_desktop.lines.back(), "unbatched");
}

TEST_F(LogFileTest, BatchedAndPlainThreadsNeverMixTheirLines) {
    Log::OpenFile(m_path);
    constexpr int kThreads = 6;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::optional<Log::ThreadLineBatch> batch;
            if (t % 2 == 0) {
                batch.emplace();
            }
            for (int i = 0; i < kLines; ++i) {
                Log::AddLine(std::to_string(t) + " " + std::to_string(i) + " " +
                             std::string(100 + i % 50, static_cast<char>('a' + t)));
                if (batch && i % 7 == 6) {
                    Log::FlushThreadLines();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Log::CloseFile();

    std::regex linePattern("(\\d) (\\d+) ([a-f]+)");
    auto check = [&](const std::string& line, std::vector<int>& next) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, linePattern)) << line;
        int t = std::stoi(match[1]);
        int i = std::stoi(match[2]);
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(match[3].str(), std::string(100 + i % 50, static_cast<char>('a' + t)));
    };
    std::vector<int> nextFile(kThreads, 0);
    std::string content = Content();
    size_t begin = content.find("\n", 2) + 1;
    size_t end = content.rfind("\npexom ");
    ASSERT_LT(begin, end);
    for (size_t at = begin; at < end;) {
        size_t lineEnd = content.find("\n", at);
        check(content.substr(at, lineEnd - at), nextFile);
        at = lineEnd + 1;
    }
    std::vector<int> nextWindow(kThreads, 0);
    for (const std::string& line : m_desktop.lines) {
        check(line, nextWindow);
    }
    EXPECT_EQ(nextFile, std::vector<int>(kThreads, kLines));
    EXPECT_EQ(nextWindow, std::vector<int>(kThreads, kLines));
}

}  // namespace

}  // namespace pexom
