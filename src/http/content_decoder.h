// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <span>

#include "http/body_plan.h"

namespace pexom {

// How the decoding of a coded body stands.
enum class DecodeState {
    Running,      // more input is due
    StreamEnded,  // the coded stream is complete, its checks passed; what follows is not body
    Failed,       // the stream is not sound in its coding
};

// The enumerator's name, for logs and test failures.
const char* ToString(DecodeState value);
void PrintTo(DecodeState value, std::ostream* out);

// What one call of a decoder did.
struct DecodeProgress {
    size_t consumed = 0;  // input bytes taken; all of them once the stream has ended
    size_t produced = 0;  // output bytes written
    DecodeState state = DecodeState::Running;
};

// One content coding taken off, over its library's streaming decoder. A decoder takes input as
// it comes and never needs more memory than its coding's window: gzip and deflate 32 KiB, br
// 16 MiB at most (RFC 7932), zstd 8 MiB (RFC 9659; a frame asking for more fails).
class ContentDecoder {
  public:
    virtual ~ContentDecoder() = default;
    // Decodes what it can of input into output. Input a library has taken may give output
    // only on a later call; with no room in output, nothing is written.
    virtual DecodeProgress Decode(std::span<const unsigned char> input,
                                  std::span<unsigned char> output) = 0;
};

// A decoder for coding (Identity has none); none when its library cannot start one.
std::unique_ptr<ContentDecoder> MakeContentDecoder(Coding coding);

// The decoding of a body: its codings taken off from the last applied to the first, each
// decoder's output the next one's input through a buffer of its own.
class ContentDecoding {
  public:
    // Sets up a decoder for every coding of stack; false when one cannot start (none is kept).
    bool Begin(const CodingStack& stack);
    void Reset();
    bool IsActive() const { return m_count > 0; }
    DecodeState State() const { return m_state; }
    // The body cannot be decoded on (its input can never be taken): it counts as failed.
    void Fail() { m_state = DecodeState::Failed; }

    // Decodes input through every stage into output, as far as the stages and the room allow.
    // The stream has ended once its first coding's stream has, and every later one's before
    // it; any stage's failure fails it.
    DecodeProgress Decode(std::span<const unsigned char> input, std::span<unsigned char> output);

  private:
    static constexpr size_t kStageBuffer = 4096;
    struct Stage {
        std::unique_ptr<ContentDecoder> decoder;
        DecodeState state = DecodeState::Running;
        // What it has produced that the next stage has not taken yet (unused by the last).
        std::array<unsigned char, kStageBuffer> out{};
        size_t outFill = 0;
    };

    // One call of stage at, with the room it writes to; the progress of that call.
    DecodeProgress RunStage(size_t at, std::span<const unsigned char> input,
                            std::span<unsigned char> output);

    std::array<Stage, CodingStack::kMaxCodings> m_stages;
    size_t m_count = 0;
    DecodeState m_state = DecodeState::Running;
};

}  // namespace pexom
