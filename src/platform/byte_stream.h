// SPDX-License-Identifier: MIT
#pragma once

#include <span>

#include "platform/socket.h"

namespace pexom {

// One side of a connection as the relay moves its bytes: received, sent, waited for, ended.
// A socket's own bytes today; a stream that changes them on the way (a TLS session over a
// socket) can be another kind without another relay.
class ByteStream {
  public:
    ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    virtual bool IsOpen() const = 0;
    // Receives what is waiting into room without waiting for more.
    virtual ReceiveResult TryReceive(std::span<char> room) = 0;
    // Sends every byte, waiting while the peer is slow, up to the send limit (Socket::SendAll);
    // more: further bytes follow at once.
    virtual bool SendAll(std::span<const char> data, bool more) = 0;
    // SendAll of the pieces in order, gathered into as few sends as the stream takes.
    virtual bool SendAllGathered(std::span<const std::span<const char>> pieces, bool more) = 0;
    // Waits up to timeoutMs until a receive finds something (or the end of the stream).
    virtual WaitResult WaitReadable(int timeoutMs) const = 0;
    // Bytes taken from the socket already wait in the stream itself (a TLS session's
    // decrypted record), where a poll of the socket does not see them.
    virtual bool HasBuffered() const { return false; }
    // Safe from any thread while the owner waits: its next receive sees the end.
    virtual void ShutdownBoth() = 0;
    virtual void Close(bool shutdownFirst) = 0;
    // The socket that carries this stream's bytes as they are, so that a splice may move them
    // past the process (SplicePipe); none when the stream changes them on the way.
    virtual const Socket* BulkSocket() const = 0;
    bool CanMoveInBulk() const { return BulkSocket() != nullptr; }
    // The descriptor a wait for this stream's bytes polls.
    virtual int WaitDescriptor() const = 0;

  protected:
    ~ByteStream() = default;
};

// The bytes of a socket, unchanged. The socket stays its owner's.
class SocketStream final : public ByteStream {
  public:
    explicit SocketStream(Socket& socket) : m_socket(socket) {}

    bool IsOpen() const override { return m_socket.IsOpen(); }
    ReceiveResult TryReceive(std::span<char> room) override { return m_socket.TryReceive(room); }
    bool SendAll(std::span<const char> data, bool more) override {
        return m_socket.SendAll(data, more);
    }
    bool SendAllGathered(std::span<const std::span<const char>> pieces, bool more) override {
        return m_socket.SendAllGathered(pieces, more);
    }
    WaitResult WaitReadable(int timeoutMs) const override;
    void ShutdownBoth() override { m_socket.ShutdownBoth(); }
    void Close(bool shutdownFirst) override { m_socket.Close(shutdownFirst); }
    const Socket* BulkSocket() const override { return &m_socket; }
    int WaitDescriptor() const override { return m_socket.Fd(); }

  private:
    Socket& m_socket;
};

// Waits up to timeoutMs for either stream to have something to receive; a closed stream is
// skipped (its events stay 0). A stream with bytes of its own buffered is readable at once.
PairWait WaitEitherReadable(const ByteStream& first, const ByteStream& second, int timeoutMs);

}  // namespace pexom
