// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace pexom {

// The commands on the local CA of HTTPS inspection.
enum class CaCommand { None, Export, Install, Uninstall, Rotate };

// What `pexom [--headless] [SETTINGS_FILE]`, `pexom --help` (-h), `pexom --version` or a CA
// command (`--export-ca [FILE]`, `--install-ca`, `--uninstall-ca`, `--rotate-ca`) asks for.
struct CommandLine {
    std::optional<std::string_view> settingsPath;  // none: the default path
    bool headless = false;
    bool help = false;
    bool version = false;
    CaCommand caCommand = CaCommand::None;
    std::optional<std::string_view> exportFile;  // --export-ca FILE; none: standard output
    bool valid = true;  // false: an unknown option or a second path, answered with the usage
    // The console serves --headless and what only it knows (--help, --version, the CA
    // commands, and a wrong command line, which it explains); any other command line may open
    // the window.
    bool console = false;
};

// Reads the arguments after the program's name. Leading blanks do not belong to the path, and
// an argument of blanks alone names none; any argument after the path is invalid. The argument
// after --export-ca is its FILE unless it starts with '-'; a second CA command is invalid.
// The views point into argv.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace pexom
