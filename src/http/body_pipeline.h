// SPDX-License-Identifier: MIT
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <span>

namespace pexom {

inline constexpr size_t kBufferSize = 4096;
// A receive never fills more than this, so a terminating NUL always fits.
inline constexpr size_t kMaxReceive = kBufferSize - 4;

using Buffer = std::array<char, kBufferSize>;

// Where the pipeline's decoded body bytes go: the scanner, the client's framing and the cache
// file, which belong to the connection.
class BodyOutlet {
  public:
    // Sends what the scanner lets go of held (rewritten in place) and returns how many bytes
    // went. decoded: the body is being gzip-decoded, so its bytes do not count against a
    // Content-Length (which counts the compressed ones). atEnd: nothing more follows.
    virtual size_t ScanAndSendBody(std::span<char> held, bool atEnd, bool decoded) = 0;
    // The zero-size chunk has come: the client's own last chunk, and the response is done.
    virtual void EndChunkedBody() = 0;
    // The chunk framing cannot be followed (tooHuge: a size beyond the limit): the bytes held
    // are dropped, and a cache file being written is deleted.
    virtual void DiscardBrokenChunk(bool tooHuge) = 0;

  protected:
    ~BodyOutlet() = default;
};

// How zlib's decoding of a body stands.
enum class InflateState { Running, StreamEnded, Failed };

// The road of one response body: the framing decoder (a length, chunks, or until the server
// closes), then the gzip decoder, then the outlet. The stages are chosen once, when the head
// ends; each receive lands directly in the buffer of the first stage.
class BodyPipeline {
  public:
    enum class Step {
        Continue,
        ChunkedBodyEnded,   // the zero-size chunk ended the response (and the connection)
        UnframedBodyEnded,  // a decoded body without framing ended with its gzip stream
        GzipFailed,         // the body is not a sound gzip stream
    };

    explicit BodyPipeline(BodyOutlet& outlet) : m_outlet(outlet) {}
    ~BodyPipeline();
    BodyPipeline(const BodyPipeline&) = delete;
    BodyPipeline& operator=(const BodyPipeline&) = delete;

    // Starts gzip decoding for the body to come; false when zlib refuses.
    bool BeginDecoding();
    // Chooses the stages for the body whose head has just ended.
    void Begin(bool chunked);
    bool IsDecoding() const { return m_decoding; }

    // The free room of the first stage's buffer, for the next receive.
    std::span<char> ReceiveRoom();
    // count bytes were received into ReceiveRoom(); they go through every stage.
    Step Received(size_t count);

    // The decoded bytes held back (by the scanner) for the outlet.
    size_t Held() const { return m_bodyHeld; }
    // Hands the held bytes to the outlet again; atEnd: the body is over, so all of them go.
    void DeliverHeld(bool atEnd);
    bool HasFailed() const { return m_inflate == InflateState::Failed; }
    bool HasStreamEnded() const { return m_inflate == InflateState::StreamEnded; }

    // Back to the state before a body: the decoders stop; held decoded bytes stay.
    void Reset();

  private:
    Step Feed(size_t count);
    bool DecodeChunks();
    bool DecodeChunkedInput();
    void DiscardChunkInput();
    Step Inflate();
    void EndDecoding();

    BodyOutlet& m_outlet;
    bool m_chunked = false;
    bool m_decoding = false;
    bool m_decoderStarted = false;
    bool m_chunkedBodyEnded = false;
    // Raw chunked bytes not yet decoded, and what is left of the current chunk's data.
    Buffer m_chunkInput{};
    size_t m_chunkFill = 0;
    int m_chunkLeft = 0;
    // Compressed bytes not yet decoded (at the buffer start) and zlib's stream.
    Buffer m_gzipInput{};
    z_stream m_inflater{};
    InflateState m_inflate = InflateState::Running;
    // Body bytes ready for the outlet.
    Buffer m_body{};
    size_t m_bodyHeld = 0;
};

}  // namespace pexom
