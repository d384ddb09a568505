// SPDX-License-Identifier: MIT
#include "report/version.h"

namespace pexom {

std::string_view PexomVersion() {
    return PEXOM_VERSION;
}

}  // namespace pexom
