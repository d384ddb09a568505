// SPDX-License-Identifier: MIT
#include "app/version.h"

std::string_view PexomVersion() {
    return PEXOM_VERSION;
}
