// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <optional>

#include "text/text_pieces.h"

namespace pexom {

namespace {

struct CaOption {
    std::string_view name;
    CaCommand command;
};

constexpr CaOption kCaOptions[] = {{"--export-ca", CaCommand::Export},
                                   {"--install-ca", CaCommand::Install},
                                   {"--uninstall-ca", CaCommand::Uninstall},
                                   {"--rotate-ca", CaCommand::Rotate}};

std::optional<CaCommand> CaCommandOf(std::string_view argument) {
    for (const CaOption& option : kCaOptions) {
        if (argument == option.name) {
            return option.command;
        }
    }
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    int pathArguments = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (auto command = CaCommandOf(argument)) {
            line.valid = line.valid && line.caCommand == CaCommand::None;
            line.caCommand = *command;
            if (*command == CaCommand::Export && i + 1 < argc && argv[i + 1][0] != '-') {
                line.exportFile = argv[++i];
            }
        } else if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument.starts_with("-") || line.settingsPath) {
            line.valid = false;
        } else {
            ++pathArguments;
            if (std::string_view path = SkipBlanks(argument); !path.empty()) {
                line.settingsPath = path;
            }
        }
    }
    line.console = line.headless || line.help || line.version || !line.valid || pathArguments > 1 ||
                   line.caCommand != CaCommand::None;
    return line;
}

}  // namespace pexom
