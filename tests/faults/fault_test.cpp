// SPDX-License-Identifier: MIT
// Faults through the real binary: kill -9 in the middle of downloads, a full disk under the
// cache, origins that reset at every point of an exchange, clients that read slowly or not at
// all, and a relay proxy that goes away in the middle of a tunnel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "http_text.h"
#include "origin_server.h"
#include "platform/send_limit.h"

namespace pexom {

namespace {

namespace fs = std::filesystem;

std::string Body(uint32_t seed, size_t size) {
    std::mt19937 random(seed);
    std::string body(size, '\0');
    for (char& c : body) {
        c = static_cast<char>(random() & 0xff);
    }
    return body;
}

std::string LengthHead(size_t length, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + extra +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A download that the origin sends in pieces with pauses, so that a kill finds it anywhere.
OriginScript SlowDownload(const std::string& body, size_t piece, std::chrono::milliseconds pause) {
    OriginScript script = {ReadHead(), Send(LengthHead(body.size()))};
    for (size_t offset = 0; offset < body.size(); offset += piece) {
        script.push_back(Send(body.substr(offset, piece)));
        script.push_back(Pause(pause));
    }
    script.push_back(Close());
    return script;
}

// Every regular file under folder, by path relative to it.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(fs::relative(it->path(), folder).string());
        }
    }
    return files;
}

// The folder of a server of the loopback host below a cache folder: its port is part of it.
std::string HostFolder(uint16_t port) {
    return "/127.0.0.1+" + std::to_string(port) + "/";
}

// ---- kill -9 in the middle of downloads ----

TEST(KillDuringDownloads, NeverLeavesAPartialFileUnderACacheNameNorTouchesTheSettings) {
    constexpr int kTrials = 50;
    constexpr int kDownloads = 3;
    constexpr size_t kBodySize = 96 * 1024;
    TempDir cache;
    TestSettings settings("cachedir=" + cache.Path() + "\nlogfile=true\n");
    // Each trial's downloads share one body; any complete copy is one of these.
    std::set<std::string> completeBodies;
    std::mt19937 random(20261220);
    int partialFiles = 0;
    int completedDownloads = 0;  // of the trial's own names: complete before the kill
    int killedDownloads = 0;     // of the trial's own names: no file, the kill came first

    for (int trial = 0; trial < kTrials; ++trial) {
        std::string body = Body(static_cast<uint32_t>(trial), kBodySize);
        completeBodies.insert(body);
        std::vector<OriginScript> scripts(kDownloads, SlowDownload(body, 8192, 8ms));
        ScriptedOrigin origin(scripts);
        auto pexom = std::make_unique<RunningPexom>(settings);
        ASSERT_TRUE(pexom->Started()) << "trial " << trial;
        // As the start left it (with another port when the chosen one was taken meanwhile).
        const std::string settingsText = ReadTextFile(settings.path);
        // Three new names each trial (its server has a port, and so a folder, of its own).
        std::string own = "trial" + std::to_string(trial);
        std::vector<std::string> paths = {"/shared/page.html", "/" + own + "/a.html",
                                          "/" + own + "/b/"};
        std::vector<std::unique_ptr<RawClient>> clients;
        for (const auto& path : paths) {
            clients.push_back(std::make_unique<RawClient>(settings.port));
            ASSERT_TRUE(clients.back()->Send("GET " + origin.Url(path) + " HTTP/1.0\r\n\r\n"));
        }
        // From before the first answer to past the last body's end (12 pieces of 8 ms).
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 160));
        pexom->Signal(SIGKILL);
        ASSERT_TRUE(pexom->WaitForExit(5s));
        pexom.reset();

        for (const auto& file : FilesUnder(cache.Path())) {
            if (file.ends_with(":part")) {
                continue;  // never served: no cache name holds a colon
            }
            std::string content = ReadTextFile(cache.Path() + "/" + file);
            if (!completeBodies.contains(content)) {
                ++partialFiles;
                ADD_FAILURE() << "trial " << trial << ": " << file << " holds " << content.size()
                              << " bytes, not a complete body";
            }
        }
        for (const char* name : {"a.html", "b/index.html"}) {
            bool present = fs::exists(cache.Path() + HostFolder(origin.Port()) + own + "/" + name);
            ++(present ? completedDownloads : killedDownloads);
        }
        ASSERT_EQ(ReadTextFile(settings.path), settingsText) << "trial " << trial;
    }
    int leftOverParts = 0;
    for (const auto& file : FilesUnder(cache.Path())) {
        leftOverParts += file.ends_with(":part") ? 1 : 0;
    }
    std::printf(
        "kill -9: %d trials of %d downloads, %d partial files under a cache name; of the "
        "trials' own downloads %d complete and %d cut by the kill (no file); %d "
        "unfinished temporary files left\n",
        kTrials, kDownloads, partialFiles, completedDownloads, killedDownloads, leftOverParts);
    EXPECT_EQ(partialFiles, 0);
    // The kills fell on both sides of the end of a download.
    EXPECT_GT(completedDownloads, 0);
    EXPECT_GT(killedDownloads, 0);
    // The last kill did not keep the next start from working on the same files.
    ScriptedOrigin origin({{ReadHead(), Send(LengthHead(5) + "fresh"), Close()}});
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    std::string answer = Exchange(settings.port, "GET " + origin.Url("/shared/page.html") +
                                                     " HTTP/1.0\r\nPragma: no-cache\r\n\r\n");
    EXPECT_TRUE(answer.ends_with("\r\n\r\nfresh")) << answer.substr(0, 300);
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_EQ(ReadTextFile(cache.Path() + HostFolder(origin.Port()) + "shared/page.html"), "fresh");
}

