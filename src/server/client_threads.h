// SPDX-License-Identifier: MIT
#pragma once

#include "platform/socket.h"

namespace pexom {

enum class HandOverResult {
    HandedOver,
    NoMemory,  // no room for a new connection's parts
    NoThread,  // the system would not start a thread
};

// Hands an accepted connection in its slot of the client table to a client thread that waits
// for one with the parts of its last connection, or else to a new thread with new parts. Once
// the threads of the busiest moment exist, a connection costs neither a thread nor an
// allocation. A client thread leaves the table and starts to wait in one step, so there are
// never more client threads than slots; one that waits about ten seconds ends, with its parts.
// Called by the listener thread only.
HandOverResult HandOverConnection(int slot, Socket client, bool isLocal);

}  // namespace pexom
