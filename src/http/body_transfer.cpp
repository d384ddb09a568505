// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "server/proxy_client.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr int kMaxHeld = static_cast<int>(kMaxReceive);
// Raw bytes that may wait for the LF of a chunk-size line; more means the framing is broken.
constexpr int kMaxSizeLineWait = 100;
constexpr int64_t kMaxChunkSize = 10 * 1048576;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

enum class ChunkSize { Ok, Missing, TooHuge };

// Reads the hexadecimal size at the start of a chunk-size line; whatever follows the digits
// (an extension after ";", the line end) is ignored. A value beyond the limit stops counting
// there, so no length of digits can wrap it.
ChunkSize ReadChunkSize(std::span<const char> line, int& size) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
        negative = line[at] == '-';
        ++at;
    }
    int64_t value = 0;
    size_t digits = 0;
    for (; at < line.size() && HexDigitValue(line[at]) >= 0; ++at, ++digits) {
        if (value <= kMaxChunkSize) {
            value = value * 16 + HexDigitValue(line[at]);
        }
    }
    if (digits == 0) {
        return ChunkSize::Missing;
    }
    if ((negative && value != 0) || value > kMaxChunkSize) {
        return ChunkSize::TooHuge;
    }
    size = static_cast<int>(value);
    return ChunkSize::Ok;
}

// Moves count bytes at from to the start of buffer and ends them with a NUL.
void MoveToFront(Buffer& buffer, size_t from, size_t count) {
    auto rest = std::span(buffer).subspan(from, count);
    std::copy(rest.begin(), rest.end(), buffer.begin());
    buffer[count] = '\0';
}

}  // namespace

// Lets the scanner decide how many of the m_remoteRemain body bytes may go, sends them and,
// unless the body is being decoded (a Content-Length then counts compressed bytes), counts
// them against the Content-Length, finishing the response when it is used up. The bytes kept
// back move to the buffer start. Always 0.
int ProxyClient::ScanAndSendBody(bool atEnd) {
    int held = std::clamp(m_remoteRemain, 0, kMaxHeld);
    int length = std::clamp(ScanBody(atEnd), 0, held);
    if (!m_gzip && m_contentRemain > 0 && m_contentRemain < held) {
        m_log.Line("remote data exceeds content-length.");
        m_contentRemain = -2;
    }
    SendBody(m_remote.data(), static_cast<size_t>(length));
    if (!m_gzip && m_contentRemain > 0) {
        m_contentRemain -= length;
        if (m_contentRemain <= 0) {
            FinishResponse();
        }
    }
    m_remoteRemain = held - length;
    MoveToFront(m_remote, static_cast<size_t>(length), static_cast<size_t>(m_remoteRemain));
    return 0;
}

