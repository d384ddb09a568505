// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "app/proxy_status.h"

namespace pexom {

// What both front-ends say once pexom listens, so that a new user knows how to use it: the
// proxy to set in the browser, and what becomes of HTTPS pages with inspection as it stands.
// How to turn inspection on is said in each front-end's own terms (menus, or the command line).
struct BrowserHint {
    int m_port = 0;
    InspectionState m_inspection = InspectionState::Off;
    std::string m_address;  // "... set the browser's proxy for HTTP and HTTPS to 127.0.0.1, ..."
    std::string m_https;    // whether HTTPS pages are looked inside, in the catalogue's words
};

// From the front-end's settings and the inspection's state; on the front-end's thread.
BrowserHint CurrentBrowserHint();

// The console's lines: the hint, then, while HTTPS passes unseen, how to look inside it.
std::vector<std::string> ConsoleBrowserHintLines(const BrowserHint& hint);

}  // namespace pexom
