// SPDX-License-Identifier: MIT
#include "http/line_buffer.h"

#include <algorithm>
#include <cstring>

namespace pexom {

std::span<char> LineBuffer::Room() {
    if (m_begin > 0) {
        // What the lines taken leave moves to the front.
        std::memmove(m_bytes.data(), m_bytes.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    size_t room = m_bytes.size() - 1;
    if (m_end == room && room < m_limit) {
        m_bytes.resize(std::min(2 * room, m_limit) + 1, '\0');
        room = m_bytes.size() - 1;
    }
    return std::span(m_bytes).subspan(m_end, room - m_end);
}

void LineBuffer::Added(size_t count) {
    m_end += count;
    m_bytes[m_end] = '\0';
}

LineBuffer::Taken LineBuffer::TakeLine() {
    std::span<const char> held = Held();
    const void* lf = std::memchr(held.data(), '\n', held.size());
    if (lf == nullptr) {
        return {m_end - m_begin >= m_limit ? Cut::Overlong : Cut::NeedMore, {}};
    }
    size_t length = static_cast<size_t>(static_cast<const char*>(lf) - held.data()) + 1;
    m_begin += length;
    return {Cut::Line, held.first(length)};
}

void LineBuffer::Clear() {
    m_begin = m_end = 0;
    if (m_bytes.size() > m_firstRoom + 1) {
        std::vector<char>(m_firstRoom + 1, '\0').swap(m_bytes);
    }
    m_bytes[0] = '\0';
}

}  // namespace pexom
