// SPDX-License-Identifier: MIT
// A server's response head through the connection's own head handling, line by line as the
// relay cuts it; the client's end of a socket pair shows exactly what a browser would get.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cache/resource_kinds.h"
#include "fuzz_support.h"
#include "http/header_fields.h"
#include "http/line_buffer.h"
#include "http/response_head.h"
#include "server/proxy_client.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

using namespace pexom;
using pexom::fuzz::Check;
using pexom::fuzz::Drain;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t flags = input.Byte();
    std::string_view head = input.Rest();

    int fds[2];
    Check(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "a socket pair is made");
    int browser = fds[1];
    int room = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    auto client = std::make_unique<ProxyClient>(0, Socket(fds[0]), true);
    bool keepServerLength = (flags & 1) != 0;
    client->m_request.m_kind = ContentKindOfPath((flags & 2) != 0 ? "/a.gif" : "/a.html");
    client->m_request.m_keepServerLength = keepServerLength;
    client->m_request.m_closeAfterHeaders = (flags & 4) != 0;
    client->m_response.m_state = ResponseState::StatusLine;

    // The server's lines as a browser reads them: a fold joined to its line with one space,
    // no blanks between a field name and its colon.
    std::set<std::string, std::less<>> sent;
    std::string field;
    auto endField = [&] {
        RemoveBlanksBeforeColon(field);
        sent.insert(std::exchange(field, {}));
    };
    std::string forwarded;
    Answer result = Answer::None;
    bool headEnded = false;
    for (std::string_view line : Lines(head)) {
        if (line.size() > kMaxHeadLineBytes || !line.ends_with('\n')) {
            break;  // the relay never hands over such a line
        }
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
        ResponseState before = client->m_response.m_state;
        result = client->ProcessResponseLine(read);
        forwarded += Drain(browser);
        bool blank = read.front() == '\r' || read.front() == '\n';
        if (result != Answer::None || (before == ResponseState::Headers && blank &&
                                       client->m_response.m_state != ResponseState::StatusLine)) {
            headEnded = result == Answer::None;
            break;
        }
    }
    endField();
    bool decoding = client->m_body.IsDecoding();
    ResponseState state = client->m_response.m_state;
    bool chunked = client->m_body.FramingOf() == Framing::Chunked;
    client.reset();
    forwarded += Drain(browser);
    ::close(browser);

    int lengths = 0;
    bool chunkedForwarded = false;
    bool codingForwarded = false;
    bool statusLine = true;  // the first line, and the one after a 100 response's head
    for (std::string_view line : Lines(forwarded)) {
        bool header = !statusLine;
        statusLine = line == "\r\n" || line == "\n";
        bool own = line == "\r\n" || line == "\n" || line == "Content-Encoding: gzip\r\n" ||
                   (line.starts_with("Content-Length: ") && line.ends_with("\r\n"));
        Check(own || sent.find(line) != sent.end(),
              "the browser gets only the server's lines and the proxy's own", line);
        if (!header) {
            lengths = 0;  // the counts are of the last head, which the proxy reads the body by
            chunkedForwarded = codingForwarded = false;
            continue;
        }
        if (HasPrefixNoCase(line, "content-length:")) {
            ++lengths;
        }
        if (!statusLine) {
            Check(SkipBlanks(line) == line, "the browser gets no folded line", line);
            Check(HasTokenName(line), "every field name the browser gets is a token", line);
        }
        if (auto value = AfterHeaderName(line, "transfer-encoding:")) {
            // The browser's reading: the last coding of the last line frames the body.
            chunkedForwarded = IsChunkedLast(WithoutLineEnd(*value));
            codingForwarded = true;
        }
        if (decoding) {
            auto coding = AfterHeaderName(line, "content-encoding:");
            Check(!coding || !HasPrefixNoCase(SkipBlanks(*coding), "gzip"),
                  "a body the proxy decodes is not announced as gzip", line);
        }
    }
    if (headEnded) {
        Check(state == ResponseState::Body || state == ResponseState::Idle,
              "after the head comes the body or the next request", forwarded);
        if (!keepServerLength) {
            Check(lengths <= 1, "the browser gets one Content-Length at most", forwarded);
        }
        Check(lengths == 0 || !codingForwarded,
              "never both a Content-Length and a Transfer-Encoding", forwarded);
        if (state == ResponseState::Body) {
            Check(chunked == chunkedForwarded, "the browser frames the body as the proxy does",
                  forwarded);
        }
    }
    return 0;
}
