// SPDX-License-Identifier: MIT
#include "http/gzip_body.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

#include "server/proxy_client.h"

namespace pexom {

namespace {

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagsReserved = 0xE0;
constexpr size_t kFixedHeader = 10;
constexpr int kWrapperError = -6;  // zlib's Z_VERSION_ERROR value, kept as the wrapper's mark

// The offset just past the NUL that ends a text starting at from; none while it does not end
// within bytes.
std::optional<size_t> PastNul(std::span<const unsigned char> bytes, size_t from) {
    auto tail = bytes.subspan(std::min(from, bytes.size()));
    auto nul = std::find(tail.begin(), tail.end(), 0);
    if (nul == tail.end()) {
        return std::nullopt;
    }
    return from + static_cast<size_t>(nul - tail.begin()) + 1;
}

}  // namespace

GzipWrapper ReadGzipWrapper(std::span<const unsigned char> bytes) {
    constexpr unsigned char kExpected[] = {0x1F, 0x8B, 0x08};
    for (size_t i = 0; i < std::size(kExpected) && i < bytes.size(); ++i) {
        if (bytes[i] != kExpected[i]) {
            return {GzipWrapper::State::Invalid, 0};
        }
    }
    if (bytes.size() < 4) {
        return {};
    }
    unsigned char flags = bytes[3];
    if ((flags & kFlagsReserved) != 0) {
        return {GzipWrapper::State::Invalid, 0};
    }
    size_t length = kFixedHeader;
    if ((flags & kFlagExtra) != 0) {
        if (bytes.size() < length + 2) {
            return {};
        }
        length += 2 + (bytes[length] | static_cast<size_t>(bytes[length + 1]) << 8);
    }
    for (unsigned char text : {kFlagName, kFlagComment}) {
        if ((flags & text) != 0) {
            auto past = PastNul(bytes, length);
            if (!past) {
                return {};
            }
            length = *past;
        }
    }
    if ((flags & kFlagHeaderCrc) != 0) {
        length += 2;
    }
    if (bytes.size() < length) {
        return {};
    }
    return {GzipWrapper::State::Complete, length};
}

bool BeginGzipDecoding(z_stream& stream) {
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_out = Z_NULL;
    return true;
}

// Decodes the pending compressed input, which starts at the beginning of m_gzipIn and holds
// m_inflater.avail_in bytes. The gzip header is skipped first, once it has arrived whole; what
// inflate leaves unconsumed is moved back to the buffer start for the next call. 0: carry on
// (also while the header is incomplete or after the stream has ended); 11: a body without
// framing has ended and the client socket is closed; 12: the data is not a sound gzip stream,
// with m_inflateStatus holding the failure.
int ProxyClient::InflateBody() {
    auto input = std::as_writable_bytes(std::span(m_gzipIn));
    auto held = [&] {
        return std::span(reinterpret_cast<const unsigned char*>(input.data()),
                         std::min<size_t>(m_inflater.avail_in, kMaxReceive));
    };
    m_inflater.next_in = reinterpret_cast<Bytef*>(input.data());

    if (m_inflater.next_out == Z_NULL) {
        GzipWrapper wrapper = ReadGzipWrapper(held());
        if (wrapper.state == GzipWrapper::State::Invalid) {
            m_inflateStatus = kWrapperError;
            return 12;
        }
        if (wrapper.state == GzipWrapper::State::NeedMore) {
            if (m_inflater.avail_in < kMaxReceive) {
                return 0;
            }
            // A header that does not fit the whole input buffer can never be read.
            m_inflateStatus = Z_DATA_ERROR;
            return 12;
        }
        m_inflater.next_out = reinterpret_cast<Bytef*>(m_remote.data());
        auto rest = input.subspan(wrapper.length, m_inflater.avail_in - wrapper.length);
        m_inflater.next_in = reinterpret_cast<Bytef*>(rest.data());
        m_inflater.avail_in = static_cast<uInt>(rest.size());
        if (rest.empty()) {
            return 0;
        }
    }

    if (m_inflateStatus == Z_STREAM_END) {
        // The trailer and anything after the stream are not part of the body.
        m_inflater.avail_in = 0;
        m_gzipIn[0] = '\0';
        return 0;
    }

    if (m_inflateStatus == Z_OK) {
        bool filled = false;
        do {
            size_t keep = std::min(static_cast<size_t>(std::max(m_remoteRemain, 0)), kMaxReceive);
            auto room = std::span(m_remote).subspan(keep, kMaxReceive - keep);
            m_inflater.next_out = reinterpret_cast<Bytef*>(room.data());
            m_inflater.avail_out = static_cast<uInt>(room.size());
            int result = inflate(&m_inflater, Z_NO_FLUSH);
            // No progress with no input left only means the last call ended exactly at a full
            // output buffer: more input is needed, nothing is wrong.
            if (result == Z_BUF_ERROR && m_inflater.avail_in == 0) {
                result = Z_OK;
            }
            m_inflateStatus = result;
            m_remoteRemain = static_cast<int>(kMaxReceive - m_inflater.avail_out);
            filled = m_inflater.avail_out == 0;
            if (m_remoteRemain > 0) {
                m_remote[static_cast<size_t>(m_remoteRemain)] = '\0';
                ScanAndSendBody();
            }
        } while (m_inflateStatus == Z_OK && filled);
    }

    auto pending = input.subspan(
        static_cast<size_t>(reinterpret_cast<std::byte*>(m_inflater.next_in) - input.data()),
        m_inflater.avail_in);
    std::copy(pending.begin(), pending.end(), input.begin());
    input[pending.size()] = std::byte{0};
    m_inflater.next_in = reinterpret_cast<Bytef*>(input.data());

    if (m_inflateStatus == Z_OK) {
        return 0;
    }
    if (m_inflateStatus == Z_STREAM_END) {
        if (m_chunked) {
            return 0;
        }
        if (m_remoteRemain > 0) {
            ScanAndSendBody(true);
        }
        // Without a length the client learns the end of the body from the closed connection.
        CloseSocket(m_clientSocket);
        return 11;
    }
    return 12;
}

}  // namespace pexom
