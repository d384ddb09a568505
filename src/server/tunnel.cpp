// SPDX-License-Identifier: MIT
#include <optional>
#include <span>
#include <string>

#include "server/proxy_client.h"
#include "server/server_state.h"
#include "server/upstream_connection.h"

namespace pexom {

namespace {

enum class Copy { Moved, Nothing, Stop };

// Moves one block from one side to the other when the first has something: in bulk through
// the pipe when both streams allow it, otherwise through the block.
Copy CopyBlock(ClientSockets& sockets, SplicePipe& pipe, Buffer& block, ByteStream& from,
               bool toClient, short ready) {
    if (IsInvalidEvent(ready)) {
        return Copy::Stop;
    }
    if (!IsReadableEvent(ready)) {
        return Copy::Nothing;
    }
    ByteStream& to = toClient ? sockets.Client() : sockets.Remote();
    if (from.CanMoveInBulk() && to.CanMoveInBulk() && pipe.Open()) {
        ReceiveResult moved = pipe.TakeFrom(*from.BulkSocket());
        if (pipe.IsUsable()) {
            if (moved.HasEnded()) {
                return Copy::Stop;
            }
            if (!moved.HasData()) {
                return Copy::Nothing;
            }
            return pipe.DrainTo(*to.BulkSocket()) ? Copy::Moved : Copy::Stop;
        }
    }
    ReceiveResult got = from.TryReceive(block);
    if (got.HasEnded()) {
        return Copy::Stop;
    }
    if (!got.HasData()) {
        return Copy::Nothing;
    }
    auto received = std::span(block).first(got.count);
    bool sent = toClient ? sockets.SendToClient(received) : sockets.SendToRemote(received);
    return sent ? Copy::Moved : Copy::Stop;
}

}  // namespace

void ProxyClient::Tunnel() {
    // The server's side goes first: the client is read only while the server has nothing.
    while (g_serverState.m_running && m_sockets.Client().IsOpen() && m_sockets.Remote().IsOpen()) {
        PairWait wait = WaitEitherReadable(m_sockets.Remote(), m_sockets.Client(), kIdleStepMs);
        if (wait.error.Failed()) {
            m_log.Line("FATAL ERROR: remote %s", wait.error.Text().c_str());
            break;
        }
        if (wait.first == 0 && wait.second == 0) {
            continue;
        }
        Copy fromRemote =
            CopyBlock(m_sockets, m_bulk, m_tunnelBlock, m_sockets.Remote(), true, wait.first);
        if (fromRemote == Copy::Stop) {
            break;
        }
        if (fromRemote == Copy::Moved) {
            continue;
        }
        if (CopyBlock(m_sockets, m_bulk, m_tunnelBlock, m_sockets.Client(), false, wait.second) ==
            Copy::Stop) {
            break;
        }
    }
}

}  // namespace pexom
