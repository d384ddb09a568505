// SPDX-License-Identifier: MIT
// Requests and responses through the real binary: rewriting, the proxy's own answers, kept
// connections, bodies in every framing, gzip, and CONNECT tunnels, against scripted origins
// and Debian's tinyproxy, openssl and curl.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "coded_bodies.h"
#include "corpus.h"
#include "http_text.h"
#include "https_origin.h"
#include "origin_server.h"
#include "test_hosts.h"

namespace pexom {

namespace {

// A gzip member with a file name, a comment and a 200-byte extra field before raw deflate.
std::string Gzip(const std::string& text) {
    std::string out = {'\x1f', '\x8b', 8, 4 | 8 | 16, 0, 0, 0, 0, 0, 3};
    out += std::string{static_cast<char>(200), 0} + std::string(200, 'x');
    out += std::string("page.html") + '\0' + std::string("a comment") + '\0';
    return out + Deflate(text, -15) + GzipTrailer(text);
}

class Relay : public testing::Test {
  protected:
    // Starts pexom on fresh settings (stopping the one running), with list files beside them.
    void Start(const std::string& settingsLines = "",
               const std::map<std::string, std::string>& listFiles = {},
               const StartOptions& options = {}) {
        pexom.reset();
        settings = std::make_unique<TestSettings>(settingsLines);
        for (const auto& [name, text] : listFiles) {
            WriteTextFile(settings->folder.File(name), text);
        }
        pexom = std::make_unique<RunningPexom>(*settings, options);
        ASSERT_TRUE(pexom->Started());
    }
    static std::string ViaRelay(uint16_t relayPort) {
        return "via-proxy=true\nrelayproxyserver=127.0.0.1\nrelayproxyport=" +
               std::to_string(relayPort) + "\n";
    }
    std::string ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    uint16_t Port() const { return settings->port; }

    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<RunningPexom> pexom;
};

// A binary body far beyond one buffer, every byte telling its place.
std::string LargeBody(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return body;
}

TEST_F(Relay, RewritesADirectRequestAndItsAnswer) {
    Start();
    ScriptedOrigin origin({{ReadHead(),
                            Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                                 "Content-Type: text/plain\r\nX-sgml-type: dropped\r\n\r\nhello"),
                            Close()}});
    std::string answer =
        Exchange(Port(), "GET http://user:secret@127.0.0.1:" + std::to_string(origin.Port()) +
                             "/a?b=1 HTTP/1.0\r\nHost: h\r\nProxy-Connection: keep-alive\r\n"
                             "Accept-Encoding: gzip, deflate\r\nPragma: no-cache\r\n"
                             "Proxy-Authorization: Basic c2VjcmV0\r\nIf-Modified-Since: x\r\n"
                             "User-Agent: t\r\n\r\n");
    // The Host is the URL's authority; Proxy-Connection ends at the proxy, which asks the 1.0
    // server itself to keep the connection.
    EXPECT_EQ(origin.Received(0),
              "GET /a?b=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(origin.Port()) +
                  "\r\nConnection: keep-alive\r\nUser-Agent: t\r\n"
                  "Accept-Encoding: gzip, deflate\r\n\r\n");
    // The server's length is replaced by the proxy's own, after the other header lines.
    EXPECT_EQ(answer,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(pexom->WaitForLine("<force no-cache>"));
    // Without a cache folder nothing is stored: the request is labelled as a plain method.
    EXPECT_TRUE(pexom->WaitForLine("method: GET http://user:***@127.0.0.1:"));
    for (const auto& line : pexom->StdoutLines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST_F(Relay, ThroughARelayTheRequestLineStaysAndConnectionEndsAtTheProxy) {
    ScriptedOrigin relay(
        {{ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Close()}});
    Start(ViaRelay(relay.Port()));
    EXPECT_EQ(Exchange(Port(),
                       "GET http://example.test/a.html HTTP/1.1\r\nConnection: keep-alive\r\n"
                       "Pragma: no-cache\r\nProxy-Authorization: Basic eA==\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(
        relay.Received(0),
        "GET http://example.test/a.html HTTP/1.1\r\nHost: example.test\r\n"
        "Pragma: no-cache\r\nProxy-Authorization: Basic eA==\r\nAccept-Encoding: gzip\r\n\r\n");
    EXPECT_TRUE(pexom->WaitForLine("00: connecting to example.test via 127.0.0.1:"));
}

TEST_F(Relay, BadLinesAreReportedAndNothingCompleteIsLost) {
    Start();
    ScriptedOrigin origin({{ReadHead(), Send("HTTP/1.0 200 OK\r\n\r\nversionless"), Close()},
                           {ReadHead(), Send(std::string(70000, 'h')), Pause(200ms), Close()}});
    // A request line without a version is taken as HTTP/1.0.
    EXPECT_EQ(Exchange(Port(), "GET " + origin.Url("/v") + "\r\n\r\n"),
              "HTTP/1.0 200 OK\r\n\r\nversionless");
    EXPECT_TRUE(origin.Received(0).starts_with("GET /v HTTP/1.0\r\n"));
    // A response line longer than the buffer is logged, and the answer refused.
    pexom->ExpectErrorLine("ERROR: too long parameter received! <<<hhhh");
    EXPECT_EQ(Exchange(Port(), "GET " + origin.Url("/long") + " HTTP/1.0\r\n\r\n"),
              ErrorAnswerOf(502, ErrorPageOf("Invalid answer from server")));
    EXPECT_TRUE(pexom->WaitForLine("ERROR: too long parameter received! <<<hhhh"));
    // So is a request line longer than the buffer, and its rest is never read as a line.
    pexom->ExpectErrorLine("ERROR: ERROR: Too long parameter received!");
    RawClient client(Port());
    ASSERT_TRUE(client.Send(std::string(70000, 'r')));
    EXPECT_TRUE(pexom->WaitForLine("ERROR: ERROR: Too long parameter received!"));
    EXPECT_TRUE(pexom->WaitForStderr("pexom error: ERROR: Too long parameter received!"));
    EXPECT_EQ(client.ReadAll(), ErrorAnswerOf(400, ErrorPageOf("400 Bad Request")));
}

struct AnswerCase {
    const char* name;
    std::string settings;
    std::string request;  // "ORIGIN" stands for the scripted origin's host and port
    std::string answer;
    std::string logLine;
    std::string errorLine = "";  // the "ERROR" line the case logs, if any
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.request);
}

class ProxyAnswers : public Relay, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ProxyAnswers, AnswerWithTheirExactHeadAndBody) {
    Start(GetParam().settings, {{"RejectUrls.lst", "# never\r\nh.test/void/\r\n"}});
    if (!GetParam().errorLine.empty()) {
        pexom->ExpectErrorLine(GetParam().errorLine);
    }

    ScriptedOrigin origin(
        {{ReadHead(), Send("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"), Close()}});
    std::string request = GetParam().request;
    auto at = request.find("ORIGIN");
    if (at != std::string::npos) {
        request.replace(at, 6, "127.0.0.1:" + std::to_string(origin.Port()));
    }
    EXPECT_EQ(Exchange(Port(), request), GetParam().answer);
    if (!GetParam().logLine.empty()) {
        EXPECT_TRUE(pexom->WaitForLine(GetParam().logLine)) << GetParam().logLine;
    }
}

const std::string kUnresolvable = kUnresolvableHost;

const std::string kRefusedPage = "Refused by the reject list";
const std::string kOfflinePage = "pexom is off line";

// The requests that meet a rule or the off-line mode never reach a server, so their URLs name a
// host no one serves (h.test).
INSTANTIATE_TEST_SUITE_P(
    Codes, ProxyAnswers,
    testing::Values(
        AnswerCase{"UnsupportedMethod", "", "OPTIONS http://ORIGIN/ HTTP/1.1\r\n\r\n",
                   ErrorAnswerOf(404, ErrorPageOf("Unsupported request")),
                   "ERROR: Unsupported method.", "ERROR: Unsupported method."},
        AnswerCase{"PathOnly", "", "GET /index.html HTTP/1.1\r\n\r\n",
                   ErrorAnswerOf(404, ErrorPageOf("Unsupported request")), "",
                   "ERROR: Unsupported method."},
        AnswerCase{"BadHost", "", "GET http://-bad/ HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(400, ErrorPageOf("400 Bad Request")), "error: invalid hostname."},
        AnswerCase{"Unresolvable", "", "GET http://" + kUnresolvable + "/a.html HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(502, ErrorPageOf("Host name not found",
                                                  "cannot find the address of " + kUnresolvable)),
                   "ERROR: gethostbyname() failed.", "ERROR: gethostbyname() failed."},
        AnswerCase{"UnresolvableScript", "",
                   "GET http://" + kUnresolvable + "/app.js HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(200, "// Host name not found //\r\n"), "",
                   "ERROR: gethostbyname() failed."},
        AnswerCase{"RelayUnavailable", "via-proxy=true\nrelayproxyserver=" + kUnresolvable + "\n",
                   "GET http://ORIGIN/ HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(502, ErrorPageOf("Relay proxy is unavailable",
                                                  "cannot find the address of the relay proxy " +
                                                      kUnresolvable)),
                   "", "ERROR: gethostbyname() failed."},
        AnswerCase{"RemoteNotFound", "", "GET http://ORIGIN/missing HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(404, ErrorPageOf("404 not found")),
                   "reason code from remote server: 404 (Not Found)"},
        AnswerCase{"BannerImage", "prohibit_ads=true\n",
                   "GET http://ads.h.test/x.gif HTTP/1.0\r\n\r\n", kRefusedImage,
                   "banner: GET http://ads.h.test/x.gif (host begins with \"ads.\")"},
        AnswerCase{
            "BannerPage", "prohibit_ads=true\n", "GET http://h.test/cm/offer.html HTTP/1.0\r\n\r\n",
            ErrorAnswerOf(403, ErrorPageOf("Refused as a banner",
                                           "refused as a banner: http://h.test/cm/offer.html",
                                           "banner rule: path begins with &quot;/cm/&quot;")),
            "banner: GET http://h.test/cm/offer.html (path begins with \"/cm/\")"},
        AnswerCase{"Rejected", "", "GET http://h.test/void/x HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(403, ErrorPageOf(kRefusedPage, "refused: http://h.test/void/x",
                                                  "rule: RejectUrls.lst line 2: h.test/void/")),
                   "rejected: GET http://h.test/void/x (RejectUrls.lst line 2: h.test/void/)"},
        // The URL is outside input: the page shows it as text, never as markup.
        AnswerCase{"RejectedUrlWithMarkup", "",
                   "GET http://h.test/void/\"><script>alert('&')</script> HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(403, ErrorPageOf(kRefusedPage,
                                                  "refused: http://h.test/void/&quot;&gt;&lt;"
                                                  "script&gt;alert(&#39;&amp;&#39;)&lt;/script&gt;",
                                                  "rule: RejectUrls.lst line 2: h.test/void/")),
                   "rejected: GET http://h.test/void/\"><script>"},
        AnswerCase{"RejectedImage", "", "GET http://h.test/void/p.png HTTP/1.0\r\n\r\n",
                   kRefusedImage, "rejected: GET http://h.test/void/p.png"},
        AnswerCase{"RejectedScript", "", "GET http://h.test/void/a.js HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(200, "// Refused by the reject list //\r\n"),
                   "rejected: GET http://h.test/void/a.js"},
        AnswerCase{"OfflineGet", "via-ppp=true\n", "GET http://h.test/a?b=1 HTTP/1.0\r\n\r\n",
                   ErrorAnswerOf(504, ErrorPageOf(kOfflinePage,
                                                  "not in the cache: "
                                                  "http://h.test/a?b=1 (pexom is "
                                                  "off line)")),
                   "not available: GET http://h.test/a?b=1"},
        AnswerCase{"OfflinePost", "via-ppp=true\n",
                   "POST http://h.test/ HTTP/1.0\r\nContent-Length: 2\r\n\r\nab",
                   ErrorAnswerOf(504, ErrorPageOf(kOfflinePage,
                                                  "POST and HEAD need an internet connection: "
                                                  "http://h.test/",
                                                  kOfflinePage)),
                   "ERROR: POST and HEAD need an internet connection (pexom is off line).",
                   "ERROR: POST and HEAD need an internet connection (pexom is off line)."},
        // Off line a tunnel has no server to reach either: the browser is told, not left
        // with a closed connection.
        AnswerCase{"OfflineConnect", "via-ppp=true\n", "CONNECT h.test:443 HTTP/1.1\r\n\r\n",
                   ErrorAnswerOf(504, ErrorPageOf(kOfflinePage,
                                                  "no tunnel to h.test:443 (pexom "
                                                  "is off line)")),
                   "not available: CONNECT h.test:443"}),
    [](const testing::TestParamInfo<AnswerCase>& param) { return std::string(param.param.name); });

