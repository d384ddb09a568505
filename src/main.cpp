// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/console/console_app.h"
#include "platform/loadable_module.h"
#include "platform/thread.h"
#include "server/server_state.h"

namespace {

// The desktop front-end lives in a module beside the program (or in its lib folder when
// installed), so that a headless run never maps the toolkit's libraries.
using DesktopAvailableEntry = bool (*)(int, char**);
using RunDesktopEntry = int (*)(int, char**);

struct DesktopEntries {
    DesktopAvailableEntry available = nullptr;
    RunDesktopEntry run = nullptr;
};

DesktopEntries LoadDesktop() {
    static pexom::LoadableModule module;
    std::string folder = pexom::ProgramFolder();
    std::string error;
    for (const char* place : {"pexom-desktop.so", "../lib/pexom/pexom-desktop.so"}) {
        if (module.Load(folder + place)) {
            return {
                reinterpret_cast<DesktopAvailableEntry>(module.Symbol("pexom_desktop_available")),
                reinterpret_cast<RunDesktopEntry>(module.Symbol("pexom_run_desktop"))};
        }
        if (error.empty()) {
            error = module.Error();
        }
    }
    std::fprintf(stderr, "pexom: the desktop front-end cannot be loaded: %s\n", error.c_str());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    pexom::ShareMemoryArenas();
    int code = 0;
    pexom::CommandLine arguments = pexom::ParseCommandLine(argc, argv);
    bool console = arguments.console;
    DesktopEntries desktop;
    if (!console) {
        desktop = LoadDesktop();
    }
    if (desktop.available != nullptr && desktop.run != nullptr && desktop.available(argc, argv)) {
        code = desktop.run(argc, argv);
    } else {
        if (!console) {
            std::fputs("pexom: no display can be opened; running on the console\n", stderr);
        }
        code = pexom::RunConsole(arguments);
    }
    // A server thread that outlived the stop must not meet the globals being destroyed.
    if (pexom::g_serverState.m_threadCount.load() != 0) {
        std::_Exit(code & 0xFF);
    }
    return code;
}
