// SPDX-License-Identifier: MIT
// The exact bytes a browser receives, and the log lines written, for every framing and coding of a
// response, and for the ways its bytes can arrive. The expected bytes are recorded in
// golden/body_pipeline.txt; PEXOM_RECORD_GOLDEN=1 appends to that file (emptied first) the current
// behaviour. Log lines are recorded beside the bytes.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "relay_test_client.h"

namespace pexom {

namespace {

enum class Framing { Length, Chunked, Close };
enum class Coding { Identity, GzipText, GzipImage };
enum class Split { Whole, HeadThenBody, SevenBytes, ChunkPerPiece };

struct PipelineCase {
    Framing framing;
    Coding coding;
    Split split;
};

std::string Name(const PipelineCase& c) {
    static const char* framings[] = {"Length", "Chunked", "Close"};
    static const char* codings[] = {"Identity", "GzipText", "GzipImage"};
    static const char* splits[] = {"Whole", "HeadThenBody", "SevenBytes", "ChunkPerPiece"};
    return std::string(framings[static_cast<int>(c.framing)]) +
           codings[static_cast<int>(c.coding)] + splits[static_cast<int>(c.split)];
}

void PrintTo(const PipelineCase& c, std::ostream* out) {
    *out << Name(c);
}

std::string PageText() {
    std::string text;
    for (int line = 0; line < 60; ++line) {
        text += "<p>line " + std::to_string(line) + " of the page;</p>\n";
    }
    return text;
}

// The server's response, cut into the pieces it arrives in.
std::vector<std::string> ServerPieces(const PipelineCase& c) {
    std::string body = c.coding == Coding::Identity ? PageText() : GzipOf(PageText());
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    if (c.coding != Coding::Identity) {
        head += "Content-Encoding: gzip\r\n";
    }
    std::vector<std::string> bodyPieces;
    if (c.framing == Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n";
        // Chunks of 500 bytes, so that size lines fall inside receives.
        std::string framed;
        for (size_t at = 0; at < body.size(); at += 500) {
            std::string part = body.substr(at, 500);
            char size[24];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            std::string chunk = size + part + "\r\n";
            framed += chunk;
            bodyPieces.push_back(chunk);
        }
        framed += "0\r\n\r\n";
        bodyPieces.push_back("0\r\n\r\n");
        body = framed;
    } else {
        if (c.framing == Framing::Length) {
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        for (size_t at = 0; at < body.size(); at += 500) {
            bodyPieces.push_back(body.substr(at, 500));
        }
    }
    head += "\r\n";
    std::vector<std::string> pieces;
    switch (c.split) {
        case Split::Whole:
            pieces.push_back(head + body);
            break;
        case Split::HeadThenBody:
            pieces = {head, body};
            break;
        case Split::SevenBytes: {
            std::string all = head + body;
            for (size_t at = 0; at < all.size(); at += 7) {
                pieces.push_back(all.substr(at, 7));
            }
            break;
        }
        case Split::ChunkPerPiece:
            pieces.push_back(head);
            pieces.insert(pieces.end(), bodyPieces.begin(), bodyPieces.end());
            break;
    }
    return pieces;
}

std::string Path(const PipelineCase& c) {
    return c.coding == Coding::GzipImage ? "/picture.gif" : "/page.html";
}

// Waits until the proxy has read every byte written to its end of the pair, or has ended the
// relay (the rest of the server's bytes are then never read).
void WaitConsumed(int fd, const std::atomic<bool>& relayEnded) {
    for (int turn = 0; turn < 5000; ++turn) {
        int queued = 0;
        if (relayEnded || ::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the proxy did not read a piece";
}

// Runs the relay of one connection whose server connection is already open, for one request
// and the given server pieces, and returns what the browser received and the log lines.
std::string Relay(const PipelineCase& c, std::string& log) {
    RecordingDesktop desktop;
    int client[2];
    int remote[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, client), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, remote), 0);
    auto proxy = std::make_unique<ProxyClient>(0, Socket(client[0]), true);
    // A kept connection to the same host: the request goes out on it.
    proxy->m_connection.m_host = "origin.test";
    proxy->m_sockets.SetRemote(Socket(remote[0]));
    std::atomic<bool> relayEnded{false};
    // Destroyed by its thread as soon as the relay ends, as the listener's client threads do.
    std::thread relay([&] {
        proxy->Relay();
        proxy.reset();
        relayEnded = true;
    });
    std::string received;
    std::thread browser([&] { ReadUntilClosed(client[1], received); });

    std::string request =
        "GET http://origin.test" + Path(c) + " HTTP/1.1\r\nHost: origin.test\r\n\r\n";
    EXPECT_EQ(::send(client[1], request.data(), request.size(), 0),
              static_cast<ssize_t>(request.size()));
    std::string forwarded;
    for (int turn = 0; turn < 5000 && forwarded.find("\r\n\r\n") == std::string::npos; ++turn) {
        char buffer[4096];
        pollfd readable{remote[1], POLLIN, 0};
        if (::poll(&readable, 1, 1) > 0) {
            ssize_t got = ::recv(remote[1], buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            forwarded.append(buffer, static_cast<size_t>(got));
        }
    }
    EXPECT_NE(forwarded.find("\r\n\r\n"), std::string::npos) << "the request was not sent on";
    for (const std::string& piece : ServerPieces(c)) {
        ::send(remote[1], piece.data(), piece.size(), MSG_NOSIGNAL);
        if (!relayEnded) {
            WaitConsumed(remote[1], relayEnded);
        }
    }
    // The server closes: a body without framing ends here, a framed one has ended already. The
    // close waits for the relay's next idle turn (50 ms), which decides whether the close of an
    // idle connection is shown in the log window.
    if (!relayEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ::close(remote[1]);
    for (int turn = 0; turn < 5000 && !relayEnded; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(relayEnded) << "the server's close did not end the relay";
    ::shutdown(client[1], SHUT_WR);
    relay.join();
    browser.join();
    ::close(client[1]);
    for (const std::string& line : desktop.lines) {
        log += line + " | ";
    }
    return received;
}

std::string Escape(const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

std::string GoldenPath() {
    return std::string(PEXOM_TEST_SOURCE_DIR) + "/golden/body_pipeline.txt";
}

std::map<std::string, std::string> ReadGolden() {
    std::map<std::string, std::string> golden;
    std::ifstream in(GoldenPath());
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) {
            golden[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    return golden;
}

std::vector<PipelineCase> AllCases() {
    std::vector<PipelineCase> cases;
    for (Framing framing : {Framing::Length, Framing::Chunked, Framing::Close}) {
        for (Coding coding : {Coding::Identity, Coding::GzipText, Coding::GzipImage}) {
            for (Split split :
                 {Split::Whole, Split::HeadThenBody, Split::SevenBytes, Split::ChunkPerPiece}) {
                cases.push_back({framing, coding, split});
            }
        }
    }
    return cases;
}

bool Recording() {
    return std::getenv("PEXOM_RECORD_GOLDEN") != nullptr;
}

class BodyPipelineTest : public testing::TestWithParam<PipelineCase> {};

TEST_P(BodyPipelineTest, BrowserGetsTheRecordedBytes) {
    std::string log;
    std::string received = Escape(Relay(GetParam(), log)) + '\t' + log;
    if (Recording()) {
        std::ofstream(GoldenPath(), std::ios::app) << Name(GetParam()) << '\t' << received << '\n';
        return;
    }
    auto golden = ReadGolden();
    auto expected = golden.find(Name(GetParam()));
    ASSERT_NE(expected, golden.end()) << "no recorded bytes for " << Name(GetParam());
    EXPECT_EQ(received, expected->second);
}

INSTANTIATE_TEST_SUITE_P(FramingCodingSplit, BodyPipelineTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<PipelineCase>& param) {
                             return Name(param.param);
                         });

}  // namespace

}  // namespace pexom
