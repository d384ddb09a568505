// SPDX-License-Identifier: MIT
#include "app/console/console_app.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/browser_hint.h"
#include "app/ca_commands.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/console/console_desktop.h"
#include "app/data_files.h"
#include "app/live_settings.h"
#include "app/proxy_status.h"
#include "app/startup.h"
#include "platform/console_io.h"
#include "platform/socket.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "report/version.h"
#include "server/server_state.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

constexpr const char* kCommands =
    "Commands on standard input: report (state, counters, connections), offline, noncache,\n"
    "randomize, upstream K (K: -1 direct, 0 the upstream proxy of the settings, k the k-th\n"
    "random proxy), reload (read the settings and the lists again, as SIGHUP does), exit.\n";
constexpr const char* kUsage =
    "usage: pexom [--headless] [SETTINGS_FILE]\n"
    "       pexom --export-ca [FILE] | --install-ca | --uninstall-ca | --rotate-ca\n"
    "Runs the pexom proxy; SETTINGS_FILE defaults to $XDG_CONFIG_HOME/pexom/pexom.ini.\n"
    "The local CA of HTTPS inspection ($XDG_DATA_HOME/pexom/ca):\n"
    "  --export-ca [FILE]  write its certificate (PEM) to FILE or standard output\n"
    "  --install-ca        add it to the browsers' NSS databases (certutil)\n"
    "  --uninstall-ca      remove it from them\n"
    "  --rotate-ca         make a new one and add it where the old one was\n";

// Where the help page and the sample settings and lists were found, for the user to open or
// copy.
void PrintDataFiles() {
    DataFiles files = ProgramDataFiles();
    auto shown = [](const std::string& path) { return path.empty() ? "not found" : path.c_str(); };
    std::printf("Help: %s\nSample settings and lists: %s\n", shown(files.m_helpFile),
                shown(files.m_sampleFolder));
}

// A CA command: what it did on standard output (its certificate alone, for an export there),
// what it could not on standard error; 0 when all was done.
int RunCaCommandLine(const CommandLine& arguments) {
    std::optional<std::string> file;
    if (arguments.exportFile) {
        file = std::string(*arguments.exportFile);
    }
    CaReport report = RunCaCommand(arguments.caCommand, file);
    std::fputs(report.m_pem.c_str(), stdout);
    for (const std::string& line : report.m_done) {
        std::fprintf(report.m_pem.empty() ? stdout : stderr, "pexom: %s\n", line.c_str());
    }
    for (const std::string& line : report.m_failed) {
        std::fprintf(stderr, "pexom: %s\n", line.c_str());
    }
    return report.Succeeded() ? 0 : 1;
}

enum class Step { Continue, Exit };

constexpr int kListCheckMs = 1000;

