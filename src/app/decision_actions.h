// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "report/recent_decisions.h"

namespace pexom {

// What an action of the Blocked view did, for the user.
struct ActionResult {
    bool done = false;
    std::string message;
};

// The entry both actions file for a decision's site, as the alerts file theirs: "HOST/".
std::string SiteEntry(const Decision& decision);

// Lifts the decision for its site: a refusal's reject-list entry is taken off the list (and
// its file); for a neutralised script, the filtering entry that decided is taken off, and the
// site goes into the non-filtering list, as an alert's "always enable" files it. The banner rule
// is no list's and cannot be lifted for one site.
ActionResult AllowSite(std::string_view settingsPath, const Decision& decision);

// Makes the decision stand for the whole site: a banner's site goes into the reject list, a
// neutralised script's into the filtering list, as an alert's "always disable" files it. A
// refusal of the reject list stands already.
ActionResult AlwaysBlockSite(std::string_view settingsPath, const Decision& decision);

}  // namespace pexom
