// SPDX-License-Identifier: MIT
// The script filter through the real binary: what each detection rewrites, which responses are
// scanned, blocks cut by the network, chunked and gzip bodies, the decision lists, and the
// alerts asked on a terminal or answered at once without one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "coded_bodies.h"
#include "http_text.h"
#include "origin_server.h"

namespace pexom {

namespace {

using Rewrites = std::vector<std::pair<std::string, std::string>>;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// The page with the first occurrence of each text replaced; every rewrite keeps the length.
std::string Rewritten(std::string page, const Rewrites& rewrites) {
    for (const auto& [from, to] : rewrites) {
        EXPECT_EQ(from.size(), to.size()) << from;
        size_t at = page.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            page.replace(at, from.size(), to);
        }
    }
    return page;
}

std::string Response(const std::string& body, const std::string& status = "200 OK",
                     const std::string& headers = "Content-Type: text/html\r\n") {
    return "HTTP/1.1 " + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Chunk(const std::string& bytes) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

constexpr const char* kAllDetections =
    "detect_winopen=true\ndetect_refreshurl=true\ndetect_activex=true\nfixer=true\n";
constexpr const char* kAsking = "check_each_scripts=true\n";
const std::string kSafeClass = "12345678-1234-1234-1234-1234567890ab";

// Something for every scanner, the forms each one must leave alone, and a class of the safe
// list (written there in upper case).
const std::string kPage =
    "<html><head>\n"
    "<meta http-equiv=\"Refresh\" content=\"5; URL=http://next.test/\">\n"
    "<meta http-equiv=\"refresh\" content=\"5\">\n"
    "</head><body>\n"
    "<object classid=\"clsid:00000000-0000-0000-0000-0000000000aa\"></object>\n"
    "<object classid=\"clsid:" +
    kSafeClass +
    "\"></object>\n"
    "<script>\n"
    "w = window.open(\"a.html\");\n"
    "x = window.open  (\"b.html\");\n"
    "y = window.opener;\n"
    "z = open(\"c.html\");\n"
    "LinkWin=window.open(\"\",\"NewPage\");\n"
    "v = window.open(\"\",\"vote\");\n"
    "s = CreateObject(\"Shell.Application\"); c = classes.createInstance(i);\n"
    "if(moe)window.open(\"m.html\");\n"
    "self.moveTo(0,0); self.resizeTo(9,9);\n"
    "</script></body></html>\n";

const Rewrites kWinOpenRewrites = {{"w = window.open(", "w = 1; //w.0pen("},
                                   {"x = window.open  (", "x = 1; //w.0pen  ("},
                                   {"z = open(", "z = 1;//("},
                                   {"if(moe)window.open(", "if( 0 )w1ndow.open("}};
const Rewrites kRefreshRewrites = {
    {"\"Refresh\" content=\"5; URL", "\"nofresh\" content=\"5; URL"}};
const Rewrites kActiveXRewrites = {{"clsid:00000000", "cls1d:00000000"},
                                   {"CreateObject(", "Create0bject("},
                                   {"createInstance(", "create1nstance("}};
const Rewrites kFixerRewrites = {{"self.moveTo(", "self;//veTo("},
                                 {"self.resizeTo(", "self;//sizeTo("}};

Rewrites Join(std::initializer_list<Rewrites> parts) {
    Rewrites all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One pexom for a test, on settings with the given lines and list files beside them.
class Pexom {
  public:
    explicit Pexom(const std::string& settingsLines,
                   const std::map<std::string, std::string>& listFiles = {}, bool terminal = false)
        : m_settings(settingsLines) {
        WriteTextFile(m_settings.folder.File("SafeClsids.lst"), kSafeClass + "\n");
        for (const auto& [name, text] : listFiles) {
            WriteTextFile(m_settings.folder.File(name), text);
        }
        m_process = std::make_unique<RunningPexom>(m_settings, StartOptions{.terminal = terminal});
    }
    ~Pexom() { FinalStderr(); }

    // Stops pexom (once) and returns all it wrote to standard error, so that a line that is
    // not there is known not to come.
    std::string FinalStderr() {
        if (!m_stopped) {
            m_stopped = true;
            EXPECT_EQ(m_process->Stop(), 0);
            EXPECT_FALSE(HasSanitizerReport(m_process->Stderr())) << m_process->Stderr();
        }
        return m_process->Stderr();
    }

    bool Started() const { return m_process->Started(); }
    uint16_t Port() const { return m_settings.port; }
    PexomProcess& Process() { return *m_process; }
    std::string ListFile(const std::string& name) const { return m_settings.folder.File(name); }
    // The answer to a GET of url, up to the close.
    std::string Get(const std::string& url) {
        return Exchange(Port(), "GET " + url + " HTTP/1.0\r\n\r\n");
    }

  private:
    TestSettings m_settings;
    std::unique_ptr<RunningPexom> m_process;
    bool m_stopped = false;
};

std::string ViaRelay(uint16_t relayPort) {
    return "via-proxy=true\nrelayproxyserver=127.0.0.1\nrelayproxyport=" +
           std::to_string(relayPort) + "\n";
}

// --- What each detection rewrites -------------------------------------------------------------

struct DetectionCase {
    const char* name;
    const char* settings;
    Rewrites rewrites;
};

void PrintTo(const DetectionCase& c, std::ostream* out) {
    *out << c.name;
}

class Detections : public testing::TestWithParam<DetectionCase> {};

TEST_P(Detections, RewriteThePageInPlaceByteForByte) {
    Pexom pexom(GetParam().settings);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPage)), Close()}});
    EXPECT_EQ(pexom.Get(origin.Url("/page.html")), Response(Rewritten(kPage, GetParam().rewrites)));
    EXPECT_EQ(pexom.FinalStderr().find("alert"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Detections,
    testing::Values(
        // The move/resize rule runs only on a response armed by a detection.
        DetectionCase{"NoneFixerAlone", "fixer=true\ncheck_each_scripts=true\n", {}},
        DetectionCase{"WindowOpen", "detect_winopen=true\n", kWinOpenRewrites},
        DetectionCase{"Refresh", "detect_refreshurl=true\n", kRefreshRewrites},
        DetectionCase{"ActiveX", "detect_activex=true\n", kActiveXRewrites},
        DetectionCase{"RefreshAndFixer", "detect_refreshurl=true\nfixer=true\n",
                      Join({kRefreshRewrites, kFixerRewrites})},
        DetectionCase{
            "All", kAllDetections,
            Join({kWinOpenRewrites, kRefreshRewrites, kActiveXRewrites, kFixerRewrites})}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Every neutralised hit is counted by its kind; the "moe" call is rewritten by rule, undecided.
TEST(Detections, CountEachNeutralisedHitByKind) {
    Pexom pexom(kAllDetections);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPage)), Close()}});
    pexom.Get(origin.Url("/page.html"));
    EXPECT_TRUE(ReportShows(pexom.Process(), "neutralised window.open calls: 3"));
    // "errors: " ends each report.
    EXPECT_TRUE(pexom.Process().WaitForLines("errors: ", pexom.Process().CountLines("state: ")));
    EXPECT_EQ(pexom.Process().CountLines("neutralised ActiveX objects: 3"), 1u);
    EXPECT_EQ(pexom.Process().CountLines("neutralised meta refreshes: 1"), 1u);
    // Each is logged with what decided it: here the detection settings.
    const std::string url = origin.Url("/page.html");
    const std::pair<std::string, size_t> lines[] = {
        {"disabled window.open: " + url + " (detect_winopen is on)", 3},
        {"disabled ActiveX: " + url + " (detect_activex is on)", 3},
        {"disabled refresh: " + url + " (detect_refreshurl is on)", 1}};
    for (const auto& [line, count] : lines) {
        EXPECT_TRUE(pexom.Process().WaitForLines(line, count)) << line;
        EXPECT_EQ(pexom.Process().CountLines(line), count) << line;
    }
}