// " K" after "upstream": a whole decimal number, possibly negative.
std::optional<int> ParseUpstreamChoice(std::string_view text) {
    text = SkipBlanks(text);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string OfferedUpstreamChoices() {
    std::string offered;
    for (int choice = -1; IsUpstreamChoiceOffered(choice); ++choice) {
        offered += (offered.empty() ? "" : ", ") + std::to_string(choice);
    }
    return offered.empty() ? "none (no upstream proxy in the settings)" : offered;
}

Step RunCommand(const std::string& line) {
    std::string_view command = TrimBlanks(line);
    if (command.empty()) {
        return Step::Continue;
    }
    if (command == "report") {
        for (const std::string& reported : StatusReportLines()) {
            Log::AddListLine(reported);
        }
        RequestConnectionReport();
    } else if (command == "offline") {
        CommandOffline();
    } else if (command == "noncache") {
        CommandNonCache();
    } else if (command == "randomize") {
        CommandRandomize();
    } else if (command.starts_with("upstream")) {
        auto choice = ParseUpstreamChoice(command.substr(std::string_view("upstream").size()));
        if (choice && IsUpstreamChoiceOffered(*choice)) {
            CommandUpstream(*choice);
        } else {
            std::fprintf(stderr, "upstream: no such choice; offered: %s\n",
                         OfferedUpstreamChoices().c_str());
        }
    } else if (command == "reload") {
        ReloadSettingsAndLists();
    } else if (command == "exit") {
        return StopServer(true, true) ? Step::Exit : Step::Continue;
    } else {
        std::fprintf(stderr, "unknown command '%.*s'; %s", static_cast<int>(command.size()),
                     command.data(), kCommands);
    }
    return Step::Continue;
}

// What a stop event means on the console: SIGTERM and SIGINT take the exit path without
// asking; without a setup dialog to choose another port, a failed listener ends pexom.
int Stop(ConsoleDesktop& desktop, char event) {
    desktop.CloseQuestions();
    if (event == kEventTerminate) {
        StopServer(true, false);
        return 0;
    }
    return kExitFailure;
}

// The front-end's thread: commands from standard input, events from the server threads, and
// the questions they wait on.
int RunEventLoop(InputLines& input, const EventPipe& events, ConsoleDesktop& desktop) {
    for (;;) {
        // Every turn: a question of this thread may have taken another's wake-up byte.
        desktop.AskWaitingQuestions();
        // Lines read along with an answer are commands too.
        while (!desktop.StopEvent()) {
            auto line = input.NextLine();
            if (!line) {
                break;
            }
            if (RunCommand(*line) == Step::Exit) {
                desktop.CloseQuestions();
                return 0;
            }
        }
        if (auto stop = desktop.StopEvent()) {
            return Stop(desktop, *stop);
        }
        CheckListFiles();
        // A turn at least every second: the list files are looked at once a second.
        PairWait wait =
            WaitEitherReadable(events.ReadFd(), input.AtEnd() ? -1 : input.Fd(), kListCheckMs);
        if (wait.error.Failed()) {
            desktop.CloseQuestions();
            return kExitFailure;
        }
        if (IsReadableEvent(wait.first)) {
            while (auto event = events.TakeByte()) {
                if (*event == kEventTerminate || *event == kEventListenerFailed) {
                    return Stop(desktop, *event);
                }
                if (*event == kEventReload) {
                    ReloadSettingsAndLists();
                }
                if (*event == kEventListening) {
                    for (const std::string& line : ConsoleBrowserHintLines(CurrentBrowserHint())) {
                        Log::AddListLine(line);
                    }
                }
                // kEventQuestion: the next turn asks.
            }
        }
        if (IsReadableEvent(wait.second)) {
            // One read per readable turn: a second one could wait, and a stop signal caught
            // by another thread would then never reach this loop.
            input.ReadOnce();
        }
    }
}

}  // namespace

int RunConsole(const CommandLine& arguments) {
    if (!arguments.valid) {
        std::fputs(kUsage, stderr);
        std::fputs(kCommands, stderr);
        return kExitFailure;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kCommands, stdout);
        PrintDataFiles();
        return 0;
    }
    if (arguments.version) {
        std::printf("pexom %.*s\n", static_cast<int>(PexomVersion().size()), PexomVersion().data());
        return 0;
    }
    if (arguments.caCommand != CaCommand::None) {
        return RunCaCommandLine(arguments);
    }

    MessageCatalogue::SetLanguage(MessageCatalogue::LanguageFromEnvironment());
    EventPipe events;
    InputLines input(STDIN_FILENO);
    ConsoleDesktop desktop(input, events, IsTerminal(input.Fd()));
    InstallDesktop(&desktop);
    RouteStopSignals(events.WriteFd(), kEventTerminate);
    RouteReloadSignal(events.WriteFd(), kEventReload);
    InitAppState();

    int code = kExitFailure;
    if (PrepareSettingsFile(arguments.settingsPath)) {
        Log::OpenWindow();
        StartServices();
        code = RunEventLoop(input, events, desktop);
        Log::CloseWindow();
        ShutDown();
    }
    InstallDesktop(nullptr);
    return code;
}

}  // namespace pexom
