// SPDX-License-Identifier: MIT
// A server's answer through the connection's own relay: the browser's request and the server's
// bytes wait on socket pairs, and the browser's end shows exactly what a browser would get:
// the proxy's own answer alone, or the server's head rewritten and a body framed as that head
// says.
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cache/resource_kinds.h"
#include "fuzz_support.h"
#include "http/header_fields.h"
#include "http/proxy_answers.h"
#include "http/response_head.h"
#include "server/proxy_client.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

using namespace pexom;
using pexom::fuzz::Check;
using pexom::fuzz::HasPrefixNoCase;

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

void CheckHeadFunctions(std::string_view line) {
    int status = StatusOfLine(line);
    // A status may be any decimal integer ("%d"); a plain three-digit one reads as written.
    size_t blank = line.find(' ');
    std::string_view code = blank == std::string_view::npos ? "" : line.substr(blank + 1);
    if (code.size() >= 4 && code[3] == ' ' &&
        std::all_of(code.begin(), code.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })) {
        Check(status == std::stoi(std::string(code.substr(0, 3))), "a status reads as written",
              line);
    }
    if (blank == std::string_view::npos) {
        Check(status == -1, "a line without a blank has no status", line);
    }
    Check(ReasonPhrase(status) != nullptr, "every status has a reason phrase", line);
    if (auto rest = AfterHeaderName(line, "content-type:")) {
        Check(HasPrefixNoCase(line, "content-type:") && rest->size() + 13 == line.size(),
              "a header's rest follows its name", line);
    }
    std::string_view skipped = SkipBlanks(line);
    Check(line.ends_with(skipped) && (skipped.empty() || !IsBlank(skipped.front())),
          "blanks are skipped only at the start", line);
}

// Every answer of the proxy's own, whole, as a browser gets it for a page.
std::set<std::string, std::less<>> OwnAnswers() {
    std::set<std::string, std::less<>> answers;
    for (int value = 0; value <= static_cast<int>(Answer::Offline); ++value) {
        auto answer = static_cast<Answer>(value);
        if (IsAnswerSent(answer)) {
            ProxyAnswer made = MakeAnswer(answer, {}, kDefaultResourceKind);
            answers.insert(AnswerHead(made.status, made.contentType, made.body.size()) + made.body);
        }
    }
    return answers;
}