// Without a terminal an alert is answered at once, as its timer would: Disable.
TEST(FilterAlerts, WithoutATerminalAreAnsweredDisableAndShownOnStandardError) {
    Pexom pexom(std::string(kAllDetections) + kAsking);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPage)), Close()}});
    EXPECT_EQ(pexom.Get(origin.Url("/dir/page.html")),
              Response(Rewritten(kPage, Join({kWinOpenRewrites, kRefreshRewrites, kActiveXRewrites,
                                              kFixerRewrites}))));
    // One question per kind: a Disable settles the rest of the kind's hits in the page.
    const std::string errors = pexom.FinalStderr();
    const std::string url = origin.Url("/dir/page.html") + "\n";
    EXPECT_EQ(Occurrences(errors, "pexom JavaScript alert: " + url), 2u) << errors;
    EXPECT_EQ(Occurrences(errors, "pexom ActiveX alert: " + url), 1u) << errors;
}

// The free-hosting rules by host name; on such a host the generic window.open check is skipped
// while the "if(moe)" rule still applies.
struct HostRuleCase {
    const char* name;
    const char* host;
    std::string page;
    Rewrites rewrites;
};

void PrintTo(const HostRuleCase& c, std::ostream* out) {
    *out << c.name;
}

class HostRules : public testing::TestWithParam<HostRuleCase> {};

TEST_P(HostRules, RewriteTheProvidersInsertions) {
    const HostRuleCase& c = GetParam();
    const std::string page = c.page + "w = window.open(\"a\");\nif(moe)window.open(\"m\");\n";
    ScriptedOrigin relay({{ReadHead(), Send(Response(page)), Close()}});
    Pexom pexom("detect_winopen=true\n" + ViaRelay(relay.Port()));
    ASSERT_TRUE(pexom.Started());
    Rewrites rewrites = c.rewrites;
    rewrites.emplace_back("if(moe)window.open(", "if( 0 )w1ndow.open(");
    EXPECT_EQ(pexom.Get(std::string("http://") + c.host + "/~me/index.html"),
              Response(Rewritten(page, rewrites)));
}

