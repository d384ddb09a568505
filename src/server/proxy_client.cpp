// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

#include <algorithm>
#include <cstdio>

#include "config/settings.h"
#include "filter/script_alerts.h"
#include "report/log.h"
#include "server/server_state.h"

namespace pexom {

ProxyClient::ProxyClient(int slot, Socket client, bool isLocal)
    : m_log(slot),
      m_sockets(std::move(client)),
      m_connection(slot, isLocal),
      m_body(*this),
      m_scan(isLocal) {
    // Head lines go out one by one with MSG_MORE; the last piece must then leave at once
    // instead of waiting for the client's delayed acknowledgement.
    m_sockets.Client().SetNoDelay();
    ResetForNextRequest();
    m_input.m_state = RequestState::ReadingHead;
}

ProxyClient::~ProxyClient() {
    ResetForNextRequest();
    m_sockets.CloseClient();
    m_sockets.CloseRemote();
}

void ProxyClient::Run() {
    Log::ThreadLineBatch lineBatch;
    Relay();
    if (m_tunnel) {
        Tunnel();
    }
}

void ProxyClient::ResetForNextRequest() {
    // Releases the claim; a cache file that was not completed never survives a reset.
    m_cache.Reset(g_serverState.m_running);
    m_input.m_state = RequestState::Finished;
    m_input.m_postRemain = 0;
    m_request = RequestRecord{};
    m_request.m_viaRelay = g_runtimeModes.m_upstreamChoice.load() >= 0;
    m_response.Reset();
    m_scan.Reset();
    m_body.Reset();
}

void ProxyClient::SendBody(std::span<const char> data) {
    // An empty piece is not sent: as a chunk it would end the body for the client.
    if (data.empty()) {
        return;
    }
    if (m_sockets.Client().IsOpen()) {
        if (m_response.m_chunked) {
            char size[24];
            int written = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            std::span<const char> chunk[] = {std::span(size).first(static_cast<size_t>(written)),
                                             data, std::string_view("\r\n")};
            m_sockets.SendToClientGathered(chunk);
        } else {
            m_sockets.SendToClient(data);
        }
    }
    if (m_cache.IsStoring() && !m_cache.AppendToCacheFile(data)) {
        m_log.Line("ERROR: cache file cannot be written, deleted: %s", m_cache.Path().c_str());
    }
}

void ProxyClient::FinishResponse() {
    m_log.Line("< remote content received successfully >");
    FinishCacheFile();
    ResetForNextRequest();
}

void ProxyClient::FinishCacheFile() {
    if (m_cache.FinishCacheFile() == FinishResult::Failed) {
        m_log.Line("ERROR: cache file cannot be written, deleted: %s", m_cache.Path().c_str());
    }
}

bool ProxyClient::CanMoveBodyInBulk() const {
    const BodyLength& remain = m_response.m_bodyLength;
    bool largeOrUnframed = remain.IsCounted() ? remain.Due() > static_cast<int64_t>(kMaxReceive)
                                              : remain.Is(BodyLength::State::Unknown) ||
                                                    remain.Is(BodyLength::State::NotRead);
    return largeOrUnframed && !m_response.m_chunked && !m_body.IsDecoding() && m_body.Held() == 0 &&
           !m_scan.IsScanning() && !m_cache.IsStoring() && m_sockets.Client().IsOpen();
}

bool ProxyClient::MakeCachePath() {
    CacheUrl url{m_connection.m_host, m_request.m_path, m_response.m_status,
                 g_runtimeModes.m_nonCache.load()};
    return m_cache.MakeCachePath(url, m_request.m_noStore, m_log);
}

// Lets the scanner decide how many of the held body bytes may go, sends them and, unless the
// body is being decoded, counts them against the Content-Length, finishing the response when
// it is used up.
size_t ProxyClient::ScanAndSendBody(std::span<char> held, bool atEnd, bool decoded) {
    BodyLength& remain = m_response.m_bodyLength;
    size_t received = held.size();
    bool overrun =
        !decoded && remain.HasBytesDue() && remain.Due() < static_cast<int64_t>(received);
    if (overrun) {
        // Bytes past the announced length would reach the client as the start of its next
        // answer on this connection: only the announced ones go, and the server, out of step
        // with its own framing, is not asked again.
        m_log.Line("remote data exceeds content-length.");
        held = held.first(static_cast<size_t>(remain.Due()));
    }
    // Exactly the rest of a counted body is held: the cut falls at its end.
    bool bodyEnds =
        atEnd || (remain.IsCounted() && remain.Due() == static_cast<int64_t>(held.size()));
    ScriptAlerts alerts(m_connection.m_host, m_request.m_path);
    if (m_scan.IsScanning() && m_scan.IsLocalClient() && g_settings.m_checkEachScripts) {
        m_sockets.FlushClient();  // the user may be asked: what is ready goes first
    }
    size_t length = std::min(m_scan.ScanBody(held, bodyEnds, m_log, &alerts), held.size());
    SendBody(held.first(length));
    if (!decoded && remain.HasBytesDue() && remain.Consume(static_cast<int64_t>(length))) {
        FinishResponse();
    }
    if (overrun) {
        m_sockets.CloseRemote();
        return received;
    }
    return length;
}

void ProxyClient::EndChunkedBody() {
    m_sockets.SendToClient(std::string_view("0\r\n\r\n"));
    FinishResponse();
}

void ProxyClient::DiscardBrokenChunk(bool tooHuge) {
    m_log.Line(tooHuge ? "ERROR: data chunk is too huge." : "ERROR: data chunk is broken");
    if (m_cache.AbandonCacheFile()) {
        m_log.Line("ERROR: cache file is deleted since data chunk is broken.");
    }
}

}  // namespace pexom
