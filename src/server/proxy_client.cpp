// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

#include "config/settings.h"

namespace pexom {

ProxyClient::ProxyClient(int slot, Socket client, bool isLocal)
    : m_slot(slot), m_log(slot), m_clientSocket(std::move(client)), m_localClient(isLocal) {
    // Head lines go out one by one with MSG_MORE; the last piece must then leave at once
    // instead of waiting for the client's delayed acknowledgement.
    m_clientSocket.SetNoDelay();
    ResetForNextRequest();
    m_requestState = 1;
}

ProxyClient::~ProxyClient() {
    ResetForNextRequest();
    CloseSockets();
}

void ProxyClient::ResetForNextRequest() {
    // The cache issue adds here: release this client's claim on its cache file name.
    m_cached.reset();
    if (m_store) {
        // A cache file that was not completed never survives a reset.
        m_store.reset();
        RemoveFile(m_cachePath);
    }
    m_requestState = 0;
    m_responseState = 0;
    m_contentKind = kDefaultContentKind;
    m_status = 200;
    m_notTextCount = 0;
    m_postRemain = 0;
    m_contentRemain = -1;
    m_chunkFill = 0;
    m_chunkLeft = 0;
    m_viaRelay = g_runtimeModes.m_upstreamChoice.load() >= 0;
    m_noCache = false;
    m_scriptsAllowed = m_scanActiveX = m_scanWinOpen = m_scanRefresh = false;
    m_activeXDisabled = m_winOpenDisabled = m_refreshDisabled = false;
    m_noStore = false;
    m_chunked = false;
    m_fixShowPopup = m_fixFrames = m_fixOpenPrefix = m_fixPopupFunction = false;
    m_closeAfterHeaders = false;
    m_lastModified = -1;
    m_cachePath.clear();
    m_path.clear();
    m_query.clear();
    if (m_gzip) {
        m_gzip = false;
        inflateEnd(&m_inflater);
    }
    m_inflateStatus = 0;
}

void ProxyClient::CloseSocket(Socket& socket) {
    std::lock_guard guard(m_socketLock);
    socket.Close();
}

void ProxyClient::SetRemoteSocket(Socket socket) {
    std::lock_guard guard(m_socketLock);
    m_remoteSocket = std::move(socket);
}

void ProxyClient::CloseSockets() {
    CloseSocket(m_clientSocket);
    CloseSocket(m_remoteSocket);
}

void ProxyClient::ShutdownSockets() {
    std::lock_guard guard(m_socketLock);
    m_clientSocket.ShutdownBoth();
    m_remoteSocket.ShutdownBoth();
}

bool ProxyClient::SendToClient(const char* data, size_t length, bool more) {
    return m_clientSocket.SendAll({data, length}, more);
}

bool ProxyClient::SendToRemote(const char* data, size_t length) {
    return m_remoteSocket.SendAll({data, length});
}

}  // namespace pexom
