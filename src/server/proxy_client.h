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
#include "report/client_log.h"

namespace pexom {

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

    // Request side. HandleRequest takes the queued head apart and sends it on: 0 to carry on,
    // otherwise the code of the proxy's own answer (1: a tunnel ended, nothing to answer).
    int HandleRequest();
    // Adds bytes to the outgoing request buffer, sending what it holds when it is full, and
    // everything when flush is set.
    void AppendRequest(const char* text, size_t length, bool flush);
    // A CONNECT tunnel for the text after "CONNECT "; both sockets are closed when it returns.
    void TunnelConnect(char* text);
    // The proxy's error page for message into m_line (a comment for style sheets and scripts).
    void BuildErrorBody(std::string_view message);

    // Response side. ProcessResponseLine takes the head line in m_line: 0 to carry on, or
    // the code of the answer that ends the relay.
    int ProcessResponseLine();
    // Sends what the scanner lets go of the body bytes in m_remote and counts them against
    // the Content-Length; keeps the rest. atEnd: the body has ended, so everything held goes.
    int ScanAndSendBody(bool atEnd = false);
    // Takes raw chunked bytes from m_line; true while it should be called again at once.
    bool DecodeChunkedInput();
    // The one exit of body bytes: to the client (chunk-framed when the server chunked) and to
    // the cache file.
    void SendBody(const char* data, size_t length);
    void FinishResponse();
    void DiscardBrokenChunk();
    // Decodes the compressed bytes in m_gzipIn: 0 to carry on, 11 when a body without
    // framing has ended (the client socket is closed), 12 on a gzip error.
    int InflateBody();

    // Cache and scanner seams, filled by their own issues.
    bool ClaimCacheFile();
    void StartCacheFile();
    void CompleteCacheFile();
    int ServeFromCache();
    void AppendRevalidationHeader();
    void ArmScriptScan();
    // How many of the body bytes held in m_remote may go now, rewritten in place; atEnd:
    // nothing more follows, so nothing is kept back.
    int ScanBody(bool atEnd);

    // Resource kind of the request's path by its extension; 2 without one.
    int ContentKind() const;
    // The cache file name has the extension of a script-generated page.
    bool IsDynamicCachePath() const;

    // Sends all bytes, waiting while the peer is slow; false when the socket is closed or
    // fails. more: further bytes follow at once, so the kernel may hold these back.
    bool SendToClient(const char* data, size_t length, bool more = false);
    bool SendToRemote(const char* data, size_t length);

    // Splits the text after "http://" of a request line into host, port, path and query. The
    // last blank (before the HTTP version) is overwritten with a NUL, which stays.
    bool ParseRequestUrl(char* text);
    // Takes the host name at the start of an authority into m_host; returns the offset just
    // past it, 0 when there is none.
    size_t TakeHost(std::string_view text);

    // The request's host and path fall under the reject list.
    bool IsRejectedUrl() const;
    // Whether this request goes through a relay proxy: hosts of the non-proxy host list are
    // reached directly.
    bool UseRelayFor();

    // Connects m_remoteSocket to the origin server or the chosen relay proxy: 0 when connected,
    // 4 without host or path, 5 when the host's name does not resolve, 6 when no connection
    // was made, 7 when the relay proxy's name does not resolve.
    int ConnectUpstream();
    // Installs a new remote socket; another thread may be shutting the sockets down meanwhile.
    void SetRemoteSocket(Socket socket);

    int m_slot;
    ClientLogger m_log;
    Socket m_clientSocket;
    Socket m_remoteSocket;
    int m_requestState = 0;
    int m_responseState = 0;
    FileHandle m_cached;
    FileHandle m_store;
    int m_contentKind = kDefaultContentKind;
    std::string m_host;   // empty: none
    std::string m_path;   // empty: none
    std::string m_query;  // empty: none
    uint16_t m_port = 80;
    std::array<char, 4> m_httpVersion{};
    int m_status = 200;
    Buffer m_gzipIn{};
    Buffer m_line{};
    Buffer m_local{};
    Buffer m_remote{};
    std::string m_cachePath;
    int m_notTextCount = 0;
    int64_t m_postRemain = 0;
    int64_t m_contentRemain = -1;
    int m_localRemain = 0;
    int m_remoteRemain = 0;
    int m_chunkFill = 0;
    int m_chunkLeft = 0;
    const bool m_localClient;
    bool m_viaRelay = false;
    bool m_getRequest = false;
    bool m_headRequest = false;
    bool m_noCache = false;
    bool m_scriptsAllowed = false;
    bool m_scanActiveX = false;
    bool m_scanWinOpen = false;
    bool m_scanRefresh = false;
    bool m_activeXDisabled = false;
    bool m_winOpenDisabled = false;
    bool m_refreshDisabled = false;
    bool m_noStore = false;
    bool m_gzip = false;
    bool m_chunked = false;
    bool m_fixShowPopup = false;
    bool m_fixFrames = false;
    bool m_fixOpenPrefix = false;
    bool m_fixPopupFunction = false;
    bool m_closeAfterHeaders = false;
    int32_t m_lastModified = -1;
    std::deque<std::string> m_requestLines;
    int m_pendingRequests = 0;
    int m_inflateStatus = 0;
    int m_sendFill = 0;
    z_stream m_inflater{};
    std::atomic<bool> m_reportUrl{false};  // set by the listener, cleared by the relay loop

  private:
    // The end of the relay with its result: the proxy's own answer, what is left of the body,
    // and the cache file completed or deleted.
    void EndRelay(int result);

    std::mutex m_socketLock;  // a socket is never closed while another thread shuts it down
};

}  // namespace pexom
