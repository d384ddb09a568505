// SPDX-License-Identifier: MIT
// Seeded mutants of valid requests and answers through one running pexom, many connections at
// once: whatever a mutant does, the proxy neither crashes nor hangs, and the next clean request
// is answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "http_text.h"

namespace pexom {

namespace {

// 5000 mutants take about 20 s in the sanitizer build and a third of that in the normal
// one; PEXOM_MUTANTS and PEXOM_MUTANT_SEED change the count and replay a run.
constexpr int kDefaultMutants = 5000;
constexpr int kWorkers = 16;

int EnvironmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// Sends the bytes whole, or cut in two or three pieces that arrive apart, as the number says.
void SendInPieces(const Socket& socket, std::string_view bytes, size_t number) {
    size_t pieces = 1 + number % 3;
    for (size_t piece = 1; piece < pieces && !bytes.empty(); ++piece) {
        size_t cut = (number * 7919 + piece * 104729) % bytes.size();
        socket.SendAll(bytes.substr(0, cut));
        bytes.remove_prefix(cut);
        std::this_thread::sleep_for(2ms);
    }
    socket.SendAll(bytes);
}

// The relay proxy of the pexom under test, and so the only server it ever reaches, whatever
// host a mutant names: it answers a request for ".../r/N/..." with answer N (a mutant of a
// valid answer), any other with the clean answer, and closes.
class MutantOrigin {
  public:
    explicit MutantOrigin(std::vector<std::string> answers) : m_answers(std::move(answers)) {
        Socket::CreateTcp4(m_listener);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener.Fd(), 256) != 0 ||
            ::getsockname(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "the origin cannot listen";
        }
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~MutantOrigin() {
        m_stopping = true;
        m_acceptor.join();
        std::unique_lock guard(m_lock);
        m_idle.wait(guard, [this] { return m_serving == 0; });
    }
    MutantOrigin(const MutantOrigin&) = delete;
    MutantOrigin& operator=(const MutantOrigin&) = delete;
    uint16_t Port() const { return m_port; }

