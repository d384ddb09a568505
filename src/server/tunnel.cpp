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
    const ConnectTarget& target = *m_tunnel;
    m_connection.m_host = target.m_host;
    m_connection.m_port = target.m_port;
    m_connection.m_httpVersion = target.m_httpVersion;
    // The connect wants a path; a tunnel has none of its own.
    m_request.m_path.assign(1, '/');
    Answer connected = ConnectUpstream(m_connection, m_request, m_sockets, m_log);
    bool ready = connected == Answer::None;
    if (!ready && m_sockets.Client().IsOpen()) {
        SendAnswer(connected);  // as a GET to the same server would be answered
    }
    m_request.m_path.clear();
    if (ready && m_request.m_viaRelay) {
        ready = m_sockets.SendToRemote("CONNECT " + target.m_text + "\r\n\r\n");
    } else if (ready) {
        std::string answer = "HTTP/" + std::string(m_connection.m_httpVersion.data()) +
                             " 200 Connection established\r\n\r\n";
        ready = m_sockets.SendToClient(answer);
    }
    // Bytes the client sent right behind its head belong to the tunnel.
    if (ready && !m_input.m_held.IsEmpty()) {
        ready = m_sockets.SendToRemote(m_input.m_held.Held());
        m_input.m_held.Clear();
    }
    // The server's side goes first: the client is read only while the server has nothing.
    while (ready && g_serverState.m_running && m_sockets.Client().IsOpen() &&
           m_sockets.Remote().IsOpen()) {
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
    m_sockets.CloseClient();
    m_sockets.CloseRemote();
}

}  // namespace pexom
