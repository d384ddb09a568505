// SPDX-License-Identifier: MIT
#include "platform/byte_stream.h"

#include <poll.h>

namespace pexom {

WaitResult SocketStream::WaitReadable(int timeoutMs) const {
    return pexom::WaitReadable(m_socket.Fd(), timeoutMs);
}

PairWait WaitEitherReadable(const ByteStream& first, const ByteStream& second, int timeoutMs) {
    if (first.HasBuffered() || second.HasBuffered()) {
        PairWait ready;
        ready.first = first.HasBuffered() ? POLLIN : 0;
        ready.second = second.HasBuffered() ? POLLIN : 0;
        return ready;
    }
    return WaitEitherReadable(first.WaitDescriptor(), second.WaitDescriptor(), timeoutMs);
}

}  // namespace pexom
