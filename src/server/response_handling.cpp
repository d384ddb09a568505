// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cache/http_dates.h"
#include "http/header_fields.h"
#include "http/line_buffer.h"
#include "http/response_head.h"
#include "server/proxy_client.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

// A 1xx head other than a switch of protocols: the final answer still follows it.
bool IsInterimStatus(int status) {
    return status >= 100 && status < 200 && status != 101;
}

// A line that continues the header line before it (an obsolete fold, RFC 9112 section 5.2).
bool IsFoldedOn(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

bool IsHeadEnd(std::string_view line) {
    return line.empty() || line.front() == '\r' || line.front() == '\n';
}

// The held head without the lines the Connection line names.
void DropNamedFields(std::string& head, const std::vector<std::string>& options) {
    std::string kept;
    kept.reserve(head.size());
    std::string_view rest = head;
    for (bool statusLine = true; !rest.empty(); statusLine = false) {
        std::string_view line = rest.substr(0, rest.find('\n') + 1);
        if (line.empty()) {
            line = rest;
        }
        rest.remove_prefix(line.size());
        if (statusLine || !IsHopByHopLine(line, options)) {
            kept += line;
        }
    }
    head = std::move(kept);
}

}  // namespace

// Takes one complete response head line (its line end kept; the relay has made any NUL of the
// server's line a blank). The head is held until its blank line, and
// each header line until the next shows that it is not folded on: a fold is joined to its
// line with one space. The blank line settles framing and decoding and moves to the body
// state. NotFound for a remote 404 (the proxy answers with its own page); BadAnswer for a head
// that cannot be followed; TimedOut when a bodiless response closed the client connection;
// the answer to a HEAD keeps its 404 and its length and coding, and ends at its blank line;
// GzipError when decoding cannot start; for a 304 on a cached copy, the result of serving it.
Answer ProxyClient::ProcessResponseLine(std::string_view line) {
    ResponseHead& head = m_response;

    if (head.m_state == ResponseState::StatusLine) {
        head.m_status = StatusOfLine(line);
        m_log.Line("reason code from remote server: %d (%s)", head.m_status,
                   ReasonPhrase(head.m_status));
        m_scan.OnStatus(head.m_status);
        if (!m_request.IsHead() &&
            ((head.m_status == 304 && m_cache.HasCachedCopy()) || head.m_status == 404)) {
            m_sockets.CloseRemote();
            return head.m_status == 404 ? Answer::NotFound : ServeFromCache();
        }
        if (head.m_status == 101) {
            // No request of the proxy's asks for an upgrade: what the server switched to
            // cannot be followed, and the client has nothing to switch.
            m_log.Line("switching protocols was not asked for.");
            return Answer::BadAnswer;
        }
        head.m_toClient.assign(line);
        head.m_headSize = line.size();
        head.m_state = ResponseState::Headers;
        return Answer::None;
    }

    if (head.m_state != ResponseState::Headers) {
        m_log.Line("ERROR: unexpected data from remote host: %.*s", static_cast<int>(line.size()),
                   line.data());
        return Answer::None;
    }

    head.m_headSize += line.size();
    if (head.m_headSize > kMaxHeadBytes) {
        m_log.Line("ERROR: too long head received!");
        return Answer::BadAnswer;
    }
    if (IsFoldedOn(line)) {
        // Right after the status line a fold continues nothing, and is dropped.
        if (!head.m_field.empty()) {
            head.m_field.resize(WithoutLineEnd(head.m_field).size());
            head.m_field += ' ';
            head.m_field += SkipBlanks(line);
        }
        return Answer::None;
    }
    if (!head.m_field.empty()) {
        std::string field = std::exchange(head.m_field, {});
        if (Answer r = ProcessResponseField(field); r != Answer::None) {
            return r;
        }
    }
    if (IsHeadEnd(line)) {
        return EndResponseHead(line);
    }
    head.m_field.assign(line);
    return Answer::None;
}

