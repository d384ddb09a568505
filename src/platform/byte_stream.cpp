// SPDX-License-Identifier: MIT
#include "platform/byte_stream.h"

namespace pexom {

WaitResult SocketStream::WaitReadable(int timeoutMs) const {
    return pexom::WaitReadable(m_socket.Fd(), timeoutMs);
}

PairWait WaitEitherReadable(const ByteStream& first, const ByteStream& second, int timeoutMs) {
    return WaitEitherReadable(first.WaitDescriptor(), second.WaitDescriptor(), timeoutMs);
}

}  // namespace pexom
