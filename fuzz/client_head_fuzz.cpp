// SPDX-License-Identifier: MIT
// The browser's bytes through the connection's own relay loop, which cuts them into request
// lines and hands each complete head to request handling. Off line and without cache folders,
// every request is answered by the proxy itself, so nothing leaves the process: the loop must
// end by itself once the browser has sent everything, and what the browser gets is nothing or
// one answer of the proxy's own.
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "fuzz_support.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

using namespace pexom;
using pexom::fuzz::Check;
using pexom::fuzz::Drain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_runtimeModes.m_offline = true;
    g_serverState.m_running = true;
    std::string_view sent(reinterpret_cast<const char*>(data), size);

    int fds[2];
    Check(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "a socket pair is made");
    int browser = fds[1];
    int room = 1 << 20;
    ::setsockopt(browser, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    size_t at = 0;
    while (at < sent.size()) {
        ssize_t n = ::send(browser, sent.data() + at, sent.size() - at, MSG_NOSIGNAL);
        Check(n > 0, "the browser's bytes fit the socket");
        at += static_cast<size_t>(n);
    }
    ::shutdown(browser, SHUT_WR);

    {
        ProxyClient client(0, Socket(fds[0]), true);
        client.Run();
    }
    std::string answer = Drain(browser);
    ::close(browser);

    if (!answer.empty()) {
        Check(answer.starts_with("HTTP/1."), "the browser gets an HTTP answer", answer);
        size_t headEnd = answer.find("\r\n\r\n");
        Check(headEnd != std::string::npos, "the answer's head ends", answer);
        Check(answer.find("HTTP/1.", headEnd) == std::string::npos ||
                  answer.find("\r\n\r\n", headEnd + 4) == std::string::npos,
              "one request is answered once", answer);
    }
    return 0;
}
