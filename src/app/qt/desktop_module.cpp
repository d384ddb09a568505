// SPDX-License-Identifier: MIT
// The entry points by which the program reaches the desktop front-end when it loads it.
#include "app/qt/qt_front_end.h"

// C names, as the program looks them up in the module.
// NOLINTBEGIN(readability-identifier-naming)

extern "C" __attribute__((visibility("default"))) bool pexom_desktop_available(int argc,
                                                                               char** argv) {
    return pexom::DesktopAvailable(argc, argv);
}

extern "C" __attribute__((visibility("default"))) int pexom_run_desktop(int argc, char** argv) {
    return pexom::RunDesktop(argc, argv);
}
// NOLINTEND(readability-identifier-naming)