  private:
    void AcceptLoop() {
        while (!m_stopping) {
            if (WaitReadable(m_listener.Fd(), 50) != WaitResult::Ready) {
                continue;
            }
            int fd = ::accept(m_listener.Fd(), nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            {
                std::lock_guard guard(m_lock);
                ++m_serving;
            }
            std::thread([this, fd] { Serve(Socket(fd)); }).detach();
        }
    }
    void Serve(Socket socket) {
        std::string head;
        char buffer[4096];
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (head.find("\r\n\r\n") == std::string::npos && !m_stopping &&
               std::chrono::steady_clock::now() < deadline) {
            if (WaitReadable(socket.Fd(), 50) != WaitResult::Ready) {
                continue;
            }
            ssize_t got = ::recv(socket.Fd(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<size_t>(got));
        }
        std::string answer = kCleanAnswer;
        size_t index = 0;
        if (auto at = head.find("/r/"); at != std::string::npos && at < head.find('\n')) {
            index = std::strtoul(head.c_str() + at + 3, nullptr, 10);
            if (index < m_answers.size()) {
                answer = m_answers[index];
            }
        }
        SendInPieces(socket, answer, index);
        socket.Close();
        std::lock_guard guard(m_lock);
        --m_serving;
        m_idle.notify_all();
    }

    std::vector<std::string> m_answers;
    Socket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::condition_variable m_idle;
    int m_serving = 0;
};

// Valid requests; "HOST" stands for the origin's address (pexom sends everything to its relay
// proxy, so a mutated host never leaves the machine).
const std::vector<std::string> kRequests = {
    "GET http://HOST/a/b.html?x=1 HTTP/1.1\r\nHost: h\r\nProxy-Connection: keep-alive\r\n"
    "User-Agent: Mozilla/5.0\r\nAccept-Encoding: gzip, deflate\r\nPragma: no-cache\r\n"
    "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\nRange: bytes=0-9\r\n\r\n",
    "POST http://HOST/form HTTP/1.1\r\nContent-Length: 11\r\nContent-Type: text/plain\r\n"
    "\r\nhello world",
    "HEAD http://user:pw@HOST/h HTTP/1.0\r\nConnection: close\r\n\r\n",
    "CONNECT HOST HTTP/1.1\r\nHost: HOST\r\n\r\n",
    "GET http://HOST/1.js HTTP/1.1\r\n\r\nGET http://HOST/2.css HTTP/1.1\r\n\r\n",
};

// Valid answers, each for a page the proxy decodes and scans.
std::vector<std::string> ValidAnswers() {
    std::string page = "<html><script>window.open('x')</script>" + std::string(300, 'p') +
                       "<meta http-equiv=refresh content=1></html>\n";
    std::string packed = GzipMember(page);
    return {
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(page.size()) +
            "\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "\r\n" +
            page,
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1a;ext\r\n" +
            std::string(26, 'c') + "\r\n0\r\nTrailer: t\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
        "Content-Length: " +
            std::to_string(packed.size()) + "\r\n\r\n" + packed,
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
            [&] {
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", packed.size());
                return size + packed + "\r\n0\r\n\r\n";
            }(),
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n",
        "HTTP/1.0 200 OK\nContent-Type: text/html\n\n" + page,
    };
}

// One to four changes of a valid text: bits, bytes, the tokens parsers trip on, cuts, copies.
std::string Mutate(std::string text, std::mt19937& random) {
    static const std::vector<std::string> kTokens = {"\r",
                                                     "\n",
                                                     "\r\n",
                                                     std::string(1, '\0'),
                                                     ":",
                                                     " ",
                                                     "\t",
                                                     "0",
                                                     "-1",
                                                     "ffffffff",
                                                     "99999999999999999999",
                                                     "\r\n\r\n",
                                                     "Content-Length: 5\r\n",
                                                     "Transfer-Encoding: chunked\r\n",
                                                     "\x1f\x8b\x08",
                                                     "%",
                                                     "%00",
                                                     "/../",
                                                     std::string(5000, 'x')};
    auto pick = [&](size_t bound) {
        return std::uniform_int_distribution<size_t>(0, bound)(random);
    };
    for (size_t changes = 1 + pick(3); changes > 0 && !text.empty(); --changes) {
        size_t at = pick(text.size() - 1);
        switch (pick(6)) {
            case 0:
                text[at] = static_cast<char>(text[at] ^ (1 << pick(7)));
                break;
            case 1:
                text[at] = static_cast<char>(pick(255));
                break;
            case 2:
                text.insert(at, kTokens[pick(kTokens.size() - 1)]);
                break;
            case 3:
                text.erase(at, 1 + pick(std::min<size_t>(16, text.size() - at - 1)));
                break;
            case 4:
                text.insert(at, text.substr(pick(text.size() - 1), 1 + pick(32)));
                break;
            case 5:
                text.resize(at);
                break;
            default:
                text.insert(at, std::string(1 + pick(300), text[at]));
                break;
        }
    }
    return text;
}

std::string WithHost(std::string text, const std::string& host) {
    for (size_t at = text.find("HOST"); at != std::string::npos; at = text.find("HOST", at)) {
        text.replace(at, 4, host);
    }
    return text;
}

// Sends the bytes, whole or in pieces as the number says, and reads until the proxy closes or falls
// silent for a while; the connection is then closed from this side.
std::string Poke(uint16_t port, const std::string& bytes, size_t number) {
    RawClient client(port);
    for (size_t piece = 0, pieces = 1 + number % 3, at = 0; piece < pieces && !bytes.empty();
         ++piece) {
        size_t cut = piece + 1 == pieces ? bytes.size() : (number * 6271 + piece) % bytes.size();
        if (cut > at) {
            client.Send(bytes.substr(at, cut - at));
            at = cut;
            std::this_thread::sleep_for(2ms);
        }
    }
    std::string got;
    for (;;) {
        std::string piece = client.ReadCount(65536, 150ms);
        got += piece;
        if (piece.empty() || !client.IsConnected() || client.IsClosed()) {
            return got;
        }
    }
}

TEST(Mutants, NeitherCrashNorHangAndTheNextCleanRequestWorks) {
    const int mutants = EnvironmentNumber("PEXOM_MUTANTS", kDefaultMutants);
    const auto seed = static_cast<unsigned>(
        EnvironmentNumber("PEXOM_MUTANT_SEED", static_cast<int>(std::random_device{}() >> 1)));
    RecordProperty("seed", static_cast<int>(seed));
    std::cout << "mutant seed " << seed << " (PEXOM_MUTANT_SEED), " << mutants
              << " mutants (PEXOM_MUTANTS)" << std::endl;

    // Every other mutant is of an answer: the request that fetches it stays valid.
    std::mt19937 random(seed);
    std::vector<std::string> answers = ValidAnswers();
    std::vector<std::string> requests;
    std::vector<std::string> mutatedAnswers;
    for (int i = 0; i < mutants; ++i) {
        if (i % 2 == 0) {
            requests.push_back(Mutate(kRequests[random() % kRequests.size()], random));
        } else {
            requests.push_back("GET http://HOST/r/" + std::to_string(mutatedAnswers.size()) +
                               "/page.html HTTP/1.1\r\n\r\n");
            mutatedAnswers.push_back(Mutate(answers[random() % answers.size()], random));
        }
    }

    MutantOrigin origin(mutatedAnswers);
    std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    TestSettings settings("via-proxy=true\nrelayproxyserver=127.0.0.1\nrelayproxyport=" +
                          std::to_string(origin.Port()) +
                          "\ndetect_activex=true\ndetect_winopen=true\ndetect_refreshurl=true\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("ERROR");  // what a mutant is told is not the point here

    const std::string clean = "GET http://" + host + "/clean HTTP/1.1\r\n\r\n";
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::atomic<int> answered{0};
    std::mutex reportLock;
    auto worker = [&] {
        for (int i = next++; i < mutants && failures < 5; i = next++) {
            if (!Poke(settings.port, WithHost(requests[static_cast<size_t>(i)], host),
                      static_cast<size_t>(i))
                     .empty()) {
                ++answered;
            }
            std::string answer = Exchange(settings.port, clean, 10s);
            if (answer != kCleanAnswer) {
                ++failures;
                std::lock_guard guard(reportLock);
                ADD_FAILURE() << "after mutant " << i << " (seed " << seed
                              << ") the clean request got [" << answer << "]; the mutant was ["
                              << requests[static_cast<size_t>(i)] << "]";
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back(worker);
    }
    for (auto& thread : workers) {
        thread.join();
    }
    std::cout << answered << " of " << mutants << " mutants were answered; pexom logged "
              << pexom.CountLines("ERROR") << " error lines" << std::endl;
    // No client thread is left hanging once every connection is closed.
    EXPECT_TRUE(ReportShows(pexom, "No active connections.")) << "client threads still run";
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr())) << pexom.Stderr();
}

}  // namespace

}  // namespace pexom
