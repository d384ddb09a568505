// SPDX-License-Identifier: MIT
#include "app/capture.h"

#include <string>

#include "report/log.h"

namespace pexom {

// SEAM: the setup issue replaces both bodies with the capture dialog.
void CaptureBrowserUrl(ListType list) {
    Log::AddListLine("URL capture into list " + std::to_string(static_cast<int>(list)) +
                     " is not available yet.");
}

void AddLoggedUrl(ListType list, std::string_view loggedLine) {
    Log::AddListLine("Filing into list " + std::to_string(static_cast<int>(list)) +
                     " is not available yet: " + std::string(loggedLine));
}

}  // namespace pexom
