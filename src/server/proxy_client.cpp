// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>

#include "app/log.h"
#include "config/settings.h"

ProxyClient::ProxyClient(int slot, Socket client, bool isLocal)
    : m_nSlot(slot), m_sockClient(std::move(client)), m_bLocalClient(isLocal) {
    // Head lines go out one by one with MSG_MORE; the last piece must then leave at once
    // instead of waiting for the client's delayed acknowledgement.
    int on = 1;
    ::setsockopt(m_sockClient.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ResetForNextRequest();
    m_nRequestState = 1;
}

ProxyClient::~ProxyClient() {
    ResetForNextRequest();
    CloseSockets();
}

void ProxyClient::ResetForNextRequest() {
    // The cache issue adds here: release this client's claim on its cache file name.
    m_fpCached.reset();
    if (m_fpStore) {
        // A cache file that was not completed never survives a reset.
        m_fpStore.reset();
        RemoveFile(m_szCachePath);
    }
    m_nRequestState = 0;
    m_nResponseState = 0;
    m_nContentKind = kDefaultContentKind;
    m_nStatus = 200;
    m_nNotTextCount = 0;
    m_nPostRemain = 0;
    m_nContentRemain = -1;
    m_nChunkFill = 0;
    m_nChunkLeft = 0;
    m_bViaRelay = g_runtimeModes.m_nUpstreamChoice.load() >= 0;
    m_bNoCache = false;
    m_bScriptsAllowed = m_bScanActiveX = m_bScanWinOpen = m_bScanRefresh = false;
    m_bActiveXDisabled = m_bWinOpenDisabled = m_bRefreshDisabled = false;
    m_bNoStore = false;
    m_bChunked = false;
    m_bFixShowPopup = m_bFixFrames = m_bFixOpenPrefix = m_bFixPopupFunction = false;
    m_bCloseAfterHeaders = false;
    m_tLastModified = -1;
    m_szCachePath.clear();
    m_pszPath.clear();
    m_pszQuery.clear();
    if (m_bGzip) {
        m_bGzip = false;
        inflateEnd(&m_zStream);
    }
    m_nInflateStatus = 0;
}

void ProxyClient::CloseSocket(Socket& socket) {
    std::lock_guard guard(m_socketLock);
    socket.Close();
}

void ProxyClient::SetRemoteSocket(Socket socket) {
    std::lock_guard guard(m_socketLock);
    m_sockRemote = std::move(socket);
}

void ProxyClient::CloseSockets() {
    CloseSocket(m_sockClient);
    CloseSocket(m_sockRemote);
}

void ProxyClient::ShutdownSockets() {
    std::lock_guard guard(m_socketLock);
    m_sockClient.ShutdownBoth();
    m_sockRemote.ShutdownBoth();
}

void ProxyClient::WriteLog(bool toFile, const char* format, va_list arguments) {
    char filled[1025];
    std::vsnprintf(filled, sizeof filled, format, arguments);
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02x: ", static_cast<unsigned>(m_nSlot));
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
