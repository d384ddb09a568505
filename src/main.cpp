// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "app/console/console_app.h"
#include "server/server_state.h"

int main(int argc, char** argv) {
    int code = pexom::RunConsole(argc, argv);
    // A server thread that outlived the stop must not meet the globals being destroyed.
    if (pexom::g_serverState.m_threadCount.load() != 0) {
        std::_Exit(code & 0xFF);
    }
    return code;
}
