// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace pexom {

// How the setup command ended: the front-end's next step.
enum class SetupEnd {
    Applied,            // the server kept serving; what the dialog changed is in use
    Restarted,          // the listener had failed: it was started again with the new settings
    ExitWithoutAsking,  // the listener could not be started again
};

// The setup command around a front-end's dialog: runs the dialog while the server serves on,
// then applies what it changed (ApplySettings): a new port or access rule is listened on by
// the running listener, everything else applies to the requests that start afterwards, and no
// connection in progress is cut. A listener that had failed is started again.
SetupEnd RunSetupCommand(const std::function<void()>& runDialog);

}  // namespace pexom
