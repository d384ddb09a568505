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
    CaCommand caCommand = CaCommand::None;
    std::optional<std::string_view> exportFile = std::nullopt;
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
    EXPECT_EQ(line.caCommand, c.caCommand);
    EXPECT_EQ(line.exportFile, c.exportFile);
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
                        .console = true},
        // The CA commands run on the console and end there.
        CommandLineCase{.name = "ExportToStandardOutput",
                        .arguments = {"--export-ca"},
                        .console = true,
                        .caCommand = CaCommand::Export},
        CommandLineCase{.name = "ExportToAFile",
                        .arguments = {"--export-ca", "ca.pem"},
                        .console = true,
                        .caCommand = CaCommand::Export,
                        .exportFile = "ca.pem"},
        CommandLineCase{.name = "ExportBeforeAnOption",
                        .arguments = {"--export-ca", "--headless"},
                        .console = true,
                        .headless = true,
                        .caCommand = CaCommand::Export},
        CommandLineCase{.name = "Install",
                        .arguments = {"--install-ca"},
                        .console = true,
                        .caCommand = CaCommand::Install},
        CommandLineCase{.name = "Uninstall",
                        .arguments = {"--uninstall-ca"},
                        .console = true,
                        .caCommand = CaCommand::Uninstall},
        CommandLineCase{.name = "Rotate",
                        .arguments = {"--rotate-ca"},
                        .console = true,
                        .caCommand = CaCommand::Rotate},
        CommandLineCase{.name = "TwoCaCommands",
                        .arguments = {"--install-ca", "--uninstall-ca"},
                        .valid = false,
                        .console = true,
                        .caCommand = CaCommand::Uninstall}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace

}  // namespace pexom