// A server that cannot be reached is named in the page, with the error.
TEST_F(Relay, ConnectionFailedAnswersWithItsPage) {
    Start();
    uint16_t closed = FreePort();
    pexom->ExpectErrorLine("ERROR: connect() failed.");
    std::string server = "127.0.0.1:" + std::to_string(closed);
    EXPECT_EQ(Exchange(Port(), "GET http://" + server + "/ HTTP/1.0\r\n\r\n"),
              ErrorAnswerOf(502, ErrorPageOf("Connection failed", "cannot connect to " + server,
                                             "connect() failed: Connection refused")));
    EXPECT_TRUE(pexom->WaitForLine("ERROR: connect() failed."));
}

// A server that takes the request and says nothing gets the browser a 504 at the idle limit
// (shortened here from its 100 s).
TEST_F(Relay, ASilentServerIsAGatewayTimeOut) {
    Start("", {}, {.environment = {{"PEXOM_TEST_IDLE_LIMIT_MS", "400"}}});
    ScriptedOrigin origin({{ReadHead(), Pause(2s)}});
    EXPECT_EQ(Exchange(Port(), "GET " + origin.Url("/slow.html") + " HTTP/1.0\r\n\r\n"),
              ErrorAnswerOf(
                  504, ErrorPageOf("Connection timed out", "127.0.0.1 did not answer in time")));
    EXPECT_TRUE(pexom->WaitForLine("connection timed out."));
}