// ---- the disk full while storing ----

// A small tmpfs mounted over a fresh folder for as long as it lives; skipped where mounting
// is not allowed (without root).
class SmallDisk {
  public:
    explicit SmallDisk(size_t bytes) {
        std::string options = "size=" + std::to_string(bytes);
        if (::mount("pexom-test", m_folder.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) == 0) {
            m_mounted = true;
        } else {
            m_failure = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(m_folder.Path().c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Failure() const { return m_failure; }
    const std::string& Path() const { return m_folder.Path(); }

  private:
    TempDir m_folder;
    bool m_mounted = false;
    std::string m_failure;
};

TEST(DiskFull, TheAnswerStillArrivesWholeAndNoFileIsLeftBehind) {
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs for the full disk (" << disk.Failure()
                     << "; needs root or CAP_SYS_ADMIN)";
    }
    std::string big = Body(1, 512 * 1024);
    std::string small = Body(2, 1000);
    ScriptedOrigin origin({SlowDownload(big, 16384, 1ms),
                           {ReadHead(), Send(LengthHead(small.size()) + small), Close()}});
    TestSettings settings("cachedir=" + disk.Path() + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("ERROR: cache file cannot be written, deleted:");

    std::string answer =
        Exchange(settings.port, "GET " + origin.Url("/big.html") + " HTTP/1.0\r\n\r\n", 10s);
    EXPECT_EQ(answer, LengthHead(big.size()) + big) << answer.size() << " bytes";
    EXPECT_TRUE(pexom.WaitForLine("ERROR: cache file cannot be written, deleted:"));
    EXPECT_EQ(FilesUnder(disk.Path()), std::vector<std::string>{});
    // The space of the abandoned file is free again: the next body is stored.
    answer = Exchange(settings.port, "GET " + origin.Url("/small.html") + " HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(answer.ends_with(small));
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_EQ(ReadTextFile(disk.Path() + HostFolder(origin.Port()) + "small.html"), small);
}

// ---- origins that reset at every point of an exchange ----

// An origin of one connection that reads the request head (unless told not to), sends the
// given bytes and then resets the connection (a close with SO_LINGER 0) or closes it.
class BreakingOrigin {
  public:
    BreakingOrigin(std::string bytes, bool readHeadFirst, bool reset)
        : m_bytes(std::move(bytes)), m_readHeadFirst(readHeadFirst), m_reset(reset) {
        Socket::CreateTcp4(m_listener);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener.Fd(), 4);
        ::getsockname(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~BreakingOrigin() { m_thread.join(); }
    uint16_t Port() const { return m_port; }

  private:
    void Serve() {
        if (WaitReadable(m_listener.Fd(), 5000) != WaitResult::Ready) {
            return;
        }
        Socket peer;
        uint32_t address = 0;
        if (m_listener.Accept(peer, address).Failed()) {
            return;
        }
        std::string received;
        char buffer[4096];
        while (m_readHeadFirst && received.find("\r\n\r\n") == std::string::npos &&
               WaitReadable(peer.Fd(), 5000) == WaitResult::Ready) {
            ReceiveResult got = peer.Receive(buffer);
            if (!got.HasData()) {
                break;
            }
            received.append(buffer, got.count);
        }
        peer.SendAll(m_bytes);
        std::this_thread::sleep_for(50ms);  // the bytes are taken before the break
        if (m_reset) {
            linger hard{1, 0};
            ::setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        peer.Close(!m_reset);
    }

    std::string m_bytes;
    bool m_readHeadFirst;
    bool m_reset;
    Socket m_listener;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// What the client can make of what reached it before the connection ended.
enum class ClientView {
    CutShort,   // the framing shows that the answer is not whole
    NoAnswer,   // no answer began: the client gets the proxy's own
    Whole,      // the body did end before the break: a whole answer, and a cache file
    ToTheClose  // a body that ends with the connection: the client cannot tell
};

struct BreakCase {
    const char* name;
    bool readHeadFirst;
    bool reset;
    std::string sent;  // what the origin sends before it breaks the connection
    ClientView view;
    std::string stored = "";  // the cache file left, if any
};

void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.name;
}

// Whether an answer's framing says it is whole: a head, then a body of its Content-Length or
// a chunked body with its last chunk.
bool LooksWhole(const std::string& answer) {
    size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return false;
    }
    std::string head = answer.substr(0, headEnd + 2);
    std::string body = answer.substr(headEnd + 4);
    size_t length = head.find("Content-Length: ");
    if (length != std::string::npos) {
        return body.size() >= std::stoul(head.substr(length + 16));
    }
    return head.find("Transfer-Encoding: chunked") != std::string::npos && !body.empty() &&
           (body == "0\r\n\r\n" || body.ends_with("\r\n0\r\n\r\n"));
}

const std::string kNoAnswerLine = "ERROR: no answer from remote host.";
const std::string kWholeBody = std::string(3000, 'b');
const std::string kWholeAnswer = LengthHead(kWholeBody.size()) + kWholeBody;
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kUnframed = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
const std::string kGzip = GzipMember(std::string(20000, 'z'));
const std::string kGzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";

class OriginBreaks : public testing::TestWithParam<BreakCase> {};

TEST_P(OriginBreaks, EndTheClientConnectionKeepOnlyWholeBodiesAndTheProxyServesOn) {
    const BreakCase& c = GetParam();
    TempDir cache;
    TestSettings settings("cachedir=" + cache.Path() + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine(kNoAnswerLine);
    uint16_t originPort = 0;
    {
        BreakingOrigin origin(c.sent, c.readHeadFirst, c.reset);
        originPort = origin.Port();
        RawClient client(settings.port);
        ASSERT_TRUE(client.Send("GET http://127.0.0.1:" + std::to_string(origin.Port()) +
                                "/broken/page.html HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"));
        std::string got = client.ReadAll(10s);
        EXPECT_TRUE(client.IsClosed()) << "still open after the origin broke the connection";
        if (c.view == ClientView::NoAnswer) {
            EXPECT_EQ(got, kNoAnswer);
            EXPECT_TRUE(pexom.WaitForLine(kNoAnswerLine));
        } else {
            // The proxy adds no answer of its own to a response already begun.
            EXPECT_EQ(got.find(kAnswerPageStart), std::string::npos) << got.substr(0, 300);
        }
        if (c.view == ClientView::CutShort || c.view == ClientView::Whole) {
            EXPECT_EQ(LooksWhole(got), c.view == ClientView::Whole) << got.substr(0, 300);
        }
    }
    std::vector<std::string> expectedFiles;
    if (!c.stored.empty()) {
        expectedFiles.push_back(HostFolder(originPort).substr(1) + "broken/page.html");
    }
    EXPECT_EQ(FilesUnder(cache.Path()), expectedFiles) << [&] {
        std::string log;
        for (const auto& line : pexom.StdoutLines()) {
            log += line + "\n";
        }
        return log;
    }();
    if (!c.stored.empty()) {
        EXPECT_EQ(ReadTextFile(cache.Path() + HostFolder(originPort) + "broken/page.html"),
                  c.stored);
    }
    // The listener and a new connection are unharmed.
    ScriptedOrigin next({{ReadHead(), Send(LengthHead(2) + "ok"), Close()}});
    EXPECT_TRUE(Exchange(settings.port, "GET " + next.Url("/next.txt") + " HTTP/1.0\r\n\r\n")
                    .ends_with("ok"));
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPoint, OriginBreaks,
    testing::Values(
        BreakCase{"ResetBeforeTheRequestIsRead", false, true, "", ClientView::NoAnswer},
        BreakCase{"ResetAfterTheRequestHead", true, true, "", ClientView::NoAnswer},
        BreakCase{"ResetInsideTheStatusLine", true, true, "HTTP/1.1 20", ClientView::NoAnswer},
        // Nothing of a head reaches the client before it is whole: a head cut short is no answer.
        BreakCase{"ResetAfterTheStatusLine", true, true, "HTTP/1.1 200 OK\r\n",
                  ClientView::NoAnswer},
        BreakCase{"ResetInsideAHeaderLine", true, true, "HTTP/1.1 200 OK\r\nContent-Ty",
                  ClientView::NoAnswer},
        BreakCase{"ResetAfterTheHead", true, true, LengthHead(kWholeBody.size()),
                  ClientView::CutShort},
        BreakCase{"ResetInsideTheBody", true, true,
                  kWholeAnswer.substr(0, kWholeAnswer.size() - 1000), ClientView::CutShort},
        BreakCase{"ResetOneByteShortOfTheBody", true, true,
                  kWholeAnswer.substr(0, kWholeAnswer.size() - 1), ClientView::CutShort},
        BreakCase{"CloseOneByteShortOfTheBody", true, false,
                  kWholeAnswer.substr(0, kWholeAnswer.size() - 1), ClientView::CutShort},
        BreakCase{"ResetInsideAChunkSize", true, true, kChunked + "8", ClientView::CutShort},
        BreakCase{"ResetInsideAChunk", true, true, kChunked + "800\r\n" + std::string(1000, 'c'),
                  ClientView::CutShort},
        BreakCase{"ResetBeforeTheLastChunk", true, true, kChunked + "3\r\nabc\r\n",
                  ClientView::CutShort},
        BreakCase{"CloseBeforeTheLastChunk", true, false, kChunked + "3\r\nabc\r\n",
                  ClientView::CutShort},
        BreakCase{"ResetAfterTheLastChunkBeforeItsBlankLine", true, true,
                  kChunked + "3\r\nabc\r\n0\r\n", ClientView::Whole, "abc"},
        BreakCase{"ResetInsideABodyThatEndsWithTheConnection", true, true, kUnframed + "half",
                  ClientView::ToTheClose},
        BreakCase{"CloseAfterABodyThatEndsWithTheConnection", true, false, kUnframed + "all",
                  ClientView::ToTheClose, "all"},
        BreakCase{"ResetInsideAGzipStream", true, true,
                  kGzipHead + "Content-Length: " + std::to_string(kGzip.size()) + "\r\n\r\n" +
                      kGzip.substr(0, kGzip.size() / 2),
                  ClientView::ToTheClose},
        BreakCase{"CloseInsideAGzipStreamWithoutLength", true, false,
                  kGzipHead + "\r\n" + kGzip.substr(0, kGzip.size() / 2), ClientView::ToTheClose},
        BreakCase{"CloseInsideAChunkedGzipStream", true, false,
                  kGzipHead + "Transfer-Encoding: chunked\r\n\r\n" + "20\r\n" +
                      kGzip.substr(0, 32) + "\r\n",
                  ClientView::CutShort}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(OriginBreaksDuringAPost, TheClientConnectionEndsAndTheProxyServesOn) {
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine(kNoAnswerLine);
    {
        BreakingOrigin origin("", true, true);
        RawClient client(settings.port);
        std::string body = Body(4, 4 << 20);
        ASSERT_TRUE(client.Send("POST http://127.0.0.1:" + std::to_string(origin.Port()) +
                                "/form HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n"));
        // The body goes on into a proxy whose server is gone; the send fails when the proxy
        // has closed the connection, or ends when the kernel has taken it all.
        for (size_t offset = 0; offset < body.size() && client.Send(body.substr(offset, 65536));
             offset += 65536) {
        }
        // The proxy's answer, unless the reset of the body it did not read overtook it.
        std::string got = client.ReadAll(10s);
        EXPECT_TRUE(got.empty() || got == kNoAnswer) << got.substr(0, 300);
        EXPECT_TRUE(client.IsClosed());
    }
    ScriptedOrigin next({{ReadHead(), Send(LengthHead(2) + "ok"), Close()}});
    EXPECT_TRUE(Exchange(settings.port, "GET " + next.Url("/next.txt") + " HTTP/1.0\r\n\r\n")
                    .ends_with("ok"));
    EXPECT_TRUE(ReportShows(pexom, "No active connections."));
    EXPECT_EQ(pexom.Stop(), 0);
}

// ---- clients that read slowly or stop reading ----

TEST(SlowClients, AReaderThatTakesLittleAtATimeGetsTheWholeBody) {
    std::string body = Body(3, 4 << 20);
    ScriptedOrigin origin({{ReadHead(), Send(LengthHead(body.size()) + body), Close()}});
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    Socket client = ConnectTo(settings.port);
    ASSERT_TRUE(
        client.SendAll(std::string_view("GET " + origin.Url("/slow.bin") + " HTTP/1.0\r\n\r\n")));
    std::string expected = LengthHead(body.size()) + body;
    std::string got;
    std::vector<char> room(4096);
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        if (WaitReadable(client.Fd(), 1000) != WaitResult::Ready) {
            continue;
        }
        ReceiveResult taken = client.Receive(room);
        if (!taken.HasData()) {
            break;
        }
        got.append(room.data(), taken.count);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
    EXPECT_EQ(pexom.Stop(), 0);
}

TEST(SlowClients, AClientThatStopsReadingIsGivenUpAndItsConnectionEnds) {
    // Far more than the socket buffers between the proxy and the client can hold.
    std::string body(32 << 20, 'x');
    ScriptedOrigin origin({{ReadHead(), Send(LengthHead(body.size()) + body), Close()}});
    TestSettings settings;
    // The send limit shortened from its 100 s: the same give-up path, in seconds.
    RunningPexom pexom(settings, {.environment = {{kSendLimitVariable, "3000"}}});
    ASSERT_TRUE(pexom.Started());
    RawClient stalled(settings.port);
    ASSERT_TRUE(stalled.Send("GET " + origin.Url("/big.bin") + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.WaitForLine("reason code from remote server: 200"));
    // Meanwhile everybody else is served.
    ScriptedOrigin other({{ReadHead(), Send(LengthHead(2) + "ok"), Close()}});
    EXPECT_TRUE(Exchange(settings.port, "GET " + other.Url("/other.txt") + " HTTP/1.0\r\n\r\n")
                    .ends_with("ok"));
    // After the send limit without a byte taken the connection is given up and its thread
    // ends.
    EXPECT_TRUE(pexom.WaitForLine("connection closed by local host.", 60s));
    EXPECT_TRUE(ReportShows(pexom, "No active connections."));
    EXPECT_EQ(pexom.Stop(), 0);
}

// ---- the relay proxy going away in the middle of a tunnel ----

struct TunnelBreak {
    const char* name;
    bool reset;
};

void PrintTo(const TunnelBreak& c, std::ostream* out) {
    *out << c.name;
}

class RelayGoesAway : public testing::TestWithParam<TunnelBreak> {};

TEST_P(RelayGoesAway, InTheMiddleOfATunnelTheClientConnectionEndsAndTheThreadWithIt) {
    BreakingOrigin relay("HTTP/1.0 200 Connection established\r\n\r\nworld", true,
                         GetParam().reset);
    TestSettings settings("via-proxy=true\nrelayproxyserver=127.0.0.1\nrelayproxyport=" +
                          std::to_string(relay.Port()) + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    RawClient client(settings.port);
    ASSERT_TRUE(client.Send("CONNECT example.test:443 HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("world"), "HTTP/1.0 200 Connection established\r\n\r\nworld");
    // The client goes on talking into a tunnel whose far end is gone.
    std::this_thread::sleep_for(100ms);
    client.Send("hello");
    EXPECT_TRUE(client.IsClosed(5s));
    EXPECT_TRUE(ReportShows(pexom, "No active connections."));
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Breaks, RelayGoesAway,
                         testing::Values(TunnelBreak{"Closes", false}, TunnelBreak{"Resets", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