Answer ProxyClient::ProcessResponseField(std::string& line) {
    ResponseHead& head = m_response;
    RemoveBlanksBeforeColon(line);
    if (!HasTokenName(line)) {
        // A server or a browser could read another name, Transfer-Encoding even, in it.
        m_log.Line("ERROR: malformed response header line.");
        return Answer::BadAnswer;
    }
    if (Contains(line, "sgml")) {
        return Answer::None;
    }
    if (auto options = AfterHeaderName(line, "connection:")) {
        AddConnectionOptions(WithoutLineEnd(*options), head.m_connectionOptions);
        return Answer::None;
    }
    if (IsHopByHopLine(line, {})) {
        return Answer::None;  // the proxy's own connection with the client is not the server's
    }
    if (auto value = AfterHeaderName(line, "transfer-encoding:")) {
        head.m_announced.AddTransferCoding(*value);
        if (!head.m_announced.chunked) {
            m_log.Line("ERROR: unknown transfer-encoding:%.*s",
                       static_cast<int>(WithoutLineEnd(*value).size()), value->data());
        }
    }
    if (auto value = AfterHeaderName(line, "content-encoding:"); value && !m_request.IsHead()) {
        // Held until the head ends: the client is told of the codings only when they stay on.
        head.m_announced.AddContentCoding(*value);
        return Answer::None;
    }
    if (auto value = AfterHeaderName(line, "content-length:")) {
        head.m_announced.AddLength(*value);
        if (m_request.m_keepServerLength || m_request.IsHead()) {
            head.m_serverLength += line;
        }
        // Otherwise dropped: the proxy writes its own length at the end of the head.
        return Answer::None;
    }
    head.m_toClient += line;
    if (auto value = AfterHeaderName(line, "cache-control:"); value && m_request.m_https) {
        // What a server keeps from shared caches stays out of the HTTPS mirror.
        if (NamesDirective(*value, "no-store") || NamesDirective(*value, "private")) {
            m_request.m_noStore = true;
        }
    }
    if (auto value = AfterHeaderName(line, "last-modified:")) {
        TimeValue date = kNoTime;
        if (!ParseHttpDate(*value, date)) {
            m_log.Line("ERROR: Invalid date!");
        }
        m_cache.SetLastModified(date);
    }
    if (auto value = AfterHeaderName(line, "content-type:")) {
        m_scan.OnContentType(line);
        m_cache.SetMediaType(*value);
    }
    return Answer::None;
}

