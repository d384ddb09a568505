// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

#include <algorithm>

#include "config/settings.h"
#include "platform/clock.h"
#include "report/log.h"
#include "server/server_state.h"

namespace pexom {

ProxyClient::ProxyClient(int slot, Socket client, bool isLocal)
    : m_log(slot),
      m_connection(slot, isLocal),
      m_bodySink(m_sockets, m_scan, m_cache, m_connection, m_request, m_log),
      m_body(m_bodySink, m_log) {
    TakeConnection(slot, std::move(client), isLocal);
}

ProxyClient::~ProxyClient() {
    EndConnection();
}

void ProxyClient::TakeConnection(int slot, Socket client, bool isLocal) {
    m_log = ClientLogger(slot);
    m_sockets.TakeClient(std::move(client));
    m_connection = Connection(slot, isLocal);
    m_input.m_held.Clear();
    m_input.m_requestLines.clear();
    m_input.m_pendingRequests = 0;
    m_scan = ScanState(isLocal);
    m_requestOut.Clear();
    m_serverInput.m_headBytes.Clear();
    // Bytes of a bulk move the last connection left would reach this one's client.
    if (m_bulk.Held() > 0 || !m_bulk.IsUsable()) {
        m_bulk.Close();
    }
    m_reportUrl = false;
    m_tunnel.reset();
    // Head lines go out one by one with MSG_MORE; the last piece must then leave at once
    // instead of waiting for the client's delayed acknowledgement.
    m_sockets.ClientSocket().SetNoDelay();
    ResetForNextRequest();
    m_input.m_state = RequestState::ReadingHead;
}

void ProxyClient::KeepServerConnectionForTest(std::string host, Socket server) {
    m_connection.m_host = std::move(host);
    m_sockets.SetRemote(std::move(server));
}

void ProxyClient::EndConnection() {
    KeepOrCloseRemote();
    ResetForNextRequest();
    m_sockets.CloseClient();
}

void ProxyClient::Run() {
    // A new thread's first request: the parts were made on the listener's thread.
    FollowSettings();
    Log::ThreadLineBatch lineBatch;
    Relay();
    if (!m_tunnel) {
        return;
    }
    switch (OpenTunnel()) {
        case TunnelMode::Plain:
            Tunnel();
            break;
        case TunnelMode::Inspected:
            Relay();
            break;
        case TunnelMode::Closed:
            break;
    }
    m_sockets.CloseClient();
    m_sockets.CloseRemote();
}

void ProxyClient::ResetForNextRequest() {
    // The next request reads the settings of its start.
    FollowSettings();
    // Releases the claim; a cache file that was not completed never survives a reset.
    m_cache.Reset(g_serverState.m_running);
    m_input.m_state = RequestState::Finished;
    m_input.m_postRemain = 0;
    m_request = RequestRecord{};
    m_request.m_viaRelay = g_runtimeModes.m_upstreamChoice.load() >= 0;
    m_request.m_https = m_connection.m_https.has_value();
    m_response.Reset();
    m_scan.Reset();
    m_body.Reset();
}

void ProxyClient::FinishResponse() {
    m_log.Line("< remote content received successfully >");
    FinishCacheFile();
    ReadyForNextRequest();
}

void ProxyClient::ReadyForNextRequest() {
    // A server that ends its connection after the answer is left to do so: its close still
    // ends the client's connection, as its answer may have told the client.
    m_connection.m_serverInStep = !m_response.m_serverCloses;
    ResetForNextRequest();
    if (m_connection.m_closeAfterAnswer) {
        // Kept before the client sees its end: its next connection may want it at once.
        KeepOrCloseRemote();
        m_sockets.CloseClient();
    }
}

bool ProxyClient::IsRemoteReusable() const {
    // An answer cut short, a request body under way or bytes held past an answer's end leave
    // the connection out of step with its server.
    // A TLS session's socket is of no use to another connection without its session.
    return m_sockets.Remote().IsOpen() && !m_sockets.IsRemoteTls() && m_connection.m_serverInStep &&
           g_serverState.m_running && m_response.m_state == ResponseState::Idle &&
           m_input.m_state != RequestState::ForwardingBody && m_serverInput.m_headBytes.IsEmpty() &&
           m_body.Held() == 0 && m_bulk.Held() == 0;
}

void ProxyClient::KeepOrCloseRemote() {
    if (IsRemoteReusable()) {
        g_serverPool.Put(m_connection.m_serverRoute, m_sockets.TakeRemote(), TickCountMs());
    }
    m_sockets.CloseRemote();
}

void ProxyClient::FinishCacheFile() {
    if (m_cache.FinishCacheFile() == FinishResult::Failed) {
        m_log.Line("ERROR: cache file cannot be written, deleted: %s", m_cache.Path().c_str());
    }
}

bool ProxyClient::CanMoveBodyInBulk() const {
    return m_body.BulkLimit() > 0 && !m_scan.IsScanning() && !m_cache.IsStoring() &&
           m_sockets.Client().IsOpen();
}

bool ProxyClient::MakeCachePath() {
    CacheUrl url{m_connection.m_host, m_request.m_path,    m_request.m_query,
                 m_connection.m_port, m_response.m_status, g_runtimeModes.m_nonCache.load(),
                 m_request.m_https};
    return m_cache.MakeCachePath(url, m_request.m_noStore, m_log);
}

std::optional<Answer> ProxyClient::FollowBodyStep(BodyPipeline::Step step) {
    switch (step) {
        case BodyPipeline::Step::Continue:
            return std::nullopt;
        case BodyPipeline::Step::Complete:
            FinishResponse();
            return std::nullopt;
        case BodyPipeline::Step::Overrun:
            FinishResponse();
            // Out of step with its own framing, the server is not asked again: its next bytes
            // are never taken for the answer to the client's next request.
            m_sockets.CloseRemote();
            return std::nullopt;
        case BodyPipeline::Step::LastChunk:
            // What follows the last chunk (a trailer, its blank line) is not read: the server
            // connection is not in step for another request.
            m_sockets.CloseRemote();
            FinishResponse();
            return Answer::None;  // the connection ends after a chunked response
        case BodyPipeline::Step::StreamEnded:
            // The body is complete; without a length the client learns its end from the closed
            // connection.
            FinishCacheFile();
            m_sockets.CloseClient();
            return Answer::UnframedBodyEnded;
        case BodyPipeline::Step::ChunkBroken:
            if (m_cache.AbandonCacheFile()) {
                m_log.Line("ERROR: cache file is deleted since data chunk is broken.");
            }
            return std::nullopt;
        case BodyPipeline::Step::DecodingFailed:
            return Answer::GzipError;
    }
    return std::nullopt;
}

}  // namespace pexom
