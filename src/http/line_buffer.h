// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace pexom {

// The most bytes of one head line, its line end included, and of a whole head, from its first
// line to its blank line; in either direction.
inline constexpr size_t kMaxHeadLineBytes = 64 * 1024;
inline constexpr size_t kMaxHeadBytes = 256 * 1024;

// A peer's bytes held until a line is complete, then taken line by line. At most limit bytes
// are held: a line (its LF included) longer than that can never complete. The room starts at
// firstRoom and grows only as a line needs it, so that a connection of short lines never holds
// the limit. The byte after the held ones is always a NUL, so they read as text up to their
// first NUL.
class LineBuffer {
  public:
    explicit LineBuffer(size_t limit, size_t firstRoom = 4096)
        : m_limit(limit),
          m_firstRoom(std::max<size_t>(std::min(firstRoom, limit), 1)),
          m_bytes(m_firstRoom + 1, '\0') {}

    enum class Cut {
        Line,      // a whole line, its line end kept, was taken
        NeedMore,  // no complete line is held; more bytes may complete it
        Overlong,  // the limit is held without a line end: the line cannot be followed
    };
    struct Taken {
        Cut cut;
        std::span<const char> line;  // with Line; valid until the next Room() or Clear()
    };

    // The free room for the next receive: what is left of the room so far, grown when the held
    // bytes fill it, never past the limit.
    std::span<char> Room();
    // count bytes were received into Room().
    void Added(size_t count);
    // The first held line, when one is complete.
    Taken TakeLine();

    // The held bytes not yet taken as lines.
    std::span<const char> Held() const {
        return std::span<const char>(m_bytes).subspan(m_begin, m_end - m_begin);
    }
    bool IsEmpty() const { return m_begin == m_end; }
    // Takes the first count held bytes as they are, not as lines (a request body's).
    void Skip(size_t count) { m_begin += count; }
    // Lets go of what is held, and of the room a long line has grown.
    void Clear();

  private:
    size_t m_limit;
    size_t m_firstRoom;
    std::vector<char> m_bytes;  // the room so far and the NUL
    size_t m_begin = 0;         // the first byte not taken
    size_t m_end = 0;
};

}  // namespace pexom