INSTANTIATE_TEST_SUITE_P(
    Providers, HostRules,
    testing::Values(HostRuleCase{"ShowPopup",
                                 "www.tripod.example",
                                 "<script>TripodShowPopup();</script>\n",
                                 {{"TripodShowPopup();", "//////ShowPopup();"}}},
                    HostRuleCase{"Frames",
                                 "www.geocities.example",
                                 "<IFRAME src=x></IFRAME>\n<script>document.write('x');</script>\n"
                                 "<IMG src=\"/ad.gif\">\n",
                                 {{"<IFRAME src", "<!--AME src"},
                                  {"</IFRAME>", "</IFRA-->"},
                                  {"document.write", "//cument.write"},
                                  {"<IMG src=\"/ad.gif\">", "<!-- src=\"/ad.gi-->"}}},
                    HostRuleCase{"FramesByHostStart",
                                 "members.example.test",
                                 "<script>document.write('x');</script>\n",
                                 {{"document.write", "//cument.write"}}},
                    HostRuleCase{"OpenPrefix",
                                 "www.fortunecity.example",
                                 "<script>window.open(\"http://ad.fortunecity.com/x\");</script>\n",
                                 {{"window.open(\"http://ad.", "1; //w.0pen(\"http://ad."}}},
                    HostRuleCase{"PopupFunction",
                                 "www.angelfire.example",
                                 "<script>function popup() {}</script>\n",
                                 {{"function popup", "//////// popup"}}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// --- Which responses are scanned ------------------------------------------------------------

struct KindCase {
    const char* name;
    const char* path;
    const char* status;
    const char* headers;
    bool scanned;
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class ScannedResponses : public testing::TestWithParam<KindCase> {};

TEST_P(ScannedResponses, FollowTheKindStatusTypeAndEncoding) {
    const KindCase& c = GetParam();
    Pexom pexom(kAllDetections);
    ASSERT_TRUE(pexom.Started());
    const std::string body = "<script>\nw = window.open(\"a\");\n</script>\n";
    ScriptedOrigin origin({{ReadHead(), Send(Response(body, c.status, c.headers)), Close()}});
    std::string expected =
        c.scanned ? Rewritten(body, {{"w = window.open(", "w = 1; //w.0pen("}}) : body;
    EXPECT_EQ(pexom.Get(origin.Url(c.path)), Response(expected, c.status, c.headers));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScannedResponses,
    testing::Values(
        KindCase{"HtmlPage", "/p.html", "200 OK", "Content-Type: text/html\r\n", true},
        KindCase{"ScriptType", "/p.html", "200 OK", "Content-Type: application/x-javascript\r\n",
                 true},
        KindCase{"NoType", "/p.html", "200 OK", "", true},
        KindCase{"UnknownExtension", "/run.cgi", "200 OK", "Content-Type: text/html\r\n", true},
        KindCase{"ImageType", "/p.html", "200 OK", "Content-Type: image/png\r\n", false},
        KindCase{"ImagePath", "/i.gif", "200 OK", "Content-Type: text/html\r\n", false},
        // Another status re-arms the scan from the settings whatever the path.
        KindCase{"ImagePathRedirected", "/i.gif", "302 Found",
                 "Location: http://127.0.0.1/x\r\nContent-Type: text/html\r\n", true},
        KindCase{"ImagePathServerError", "/i.gif", "500 Internal Server Error",
                 "Content-Type: text/plain\r\n", true},
        KindCase{"ImagePathRedirectedAsImage", "/i.gif", "302 Found", "Content-Type: image/gif\r\n",
                 false},
        // A coding the proxy cannot take off leaves the body unread.
        KindCase{"UnknownEncoding", "/p.html", "200 OK",
                 "Content-Type: text/html\r\nContent-Encoding: compress\r\n", false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A page in any coding the proxy takes off is scanned as plain text, and reaches the browser
// decoded; the length the server gave counted the coded bytes, so the close ends the page.
TEST(CodedPages, AreScannedInEveryCoding) {
    Pexom pexom("detect_winopen=true\n");
    ASSERT_TRUE(pexom.Started());
    const std::string body = "<script>\nw = window.open(\"a\");\n</script>\n";
    const std::string scanned = Rewritten(body, {{"w = window.open(", "w = 1; //w.0pen("}});
    const std::pair<const char*, CodingStack> cases[] = {
        {"br", {Coding::Brotli}},
        {"zstd", {Coding::Zstd}},
        {"deflate", {Coding::Deflate}},
        {"x-gzip", {Coding::Gzip}},
        {"gzip, gzip", {Coding::Gzip, Coding::Gzip}},
        {"deflate, br", {Coding::Deflate, Coding::Brotli}},
    };
    for (const auto& [codings, stack] : cases) {
        SCOPED_TRACE(codings);
        ScriptedOrigin origin({{ReadHead(),
                                Send(Response(Encoded(stack, body), "200 OK",
                                              "Content-Type: text/html\r\nContent-Encoding: " +
                                                  std::string(codings) + "\r\n")),
                                Close()}});
        EXPECT_EQ(pexom.Get(origin.Url("/p.html")),
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + scanned);
    }
}

// Each response on a kept connection is armed anew by its own request.
TEST(KeptConnections, ArmEachResponseAnewByItsOwnRequest) {
    Pexom pexom("detect_winopen=true\n");
    ASSERT_TRUE(pexom.Started());
    const std::string body = "<script>\nw = window.open(\"a\");\n</script>\n";
    const std::string scanned = Rewritten(body, {{"w = window.open(", "w = 1; //w.0pen("}});
    const std::string unread = "Content-Type: text/html\r\nContent-Encoding: compress\r\n";
    ScriptedOrigin origin(
        {{ReadHead(), Send(Response(body)), ReadHead(), Send(Response(body)), ReadHead(),
          Send(Response(body, "200 OK", unread)), ReadHead(), Send(Response(body)), Close()}});
    RawClient client(pexom.Port());
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"/i.gif", Response(body)},
        {"/p.html", Response(scanned)},
        {"/d.html", Response(body, "200 OK", unread)},
        {"/q.html", Response(scanned)}};
    for (const auto& [path, answer] : steps) {
        ASSERT_TRUE(client.Send("GET " + origin.Url(path) + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(client.ReadUntil("</script>\n"), answer) << path;
    }
}

// --- Blocks cut by the network --------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;  // sent with a pause between
    Rewrites rewrites;
    bool notText;  // the warning is logged
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class SplitBodies : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitBodies, AreScannedWhereTheyCanBeCut) {
    const SplitCase& c = GetParam();
    Pexom pexom("detect_winopen=true\n");
    ASSERT_TRUE(pexom.Started());
    std::string body;
    for (const auto& piece : c.pieces) {
        body += piece;
    }
    std::string head = Response(body).substr(0, Response(body).size() - body.size());
    OriginScript script = {ReadHead(), Send(head)};
    for (const auto& piece : c.pieces) {
        script.push_back(Send(piece));
        script.push_back(Pause(150ms));
    }
    script.push_back(Close());
    ScriptedOrigin origin({script});
    EXPECT_EQ(pexom.Get(origin.Url("/split.html")), Response(Rewritten(body, c.rewrites)));
    const std::string warning = "WARNING: the data maybe not a text.";
    if (c.notText) {
        EXPECT_TRUE(pexom.Process().WaitForLine(warning));
    }
    EXPECT_EQ(pexom.Process().CountLines(warning), c.notText ? 1u : 0u);
}

const std::string kNoSeparator = std::string(1000, 'a') + "window.open(0)" + std::string(1986, 'a');
const Rewrites kLastOpen = {{"w = window.open(1", "w = 1; //w.0pen(1"}};

INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitBodies,
    testing::Values(
        SplitCase{"InTheName", {"<html>\nw = window.op", "en(1);\n"}, kLastOpen, false},
        SplitCase{"BeforeTheParenthesis", {"<html>\nw = window.open", "(1);\n"}, kLastOpen, false},
        SplitCase{"BareOpen", {"<html>\nz = op", "en(1);\n"}, {{"z = open(", "z = 1;//("}}, false},
        // The white space before a bare open went out with the block before.
        SplitCase{
            "BareOpenAfterASentLineEnd", {"<html>\n", "open(1);\n"}, {{"open(", "1;//("}}, false},
        // Up to 2048 bytes without a separator are held for the next read.
        SplitCase{"LongTail",
                  {"<html>\n" + std::string(2000, 'a') + " window.op", "en(1);\n"},
                  {{" window.open(", " 1; //w.0pen("}},
                  false},
        // More is sent unscanned, once with the warning; the text after it is scanned again.
        SplitCase{"OneBlockNotText", {kNoSeparator, "\nw = window.open(1);\n"}, kLastOpen, true},
        // A second such block ends scanning for the rest of the response.
        SplitCase{"TwoBlocksNotText",
                  {kNoSeparator, std::string(3000, 'b'), "\nw = window.open(1);\n"},
                  {},
                  true}),
    [](const auto& tested) { return std::string(tested.param.name); });

// --- Chunked and gzip bodies ----------------------------------------------------------------

struct FramingCase {
    const char* name;
    bool chunked;
    bool gzip;
};

void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

class FramedBodies : public testing::TestWithParam<FramingCase> {};

TEST_P(FramedBodies, AreScannedAndTheClientGetsTheRewrittenPage) {
    const FramingCase& c = GetParam();
    Pexom pexom(kAllDetections);
    ASSERT_TRUE(pexom.Started());
    std::string body = c.gzip ? GzipMember(kPage) : kPage;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    std::string framing;
    if (c.gzip) {
        framing += "Content-Encoding: gzip\r\n";
    }
    framing += c.chunked ? "Transfer-Encoding: chunked\r\n"
                         : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // The page in two pieces cut inside a window.open call, with a pause between.
    size_t cut = c.gzip ? body.size() / 2 : kPage.find("w = window.op") + 13;
    std::string first = body.substr(0, cut);
    std::string second = body.substr(cut);
    if (c.chunked) {
        first = Chunk(first);
        second = Chunk(second) + "0\r\n\r\n";
    }
    ScriptedOrigin origin(
        {{ReadHead(), Send(head + framing + "\r\n" + first), Pause(150ms), Send(second), Close()}});
    std::string answer = pexom.Get(origin.Url("/framed.html"));
    std::string expectedPage = Rewritten(
        kPage, Join({kWinOpenRewrites, kRefreshRewrites, kActiveXRewrites, kFixerRewrites}));
    std::string clientHead = head;
    if (c.chunked) {
        clientHead += "Transfer-Encoding: chunked\r\n";
    } else if (!c.gzip) {
        clientHead += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    clientHead += "\r\n";
    ASSERT_TRUE(answer.starts_with(clientHead)) << answer;
    std::string got = answer.substr(clientHead.size());
    EXPECT_EQ(c.chunked ? Unchunk(got) : got, expectedPage);
}

INSTANTIATE_TEST_SUITE_P(Framings, FramedBodies,
                         testing::Values(FramingCase{"Counted", false, false},
                                         FramingCase{"Chunked", true, false},
                                         FramingCase{"Gzip", false, true},
                                         FramingCase{"ChunkedGzip", true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A tail without a separator is held until the body ends, then scanned and sent, however the
// end is told.
struct BodyEndCase {
    const char* name;
    const char* framing;  // header lines besides a length
    bool counted;         // with the body's length
    bool chunked;
    bool gzip;
    const char* clientFraming;
};

void PrintTo(const BodyEndCase& c, std::ostream* out) {
    *out << c.name;
}

class BodyEnds : public testing::TestWithParam<BodyEndCase> {};

TEST_P(BodyEnds, ReleaseTheHeldTailScanned) {
    const BodyEndCase& c = GetParam();
    Pexom pexom("detect_winopen=true\n");
    ASSERT_TRUE(pexom.Started());
    const std::string page = "<html>\nw = window.open(1)";
    std::string body = c.gzip ? GzipMember(page) : page;
    std::string framing = c.framing;
    if (c.counted) {
        framing += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    // The whole body first; its end (the last chunk, or the close) comes after a pause.
    ScriptedOrigin origin({{ReadHead(),
                            Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + framing +
                                 "\r\n" + (c.chunked ? Chunk(body) : body)),
                            Pause(300ms), Send(c.chunked ? "0\r\n\r\n" : ""), Close()}});
    std::string answer = pexom.Get(origin.Url("/end.html"));
    std::string head =
        std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n") + c.clientFraming + "\r\n";
    ASSERT_TRUE(answer.starts_with(head)) << answer;
    std::string got = answer.substr(head.size());
    EXPECT_EQ(c.chunked ? Unchunk(got) : got, "<html>\nw = 1; //w.0pen(1)");
}

INSTANTIATE_TEST_SUITE_P(
    Framings, BodyEnds,
    testing::Values(
        BodyEndCase{"Counted", "", true, false, false, "Content-Length: 25\r\n"},
        BodyEndCase{"Chunked", "Transfer-Encoding: chunked\r\n", false, true, false,
                    "Transfer-Encoding: chunked\r\n"},
        BodyEndCase{"GzipCounted", "Content-Encoding: gzip\r\n", true, false, true, ""},
        BodyEndCase{"GzipUntilTheClose", "Content-Encoding: gzip\r\n", false, false, true, ""},
        BodyEndCase{"ChunkedGzip", "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
                    false, true, true, "Transfer-Encoding: chunked\r\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A plain body that ends with the server's close: what is held at the close goes out too.
TEST(BodyEndsAtTheClose, LoseNothingHeld) {
    Pexom pexom("detect_winopen=true\n");
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(),
                            Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                 "<html>\nw = window.open(1);\nthe tail"),
                            Pause(300ms), Close()}});
    EXPECT_EQ(pexom.Get(origin.Url("/close.html")),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
              "<html>\nw = 1; //w.0pen(1);\nthe tail");
}

// --- The decision lists ---------------------------------------------------------------------

const std::string kListedPage =
    "<html><head>\n"
    "<meta http-equiv=\"refresh\" content=\"0; url=/next.html\">\n"
    "</head><body>\n"
    "<object classid=\"clsid:00000000-0000-0000-0000-0000000000aa\"></object>\n"
    "<script>\n"
    "w = window.open(\"a.html\");\n"
    "if(moe)window.open(\"m.html\");\n"
    "self.moveTo(0,0);\n"
    "</script></body></html>\n";

const Rewrites kListedAlways = {{"if(moe)window.open(", "if( 0 )w1ndow.open("},
                                {"self.moveTo(", "self;//veTo("}};
const Rewrites kListedScripts = {{"w = window.open(", "w = 1; //w.0pen("},
                                 {"\"refresh\" content", "\"nofresh\" content"}};
const Rewrites kListedActiveX = {{"clsid:", "cls1d:"}};

struct ListCase {
    const char* name;
    const char* host;
    const char* filtering;     // "FilteringUrls.lst"
    const char* nonFiltering;  // "NonFilteringUrls.lst"
    Rewrites rewrites;
    bool asksScripts;  // the window.open and refresh alerts
    bool asksActiveX;
    // What the log names beside a neutralised window.open; null: none is neutralised.
    const char* decidedBy;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class DecisionLists : public testing::TestWithParam<ListCase> {};

TEST_P(DecisionLists, SettleScriptsOrLeaveThemToTheAlerts) {
    const ListCase& c = GetParam();
    ScriptedOrigin relay({{ReadHead(), Send(Response(kListedPage)), Close()}});
    Pexom pexom(std::string(kAllDetections) + kAsking + ViaRelay(relay.Port()),
                {{"FilteringUrls.lst", c.filtering}, {"NonFilteringUrls.lst", c.nonFiltering}});
    ASSERT_TRUE(pexom.Started());
    const std::string url = std::string("http://") + c.host + "/dir/p.html";
    EXPECT_EQ(pexom.Get(url), Response(Rewritten(kListedPage, c.rewrites)));
    std::string errors = pexom.FinalStderr();
    EXPECT_EQ(errors.find("pexom JavaScript alert: " + url + "\n") != std::string::npos,
              c.asksScripts)
        << errors;
    EXPECT_EQ(errors.find("pexom ActiveX alert: " + url + "\n") != std::string::npos, c.asksActiveX)
        << errors;
    const std::string disabled = "disabled window.open: " + url + " (";
    if (c.decidedBy == nullptr) {
        EXPECT_EQ(pexom.Process().CountLines(disabled), 0u);
    } else {
        EXPECT_EQ(pexom.Process().CountLines(disabled + c.decidedBy + ")"), 1u);
    }
}

const Rewrites kEverything = Join({kListedAlways, kListedScripts, kListedActiveX});
const Rewrites kScriptsAllowed = Join({kListedAlways, kListedActiveX});

INSTANTIATE_TEST_SUITE_P(
    Entries, DecisionLists,
    testing::Values(ListCase{"NotListed", "www.example.test", "www.example.test/other/\n",
                             "www.example.test/other/\n", kEverything, true, true, "your answer"},
                    ListCase{"FilteringPrefix", "www.example.test", "www.example.test/dir/\n", "",
                             kEverything, false, false,
                             "FilteringUrls.lst line 1: www.example.test/dir/"},
                    ListCase{"FilteringStarredHost", "www.example.test",
                             "# pages\n*.example.test/dir/\n", "", kEverything, false, false,
                             "FilteringUrls.lst line 2: *.example.test/dir/"},
                    ListCase{"FilteringDomain", "a.b.example.test", "*.example.test\n", "",
                             kEverything, false, false, "FilteringUrls.lst line 1: *.example.test"},
                    ListCase{"FilteringWinsOverNonFiltering", "www.example.test",
                             "www.example.test/\n", "www.example.test/\n", kEverything, false,
                             false, "FilteringUrls.lst line 1: www.example.test/"},
                    // The rules for every page, "if(moe)" and move/resize, still apply.
                    ListCase{"NonFilteringPrefix", "www.example.test", "", "www.example.test/\n",
                             kListedAlways, false, false, nullptr},
                    ListCase{"NonFilteringStarredHost", "www.example.test", "", "*.example.test/\n",
                             kListedAlways, false, false, nullptr},
                    // The domain form allows window.open and refresh; ActiveX is still examined.
                    ListCase{"NonFilteringDomain", "a.b.example.test", "", "*.example.test\n",
                             kScriptsAllowed, false, true, nullptr},
                    // The domain form is for hosts under the domain, not for the domain itself.
                    ListCase{"NonFilteringDomainNotItsOwnHost", "example.test", "",
                             "*.example.test\n", kEverything, true, true, "your answer"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A client that is not at 127.0.0.1 is never asked, even with a terminal to ask on.
TEST(FilterAlerts, AreNeverAskedOfAClientElsewhere) {
    Pexom pexom(std::string("access_control=open\n") + kAllDetections + kAsking, {}, true);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPage)), Close()},
                           {ReadHead(), Send(Response(kPage)), Close()}});
    RawClient remote(pexom.Port(), "127.0.0.2");
    ASSERT_TRUE(remote.Send("GET " + origin.Url("/remote.html") + " HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(remote.ReadAll(),
              Response(Rewritten(kPage, Join({kWinOpenRewrites, kRefreshRewrites, kActiveXRewrites,
                                              kFixerRewrites}))));

    // The same page to the local client is asked about; enabling window.open also ends the
    // refresh check, and ActiveX is asked next.
    RawClient local(pexom.Port());
    ASSERT_TRUE(local.Send("GET " + origin.Url("/local.html") + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr(
        "pexom JavaScript alert: " + origin.Url("/local.html") + "\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr("[D/e] [always [PREFIX]]> "));
    pexom.Process().SendInput("e");
    ASSERT_TRUE(
        pexom.Process().WaitForStderr("pexom ActiveX alert: " + origin.Url("/local.html") + "\n"));
    pexom.Process().SendInput("d");
    EXPECT_EQ(local.ReadAll(),
              Response(Rewritten(kPage, Join({{{"if(moe)window.open(", "if( 0 )w1ndow.open("}},
                                              kActiveXRewrites,
                                              kFixerRewrites}))));
    EXPECT_EQ(pexom.FinalStderr().find("alert: " + origin.Url("/remote.html")), std::string::npos);
}

// --- Answers on the terminal ----------------------------------------------------------------

const std::string kPopupPage = "<script>\nw = window.open(\"a.html\");\n</script>\n";
const std::string kPopupNeutralised = "<script>\nw = 1; //w.0pen(\"a.html\");\n</script>\n";

struct AnswerCase {
    const char* name;
    const char* typed;
    bool disabled;
    const char* filtering;     // what "FilteringUrls.lst" holds afterwards
    const char* nonFiltering;  // what "NonFilteringUrls.lst" holds afterwards
    const char* logLine;       // the line of a recorded decision, or nullptr
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswers, DecideTheHitAndRecordStandingDecisions) {
    const AnswerCase& c = GetParam();
    Pexom pexom("detect_winopen=true\ncheck_each_scripts=true\n", {}, true);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPopupPage)), Close()},
                           {ReadHead(), Send(Response(kPopupPage)), Close()}});
    RawClient client(pexom.Port());
    ASSERT_TRUE(client.Send("GET " + origin.Url("/dir/p.html") + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr(
        "pexom JavaScript alert: " + origin.Url("/dir/p.html") +
        "\n"
        "  The page below wants to open a new window (window.open).\n  Disable it?\n"
        "  " +
        origin.Url("/dir/p.html") + "\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr("[D/e] [always [PREFIX]]> "));
    pexom.Process().SendInput(c.typed);
    EXPECT_EQ(client.ReadAll(), Response(c.disabled ? kPopupNeutralised : kPopupPage));

    auto listText = [&](const char* name) {
        std::string path = pexom.ListFile(name);
        return std::filesystem::exists(path) ? ReadTextFile(path) : std::string();
    };
    EXPECT_EQ(listText("FilteringUrls.lst"), c.filtering);
    EXPECT_EQ(listText("NonFilteringUrls.lst"), c.nonFiltering);
    if (c.logLine != nullptr) {
        EXPECT_TRUE(pexom.Process().WaitForLine(c.logLine));
        // A recorded decision covers the next page under it without a question.
        EXPECT_EQ(pexom.Get(origin.Url("/dir/q.html")),
                  Response(c.disabled ? kPopupNeutralised : kPopupPage));
        EXPECT_EQ(pexom.FinalStderr().find("alert: " + origin.Url("/dir/q.html")),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, TerminalAnswers,
    testing::Values(AnswerCase{"Disable", "d", true, "", "", nullptr},
                    AnswerCase{"EmptyIsDisable", "", true, "", "", nullptr},
                    AnswerCase{"Enable", "e", false, "", "", nullptr},
                    AnswerCase{"EnableAlways", "e always", false, "", "127.0.0.1/dir/\r\n",
                               "URL 127.0.0.1/dir/ is added into the non-filtering list."},
                    AnswerCase{"DisableAlwaysPrefix", "d always 127.0.0.1/", true, "127.0.0.1/\r\n",
                               "", "URL 127.0.0.1/ is added into the filtering list."}),
    [](const auto& tested) { return std::string(tested.param.name); });

// An answer from the cache is asked about as the server's page was: the mirror keeps the
// original, so a site allowed at the question shows it, and a standing decision covers the
// copy without a question.
TEST(FilterAlerts, AreAskedForAnswersFromTheCacheAndTheirDecisionsFollowTheCopy) {
    TempDir cache;
    Pexom pexom("cachedir=" + cache.Path() + "\ndetect_winopen=true\ncheck_each_scripts=true\n", {},
                true);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPopupPage)), Close()}});
    const std::string url = origin.Url("/dir/p.html");
    const std::string alert = "pexom JavaScript alert: " + origin.Url("/dir/p.html") + "\n";
    const std::string prompt = "[D/e] [always [PREFIX]]> ";
    auto bodyOf = [](const std::string& answer) {
        size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? "<no head end>" : answer.substr(end + 4);
    };

    RawClient first(pexom.Port());
    ASSERT_TRUE(first.Send("GET " + url + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr(alert));
    ASSERT_TRUE(pexom.Process().WaitForStderr(prompt));
    pexom.Process().SendInput("d");
    EXPECT_EQ(first.ReadAll(), Response(kPopupNeutralised));
    ASSERT_TRUE(pexom.Process().WaitForLine("< remote content received successfully >"));

    // What standard error holds by now: the second question comes after it.
    const size_t asked = pexom.Process().Stderr().size();
    auto waitAfter = [&pexom](size_t from, const std::string& text) {
        for (int turn = 0; turn < 200; ++turn) {
            if (pexom.Process().Stderr().find(text, from) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    pexom.Process().SendInput("offline");
    ASSERT_TRUE(pexom.Process().WaitForLine("< Offline mode >"));
    RawClient second(pexom.Port());
    ASSERT_TRUE(second.Send("GET " + url + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(waitAfter(asked, alert));
    ASSERT_TRUE(waitAfter(asked, prompt));
    pexom.Process().SendInput("e always");
    std::string answer = second.ReadAll();
    EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(kPopupPage.size()) + "\r\n"),
              std::string::npos)
        << answer;
    EXPECT_EQ(bodyOf(answer), kPopupPage);
    ASSERT_TRUE(
        pexom.Process().WaitForLine("URL 127.0.0.1/dir/ is added into the non-filtering list."));

    EXPECT_EQ(bodyOf(pexom.Get(url)), kPopupPage);
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    const std::string errors = pexom.FinalStderr();
    EXPECT_EQ(Occurrences(errors, alert), 2u) << errors;
}

TEST(FilterAlerts, ARefreshIsAskedWithItsOwnLines) {
    Pexom pexom("detect_refreshurl=true\ncheck_each_scripts=true\n", {}, true);
    ASSERT_TRUE(pexom.Started());
    const std::string page = "<meta http-equiv=\"refresh\" content=\"0; url=/next.html\">\n";
    ScriptedOrigin origin({{ReadHead(), Send(Response(page)), Close()}});
    RawClient client(pexom.Port());
    ASSERT_TRUE(client.Send("GET " + origin.Url("/r.html") + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr(
        "pexom JavaScript alert: " + origin.Url("/r.html") +
        "\n"
        "  The page below wants to replace itself with another address (meta refresh).\n"
        "  Disable it?\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr("[D/e] [always [PREFIX]]> "));
    pexom.Process().SendInput("d");
    EXPECT_EQ(client.ReadAll(),
              Response(Rewritten(page, {{"\"refresh\" content", "\"nofresh\" content"}})));
}

// Two pages with pop-ups at once: the second client waits for the alert slot, then follows a
// standing decision the first answer recorded, or is asked in its turn.
struct TwoClientsCase {
    const char* name;
    const char* typed;  // the answer to the first alert
    bool firstDisabled;
    const char* filtering;
    const char* nonFiltering;
    bool secondAsked;  // then answered "e"
    bool secondDisabled;
};

void PrintTo(const TwoClientsCase& c, std::ostream* out) {
    *out << c.name;
}

class TwoClients : public testing::TestWithParam<TwoClientsCase> {};

TEST_P(TwoClients, TheSecondWaitsForTheSlotAndFollowsTheDecisionRecorded) {
    const TwoClientsCase& c = GetParam();
    Pexom pexom("detect_winopen=true\ncheck_each_scripts=true\n", {}, true);
    ASSERT_TRUE(pexom.Started());
    ScriptedOrigin origin({{ReadHead(), Send(Response(kPopupPage)), Close()},
                           {ReadHead(), Send(Response(kPopupPage)), Close()}});
    const std::string prompt = "[D/e] [always [PREFIX]]> ";
    RawClient first(pexom.Port());
    ASSERT_TRUE(first.Send("GET " + origin.Url("/a/one.html") + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr(
        "pexom JavaScript alert: " + origin.Url("/a/one.html") + "\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr(prompt));

    RawClient second(pexom.Port());
    ASSERT_TRUE(second.Send("GET " + origin.Url("/a/two.html") + " HTTP/1.0\r\n\r\n"));
    // Its head goes out before the body is scanned; the scan then waits for the slot. The
    // pause only gives the client thread the moment to get there.
    const std::string head =
        Response(kPopupPage).substr(0, Response(kPopupPage).size() - kPopupPage.size());
    EXPECT_EQ(second.ReadUntil("\r\n\r\n"), head);
    std::this_thread::sleep_for(300ms);
    pexom.Process().SendInput(c.typed);
    EXPECT_EQ(first.ReadAll(), Response(c.firstDisabled ? kPopupNeutralised : kPopupPage));

    const std::string secondAlert = "pexom JavaScript alert: " + origin.Url("/a/two.html") + "\n";
    if (c.secondAsked) {
        ASSERT_TRUE(pexom.Process().WaitForStderr(secondAlert));
        ASSERT_TRUE(pexom.Process().WaitForStderr(secondAlert + "  The page below"));
        pexom.Process().SendInput("e");
    }
    EXPECT_EQ(second.ReadAll(), c.secondDisabled ? kPopupNeutralised : kPopupPage);
    auto listText = [&](const char* name) {
        std::string path = pexom.ListFile(name);
        return std::filesystem::exists(path) ? ReadTextFile(path) : std::string();
    };
    EXPECT_EQ(listText("FilteringUrls.lst"), c.filtering);
    EXPECT_EQ(listText("NonFilteringUrls.lst"), c.nonFiltering);
    std::string errors = pexom.FinalStderr();
    EXPECT_EQ(errors.find(secondAlert) != std::string::npos, c.secondAsked) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TwoClients,
    testing::Values(TwoClientsCase{"DisableAlways", "d always 127.0.0.1/a/", true,
                                   "127.0.0.1/a/\r\n", "", false, true},
                    TwoClientsCase{"EnableAlways", "e always", false, "", "127.0.0.1/a/\r\n", false,
                                   false},
                    TwoClientsCase{"NothingRecorded", "d", true, "", "", true, false},
                    TwoClientsCase{"RecordedForTheFirstPageOnly", "d always 127.0.0.1/a/one", true,
                                   "127.0.0.1/a/one\r\n", "", true, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The ActiveX alert shows the object tag as its detail, and its answer applies to the rest of
// the page's objects.
TEST(FilterAlerts, AnActiveXAlertShowsTheTagAsItsDetail) {
    Pexom pexom("detect_activex=true\ncheck_each_scripts=true\n", {}, true);
    ASSERT_TRUE(pexom.Started());
    const std::string page =
        "<p>x</p><object id=\"o\" classid=\"clsid:00000000-0000-0000-0000-0000000000aa\" "
        "width=1></object>\n<object classid=\"clsid:00000000-0000-0000-0000-0000000000bb\">\n";
    ScriptedOrigin origin({{ReadHead(), Send(Response(page)), Close()}});
    RawClient client(pexom.Port());
    ASSERT_TRUE(client.Send("GET " + origin.Url("/x.html") + " HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr("pexom ActiveX alert: " + origin.Url("/x.html") +
                                              "\n"
                                              "  The page below wants to run an ActiveX control.\n"
                                              "  Disable it?\n"));
    ASSERT_TRUE(pexom.Process().WaitForStderr("[D/e] [always [PREFIX]]> "));
    pexom.Process().SendInput("?");
    EXPECT_TRUE(pexom.Process().WaitForStderr(
        "  <object id=\"o\" classid=\"clsid:00000000-0000-0000-0000-0000000000aa\" width=1>\n"
        "[D/e] [always [PREFIX]]> "));
    pexom.Process().SendInput("d");
    EXPECT_EQ(client.ReadAll(),
              Response(Rewritten(page, {{"clsid:00000000-0000-0000-0000-0000000000aa",
                                         "cls1d:00000000-0000-0000-0000-0000000000aa"},
                                        {"clsid:00000000-0000-0000-0000-0000000000bb",
                                         "cls1d:00000000-0000-0000-0000-0000000000bb"}})));
    EXPECT_EQ(Occurrences(pexom.FinalStderr(), "alert: "), 1u);
}

// A page longer than the receive buffer, with calls across every buffer boundary, sent at once.
class LongPages : public testing::TestWithParam<FramingCase> {};

TEST_P(LongPages, AreScannedAcrossTheReceiveBuffer) {
    const FramingCase& c = GetParam();
    Pexom pexom("detect_winopen=true\n");
    ASSERT_TRUE(pexom.Started());
    std::string page;
    std::string expected;
    for (int line = 0; page.size() < 20000; ++line) {
        std::string padding(static_cast<size_t>(line % 37), ' ');
        page += padding + "w" + std::to_string(line) + " = window.open(" + std::to_string(line) +
                ");\n";
        expected += padding + "w" + std::to_string(line) + " = 1; //w.0pen(" +
                    std::to_string(line) + ");\n";
    }
    std::string body = c.gzip ? GzipMember(page) : page;
    std::string framing = c.gzip ? "Content-Encoding: gzip\r\n" : "";
    std::string bytes;
    if (c.chunked) {
        framing += "Transfer-Encoding: chunked\r\n";
        for (size_t at = 0; at < body.size(); at += 1000) {
            bytes += Chunk(body.substr(at, 1000));
        }
        bytes += "0\r\n\r\n";
    } else {
        framing += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        bytes = body;
    }
    ScriptedOrigin origin(
        {{ReadHead(),
          Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + framing + "\r\n" + bytes),
          Close()}});
    std::string answer = pexom.Get(origin.Url("/long.html"));
    size_t headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << answer;
    std::string got = answer.substr(headEnd + 4);
    EXPECT_EQ(c.chunked ? Unchunk(got) : got, expected);
}

INSTANTIATE_TEST_SUITE_P(Framings, LongPages,
                         testing::Values(FramingCase{"Counted", false, false},
                                         FramingCase{"Chunked", true, false},
                                         FramingCase{"Gzip", false, true},
                                         FramingCase{"ChunkedGzip", true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
