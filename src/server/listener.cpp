// SPDX-License-Identifier: MIT
#include <cerrno>
#include <string>
#include <vector>

#include "config/settings.h"
#include "http/proxy_answers.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "report/desktop.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "server/client_threads.h"
#include "server/proxy_client.h"
#include "server/server_pool.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr int kAcceptWaitMs = 20;
constexpr int kAcceptRetryPauseMs = 100;

// The listener's alerts wait until the user has read them.
void Alert(std::string_view text) {
    TheDesktop().ShowBox(
        BoxRequest{kErrorTitle, text, BoxIcon::Warning, BoxButtons::Ok, BoxAnswer::Ok});
}

// Failures that pass on Linux when the system has a moment: the server carries on.
bool IsTransientAcceptError(int code) {
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM ||
           code == ECONNABORTED || code == EINTR;
}

enum class AdmitResult { Served, Refused, StopServing };

// A client beyond the slots is told so, without a thread of its own: the answer fits the
// socket's buffer, and what the client sent meanwhile is taken, so the close is orderly.
void RefuseForWantOfSlots(Socket& peer) {
    Log::AddLine("ERROR: Can't accept client: " + std::to_string(kClientSlots) +
                 " connections are open.");
    int status = 0;
    std::string body = AnswerBody(Answer::TooManyClients, false, status);
    if (peer.SetNonBlocking().Failed()) {
        return;
    }
    std::string answer = AnswerHead(status, body.size()) + body;
    peer.SendAll(answer, false, 0);
    char unread[4096];
    while (peer.TryReceive(unread).HasData()) {
    }
    peer.Close();
}

// Gives an accepted connection a slot and a client thread.
AdmitResult Admit(Socket peer, const IpAddress& peerAddress) {
    bool isLocal = peerAddress.IsLoopback();
    if (!isLocal && !g_settings.m_accessRule.AdmitsAddress(peerAddress)) {
        Log::Info(5171, {AddressText(peerAddress)});
        peer.Close(false);  // not a byte for a refused peer
        return AdmitResult::Refused;
    }
    int slot = g_clientTable.FindFreeSlot();
    if (slot < 0) {
        RefuseForWantOfSlots(peer);
        return AdmitResult::Refused;
    }
    switch (HandOverConnection(slot, std::move(peer), isLocal)) {
        case HandOverResult::HandedOver:
            return AdmitResult::Served;
        case HandOverResult::NoMemory:
            Alert("Can't allocate memory!");
            break;
        case HandOverResult::NoThread:
            Alert("_beginthread() failed!");
            break;
    }
    Alert("Can't accept client!");
    return AdmitResult::StopServing;
}

enum class AcceptResult { Done, StopServing };

// Takes every connection waiting on a readable listening socket, each to a client thread, so
// that a burst of connections costs one wait. A transient failure ends the turn after a pause.
AcceptResult AcceptWaiting(const Socket& listening, bool& troubleLogged) {
    while (g_serverState.m_running) {
        Socket peer;
        IpAddress peerAddress;
        SysError error = listening.Accept(peer, peerAddress);
        if (error.Failed()) {
            if (error.code == EAGAIN || error.code == EWOULDBLOCK) {
                return AcceptResult::Done;  // none waits now, or the peer gave up before we took it
            }
            if (!IsTransientAcceptError(error.code)) {
                Alert(error.Text());
                return AcceptResult::StopServing;
            }
            if (!troubleLogged) {
                Log::AddLine("WARNING: " + error.Text() + ", retrying");
                troubleLogged = true;
            }
            SleepMs(kAcceptRetryPauseMs);
            return AcceptResult::Done;
        }
        troubleLogged = false;
        if (Admit(std::move(peer), peerAddress) == AdmitResult::StopServing) {
            return AcceptResult::StopServing;
        }
    }
    return AcceptResult::Done;
}

std::function<void()> g_idleTask;  // changed only while no listener runs

// False when there was no client to report.
bool ServeConnectionReport() {
    int threads = g_serverState.m_threadCount.load();
    if (threads < 2) {
        Log::Info(5152);
        return false;
    }
    Log::Info(5153, {threads - 1});
    g_clientTable.ForEach([](ProxyClient& client) { client.AskForUrlReport(); });
    return true;
}

// The sockets the listener accepts on, one per family, for one port and one access rule.
struct ListeningSockets {
    std::vector<Socket> sockets;
    std::vector<int> fds;
};

// A peer that would be refused anyway is refused by the system, before any accept: for this
// machine alone the port listens on 127.0.0.1 and ::1, otherwise on every address of both
// families. A machine without IPv6 listens on IPv4 alone. Non-blocking, so a connection that
// vanishes between poll and accept never blocks us.
SysError OpenListening(uint16_t port, bool thisMachineOnly, ListeningSockets& out) {
    out = ListeningSockets{};
    for (IpFamily family : {IpFamily::V4, IpFamily::V6}) {
        if (family == IpFamily::V6 && !HasFamily(IpFamily::V6)) {
            Log::AddLine("IPv6 is not available: the port listens on IPv4 alone.");
            break;
        }
        Socket listening;
        if (SysError error = Socket::CreateTcp(listening, family); error.Failed()) {
            return error;
        }
        IpAddress address = thisMachineOnly ? IpAddress::Loopback(family) : IpAddress::Any(family);
        SysError error = listening.Bind(address, port);
        if (!error.Failed()) {
            error = listening.Listen(kMaxBacklog);
        }
        if (!error.Failed()) {
            error = listening.SetNonBlocking();
        }
        if (error.Failed()) {
            return error;
        }
        out.fds.push_back(listening.Fd());
        out.sockets.push_back(std::move(listening));
    }
    return SysError::Ok();
}

}  // namespace

void SetListenerIdleTask(std::function<void()> task) {
    g_idleTask = std::move(task);
}

void Listener() {
    ListeningSockets listening;
    SysError error = OpenListening(static_cast<uint16_t>(g_settings.m_port),
                                   g_settings.m_accessRule.AdmitsThisMachineOnly(), listening);
    if (error.Failed()) {
        if (error.call == std::string_view("socket")) {
            Log::Error(5146);
        } else if (error.call == std::string_view("bind")) {
            Log::Error(5147, {g_settings.m_port});
        } else {
            Alert(error.Text());
        }
        TheDesktop().Post(ShellEvent::ListenerFailed);
        return;
    }

    ++g_serverState.m_threadCount;
    Log::Info(5118);
    g_clientTable.ResetLastSlotTried();

    bool acceptTroubleLogged = false;
    while (g_serverState.m_running) {
        std::optional<size_t> ready = WaitAnyReadable(listening.fds, kAcceptWaitMs, &error);
        if (error.Failed()) {
            Alert(error.Text());
            break;
        }
        if (ready) {
            if (AcceptWaiting(listening.sockets[*ready], acceptTroubleLogged) ==
                AcceptResult::StopServing) {
                break;
            }
            continue;
        }
        // An idle turn: the wait above was its pause.
        if (g_serverState.m_reportRequest.exchange(false) && !ServeConnectionReport()) {
            continue;
        }
        g_serverPool.DropExpired(TickCountMs());
        if (g_idleTask) {
            g_idleTask();
        }
    }

    listening = ListeningSockets{};
    Log::Info(5119);
    --g_serverState.m_threadCount;
}

}  // namespace pexom
