// SPDX-License-Identifier: MIT
#include "platform/console_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pexom {

namespace {

// Written by the signal handler only; set before the handler is installed.
int g_signalFd = -1;
char g_signalByte = 0;

int g_reloadFd = -1;
char g_reloadByte = 0;

void OnStopSignal(int) {
    int saved = errno;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalFd, &g_signalByte, 1);
    errno = saved;
}

void OnReloadSignal(int) {
    int saved = errno;
    [[maybe_unused]] ssize_t ignored = ::write(g_reloadFd, &g_reloadByte, 1);
    errno = saved;
}

void HandleSignal(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

EventPipe::EventPipe() {
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
    }
}

EventPipe::~EventPipe() {
    for (int fd : m_fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::optional<char> EventPipe::TakeByte() const {
    char byte = 0;
    if (m_fds[0] >= 0 && ::read(m_fds[0], &byte, 1) == 1) {
        return byte;
    }
    return std::nullopt;
}

void RouteStopSignals(int fd, char byte) {
    g_signalFd = fd;
    g_signalByte = byte;
    HandleSignal(SIGTERM, OnStopSignal, 0);
    HandleSignal(SIGINT, OnStopSignal, 0);
    HandleSignal(SIGPIPE, SIG_IGN, 0);
}

void RouteReloadSignal(int fd, char byte) {
    g_reloadFd = fd;
    g_reloadByte = byte;
    HandleSignal(SIGHUP, OnReloadSignal, SA_RESTART);
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

ReadResult ReadSome(int fd, std::span<char> room) {
    ssize_t got = ::read(fd, room.data(), room.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return {ReadStatus::Interrupted};
    }
    if (got <= 0) {
        return {ReadStatus::End};
    }
    return {ReadStatus::Data, static_cast<size_t>(got)};
}

}  // namespace pexom