TEST_F(Relay, KeepsTheServerConnectionForTheSameHostOnly) {
    Start();
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    ScriptedOrigin origin({{ReadHead(), Send(ok), ReadHead(), Send(ok)}, {ReadHead(), Send(ok)}});
    std::string port = std::to_string(origin.Port());
    RawClient client(Port());
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    ASSERT_TRUE(client.Send("GET http://127.0.0.1:" + port + "/1 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("ok"), answer);
    // Between requests the connection report names the kept host.
    EXPECT_TRUE(ReportShows(*pexom, "Active connections: 1"));
    EXPECT_TRUE(pexom->WaitForLine("00: http://127.0.0.1 (keep-alive)"));
    ASSERT_TRUE(client.Send("GET http://127.0.0.1:" + port + "/2 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("ok"), answer);
    // Another name for the same server is another host: a new connection.
    ASSERT_TRUE(client.Send("GET http://localhost:" + port + "/3 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("ok"), answer);
    EXPECT_EQ(origin.ConnectionCount(), 2u);
    EXPECT_TRUE(origin.Received(0).find("GET /2 HTTP/1.1") != std::string::npos);
    EXPECT_TRUE(origin.WaitForReceived(1, "GET /3 HTTP/1.1"));
}

TEST_F(Relay, ALargeBodyEndsWhereItsLengthSaysAndTheConnectionServesTheNextRequest) {
    Start();
    const std::string large = LargeBody(250000);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 250000\r\n\r\n";
    ScriptedOrigin origin(
        {{ReadHead(), Send(head + large.substr(0, 100)), Pause(30ms), Send(large.substr(100)),
          ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
    RawClient client(Port());
    ASSERT_TRUE(client.Send("GET " + origin.Url("/big.bin") + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadCount(head.size() + large.size()), head + large);
    EXPECT_TRUE(pexom->WaitForLine("00: < remote content received successfully >"));
    ASSERT_TRUE(client.Send("GET " + origin.Url("/small.bin") + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("ok"), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(origin.ConnectionCount(), 1u);
}

TEST_F(Relay, ATunnelCarriesLargePiecesBothWays) {
    Start();
    const std::string up = LargeBody(400000);
    const std::string down = LargeBody(600000).substr(1);
    ScriptedOrigin origin({{ReadBytes(up.size()), Send(down), Close()}});
    RawClient client(Port());
    ASSERT_TRUE(
        client.Send("CONNECT 127.0.0.1:" + std::to_string(origin.Port()) + " HTTP/1.0\r\n\r\n"));
    const std::string established = "HTTP/1.0 200 Connection established\r\n\r\n";
    ASSERT_EQ(client.ReadUntil("\r\n\r\n"), established);
    ASSERT_TRUE(client.Send(up));
    EXPECT_EQ(client.ReadAll(), down);
    EXPECT_EQ(origin.Received(0), up);
}

// The reject list holds for a tunnel too: a listed host, in either form of entry, is refused
// and never reached; the same server under a name not listed is.
TEST_F(Relay, ATunnelToAListedHostIsRefused) {
    Start("", {{"RejectUrls.lst", "localhost\r\n*.starred.test\r\n127.0.0.1/only/this/\r\n"}});
    ScriptedOrigin origin({{ReadBytes(2), Send("ok"), Close()}});
    std::string port = std::to_string(origin.Port());
    const std::pair<std::string, std::string> cases[] = {
        {"localhost", "RejectUrls.lst line 1: localhost"},
        {"www.starred.test", "RejectUrls.lst line 2: *.starred.test"}};
    for (const auto& [host, rule] : cases) {
        EXPECT_EQ(Exchange(Port(), "CONNECT " + host + ":" + port + " HTTP/1.1\r\n\r\n"),
                  ErrorAnswerOf(403, ErrorPageOf("Rejected host", "refused: CONNECT " + host,
                                                 "rule: " + rule)));
        EXPECT_TRUE(pexom->WaitForLine("rejected: CONNECT " + host + " (" + rule + ")")) << host;
    }
    EXPECT_EQ(origin.ConnectionCount(), 0u);
    RawClient client(Port());
    ASSERT_TRUE(client.Send("CONNECT 127.0.0.1:" + port + " HTTP/1.0\r\n\r\n"));
    ASSERT_EQ(client.ReadUntil("\r\n\r\n"), "HTTP/1.0 200 Connection established\r\n\r\n");
    ASSERT_TRUE(client.Send("hi"));
    EXPECT_EQ(client.ReadAll(), "ok");
}

TEST_F(Relay, ASecondHeadInTheSameReceiveWaitsForTheFirstAnswer) {
    Start();
    ScriptedOrigin origin(
        {{ReadHead(), Pause(200ms), Send("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA"),
          ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nB"), Close()}});
    std::string url = origin.Url("/");
    RawClient client(Port());
    ASSERT_TRUE(client.Send("GET " + url + "a HTTP/1.1\r\n\r\nGET " + url + "b HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadAll(),
              "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nAHTTP/1.1 200 OK\r\nContent-Length: "
              "1\r\n\r\nB");
    EXPECT_NE(origin.Received(0).find("GET /b HTTP/1.1"), std::string::npos);
}

TEST_F(Relay, APostBodyInThreePiecesReachesTheServerWhole) {
    Start();
    const std::string body(10000, 'p');
    ScriptedOrigin origin({{ReadHead(), ReadBytes(body.size()),
                            Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"), Close()}});
    RawClient client(Port());
    ASSERT_TRUE(client.Send("POST " + origin.Url("/form") +
                            " HTTP/1.0\r\nContent-Length: 10000\r\n\r\n" + body.substr(0, 3000)));
    ASSERT_TRUE(origin.WaitForReceived(0, std::string(3000, 'p')));
    ASSERT_TRUE(client.Send(body.substr(3000, 3000)));
    ASSERT_TRUE(origin.WaitForReceived(0, std::string(6000, 'p')));
    ASSERT_TRUE(client.Send(body.substr(6000)));
    EXPECT_EQ(client.ReadAll(), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
    EXPECT_EQ(origin.Received(0),
              "POST /form HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(origin.Port()) +
                  "\r\nContent-Length: 10000\r\nAccept-Encoding: gzip\r\n\r\n" + body);
    EXPECT_TRUE(pexom->WaitForLine("< POST data sent successfully >"));
}

struct ResponseCase {
    const char* name;
    std::string path;
    std::vector<std::string> pieces;  // what the server sends, with pauses between
    std::string answer;               // what the client gets
    std::string errorLine = "";       // the "ERROR" line the case logs, if any
};

void PrintTo(const ResponseCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.pieces);
}

class Responses : public Relay, public testing::WithParamInterface<ResponseCase> {};

TEST_P(Responses, ReachTheClientAsTheyShould) {
    Start();
    if (!GetParam().errorLine.empty()) {
        pexom->ExpectErrorLine(GetParam().errorLine);
    }
    OriginScript script = {ReadHead()};
    for (const std::string& piece : GetParam().pieces) {
        script.push_back(Send(piece));
        script.push_back(Pause(30ms));
    }
    script.push_back(Close());
    ScriptedOrigin origin({script});
    std::string method = std::string(GetParam().name) == "Head" ? "HEAD " : "GET ";
    EXPECT_EQ(Exchange(Port(), method + origin.Url(GetParam().path) + " HTTP/1.1\r\n\r\n"),
              GetParam().answer);
}

const std::string kGzippedPage = Gzip("<html>decoded</html>\n");

const std::string kLargeBody = LargeBody(300000);

INSTANTIATE_TEST_SUITE_P(
    Framing, Responses,
    testing::Values(
        ResponseCase{"Head",
                     "/",
                     {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"},
                     "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"},
        ResponseCase{
            "Continue",
            "/",
            {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        ResponseCase{"HeadInPieces",
                     "/",
                     {"HTTP/1.1 200 OK\r\nConte", "nt-Length: 3\r\n", "\r\nabc"},
                     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
        ResponseCase{"Overrun",
                     "/",
                     {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"},
                     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
        ResponseCase{
            "LargeBody",
            "/x.bin",
            {"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + kLargeBody.substr(0, 5000),
             kLargeBody.substr(5000, 150000), kLargeBody.substr(155000)},
            "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + kLargeBody},
        ResponseCase{
            "LargeBodyOverrun",
            "/x.bin",
            {"HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n", kLargeBody.substr(0, 100000),
             kLargeBody.substr(100000, 100010)},
            "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + kLargeBody.substr(0, 200000),
            "ERROR: unexpected data from remote host."},
        ResponseCase{
            "LargeBodyUntilClose",
            "/x.bin",
            {"HTTP/1.0 200 OK\r\n\r\n", kLargeBody.substr(0, 70000), kLargeBody.substr(70000)},
            "HTTP/1.0 200 OK\r\n\r\n" + kLargeBody},
        // Where the body ends cannot be known: the proxy answers instead.
        ResponseCase{"InvalidLengthIsRefused",
                     "/",
                     {"HTTP/1.0 200 OK\r\nContent-Length: none\r\n\r\nuntil", " the close"},
                     ErrorAnswerOf(502, ErrorPageOf("Invalid answer from server")),
                     "ERROR: Content-length is invalid!"},
        ResponseCase{"NoContent",
                     "/",
                     {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"},
                     "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"},
        ResponseCase{"GzipImagePassesCompressed",
                     "/x.gif",
                     {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                      std::to_string(kGzippedPage.size()) + "\r\n\r\n" + kGzippedPage},
                     "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                         std::to_string(kGzippedPage.size()) + "\r\n\r\n" + kGzippedPage},
        ResponseCase{
            "GzipPageDecoded",
            "/page.html",
            {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
             "Content-Length: " +
                 std::to_string(kGzippedPage.size()) + "\r\n\r\n" + kGzippedPage.substr(0, 7),
             kGzippedPage.substr(7, 200), kGzippedPage.substr(207)},
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>decoded</html>\n"},
        ResponseCase{"NotGzipAtAll",
                     "/page.html",
                     {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\nplain text"},
                     "HTTP/1.1 200 OK\r\n\r\n" + ErrorPageOf("gzip stream extraction error")}),
    [](const testing::TestParamInfo<ResponseCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(Relay, ChunkedBodiesAreReframedAndEndTheConnection) {
    Start();
    ScriptedOrigin origin(
        {{ReadHead(),
          Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: "
               "1234\r\n\r\n5\r\nhello\r\n1"),
          Pause(50ms), Send("0;ext=1\r\n0123456789abcdef\r\n"), Pause(50ms), Send("0\r\n\r\n")}});
    RawClient client(Port());
    ASSERT_TRUE(client.Send("GET " + origin.Url("/c.txt") + " HTTP/1.1\r\n\r\n"));
    std::string answer = client.ReadAll();
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    ASSERT_TRUE(answer.starts_with(head)) << answer;
    EXPECT_EQ(Unchunk(answer.substr(head.size())), "hello0123456789abcdef");
    EXPECT_TRUE(client.IsClosed(2s));
}

TEST_F(Relay, ChunkSizesBeyondTheLimitAreRefused) {
    Start();
    ScriptedOrigin origin(
        {{ReadHead(), Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na00001\r\n"),
          Pause(300ms), Close()}});
    pexom->ExpectErrorLine("ERROR: data chunk is too huge.");
    std::string answer = Exchange(Port(), "GET " + origin.Url("/big.txt") + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_TRUE(pexom->WaitForLine("ERROR: data chunk is too huge."));
}

TEST_F(Relay, TwoChannelBrowsersGetTheServersLengthUnread) {
    Start();
    ScriptedOrigin origin(
        {{ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Close()}});
    EXPECT_EQ(
        Exchange(Port(), "GET " + origin.Url("/dat") +
                             " HTTP/1.1\r\nUser-Agent: Monazilla/1.00 (Katjusha/2.0)\r\n\r\n"),
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
}

TEST_F(Relay, CurlFetchesThroughPexomDirectlyAndThroughTinyproxy) {
    ScriptedOrigin origin(
        {{ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")},
         {ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nrelay")}});
    Start();
    CurlResult direct = RunCurl({"-x", ProxyUrl(), origin.Url("/direct")});
    EXPECT_EQ(direct.exitCode, 0) << direct.errors;
    EXPECT_EQ(direct.output, "hello");

    TinyproxyProcess tinyproxy;
    Start(ViaRelay(tinyproxy.Port()));
    CurlResult relayed = RunCurl({"-x", ProxyUrl(), origin.Url("/relayed")});
    EXPECT_EQ(relayed.exitCode, 0) << relayed.errors << tinyproxy.Log();
    EXPECT_EQ(relayed.output, "relay");
    EXPECT_TRUE(origin.WaitForReceived(1, "GET /relayed HTTP/1.1"));
    EXPECT_TRUE(pexom->WaitForLine("via 127.0.0.1:" + std::to_string(tinyproxy.Port()) + "..."));
}

TEST_F(Relay, HttpsThroughConnectDirectlyAndThroughTinyproxy) {
    TestCa ca;
    HttpsOrigin origin(ca, {{"/", HttpAnswer("secret")}});
    Start();
    // The client sees the origin's own certificate: the tunnel carries the bytes untouched.
    std::vector<std::string> curl = {"--cacert", ca.CertificateFile(), "--write-out",  "%{certs}",
                                     "-x",       ProxyUrl(),           origin.Url("/")};
    CurlResult direct = RunCurl(curl, 10s);
    EXPECT_EQ(direct.exitCode, 0) << direct.errors;
    EXPECT_TRUE(direct.output.starts_with("secret")) << direct.output;
    EXPECT_NE(direct.output.find(origin.CertificatePem()), std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine("HTTPS: localhost"));

    TinyproxyProcess tinyproxy({origin.Port()});
    Start(ViaRelay(tinyproxy.Port()));
    curl[5] = ProxyUrl();
    CurlResult relayed = RunCurl(curl, 10s);
    EXPECT_EQ(relayed.exitCode, 0) << relayed.errors << tinyproxy.Log();
    EXPECT_TRUE(relayed.output.starts_with("secret")) << relayed.output;
    EXPECT_NE(relayed.output.find(origin.CertificatePem()), std::string::npos);
    EXPECT_EQ(origin.Requests().size(), 2u);
}

TEST_F(Relay, ConnectWithoutAUsablePortIsABadRequest) {
    Start();
    pexom->ExpectErrorLine("ERROR: CONNECT method requires port number.");
    pexom->ExpectErrorLine("ERROR: invalid port.");
    for (std::string target : {"127.0.0.1", "127.0.0.1:22"}) {
        EXPECT_EQ(Exchange(Port(), "CONNECT " + target + " HTTP/1.0\r\n\r\n"),
                  ErrorAnswerOf(400, ErrorPageOf("400 Bad Request")))
            << target;
    }
    EXPECT_TRUE(pexom->WaitForLine("ERROR: CONNECT method requires port number."));
    EXPECT_TRUE(pexom->WaitForLine("ERROR: invalid port."));
}

}  // namespace

}  // namespace pexom
