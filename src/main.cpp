// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/console/console_app.h"
#include "platform/loadable_module.h"
#include "platform/thread.h"
#include "server/server_state.h"

namespace {

// The console serves --headless, and the options only it knows (--help, --version, and a
// wrong command line, which it explains).
bool WantsConsole(int argc, char** argv) {
    int paths = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("-") || ++paths > 1) {
            return true;
        }
    }
    return false;
}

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
    bool console = WantsConsole(argc, argv);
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
        code = pexom::RunConsole(argc, argv);
    }
    // A server thread that outlived the stop must not meet the globals being destroyed.
    if (pexom::g_serverState.m_threadCount.load() != 0) {
        std::_Exit(code & 0xFF);
    }
    return code;
}
