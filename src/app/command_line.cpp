// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "text/text_pieces.h"

namespace pexom {

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    int pathArguments = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--headless") {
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
    line.console = line.headless || line.help || line.version || !line.valid || pathArguments > 1;
    return line;
}

}  // namespace pexom
