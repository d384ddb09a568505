// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pexom {

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    std::optional<std::string_view> settingsPath = std::nullopt;
    bool valid = true;
    bool console = false;
    bool help = false;
    bool version = false;
    bool headless = false;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLineTest, GivesWhatTheArgumentsAskFor) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> words = {"pexom"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    CommandLine line = ParseCommandLine(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(line.settingsPath, c.settingsPath);
    EXPECT_EQ(line.valid, c.valid);
    EXPECT_EQ(line.console, c.console);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.headless, c.headless);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseCommandLineTest,
    testing::Values(
        CommandLineCase{.name = "Nothing", .arguments = {}},
        CommandLineCase{.name = "APath", .arguments = {"a.ini"}, .settingsPath = "a.ini"},
        CommandLineCase{
            .name = "Headless", .arguments = {"--headless"}, .console = true, .headless = true},
        CommandLineCase{.name = "HeadlessAfterThePath",
                        .arguments = {"a.ini", "--headless"},
                        .settingsPath = "a.ini",
                        .console = true,
                        .headless = true},
        CommandLineCase{.name = "LeadingBlanksLeaveThePath",
                        .arguments = {" \t a b.ini "},
                        .settingsPath = "a b.ini "},
        CommandLineCase{.name = "BlanksAloneNameNoPath", .arguments = {"  "}},
        CommandLineCase{.name = "Help", .arguments = {"--help"}, .console = true, .help = true},
        CommandLineCase{.name = "ShortHelp", .arguments = {"-h"}, .console = true, .help = true},
        CommandLineCase{
            .name = "Version", .arguments = {"--version"}, .console = true, .version = true},
        CommandLineCase{
            .name = "UnknownOption", .arguments = {"--port"}, .valid = false, .console = true},
        CommandLineCase{.name = "LoneDash", .arguments = {"-"}, .valid = false, .console = true},
        CommandLineCase{.name = "UnknownOptionAfterThePath",
                        .arguments = {"a.ini", "-x"},
                        .settingsPath = "a.ini",
                        .valid = false,
                        .console = true},
        CommandLineCase{.name = "SecondPath",
                        .arguments = {"a.ini", "b.ini"},
                        .settingsPath = "a.ini",
                        .valid = false,
                        .console = true},
        CommandLineCase{.name = "BlanksAfterThePath",
                        .arguments = {"a.ini", " "},
                        .settingsPath = "a.ini",
                        .valid = false,
                        .console = true},
        // Two path arguments are the console's to read, even when the first names nothing.
        CommandLineCase{.name = "BlanksBeforeThePath",
                        .arguments = {" ", "a.ini"},
                        .settingsPath = "a.ini",
                        .console = true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace

}  // namespace pexom