// Takes the m_chunkFill raw chunked bytes at the start of m_line: reads a size line when a
// chunk is due, passes chunk data on (to the decoder for a gzip body, else to the scanner) and
// ends the body at the zero-size chunk. true: raw bytes remain and progress was made, call
// again; false: more input is needed, the response has ended, or the framing is broken (the
// bytes are then dropped and an open cache file deleted).
bool ProxyClient::DecodeChunkedInput() {
    auto raw = std::span(m_line).first(kMaxReceive);
    int fill = std::clamp(m_chunkFill, 0, kMaxHeld);
    size_t start = 0;

    if (m_chunkLeft == 0) {
        auto held = raw.first(static_cast<size_t>(fill));
        while (start < held.size() && IsLineEnd(held[start])) {
            ++start;
        }
        auto line = held.subspan(start);
        auto lf = std::find(line.begin(), line.end(), '\n');
        if (lf == line.end()) {
            if (fill > kMaxSizeLineWait) {
                m_log.Line("ERROR: data chunk is broken");
                DiscardBrokenChunk();
            }
            return false;
        }
        int size = 0;
        ChunkSize read = ReadChunkSize(line.first(static_cast<size_t>(lf - line.begin())), size);
        if (read != ChunkSize::Ok) {
            m_log.Line(read == ChunkSize::Missing ? "ERROR: data chunk is broken"
                                                  : "ERROR: data chunk is too huge.");
            DiscardBrokenChunk();
            return false;
        }
        start += static_cast<size_t>(lf - line.begin()) + 1;
        fill -= static_cast<int>(start);
        m_chunkFill = fill;
        m_chunkLeft = size;
        if (size == 0) {
            if (m_remoteRemain > 0) {
                ScanAndSendBody(true);
            }
            SendToClient("0\r\n\r\n", 5);
            FinishResponse();
            return false;
        }
    }

    int take = std::min(fill, m_chunkLeft);
    if (take == 0) {
        MoveToFront(m_line, start, 0);
        return false;
    }
    if (m_gzip) {
        // The pending compressed input may not have been consumed yet: never append past
        // the room it leaves.
        size_t pending = std::min<size_t>(m_inflater.avail_in, kMaxReceive);
        take = std::min(take, static_cast<int>(kMaxReceive - pending));
        auto data = raw.subspan(start, static_cast<size_t>(take));
        std::copy(data.begin(), data.end(), std::span(m_gzipIn).subspan(pending).begin());
        m_inflater.avail_in = static_cast<uInt>(pending + data.size());
        m_gzipIn[m_inflater.avail_in] = '\0';
        m_inflater.next_in = reinterpret_cast<Bytef*>(m_gzipIn.data());
    } else {
        take = std::min(take, kMaxHeld - std::clamp(m_remoteRemain, 0, kMaxHeld));
        auto data = raw.subspan(start, static_cast<size_t>(take));
        auto held = static_cast<size_t>(std::clamp(m_remoteRemain, 0, kMaxHeld));
        std::copy(data.begin(), data.end(), std::span(m_remote).subspan(held).begin());
        m_remoteRemain = static_cast<int>(held + data.size());
        m_remote[static_cast<size_t>(m_remoteRemain)] = '\0';
    }

    m_chunkLeft -= take;
    fill -= take;
    start += static_cast<size_t>(take);
    if (m_chunkLeft == 0) {
        while (fill > 0 && IsLineEnd(raw[start])) {
            ++start;
            --fill;
        }
    }
    m_chunkFill = fill;
    MoveToFront(m_line, start, static_cast<size_t>(fill));

    if (m_gzip) {
        if (InflateBody() != 0) {
            return false;
        }
    } else {
        ScanAndSendBody();
    }
    return take > 0 && m_chunkFill > 0;
}

// Sends body bytes to the client, chunk-framed when the server chunked the body, and appends
// them unframed to the cache file when one is being written. An empty piece is not sent: as a
// chunk it would end the body for the client.
void ProxyClient::SendBody(const char* data, size_t length) {
    if (length == 0) {
        return;
    }
    if (m_clientSocket.IsOpen()) {
        if (m_chunked) {
            char size[24];
            int written = std::snprintf(size, sizeof size, "%zx\r\n", length);
            SendToClient(size, static_cast<size_t>(written), true);
            SendToClient(data, length, true);
            SendToClient("\r\n", 2);
        } else {
            SendToClient(data, length);
        }
    }
    if (m_store) {
        std::fwrite(data, 1, length, m_store.get());
    }
}

// The body is complete: its cache file is completed and the client is made ready for its next
// request on the same connection.
void ProxyClient::FinishResponse() {
    m_log.Line("< remote content received successfully >");
    if (m_store) {
        CompleteCacheFile();
    }
    ResetForNextRequest();
}

// The chunk framing cannot be followed: the raw bytes held are dropped and a cache file being
// written is deleted, since it could only hold a damaged body.
void ProxyClient::DiscardBrokenChunk() {
    m_chunkFill = 0;
    m_chunkLeft = 0;
    m_line[0] = '\0';
    if (m_store) {
        m_log.Line("ERROR: cache file is deleted since data chunk is broken.");
        m_store.reset();
        RemoveFile(m_cachePath);
    }
}

}  // namespace pexom
