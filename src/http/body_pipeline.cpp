// SPDX-License-Identifier: MIT
#include "http/body_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "text/text_pieces.h"
#include "text/url_text.h"

namespace pexom {

namespace {

// Raw bytes that may wait for the LF of a chunk-size line; more means the framing is broken.
constexpr size_t kMaxSizeLineWait = 100;
constexpr int64_t kMaxChunkSize = 10 * 1048576;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

enum class ChunkSize { Ok, Missing, TooHuge };

// Reads the size of a chunk-size line (its LF taken off): hexadecimal digits from its first
// byte, then its end, an extension after ";" or blanks before either (RFC 9112 section 7.1).
// A sign, a "0x" or a blank before the digits is no size: a server or a browser could read
// another one there. A value beyond the limit stops counting, so no length of digits wraps it.
ChunkSize ReadChunkSize(std::span<const char> line, int& size) {
    size_t at = 0;
    int64_t value = 0;
    for (; at < line.size() && HexDigitValue(line[at]) >= 0; ++at) {
        if (value <= kMaxChunkSize) {
            value = value * 16 + HexDigitValue(line[at]);
        }
    }
    if (at == 0) {
        return ChunkSize::Missing;
    }
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    if (at < line.size() && line[at] != ';' && !(line[at] == '\r' && at + 1 == line.size())) {
        return ChunkSize::Missing;
    }
    if (value > kMaxChunkSize) {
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

const char* ToString(BodyPipeline::Step step) {
    switch (step) {
        case BodyPipeline::Step::Continue:
            return "Continue";
        case BodyPipeline::Step::Complete:
            return "Complete";
        case BodyPipeline::Step::Overrun:
            return "Overrun";
        case BodyPipeline::Step::LastChunk:
            return "LastChunk";
        case BodyPipeline::Step::StreamEnded:
            return "StreamEnded";
        case BodyPipeline::Step::ChunkBroken:
            return "ChunkBroken";
        case BodyPipeline::Step::DecodingFailed:
            return "DecodingFailed";
    }
    return "?";
}

bool BodyPipeline::Begin(const BodyPlan& plan) {
    Reset();
    m_framing = plan.framing;
    m_due = plan.framing == Framing::Length ? plan.length : 0;
    return m_decoding.Begin(plan.decoded);
}

void BodyPipeline::Reset() {
    m_framing = Framing::UntilClose;
    m_due = 0;
    m_chunkFill = 0;
    m_chunkLeft = 0;
    m_codedFill = 0;
    m_decoding.Reset();
    m_bodyHeld = 0;
    m_bodyCached = 0;
}

std::span<char> BodyPipeline::ReceiveRoom() {
    bool chunked = m_framing == Framing::Chunked;
    size_t held = chunked ? m_chunkFill : IsDecoding() ? m_codedFill : m_bodyHeld;
    Buffer& into = chunked ? m_chunkInput : (IsDecoding() ? m_codedInput : m_body);
    return std::span(into).subspan(held, kMaxReceive - held);
}

BodyPipeline::Step BodyPipeline::Received(size_t count) {
    if (m_framing == Framing::Chunked) {
        m_chunkFill = std::min(m_chunkFill + count, kMaxReceive);
        m_chunkInput[m_chunkFill] = '\0';
        while (m_chunkFill > 0) {
            if (std::optional<Step> step = DecodeChunk()) {
                return *step;
            }
        }
        return Step::Continue;
    }
    if (IsDecoding()) {
        m_codedFill = std::min(m_codedFill + count, kMaxReceive);
        m_codedInput[m_codedFill] = '\0';
        return Decode();
    }
    m_bodyHeld = std::min(m_bodyHeld + count, kMaxReceive);
    m_body[m_bodyHeld] = '\0';
    return DeliverHeld(false);
}

BodyPipeline::Step BodyPipeline::Feed(std::span<const char> bytes) {
    Step step = Step::Continue;
    while (!bytes.empty() && step == Step::Continue) {
        std::span<char> room = ReceiveRoom();
        if (room.empty()) {
            break;  // never: the scanner keeps back less than a buffer
        }
        size_t take = std::min(room.size(), bytes.size());
        std::copy_n(bytes.begin(), take, room.begin());
        bytes = bytes.subspan(take);
        step = Received(take);
    }
    return step;
}

size_t BodyPipeline::BulkLimit() const {
    if (m_framing == Framing::Chunked || IsDecoding() || m_bodyHeld > 0) {
        return 0;
    }
    if (m_framing == Framing::UntilClose) {
        return SIZE_MAX;
    }
    return m_due > static_cast<int64_t>(kMaxReceive) ? static_cast<size_t>(m_due) : 0;
}

BodyPipeline::Step BodyPipeline::MovedInBulk(size_t count) {
    if (m_framing != Framing::Length || m_due <= 0) {
        return Step::Continue;
    }
    m_due -= static_cast<int64_t>(count);
    return m_due <= 0 ? Step::Complete : Step::Continue;
}

bool BodyPipeline::IsWholeAtClose() const {
    return BytesDue() <= 0 && m_framing != Framing::Chunked &&
           (!IsDecoding() || m_decoding.State() == DecodeState::StreamEnded);
}

// The bytes new to this offer go to the cache file first, as the server sent them: the mirror
// keeps the original, and the filter runs on every way out. Then the scanner decides how many
// of the held bytes go; they are sent and, when the body's raw bytes go out as they came,
// counted against its length: a decoded body's length counts the compressed bytes, and a
// chunked body has none.
BodyPipeline::Step BodyPipeline::DeliverHeld(bool atEnd) {
    size_t held = std::min(m_bodyHeld, kMaxReceive);
    auto offered = std::span(m_body).first(held);
    bool counted = m_framing == Framing::Length && !IsDecoding() && m_due > 0;
    bool overrun = counted && m_due < static_cast<int64_t>(held);
    if (overrun) {
        // Bytes past the announced length would reach the client as the start of its next
        // answer on this connection: only the announced ones go.
        m_log.Line("remote data exceeds content-length.");
        offered = offered.first(static_cast<size_t>(m_due));
    }
    if (offered.size() > m_bodyCached) {
        m_sink.ToCache(offered.subspan(m_bodyCached));
    }
    // Exactly the rest of a length is held: the cut falls at its end.
    bool bodyEnds =
        atEnd || (m_framing == Framing::Length && m_due == static_cast<int64_t>(offered.size()));
    size_t length = std::min(m_sink.Scan(offered, bodyEnds), offered.size());
    SendToClient(offered.first(length));
    Step step = Step::Continue;
    if (counted) {
        m_due -= static_cast<int64_t>(length);
        if (m_due <= 0) {
            step = Step::Complete;
        }
    }
    if (overrun) {
        step = Step::Overrun;
        length = held;  // the rest is dropped
    }
    m_bodyHeld = held - length;
    m_bodyCached = m_bodyHeld;
    MoveToFront(m_body, length, m_bodyHeld);
    return step;
}

void BodyPipeline::SendToClient(std::span<const char> piece) {
    // An empty piece is not sent: as a chunk it would end the body for the client.
    if (piece.empty()) {
        return;
    }
    if (m_framing == Framing::Chunked) {
        char size[24];
        int written = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        std::span<const char> chunk[] = {std::span(size).first(static_cast<size_t>(written)), piece,
                                         std::string_view("\r\n")};
        m_sink.ToClient(chunk);
    } else {
        std::span<const char> plain[] = {piece};
        m_sink.ToClient(plain);
    }
}

// Takes the raw chunked bytes at the start of the chunk input: reads a size line when a chunk
// is due, passes chunk data on (to the decoder for a coded body, else to the sink) and ends the
// body at the zero-size chunk. None: raw bytes remain and progress was made, call again;
// Continue: more input is needed; LastChunk, ChunkBroken (the bytes are then dropped) or the
// decoder's failure otherwise.
std::optional<BodyPipeline::Step> BodyPipeline::DecodeChunk() {
    auto raw = std::span(m_chunkInput).first(kMaxReceive);
    size_t fill = std::min(m_chunkFill, kMaxReceive);
    size_t start = 0;

    if (m_chunkLeft == 0) {
        auto held = raw.first(fill);
        while (start < held.size() && IsLineEnd(held[start])) {
            ++start;
        }
        auto line = held.subspan(start);
        auto lf = std::find(line.begin(), line.end(), '\n');
        if (lf == line.end()) {
            if (fill > kMaxSizeLineWait) {
                m_log.Line("ERROR: data chunk is broken");
                DiscardChunkInput();
                return Step::ChunkBroken;
            }
            return Step::Continue;
        }
        int size = 0;
        ChunkSize read = ReadChunkSize(line.first(static_cast<size_t>(lf - line.begin())), size);
        if (read != ChunkSize::Ok) {
            m_log.Line(read == ChunkSize::TooHuge ? "ERROR: data chunk is too huge."
                                                  : "ERROR: data chunk is broken");
            DiscardChunkInput();
            return Step::ChunkBroken;
        }
        start += static_cast<size_t>(lf - line.begin()) + 1;
        fill -= start;
        m_chunkFill = fill;
        m_chunkLeft = size;
        if (size == 0) {
            if (m_bodyHeld > 0) {
                DeliverHeld(true);  // a chunked body is never counted: this step is Continue
            }
            std::span<const char> last[] = {std::string_view("0\r\n\r\n")};
            m_sink.ToClient(last);
            return Step::LastChunk;
        }
    }

    size_t take = std::min(fill, static_cast<size_t>(m_chunkLeft));
    if (take == 0) {
        MoveToFront(m_chunkInput, start, 0);
        return Step::Continue;
    }
    if (IsDecoding()) {
        // The pending coded input may not have been consumed yet: never append past the room
        // it leaves.
        size_t pending = std::min(m_codedFill, kMaxReceive);
        take = std::min(take, kMaxReceive - pending);
        auto data = raw.subspan(start, take);
        std::copy(data.begin(), data.end(), std::span(m_codedInput).subspan(pending).begin());
        m_codedFill = pending + data.size();
        m_codedInput[m_codedFill] = '\0';
    } else {
        size_t held = std::min(m_bodyHeld, kMaxReceive);
        take = std::min(take, kMaxReceive - held);
        auto data = raw.subspan(start, take);
        std::copy(data.begin(), data.end(), std::span(m_body).subspan(held).begin());
        m_bodyHeld = held + data.size();
        m_body[m_bodyHeld] = '\0';
    }

    m_chunkLeft -= static_cast<int>(take);
    fill -= take;
    start += take;
    if (m_chunkLeft == 0) {
        while (fill > 0 && IsLineEnd(raw[start])) {
            ++start;
            --fill;
        }
    }
    m_chunkFill = fill;
    MoveToFront(m_chunkInput, start, fill);

    if (IsDecoding()) {
        if (Step step = Decode(); step != Step::Continue) {
            return step;
        }
    } else {
        DeliverHeld(false);  // never counted, as above
    }
    if (m_chunkFill == 0) {
        return Step::Continue;
    }
    return std::nullopt;
}

void BodyPipeline::DiscardChunkInput() {
    m_chunkFill = 0;
    m_chunkLeft = 0;
    m_chunkInput[0] = '\0';
}

// Decodes the pending coded input, at the start of the coded input buffer, into the body buffer
// behind the bytes held there, and delivers what comes out; what the decoders leave unconsumed
// moves back to the buffer start for the next call. Input that can never be taken (the sink
// keeps a whole buffer back) fails the body, since the next receive would find no room.
BodyPipeline::Step BodyPipeline::Decode() {
    auto coded = std::span(reinterpret_cast<const unsigned char*>(m_codedInput.data()),
                           std::min(m_codedFill, kMaxReceive));
    size_t used = 0;
    DecodeState state = m_decoding.State();
    for (;;) {
        size_t keep = std::min(m_bodyHeld, kMaxReceive);
        auto room =
            std::span(reinterpret_cast<unsigned char*>(m_body.data()) + keep, kMaxReceive - keep);
        DecodeProgress progress = m_decoding.Decode(coded.subspan(used), room);
        used += progress.consumed;
        state = progress.state;
        if (progress.produced > 0) {
            m_bodyHeld = keep + progress.produced;
            m_body[m_bodyHeld] = '\0';
            DeliverHeld(false);  // a decoded body is never counted
        }
        if (state != DecodeState::Running || (progress.consumed == 0 && progress.produced == 0)) {
            break;
        }
    }
    if (state == DecodeState::Running && used < coded.size()) {
        m_decoding.Fail();
        state = DecodeState::Failed;
    }

    auto pending = coded.subspan(used);
    std::copy(pending.begin(), pending.end(), m_codedInput.begin());
    m_codedFill = pending.size();
    m_codedInput[m_codedFill] = '\0';

    switch (state) {
        case DecodeState::Running:
            return Step::Continue;
        case DecodeState::StreamEnded:
            if (m_framing == Framing::Chunked) {
                return Step::Continue;  // the last chunk ends the body
            }
            if (m_bodyHeld > 0) {
                DeliverHeld(true);
            }
            return Step::StreamEnded;
        case DecodeState::Failed:
            break;
    }
    return Step::DecodingFailed;
}

void PrintTo(BodyPipeline::Step value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace pexom
