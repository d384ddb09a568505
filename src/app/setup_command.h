// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace pexom {

// How the setup command ended: the front-end's next step.
enum class SetupEnd {
    KeptRunning,        // the user kept the active connections: nothing was stopped or shown
    Restarted,          // no setting changed: the listener runs again (lists may have changed)
    Exit,               // 5161 (a setting changed) or 5164 (a thread did not end) was shown
    ExitWithoutAsking,  // the listener could not be started again
};

// The setup command around a front-end's dialog: stops the server when it runs (asking before
// active connections are dropped), runs the dialog, then starts the listener again, or, when
// a setting changed or a thread outlived the stop, says why pexom ends. betweenStopPasses is
// StopServer's step, where a front-end settles the questions that client threads wait on.
SetupEnd RunSetupCommand(const std::function<void()>& runDialog,
                         const std::function<void()>& betweenStopPasses);

}  // namespace pexom
