// SPDX-License-Identifier: MIT
// Load through the real binary: keep-alive clients with every kind of exchange, each body
// checked by hash, connect/close storms, and the process's descriptors and memory back where
// they started. `make soak` runs it long (SOAK_SECONDS, default 600); ctest runs a short one.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "load_client.h"
#include "load_origin.h"

namespace pexom {

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// What one run does. The short run of ctest keeps every kind of traffic but is brief; under
// the sanitizers (several times slower, with a quarantine that holds freed memory on purpose)
// it also has fewer clients and storm cycles, and memory is reported but not judged.
struct SoakPlan {
    int seconds;
    int clients;
    int stormCycles;
    int stormWidth;
    bool judgeMemory;
};

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

SoakPlan PlanFromEnvironment() {
    SoakPlan plan =
        kSanitized ? SoakPlan{20, 64, 5000, 64, false} : SoakPlan{30, 128, 20000, 120, true};
    plan.seconds = FromEnvironment("SOAK_SECONDS", plan.seconds);
    plan.clients = FromEnvironment("SOAK_CLIENTS", plan.clients);
    plan.stormCycles = FromEnvironment("SOAK_STORM_CYCLES", plan.stormCycles);
    plan.stormWidth = FromEnvironment("SOAK_STORM_WIDTH", plan.stormWidth);
    return plan;
}

// The listener's line when all 128 slots are taken: the peer gets a 503 unserved.
constexpr const char* kTableFullLine = "Can't accept client:";

size_t OpenDescriptors(pid_t pid) {
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (dirent* entry = ::readdir(listing)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(listing);
    return count;
}

// A "Name:   value kB" field of /proc/PID/status.
long StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            return std::atol(line.c_str() + name.size() + 1);
        }
    }
    return -1;
}

struct Sample {
    size_t descriptors;
    long rssKb;
    long threads;
};

Sample Measure(pid_t pid) {
    return {OpenDescriptors(pid), StatusField(pid, "VmRSS"), StatusField(pid, "Threads")};
}

// Waits until the process is back to the descriptors and threads of the baseline (the client
// threads end a moment after their connections); the sample found at the end.
Sample Settle(pid_t pid, const Sample& baseline, std::chrono::seconds within) {
    auto deadline = Clock::now() + within;
    Sample now = Measure(pid);
    while (Clock::now() < deadline &&
           (now.descriptors != baseline.descriptors || now.threads != baseline.threads)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = Measure(pid);
    }
    return now;
}

enum class Exchange { Get, Post, Head, Chunked, Gzip, GzipChunked, Connect, Count };

const char* ExchangeName(Exchange kind) {
    static const char* const kNames[] = {"GET",  "POST",         "HEAD",   "chunked",
                                         "gzip", "gzip chunked", "CONNECT"};
    return kNames[static_cast<int>(kind)];
}

enum class Outcome { Done, Lost, Corrupt, Refused };

struct Tally {
    std::atomic<uint64_t> done[static_cast<int>(Exchange::Count)] = {};
    std::atomic<uint64_t> lost{0};
    std::atomic<uint64_t> corrupt{0};
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    std::vector<std::string> faults;  // the first few, for the report

    uint64_t Done() const {
        uint64_t sum = 0;
        for (const auto& count : done) {
            sum += count.load();
        }
        return sum;
    }
    void Fault(const std::string& text) {
        std::lock_guard guard(lock);
        if (faults.size() < 20) {
            faults.push_back(text);
        }
    }
};

// One keep-alive client: a connection kept as long as the proxy keeps it, and a random mix of
// exchanges on it, each answer checked in full.
class LoadClient {
  public:
    LoadClient(uint16_t proxyPort, const LoadOrigin& origin, uint64_t seed, Tally& tally)
        : m_proxyPort(proxyPort), m_origin(origin), m_random(seed), m_tally(tally) {}

