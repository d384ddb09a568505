// SPDX-License-Identifier: MIT
#include "server/request_writer.h"

#include <algorithm>

namespace pexom {

void RequestWriter::Append(ClientSockets& sockets, std::string_view text, bool flush) {
    m_sent.append(text);
    if (m_fill + text.size() > kMaxReceive) {
        sockets.SendToRemote(std::span(m_buffer).first(m_fill));
        m_fill = 0;
    }
    if (text.size() > kMaxReceive) {
        sockets.SendToRemote(text);
    } else {
        std::copy(text.begin(), text.end(), std::span(m_buffer).subspan(m_fill).begin());
        m_fill += text.size();
    }
    if (flush) {
        sockets.SendToRemote(std::span(m_buffer).first(m_fill));
        m_fill = 0;
    }
}

}  // namespace pexom
