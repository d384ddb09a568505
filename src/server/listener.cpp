// SPDX-License-Identifier: MIT
#include <cerrno>
#include <string>
#include <vector>

#include "cache/resource_kinds.h"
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
    ProxyAnswer made = MakeAnswer(Answer::TooManyClients, {}, kDefaultResourceKind);
    if (peer.SetNonBlocking().Failed()) {
        return;
    }
    std::string answer = AnswerHead(made.status, made.contentType, made.body.size()) + made.body;
    peer.SendAll(answer, false, 0);
    char unread[4096];
    while (peer.TryReceive(unread).HasData()) {
    }
    peer.Close();
}

// Gives an accepted connection a slot and a client thread.
AdmitResult Admit(Socket peer, const IpAddress& peerAddress) {
    bool isLocal = peerAddress.IsLoopback();
    if (!isLocal && !ServingSettings().m_accessRule.AdmitsAddress(peerAddress)) {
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
    int port = 0;
    bool thisMachineOnly = true;
};

// A peer that would be refused anyway is refused by the system, before any accept: for this
// machine alone the port listens on 127.0.0.1 and ::1, otherwise on every address of both
// families. A machine without IPv6 listens on IPv4 alone. Non-blocking, so a connection that
// vanishes between poll and accept never blocks us.
SysError OpenListening(int port, bool thisMachineOnly, ListeningSockets& out) {
    out = ListeningSockets{};
    out.port = port;
    out.thisMachineOnly = thisMachineOnly;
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
        SysError error = listening.Bind(address, static_cast<uint16_t>(port));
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

// The port and the rule's addresses the listener should serve, when they differ from those it
// serves and from those it last failed to listen on.
struct Rebind {
    int failedPort = 0;
    bool failedThisMachineOnly = true;
};

std::string PortAndAddresses(int port, bool thisMachineOnly) {
    return std::to_string(port) + (thisMachineOnly ? " (this machine)" : " (every address)");
}

// Settings published while serving: a new port or a rule for other addresses is listened on
// before the old sockets close, so no connection attempt meets a closed port; the same port on
// other addresses can only be bound once the old sockets are closed, and they are bound again
// when the new ones cannot be. A port that cannot be listened on leaves the old one serving.
void FollowListeningSettings(ListeningSockets& listening, Rebind& rebind) {
    const Settings& settings = ServingSettings();
    int port = settings.m_port;
    bool thisMachineOnly = settings.m_accessRule.AdmitsThisMachineOnly();
    if ((port == listening.port && thisMachineOnly == listening.thisMachineOnly) ||
        (port == rebind.failedPort && thisMachineOnly == rebind.failedThisMachineOnly)) {
        return;
    }
    std::string was = PortAndAddresses(listening.port, listening.thisMachineOnly);
    std::string now = PortAndAddresses(port, thisMachineOnly);
    int oldPort = listening.port;
    bool oldThisMachineOnly = listening.thisMachineOnly;
    if (port == listening.port) {
        listening = ListeningSockets{};
    }
    ListeningSockets fresh;
    if (SysError error = OpenListening(port, thisMachineOnly, fresh); error.Failed()) {
        rebind = Rebind{port, thisMachineOnly};
        Log::AddLine("ERROR: port " + now + " cannot be listened on: " + error.Text() + "; port " +
                     was + " serves on.");
        if (listening.sockets.empty()) {
            OpenListening(oldPort, oldThisMachineOnly, listening);
        }
        return;
    }
    listening = std::move(fresh);
    rebind = Rebind{};
    Log::AddLine("Listening on port " + now + ", in place of port " + was + ".");
}

}  // namespace

void SetListenerIdleTask(std::function<void()> task) {
    g_idleTask = std::move(task);
}

void Listener() {
    FollowSettings();
    const int port = ServingSettings().m_port;
    ListeningSockets listening;
    SysError error =
        OpenListening(port, ServingSettings().m_accessRule.AdmitsThisMachineOnly(), listening);
    if (error.Failed()) {
        if (error.call == std::string_view("socket")) {
            Log::Error(5146);
        } else if (error.call == std::string_view("bind")) {
            Log::Error(5147, {port});
        } else {
            Alert(error.Text());
        }
        TheDesktop().Post(ShellEvent::ListenerFailed);
        return;
    }

    ++g_serverState.m_threadCount;
    g_serverState.m_listening = true;
    Log::Info(5118);
    TheDesktop().Post(ShellEvent::Listening);
    g_clientTable.ResetLastSlotTried();

    bool acceptTroubleLogged = false;
    Rebind rebind;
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
        FollowSettings();
        FollowListeningSettings(listening, rebind);
        if (g_idleTask) {
            g_idleTask();
        }
    }

    listening = ListeningSockets{};
    g_serverState.m_listening = false;
    Log::Info(5119);
    --g_serverState.m_threadCount;
}

}  // namespace pexom