    void RunUntil(Clock::time_point end, const std::atomic<bool>& abort) {
        while (Clock::now() < end && !abort) {
            Exchange kind = Pick();
            Outcome outcome = Run(kind);
            if (outcome == Outcome::Done) {
                ++m_tally.done[static_cast<int>(kind)];
            } else if (outcome == Outcome::Refused) {
                // The table was full for a moment: the proxy's documented refusal, counted
                // against its alerts at the end, then tried again.
                ++m_tally.refused;
                m_connection.Close();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else {
                ++(outcome == Outcome::Lost ? m_tally.lost : m_tally.corrupt);
                m_tally.Fault(std::string(outcome == Outcome::Lost ? "lost " : "corrupt ") +
                              ExchangeName(kind) + ": " + m_fault);
                m_connection.Close();
            }
        }
        m_connection.Close();
    }

  private:
    Exchange Pick() {
        int roll = static_cast<int>(m_random() % 100);
        if (roll < 38)
            return Exchange::Get;
        if (roll < 58)
            return Exchange::Post;
        if (roll < 66)
            return Exchange::Head;
        if (roll < 78)
            return Exchange::Chunked;
        if (roll < 84)
            return Exchange::Gzip;
        if (roll < 90)
            return Exchange::GzipChunked;
        return Exchange::Connect;
    }

    // Mostly small bodies, some medium, a few of up to a megabyte.
    size_t PickSize() {
        int roll = static_cast<int>(m_random() % 100);
        if (roll < 70)
            return m_random() % 4097;
        if (roll < 95)
            return 4096 + m_random() % (60 * 1024);
        return 64 * 1024 + m_random() % (960 * 1024);
    }

    std::string Target(const std::string& path) const {
        return "127.0.0.1:" + std::to_string(m_origin.HttpPort()) + path;
    }

    std::string Request(const char* method, const std::string& path,
                        const std::string& extra = "") const {
        return std::string(method) + " http://" + Target(path) +
               " HTTP/1.1\r\nHost: " + Target("") +
               "\r\nProxy-Connection: keep-alive\r\nUser-Agent: soak\r\n" + extra + "\r\n";
    }

    Outcome Lost(const std::string& why) {
        m_fault = why + (m_fresh ? " (new connection" : " (kept connection") +
                  (m_connection.PeerClosed() ? ", closed" : ", open") +
                  (m_connection.EverReceived() ? ", after bytes)" : ", no byte)");
        // A fresh connection answered "too many connections" is a refusal at a full table.
        return m_fresh && m_tableFull ? Outcome::Refused : Outcome::Lost;
    }
    Outcome Corrupt(const std::string& why) {
        m_fault = why;
        return Outcome::Corrupt;
    }

    Outcome Run(Exchange kind) {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        m_fresh = !m_connection.IsOpen() || kind == Exchange::Connect;
        if (m_fresh && !m_connection.Connect(m_proxyPort)) {
            return Lost("connect failed");
        }
        uint64_t seed = m_random();
        size_t size = PickSize();
        std::string path = std::to_string(seed) + "/" + std::to_string(size);
        switch (kind) {
            case Exchange::Get:
                return Counted(Request("GET", "/d/" + path), BinaryBody(seed, size), deadline);
            case Exchange::Post: {
                std::string body = BinaryBody(seed, 1 + size % (64 * 1024));
                std::string request =
                    Request("POST", "/p/" + std::to_string(seed),
                            "Content-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n") +
                    body;
                return Counted(request, body, deadline);
            }
            case Exchange::Head:
                return HeadOnly(Request("HEAD", "/d/" + path), size, deadline);
            case Exchange::Chunked:
                return ChunkedThenClose(Request("GET", "/c/" + path), BinaryBody(seed, size),
                                        deadline);
            case Exchange::Gzip:
                return DecodedToClose(Request("GET", "/g/" + path), TextBody(seed, size), deadline);
            case Exchange::GzipChunked:
                return ChunkedThenClose(Request("GET", "/gc/" + path), TextBody(seed, size),
                                        deadline);
            case Exchange::Connect:
                return Tunnel(deadline);
            case Exchange::Count:
                break;
        }
        return Corrupt("no such exchange");
    }

    bool Checked(const std::string& got, const std::string& expected) {
        m_tally.bytes += got.size();
        return got.size() == expected.size() && BodyHash(got) == BodyHash(expected);
    }

    std::optional<std::string> SendAndReadHead(const std::string& request,
                                               Clock::time_point deadline) {
        m_tableFull = false;
        bool sent = m_connection.Send(request, deadline);
        if (!sent && !m_fresh) {
            return std::nullopt;
        }
        // A refused connection has its answer waiting even when the rest of the send failed.
        std::optional<std::string> head = m_connection.ReadHead(deadline);
        if (head && head->starts_with("HTTP/1.0 503 Service Unavailable\r\n")) {
            m_tableFull = true;
            return std::nullopt;
        }
        return sent ? head : std::nullopt;
    }

    // A Content-Length answer on a connection that stays open.
    Outcome Counted(const std::string& request, const std::string& expected,
                    Clock::time_point deadline) {
        auto head = SendAndReadHead(request, deadline);
        if (!head) {
            return Lost("no head");
        }
        if (!head->starts_with("HTTP/1.1 200 OK\r\n") ||
            HeaderValue(*head, "content-length:") != std::to_string(expected.size())) {
            return Corrupt("head " + head->substr(0, 200));
        }
        auto body = m_connection.ReadCount(expected.size(), deadline);
        if (!body) {
            return Lost("body cut short");
        }
        return Checked(*body, expected) ? Outcome::Done : Corrupt("body hash");
    }

    // The head exactly as the origin sent it, then the proxy closes.
    Outcome HeadOnly(const std::string& request, size_t size, Clock::time_point deadline) {
        auto head = SendAndReadHead(request, deadline);
        if (!head) {
            return Lost("no head");
        }
        std::string expected =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
            std::to_string(size) + "\r\n\r\n";
        if (*head != expected) {
            return Corrupt("head " + head->substr(0, 200));
        }
        auto rest = m_connection.ReadToClose(deadline);
        if (!rest) {
            return Lost("not closed after HEAD");
        }
        m_connection.Close();
        return rest->empty() ? Outcome::Done : Corrupt("bytes after a HEAD answer");
    }

    Outcome ChunkedThenClose(const std::string& request, const std::string& expected,
                             Clock::time_point deadline) {
        auto head = SendAndReadHead(request, deadline);
        if (!head) {
            return Lost("no head");
        }
        if (!head->starts_with("HTTP/1.1 200 OK\r\n") ||
            HeaderValue(*head, "transfer-encoding:") != "chunked" ||
            HeaderValue(*head, "content-length:") || HeaderValue(*head, "content-encoding:")) {
            return Corrupt("head " + head->substr(0, 200));
        }
        auto body = m_connection.ReadChunked(deadline);
        if (!body) {
            return m_connection.PeerClosed() ? Lost("chunks cut short") : Corrupt("chunking");
        }
        if (!Checked(*body, expected)) {
            return Corrupt("body hash");
        }
        auto rest = m_connection.ReadToClose(deadline);
        m_connection.Close();
        return !rest           ? Lost("not closed after chunks")
               : rest->empty() ? Outcome::Done
                               : Corrupt("bytes after the last chunk");
    }

    // A decoded gzip body: no length, the close ends it.
    Outcome DecodedToClose(const std::string& request, const std::string& expected,
                           Clock::time_point deadline) {
        auto head = SendAndReadHead(request, deadline);
        if (!head) {
            return Lost("no head");
        }
        if (!head->starts_with("HTTP/1.1 200 OK\r\n") || HeaderValue(*head, "content-length:") ||
            HeaderValue(*head, "content-encoding:")) {
            return Corrupt("head " + head->substr(0, 200));
        }
        auto body = m_connection.ReadToClose(deadline);
        m_connection.Close();
        if (!body) {
            return Lost("not closed after the decoded body");
        }
        return Checked(*body, expected) ? Outcome::Done : Corrupt("body hash");
    }

    Outcome Tunnel(Clock::time_point deadline) {
        std::string target = "127.0.0.1:" + std::to_string(m_origin.EchoPort());
        auto head = SendAndReadHead(
            "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n", deadline);
        if (!head) {
            return Lost("no tunnel answer");
        }
        if (*head != "HTTP/1.1 200 Connection established\r\n\r\n") {
            return Corrupt("tunnel answer " + head->substr(0, 200));
        }
        int rounds = 1 + static_cast<int>(m_random() % 4);
        for (int round = 0; round < rounds; ++round) {
            std::string block = BinaryBody(m_random(), 1 + m_random() % (32 * 1024));
            if (!m_connection.Send(block, deadline)) {
                return Lost("tunnel send");
            }
            auto echoed = m_connection.ReadCount(block.size(), deadline);
            if (!echoed) {
                return Lost("tunnel echo cut short");
            }
            if (!Checked(*echoed, block)) {
                return Corrupt("tunnel echo hash");
            }
        }
        m_connection.Close();
        return Outcome::Done;
    }

    uint16_t m_proxyPort;
    const LoadOrigin& m_origin;
    std::mt19937_64 m_random;
    Tally& m_tally;
    LoadConnection m_connection;
    bool m_fresh = false;
    bool m_tableFull = false;  // the last head was the proxy's answer to a full table
    std::string m_fault;
};

void RunClients(int clients, std::chrono::seconds duration, uint16_t proxyPort,
                const LoadOrigin& origin, uint64_t seed, Tally& tally) {
    std::atomic<bool> abort{false};
    auto end = Clock::now() + duration;
    std::vector<std::thread> threads;
    for (int index = 0; index < clients; ++index) {
        threads.emplace_back([&, index] {
            LoadClient client(proxyPort, origin, seed * 1000 + static_cast<uint64_t>(index), tally);
            client.RunUntil(end, abort);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

struct StormTally {
    std::atomic<int> cycles{0};
    std::atomic<int> connectFailures{0};
};

// Connections that come and go without a finished exchange: closed at once, closed inside a
// request line, closed after a whole request without reading the answer, and reset.
void Storm(int cycles, int width, uint16_t proxyPort, const LoadOrigin& origin, StormTally& tally) {
    std::string target = "127.0.0.1:" + std::to_string(origin.HttpPort());
    std::string request =
        "GET http://" + target + "/d/7/20000 HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < width; ++index) {
        threads.emplace_back([&] {
            for (int cycle; (cycle = next++) < cycles;) {
                LoadConnection connection;
                if (!connection.Connect(proxyPort)) {
                    ++tally.connectFailures;
                    continue;
                }
                auto deadline = Clock::now() + std::chrono::seconds(5);
                switch (cycle % 4) {
                    case 0:
                        connection.Close();
                        break;
                    case 1:
                        connection.Send(request.substr(0, 20), deadline);
                        connection.Close();
                        break;
                    case 2:
                        connection.Send(request, deadline);
                        connection.Close();
                        break;
                    default:
                        connection.Reset();
                        break;
                }
                ++tally.cycles;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

void Print(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

TEST(Soak, EveryAnswerArrivesWholeAndTheProcessReturnsToItsBaseline) {
    SoakPlan plan = PlanFromEnvironment();
    Print("soak: %d s, %d clients, storm of %d cycles at %d at once%s\n", plan.seconds,
          plan.clients, plan.stormCycles, plan.stormWidth,
          kSanitized ? " (sanitizer build: fewer clients and cycles, memory not judged)" : "");
    LoadOrigin origin;
    TestSettings settings;
    // Its output is read as it comes but not kept, apart from the lines that matter: a long
    // run logs millions of lines.
    RunningPexom pexom(settings, {.keptLines = {kTableFullLine}});
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine(kTableFullLine);
    pid_t pid = pexom.Pid();
    Sample baseline = Measure(pid);
    Print("soak: baseline: %zu descriptors, %ld threads, RSS %ld kB\n", baseline.descriptors,
          baseline.threads, baseline.rssKb);

    // Warm-up: the allocator's arenas, the thread stacks and the kernel's buffers reach their
    // working size; memory is judged against the process after it. A tenth of the long run; a
    // short run needs a larger share (on two cores, 3 s of a 30 s run left the arenas still
    // growing to the size the run's busiest moment gives them).
    Tally warmTally;
    auto warmSeconds = std::chrono::seconds(std::clamp(std::max(plan.seconds / 10, 10), 3, 60));
    RunClients(plan.clients, warmSeconds, settings.port, origin, 1, warmTally);
    Sample warm = Settle(pid, baseline, std::chrono::seconds(30));
    Print(
        "soak: after warm-up (%lld s, %llu exchanges): %zu descriptors, %ld threads, RSS %ld "
        "kB\n",
        static_cast<long long>(warmSeconds.count()),
        static_cast<unsigned long long>(warmTally.Done()), warm.descriptors, warm.threads,
        warm.rssKb);

    Tally tally;
    auto started = Clock::now();
    // Memory under load at every tenth of the run, for the report: a leak climbs steadily,
    // the allocator's working set levels off.
    std::vector<Sample> loaded;
    std::thread sampler([&] {
        for (int tenth = 1; tenth <= 10; ++tenth) {
            std::this_thread::sleep_until(started +
                                          std::chrono::seconds(plan.seconds) * tenth / 10 -
                                          std::chrono::milliseconds(500));
            loaded.push_back(Measure(pid));
        }
    });
    RunClients(plan.clients, std::chrono::seconds(plan.seconds), settings.port, origin, 2, tally);
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    sampler.join();
    Sample beforeStorm = Settle(pid, baseline, std::chrono::seconds(30));

    // The alerts of the refusals the clients saw may still be on their way through the pipe.
    uint64_t refusals = tally.refused.load() + warmTally.refused.load();
    for (int wait = 0; wait < 100 && pexom.CountLines(kTableFullLine) < refusals; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    StormTally storm;
    uint64_t alertsBeforeStorm = pexom.CountLines(kTableFullLine);
    auto stormStarted = Clock::now();
    Storm(plan.stormCycles, plan.stormWidth, settings.port, origin, storm);
    double stormElapsed = std::chrono::duration<double>(Clock::now() - stormStarted).count();

    Sample after = Settle(pid, baseline, std::chrono::seconds(60));
    // The proxy still serves after all of it.
    Tally last;
    RunClients(1, std::chrono::seconds(1), settings.port, origin, 3, last);
    Sample end = Settle(pid, baseline, std::chrono::seconds(30));

    Print("soak: exchanges done: %llu in %.1f s (%.0f a second), %.1f MB checked\n",
          static_cast<unsigned long long>(tally.Done()), elapsed,
          static_cast<double>(tally.Done()) / elapsed,
          static_cast<double>(tally.bytes.load()) / 1e6);
    for (int kind = 0; kind < static_cast<int>(Exchange::Count); ++kind) {
        Print("soak:   %-13s %llu\n", ExchangeName(static_cast<Exchange>(kind)),
              static_cast<unsigned long long>(tally.done[kind].load()));
    }
    Print("soak: lost: %llu, corrupt: %llu, refused at a full table: %llu (alerts: %llu)\n",
          static_cast<unsigned long long>(tally.lost.load()),
          static_cast<unsigned long long>(tally.corrupt.load()),
          static_cast<unsigned long long>(tally.refused.load()),
          static_cast<unsigned long long>(alertsBeforeStorm));
    Print("soak: storm: %d cycles in %.1f s, %d connects failed, %llu refused at a full table\n",
          storm.cycles.load(), stormElapsed, storm.connectFailures.load(),
          static_cast<unsigned long long>(pexom.CountLines(kTableFullLine) - alertsBeforeStorm));
    std::string series;
    for (const Sample& sample : loaded) {
        series += " " + std::to_string(sample.rssKb);
    }
    Print("soak: under load at each tenth: RSS kB%s; %zu descriptors, %ld threads at the end\n",
          series.c_str(), loaded.back().descriptors, loaded.back().threads);
    Print("soak: settled before the storm: %zu descriptors, RSS %ld kB\n", beforeStorm.descriptors,
          beforeStorm.rssKb);
    Print(
        "soak: after the run: %zu descriptors (baseline %zu), %ld threads (baseline %ld), RSS "
        "%ld kB (after warm-up %ld kB, %+.1f%%)\n",
        after.descriptors, baseline.descriptors, after.threads, baseline.threads, after.rssKb,
        warm.rssKb,
        100.0 * static_cast<double>(after.rssKb - warm.rssKb) / static_cast<double>(warm.rssKb));
    Print("soak: log lines: %llu; origin answered %llu, malformed requests %llu\n",
          static_cast<unsigned long long>(pexom.LinesWritten()),
          static_cast<unsigned long long>(origin.Answered()),
          static_cast<unsigned long long>(origin.Malformed()));
    for (const auto& fault : tally.faults) {
        Print("soak: fault: %s\n", fault.c_str());
    }

    EXPECT_GT(tally.Done(), 0u);
    EXPECT_EQ(tally.lost.load(), 0u);
    EXPECT_EQ(tally.corrupt.load(), 0u);
    // Every zero-byte close of a fresh connection was one of the listener's refusals.
    EXPECT_EQ(refusals, alertsBeforeStorm);
    EXPECT_EQ(warmTally.lost.load() + warmTally.corrupt.load(), 0u);
    EXPECT_EQ(origin.Malformed(), 0u);
    EXPECT_EQ(storm.cycles.load(), plan.stormCycles);
    EXPECT_GT(last.Done(), 0u);
    EXPECT_EQ(last.lost.load() + last.corrupt.load(), 0u);
    EXPECT_EQ(after.descriptors, baseline.descriptors);
    EXPECT_EQ(after.threads, baseline.threads);
    EXPECT_EQ(end.descriptors, baseline.descriptors);
    if (plan.judgeMemory) {
        // A long run must stay within a tenth of its size after the warm-up. In a short run
        // the arenas are still settling (a few hundred kB of a 10 MB process, more on two
        // cores), so it is held to a quarter: enough to catch a leak of any size that matters
        // in 30 s, which the long run then measures finely.
        double allowedGrowth = plan.seconds >= 300 ? 0.10 : 0.25;
        EXPECT_LT(static_cast<double>(after.rssKb),
                  (1.0 + allowedGrowth) * static_cast<double>(warm.rssKb));
    }
    // Stopped at the end, it must exit with 0, with no error line and no sanitizer report.
}

}  // namespace

}  // namespace pexom