Answer ProxyClient::EndResponseHead(std::string_view line) {
    ResponseHead& head = m_response;
    // The client gets a plain blank line, so that its head ends where this one did, even when
    // the server's line held more after its CR.
    line = line.starts_with('\n') ? "\n" : "\r\n";
    auto named = [&head](std::string_view option) {
        return std::any_of(
            head.m_connectionOptions.begin(), head.m_connectionOptions.end(),
            [option](const std::string& given) { return EqualsNoCase(given, option); });
    };
    bool serverCloses = named("close");
    if (!head.m_connectionOptions.empty()) {
        DropNamedFields(head.m_toClient, head.m_connectionOptions);
    }
    // An HTTP/1.0 server closes its connection after the answer unless it says keep-alive.
    head.m_serverCloses =
        serverCloses || (head.m_toClient.starts_with("HTTP/1.0") && !named("keep-alive"));
    // The relay ends when the server closes, and the client's connection with it; a client
    // that asked to close has its connection end after this answer. Either is told so in the
    // proxy's own line.
    if (serverCloses || (m_connection.m_closeAfterAnswer && !IsInterimStatus(head.m_status))) {
        head.m_toClient += "Connection: close\r\n";
    }
    if (IsInterimStatus(head.m_status)) {
        // An interim response says nothing of the final one's framing or coding.
        m_sockets.SendToClient(head.m_toClient, true);
        m_sockets.SendToClient(line);
        head.m_announced = BodyAnnounced{};
        m_cache.SetMediaType("");
        head.m_toClient.clear();
        head.m_connectionOptions.clear();
        head.m_serverLength.clear();
        m_log.Line("Header continues...");
        head.m_state = ResponseState::StatusLine;
        return Answer::None;
    }
    if (m_request.IsHead()) {
        return EndHeadAnswer(line);
    }
    BodyAnnounced announced = head.m_announced;
    if (m_request.m_keepServerLength) {
        // The browser reads the server's own length; the proxy reads to the close.
        announced.length.reset();
    }
    std::optional<BodyPlan> chosen = ChooseBody(announced, !IsBinaryKind(m_request.m_kind));
    if (!chosen) {
        m_log.Line("ERROR: Content-length is invalid!");
        return Answer::BadAnswer;
    }
    const BodyPlan& plan = *chosen;
    if (!m_body.Begin(plan)) {
        return Answer::GzipError;
    }
    if (plan.codingPassedOn) {
        // Not text, or a coding the proxy cannot take off: the body passes through in the
        // server's codings, unread by the scanner.
        m_scan.StopScanning();
    }
    SendFinalHeadFields(plan);
    // An empty body is complete at once, whatever its coding.
    bool emptyBody = plan.framing == Framing::Length && plan.length == 0;
    bool bodyFollows =
        !emptyBody && head.m_status >= 200 && head.m_status != 204 && head.m_status != 304;
    // The head waits for the first body bytes, to leave with them.
    m_sockets.SendToClient(line, bodyFollows);
    if (bodyFollows) {
        head.m_state = ResponseState::Body;
        // A mirror file is the resource itself: never a body still in a coding.
        if (head.m_status == 200 && !plan.codingPassedOn && MakeCachePath()) {
            m_cache.StartCacheFile();
        }
        return Answer::None;
    }
    head.m_state = ResponseState::Idle;
    if (m_request.m_closeAfterHeaders) {
        m_sockets.CloseClient();
        return Answer::TimedOut;
    }
    ReadyForNextRequest();
    return Answer::None;
}

void ProxyClient::SendFinalHeadFields(const BodyPlan& plan) {
    ResponseHead& head = m_response;
    // A length never goes beside a transfer coding: the browser would have two framings to
    // choose from.
    bool lengthSent = !head.m_announced.transferCoded;
    m_sockets.SendToClient(head.m_toClient, true);
    if (lengthSent) {
        m_sockets.SendToClient(head.m_serverLength, true);
    }
    if (plan.codingPassedOn) {
        m_sockets.SendToClient("Content-Encoding: " + head.m_announced.codingNames + "\r\n", true);
    }
    // An empty body is complete at once, whatever its coding: the client is told so.
    bool emptyBody = plan.framing == Framing::Length && plan.length == 0;
    if (plan.framing == Framing::Length && (plan.decoded.IsEmpty() || emptyBody)) {
        char length[48];
        int written = std::snprintf(length, sizeof length, "Content-Length: %lld\r\n",
                                    static_cast<long long>(plan.length));
        m_sockets.SendToClient(std::span(length).first(static_cast<size_t>(written)), true);
    }
    if (!plan.decoded.IsEmpty() && m_request.m_keepServerLength && lengthSent) {
        // These browsers refuse a body without a length; the connection's end still ends it.
        m_sockets.SendToClient(std::string_view("Content-Length: 999999\r\n"), true);
        m_log.Line("fake content-length sent for 2ch.");
    }
}

// The answer to a HEAD keeps its length and coding: they tell the size and the coding of the
// body a GET would get. Its blank line ends it, so that it has no body.
Answer ProxyClient::EndHeadAnswer(std::string_view line) {
    ResponseHead& head = m_response;
    m_sockets.SendToClient(head.m_toClient, true);
    if (!head.m_announced.transferCoded) {
        m_sockets.SendToClient(head.m_serverLength, true);
    }
    m_sockets.SendToClient(line);
    if (m_request.m_closeAfterHeaders) {
        m_sockets.CloseClient();
        return Answer::TimedOut;
    }
    FinishResponse();
    return Answer::None;
}

}  // namespace pexom
