// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>

#include "http/body_length.h"
#include "http/body_plan.h"
#include "http/body_sink.h"
#include "http/content_decoder.h"
#include "report/client_log.h"

namespace pexom {

inline constexpr size_t kBufferSize = 4096;
// A receive never fills more than this, so a terminating NUL always fits.
inline constexpr size_t kMaxReceive = kBufferSize - 4;

using Buffer = std::array<char, kBufferSize>;

// The road of one response body: the framing decoder (a length, chunks, or until the server
// closes), then the content decoder, then the sink. The chain is chosen once, when the head
// ends; each receive lands directly in the buffer of its first stage. The chain counts a
// length, frames the bytes for the client, and returns each step to its caller, which decides
// what the step means for the connection.
class BodyPipeline {
  public:
    enum class Step {
        Continue,  // more of the body is due
        // The counted length has come whole: the response is finished and the connection
        // carries on.
        Complete,
        // Complete, and the server sent more than it announced; the rest was dropped, and the
        // server, out of step with its own framing, must not be asked again.
        Overrun,
        // The zero-size chunk has come, and the client has its own last chunk.
        LastChunk,
        // A decoded body without chunks ended with its stream; without a length the client
        // learns the end from the closed connection.
        StreamEnded,
        // The chunk framing could not be followed: the raw bytes held are dropped, and later
        // ones are read from a size line again.
        ChunkBroken,
        // The body is not sound in its codings (a corrupt stream, a failed check).
        DecodingFailed,
    };

    // log: the connection's, for what the framing shows (an overrun, a broken chunk).
    BodyPipeline(BodySink& sink, const ClientLogger& log) : m_sink(sink), m_log(log) {}
    BodyPipeline(const BodyPipeline&) = delete;
    BodyPipeline& operator=(const BodyPipeline&) = delete;

    // Sets the chain up for the body whose head has just ended; false when its decoder cannot
    // start.
    bool Begin(const BodyPlan& plan);
    // Back to no body: the decoder stops and nothing is held.
    void Reset();

    Framing FramingOf() const { return m_framing; }
    bool IsDecoding() const { return m_decoding.IsActive(); }
    // What is left of a counted length. A decoded body's length counts the compressed bytes,
    // which are not counted: it stays as announced.
    BodyLength Remaining() const {
        return m_framing == Framing::Length ? BodyLength::Of(m_due) : BodyLength::Unknown();
    }
    int64_t BytesDue() const { return m_framing == Framing::Length ? m_due : 0; }

    // The free room of the first stage's buffer, for the next receive.
    std::span<char> ReceiveRoom();
    // count bytes were received into ReceiveRoom(); they go through every stage.
    Step Received(size_t count);
    // Bytes from memory (a cached copy's blocks), taken as receives of them would be, until
    // all are in or a step other than Continue ends the body.
    Step Feed(std::span<const char> bytes);

    // How many raw bytes may move straight from the server to the client, past every stage:
    // none while a stage has work (chunks, decoding, bytes held) or when no more than a buffer
    // of a counted body is left; all that is left of a counted body; no limit for one that
    // ends with the connection. The sink's side (scanning, a cache file) is the caller's to ask.
    size_t BulkLimit() const;
    // count raw bytes were moved in bulk: counted as the bytes of a receive are.
    Step MovedInBulk(size_t count);

    // The decoded bytes held back (by the scanner) for the sink.
    size_t Held() const { return m_bodyHeld; }
    // Offers the held bytes to the sink again; atEnd: the body is over, so all of them go.
    Step DeliverHeld(bool atEnd);

    bool HasFailed() const { return m_decoding.State() == DecodeState::Failed; }
    // Whether the server's close, now, leaves the body whole: nothing counted is due, no chunk
    // framing is open (a chunked body ends only with its last chunk), and a decoded stream has
    // reached its end.
    bool IsWholeAtClose() const;

  private:
    // What a step of the chunk decoder leaves to do: none: raw bytes remain, decode on.
    std::optional<Step> DecodeChunk();
    void DiscardChunkInput();
    Step Decode();
    // Bytes for the client, in its framing.
    void SendToClient(std::span<const char> piece);

    BodySink& m_sink;
    const ClientLogger& m_log;
    Framing m_framing = Framing::UntilClose;
    // The bytes still due of a Length framing.
    int64_t m_due = 0;
    // Raw chunked bytes not yet decoded, and what is left of the current chunk's data.
    Buffer m_chunkInput{};
    size_t m_chunkFill = 0;
    int m_chunkLeft = 0;
    // Coded bytes not yet decoded (at the buffer start), and the decoders of the codings.
    Buffer m_codedInput{};
    size_t m_codedFill = 0;
    ContentDecoding m_decoding;
    // Body bytes ready for the sink; the first m_bodyCached of them, held back by the scanner,
    // have gone to the cache file already.
    Buffer m_body{};
    size_t m_bodyHeld = 0;
    size_t m_bodyCached = 0;
};

// The enumerator's name, for logs and test failures.
const char* ToString(BodyPipeline::Step step);
void PrintTo(BodyPipeline::Step step, std::ostream* out);

}  // namespace pexom
