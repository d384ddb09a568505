// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace pexom {

// A peer's bytes held until a line is complete, then taken line by line. At most limit bytes
// are held: a line (its LF included) longer than that can never complete. The byte after the
// held ones is always a NUL, so they read as text up to their first NUL.
class LineBuffer {
  public:
    explicit LineBuffer(size_t limit) : m_limit(limit), m_bytes(limit + 1, '\0') {}

    enum class Cut {
        Line,      // a whole line, its line end kept, was taken
        NeedMore,  // no complete line is held; more bytes may complete it
        Overlong,  // the limit is held without a line end: the line cannot be followed
    };
    struct Taken {
        Cut cut;
        std::span<const char> line;  // with Line; valid until the next Room() or Clear()
    };

    // The free room for the next receive, up to the limit.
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
    void Clear();

  private:
    size_t m_limit;
    std::vector<char> m_bytes;  // the limit and the NUL
    size_t m_begin = 0;         // the first byte not taken
    size_t m_end = 0;
};

}  // namespace pexom
