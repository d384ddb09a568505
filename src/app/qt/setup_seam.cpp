// SPDX-License-Identifier: MIT
#include "app/qt/setup_seam.h"

#include <string>

#include "report/log.h"

namespace pexom {

void RunSetupDialog(int page) {
    Log::AddListLine("The setup dialog (page " + std::to_string(page) + ") is not available yet.");
}

}  // namespace pexom