// The complete chunks at the start of body; the rest is left in body.
void SkipChunks(std::string_view& body) {
    for (;;) {
        size_t lf = body.find("\r\n");
        if (lf == std::string_view::npos || lf == 0 ||
            body.substr(0, lf).find_first_not_of("0123456789abcdef") != std::string_view::npos) {
            return;
        }
        size_t size = std::stoul(std::string(body.substr(0, lf)), nullptr, 16);
        std::string_view rest = body.substr(lf + 2);
        if (size == 0) {
            if (rest.starts_with("\r\n")) {
                body = rest.substr(2);
            }
            return;
        }
        if (rest.size() < size + 2 || rest.substr(size, 2) != "\r\n") {
            return;
        }
        body = rest.substr(size + 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<std::string, std::less<>> kOwnAnswers = OwnAnswers();
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t flags = input.Byte();
    std::string_view answer = input.Rest();
    bool keepServerLength = (flags & 1) != 0;

    int browserPair[2];
    int serverPair[2];
    Check(::socketpair(AF_UNIX, SOCK_STREAM, 0, browserPair) == 0 &&
              ::socketpair(AF_UNIX, SOCK_STREAM, 0, serverPair) == 0,
          "socket pairs are made");
    int browser = browserPair[1];
    int server = serverPair[1];
    int room = 1 << 20;
    for (int fd : {browserPair[0], serverPair[0], server}) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    }
    // A 2ch browser and an old one name themselves in their User-Agent lines.
    std::string request = std::string("GET http://origin.test/a.") +
                          ((flags & 2) != 0 ? "gif" : "html") +
                          " HTTP/1.1\r\nHost: origin.test\r\n" +
                          (keepServerLength ? "User-Agent: Monazilla/1.00 (Katjusha)\r\n" : "") +
                          ((flags & 4) != 0 ? "User-Agent: Mozilla/4.06 [en]\r\n" : "") + "\r\n";
    Check(::send(browser, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size()),
          "the request fits the socket");
    // The server's answer waits, then its close: the relay reads it once the request has gone.
    size_t at = 0;
    while (at < answer.size()) {
        ssize_t n = ::send(server, answer.data() + at, answer.size() - at, MSG_NOSIGNAL);
        Check(n > 0, "the server's bytes fit the socket");
        at += static_cast<size_t>(n);
    }
    ::shutdown(server, SHUT_WR);
    std::thread relay([&] {
        ProxyClient client(0, Socket(browserPair[0]), true);
        client.KeepServerConnectionForTest("origin.test", Socket(serverPair[0]));
        client.Run();
    });
    // Once the proxy has read all the server sent, the browser leaves: a connection kept for
    // its next request then ends too.
    for (int wait = 0; wait < 10000; ++wait) {
        int queued = 0;
        if (::ioctl(server, SIOCOUTQ, &queued) != 0 || queued == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::shutdown(browser, SHUT_WR);
    std::string forwarded;
    for (;;) {
        pollfd readable{browser, POLLIN, 0};
        char buffer[65536];
        ssize_t n = ::poll(&readable, 1, 10000) > 0 ? ::recv(browser, buffer, sizeof buffer, 0) : 0;
        if (n <= 0) {
            break;
        }
        forwarded.append(buffer, static_cast<size_t>(n));
    }
    relay.join();
    ::close(browser);
    ::close(server);
    // The proxy's own answer may follow interim heads it has passed on already.
    for (const std::string& own : kOwnAnswers) {
        if (forwarded.ends_with(own)) {
            forwarded.resize(forwarded.size() - own.size());
            break;
        }
    }
    if (forwarded.empty()) {
        return 0;  // nothing, or the proxy's own answer alone
    }

    // The server's lines as a browser reads them: a fold joined to its line with one space,
    // no blanks between a field name and its colon.
    std::set<std::string, std::less<>> sent;
    std::string field;
    auto endField = [&] {
        RemoveBlanksBeforeColon(field);
        sent.insert(std::exchange(field, {}));
    };
    for (std::string_view line : Lines(answer)) {
        CheckHeadFunctions(line);
        // The relay hands a line over with any NUL made a blank.
        std::string read(line);
        std::replace(read.begin(), read.end(), '\0', ' ');
        sent.insert(read);
        if (SkipBlanks(read) != read && !field.empty()) {
            field.resize(field.find_last_not_of("\r\n") + 1);
            field += ' ';
            field += SkipBlanks(read);
        } else {
            endField();
            field = read;
        }
    }
    endField();

    // The heads the browser got: interim ones, then the final head; its body follows.
    int lengths = 0;
    uint64_t told = UINT64_MAX;  // the Content-Length the browser reads, when it reads one
    bool chunkedForwarded = false;
    bool codingForwarded = false;
    bool statusLine = true;  // the first line, and the one after a 100 response's head
    bool interim = false;
    size_t offset = 0;
    bool headEnded = false;
    for (std::string_view line : Lines(forwarded)) {
        offset += line.size();
        bool header = !statusLine;
        bool blank = line == "\r\n" || line == "\n";
        bool own = blank || line == "Content-Encoding: gzip\r\n" ||
                   (line.starts_with("Content-Length: ") && line.ends_with("\r\n"));
        Check(own || sent.find(line) != sent.end(),
              "the browser gets only the server's lines and the proxy's own", line);
        if (!header) {
            int status = StatusOfLine(line);
            interim = status >= 100 && status < 200;
            lengths = 0;  // the counts are of the last head, which the proxy reads the body by
            told = UINT64_MAX;
            chunkedForwarded = codingForwarded = false;
            statusLine = blank;
            continue;
        }
        if (blank) {
            if (!interim) {
                headEnded = true;
                break;
            }
            statusLine = true;
            continue;
        }
        Check(SkipBlanks(line) == line, "the browser gets no folded line", line);
        Check(HasTokenName(line), "every field name the browser gets is a token", line);
        if (auto value = AfterHeaderName(line, "content-length:")) {
            ++lengths;
            told = LeadingDecimal(SkipBlanks(*value), UINT32_MAX).value_or(UINT64_MAX);
        }
        if (auto value = AfterHeaderName(line, "transfer-encoding:")) {
            // The browser's reading: the last coding of the last line frames the body.
            chunkedForwarded = IsChunkedLast(WithoutLineEnd(*value));
            codingForwarded = true;
        }
    }
    if (!headEnded) {
        return 0;
    }
    if (!keepServerLength) {
        Check(lengths <= 1, "the browser gets one Content-Length at most", forwarded);
    }
    Check(lengths == 0 || !codingForwarded, "never both a Content-Length and a Transfer-Encoding",
          forwarded);
    // The body as the head frames it, perhaps cut short by the proxy's gzip error text.
    std::string_view body = std::string_view(forwarded).substr(offset);
    std::string gzipError = MakeAnswer(Answer::GzipError, {}, kDefaultResourceKind).body;
    if (body.ends_with(gzipError)) {
        body.remove_suffix(gzipError.size());
    }
    if (chunkedForwarded) {
        SkipChunks(body);
        Check(body.empty(), "the browser gets whole chunks and nothing after the last", forwarded);
    } else if (lengths == 1 && !keepServerLength) {
        Check(body.size() <= told, "the browser gets no more than the length it is told",
              forwarded);
    }
    return 0;
}
