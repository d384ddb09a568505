// SPDX-License-Identifier: MIT
#include "app/console/console_app.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/console/console_desktop.h"
#include "app/startup.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "report/version.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr const char* kCommands =
    "Commands on standard input: report, offline, noncache, randomize, upstream K\n"
    "(K: -1 direct, 0 the upstream proxy of the settings, k the k-th random proxy), exit.\n";
constexpr const char* kUsage =
    "usage: pexom [--headless] [SETTINGS_FILE]\n"
    "Runs the pexom proxy; SETTINGS_FILE defaults to $XDG_CONFIG_HOME/pexom/pexom.ini.\n";

int g_signalFd = -1;  // the write end of the event pipe, for the signal handler

void OnTerminateSignal(int) {
    char byte = kEventTerminate;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalFd, &byte, 1);
}

struct Arguments {
    std::optional<std::string_view> settingsPath;
    bool help = false;
    bool version = false;
    bool valid = true;
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--headless") {
            continue;  // the console is the only front-end so far
        }
        if (argument == "--help" || argument == "-h") {
            arguments.help = true;
        } else if (argument == "--version") {
            arguments.version = true;
        } else if (argument.starts_with("-") || arguments.settingsPath) {
            arguments.valid = false;
        } else {
            // Leading blanks of the command line do not belong to the path.
            while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t')) {
                argument.remove_prefix(1);
            }
            if (!argument.empty()) {
                arguments.settingsPath = argument;
            }
        }
    }
    return arguments;
}

class EventPipe {
  public:
    EventPipe() {
        if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_fds[0] = m_fds[1] = -1;
        }
    }
    ~EventPipe() {
        for (int fd : m_fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;
    int ReadFd() const { return m_fds[0]; }
    int WriteFd() const { return m_fds[1]; }

  private:
    int m_fds[2];
};

void InstallSignalHandlers(int eventFd) {
    g_signalFd = eventFd;
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A client that goes away mid-send must not end the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

enum class Step { Continue, Exit };

// " K" after "upstream": a whole decimal number, possibly negative.
std::optional<int> ParseUpstreamChoice(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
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
    std::string_view command = line;
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t')) {
        command.remove_prefix(1);
    }
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t')) {
        command.remove_suffix(1);
    }
    if (command.empty()) {
        return Step::Continue;
    }
    if (command == "report") {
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
    } else if (command == "exit") {
        return StopServer(true, true) ? Step::Exit : Step::Continue;
    } else {
        std::fprintf(stderr, "unknown command '%.*s'; %s", static_cast<int>(command.size()),
                     command.data(), kCommands);
    }
    return Step::Continue;
}

// The front-end's thread: commands from standard input and events from the server threads.
int RunEventLoop(InputLines& input, const EventPipe& events) {
    for (;;) {
        pollfd fds[2] = {{events.ReadFd(), POLLIN, 0},
                         {input.AtEnd() ? -1 : input.Fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return kExitFailure;
        }
        if (fds[0].revents & POLLIN) {
            char event = 0;
            while (::read(events.ReadFd(), &event, 1) == 1) {
                if (event == kEventTerminate) {
                    StopServer(true, false);
                    return 0;
                }
                if (event == kEventListenerFailed) {
                    // No setup dialog on the console to choose another port: pexom ends.
                    return kExitFailure;
                }
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // One read per readable turn: a second one could wait, and a stop signal caught
            // by another thread would then never reach this loop.
            input.ReadOnce();
            while (auto line = input.NextLine()) {
                if (RunCommand(*line) == Step::Exit) {
                    return 0;
                }
            }
        }
    }
}

}  // namespace

int RunConsole(int argc, char** argv) {
    Arguments arguments = ParseArguments(argc, argv);
    if (!arguments.valid) {
        std::fputs(kUsage, stderr);
        std::fputs(kCommands, stderr);
        return kExitFailure;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kCommands, stdout);
        return 0;
    }
    if (arguments.version) {
        std::printf("pexom %.*s\n", static_cast<int>(PexomVersion().size()), PexomVersion().data());
        return 0;
    }

    MessageCatalogue::SetLanguage(MessageCatalogue::LanguageFromEnvironment());
    EventPipe events;
    InputLines input(STDIN_FILENO);
    ConsoleDesktop desktop(input, events.WriteFd());
    InstallDesktop(&desktop);
    InstallSignalHandlers(events.WriteFd());
    InitAppState();

    int code = kExitFailure;
    if (PrepareSettingsFile(arguments.settingsPath)) {
        Log::OpenWindow();
        StartServices();
        code = RunEventLoop(input, events);
        Log::CloseWindow();
        ShutDown();
    }
    InstallDesktop(nullptr);
    return code;
}

}  // namespace pexom
