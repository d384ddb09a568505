// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/console/console_app.h"
#include "app/qt/qt_front_end.h"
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

}  // namespace

int main(int argc, char** argv) {
    pexom::ShareAllocatorArenas();
    int code = 0;
    if (!WantsConsole(argc, argv) && pexom::DesktopAvailable(argc, argv)) {
        code = pexom::RunDesktop(argc, argv);
    } else {
        if (!WantsConsole(argc, argv)) {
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
