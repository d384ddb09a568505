// SPDX-License-Identifier: MIT
#pragma once

#include <zlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/socket.h"

inline constexpr size_t kBufferSize = 4096;
// A receive never fills more than this, so a terminating NUL always fits.
inline constexpr size_t kMaxReceive = kBufferSize - 4;
inline constexpr int kDefaultContentKind = 35;

using Buffer = std::array<char, kBufferSize>;

// One accepted client connection: its sockets, buffers, the current request and the response
// being relayed. Allocated whole, once per connection; everything but the sockets belongs to
// its client thread.
class ProxyClient {
  public:
    ProxyClient(int slot, Socket client, bool isLocal);
    ~ProxyClient();
    ProxyClient(const ProxyClient&) = delete;
    ProxyClient& operator=(const ProxyClient&) = delete;

    // Back to the per-request defaults; the connection's sockets, host, version, buffer fills
    // and queued lines stay.
    void ResetForNextRequest();

    // Shuts down and closes one of this client's sockets, leaving it at -1.
    void CloseSocket(Socket& socket);
    void CloseSockets();
    // From another thread: both sockets shut down, so the client thread ends by itself.
    void ShutdownSockets();

    // The relay loop: runs until the connection ends.
    void Relay();

    // A log line for this client, "%02x: " and the filled format, to the file and the window.
    void ClientLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same line, to the window only.
    void ClientLogWindow(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Splits the text after "http://" of a request line into host, port, path and query. The
    // last blank (before the HTTP version) is overwritten with a NUL, which stays.
    bool ParseRequestUrl(char* text);
    // Takes the host name at the start of an authority into m_pszHost; returns the offset just
    // past it, 0 when there is none.
    size_t TakeHost(std::string_view text);

    // The request's host and path fall under the reject list.
    bool IsRejectedUrl() const;
    // Whether this request goes through a relay proxy: hosts of the non-proxy host list are
    // reached directly.
    bool UseRelayFor();

    int m_nSlot;
    Socket m_sockClient;
    Socket m_sockRemote;
    int m_nRequestState = 0;
    int m_nResponseState = 0;
    FileHandle m_fpCached;
    FileHandle m_fpStore;
    int m_nContentKind = kDefaultContentKind;
    std::string m_pszHost;   // empty: none
    std::string m_pszPath;   // empty: none
    std::string m_pszQuery;  // empty: none
    uint16_t m_wPort = 80;
    std::array<char, 4> m_szHttpVersion{};
    int m_nStatus = 200;
    Buffer m_szGzipIn{};
    Buffer m_szLine{};
    Buffer m_szLocal{};
    Buffer m_szRemote{};
    std::string m_szCachePath;
    int m_nNotTextCount = 0;
    int64_t m_nPostRemain = 0;
    int64_t m_nContentRemain = -1;
    int m_nLocalRemain = 0;
    int m_nRemoteRemain = 0;
    int m_nChunkFill = 0;
    int m_nChunkLeft = 0;
    const bool m_bLocalClient;
    bool m_bViaRelay = false;
    bool m_bGetRequest = false;
    bool m_bHeadRequest = false;
    bool m_bNoCache = false;
    bool m_bScriptsAllowed = false;
    bool m_bScanActiveX = false;
    bool m_bScanWinOpen = false;
    bool m_bScanRefresh = false;
    bool m_bActiveXDisabled = false;
    bool m_bWinOpenDisabled = false;
    bool m_bRefreshDisabled = false;
    bool m_bNoStore = false;
    bool m_bGzip = false;
    bool m_bChunked = false;
    bool m_bFixShowPopup = false;
    bool m_bFixFrames = false;
    bool m_bFixOpenPrefix = false;
    bool m_bFixPopupFunction = false;
    bool m_bCloseAfterHeaders = false;
    int32_t m_tLastModified = -1;
    std::deque<std::string> m_RequestLines;
    int m_nPendingRequests = 0;
    int m_nInflateStatus = 0;
    int m_nSendFill = 0;
    z_stream m_zStream{};
    std::atomic<bool> m_bReportUrl{false};  // set by the listener, cleared by the relay loop

  private:
    void WriteLog(bool toFile, const char* format, va_list arguments);

    std::mutex m_socketLock;  // a socket is never closed while another thread shuts it down
};
