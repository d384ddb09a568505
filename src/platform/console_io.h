// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace pexom {

// A pipe whose bytes wake a front-end's thread. Both ends are non-blocking and close-on-exec;
// a pipe that could not be made has both descriptors -1.
class EventPipe {
  public:
    EventPipe();
    ~EventPipe();
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;

    int ReadFd() const { return m_fds[0]; }
    int WriteFd() const { return m_fds[1]; }
    // The oldest byte written and not yet taken; none when nothing waits (never waits).
    std::optional<char> TakeByte() const;

  private:
    int m_fds[2];
};

// SIGTERM and SIGINT write byte to fd from the signal handler; SIGPIPE is ignored, so that a
// peer that goes away mid-send does not end the process.
void RouteStopSignals(int fd, char byte);
// SIGHUP, the daemons' "read your settings again", writes byte to fd from the signal handler.
void RouteReloadSignal(int fd, char byte);

bool IsTerminal(int fd);

// One read of what is there. Interrupted: nothing came this time (also EAGAIN), try again.
enum class ReadStatus { Data, Interrupted, End };
struct ReadResult {
    ReadStatus status;
    size_t size = 0;
};
ReadResult ReadSome(int fd, std::span<char> room);

}  // namespace pexom
