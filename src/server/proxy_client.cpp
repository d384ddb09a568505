// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>

#include "config/settings.h"
#include "report/log.h"

namespace pexom {

ProxyClient::ProxyClient(int slot, Socket client, bool isLocal)
    : m_slot(slot), m_clientSocket(std::move(client)), m_localClient(isLocal) {
    // Head lines go out one by one with MSG_MORE; the last piece must then leave at once
    // instead of waiting for the client's delayed acknowledgement.
    int on = 1;
    ::setsockopt(m_clientSocket.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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

void ProxyClient::WriteLog(bool toFile, const char* format, va_list arguments) {
    char filled[1025];
    std::vsnprintf(filled, sizeof filled, format, arguments);
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02x: ", static_cast<unsigned>(m_slot));
    std::string line = std::string(prefix) + filled;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (toFile) {
        Log::AppendFileLine(line);
    }
    Log::AddListLine(line);
}

void ProxyClient::ClientLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLog(true, format, arguments);
    va_end(arguments);
}

void ProxyClient::ClientLogWindow(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLog(false, format, arguments);
    va_end(arguments);
}

}  // namespace pexom
