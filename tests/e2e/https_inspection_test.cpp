// SPDX-License-Identifier: MIT
// Looking inside HTTPS through the real binary, with curl and openssl s_client as browsers that
// trust pexom's CA: what pexom could verify is inspected, every other tunnel reaches the browser
// untouched (the server's own certificate), and what is inspected goes through the filter, the
// mirror and the off-line mode as plain HTTP does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "http_text.h"
#include "https_origin.h"
#include "origin_server.h"
#include "platform/clock.h"
#include "platform/tls_certificates.h"

namespace pexom {

namespace {

constexpr const char* kPage =
    "<html><body><script>window.open('pop.html')</script><p>hello</p></body></html>";

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class Inspection : public testing::Test {
  protected:
    // neverInspect: the hosts of NeverInspect.lst, beside the settings file, when given.
    void Start(const std::string& lines = "inspect_https=true\n",
               const char* neverInspect = nullptr) {
        pexom.reset();
        settings = std::make_unique<TestSettings>(lines + "cachedir=" + cache.Path() + "\n");
        if (neverInspect != nullptr) {
            WriteTextFile(settings->folder.File("NeverInspect.lst"), neverInspect);
        }
        StartOptions start;
        start.environment = ca.TrustedAlone();
        start.environment["XDG_DATA_HOME"] = data.Path();
        pexom = std::make_unique<RunningPexom>(*settings, start);
        ASSERT_TRUE(pexom->Started());
    }
    // pexom's own CA, which the browsers of the tests trust.
    std::string PexomCa() const { return data.Path() + "/pexom/ca/ca.pem"; }
    std::string ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(settings->port); }
    // curl through pexom, trusting trust alone; the body, then the certificates it was shown.
    CurlResult Fetch(const std::vector<std::string>& urls, const std::string& trust,
                     std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--proxy", ProxyUrl(), "--write-out", "%{certs}"};
        if (trust.empty()) {
            arguments.push_back("--insecure");
        } else {
            arguments.insert(arguments.end(), {"--cacert", trust});
        }
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.insert(arguments.end(), urls.begin(), urls.end());
        return RunCurl(arguments, 15s);
    }
    std::string MirrorFolder(const HttpsOrigin& origin) const {
        return cache.Path() + "/+https/localhost+" + std::to_string(origin.Port());
    }

    TestCa ca;
    TempDir data;
    TempDir cache;
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<RunningPexom> pexom;
};

TEST_F(Inspection, AVerifiedServerIsInspectedUnderALeafOfPexomsCaOverKeptConnections) {
    HttpsOrigin origin(ca, {{"/a.html", HttpAnswer(kPage, "Content-Type: text/html\r\n")},
                            {"/b.txt", HttpAnswer("bee", "Content-Type: text/plain\r\n")}});
    Start();
    CurlResult curl = Fetch({origin.Url("/a.html"), origin.Url("/b.txt")}, PexomCa(),
                            {"--verbose", "--user-agent", "browser"});
    ASSERT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_EQ(curl.output.find(kPage), 0u) << curl.output;
    EXPECT_NE(curl.output.find("bee"), std::string::npos);
    // The browser was shown pexom's leaf for the CONNECT host, never the origin's certificate.
    EXPECT_EQ(curl.output.find(origin.CertificatePem()), std::string::npos);
    EXPECT_NE(curl.output.find("pexom local CA"), std::string::npos) << curl.output;
    EXPECT_NE(curl.output.find("DNS:localhost"), std::string::npos) << curl.output;
    EXPECT_NE(curl.errors.find("ALPN: server accepted http/1.1"), std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine("HTTPS inspected: localhost"));
    EXPECT_TRUE(pexom->WaitForLine("cacheable: GET https://" + origin.Authority() + "/a.html"));
    // Both requests went over one verified session, in origin-form, with the CONNECT host's
    // Host line and the browser's own fields.
    ASSERT_TRUE(origin.WaitForRequests(2));
    std::vector<std::string> requests = origin.Requests();
    EXPECT_EQ(requests[0].find("GET /a.html HTTP/1.1\r\nHost: " + origin.Authority() + "\r\n"), 0u)
        << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: browser\r\n"), std::string::npos);
    EXPECT_EQ(requests[1].find("GET /b.txt HTTP/1.1\r\n"), 0u) << requests[1];
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_EQ(origin.ServerNames(), std::vector<std::string>{"localhost"});
}

// A body neither filtered nor stored is passed on in pieces of many records: whole, byte for
// byte, and the kept session stays in step for the answer after it.
TEST_F(Inspection, ABodyPassedOnUntouchedArrivesWholeAndTheSessionStaysInStep) {
    std::string body(1'000'003, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    }
    HttpsOrigin origin(
        ca, {{"/big.bin", HttpAnswer(body,
                                     "Content-Type: application/octet-stream\r\n"
                                     "Cache-Control: no-store\r\n")},
             {"/next.txt", HttpAnswer("<next answer>", "Content-Type: text/plain\r\n")}});
    Start();
    CurlResult curl = Fetch({origin.Url("/big.bin"), origin.Url("/next.txt")}, PexomCa());
    ASSERT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_TRUE(curl.output.compare(0, body.size(), body) == 0);
    EXPECT_NE(curl.output.find("<next answer>", body.size()), std::string::npos);
    EXPECT_EQ(origin.ConnectionCount(), 1u);
}

// The leaf's text as curl prints the first certificate of %{certs}.
struct ShownLeaf {
    std::string text;
    Certificate certificate;
};

ShownLeaf FirstCertificate(const std::string& output) {
    size_t begin = output.find("-----BEGIN CERTIFICATE-----");
    size_t end = output.find("-----END CERTIFICATE-----");
    if (begin == std::string::npos || end == std::string::npos) {
        return {};
    }
    size_t subject = output.rfind("Subject:", begin);
    return {output.substr(subject == std::string::npos ? 0 : subject, begin),
            Certificate::FromPem(output.substr(begin, end + 25 - begin))};
}

TEST_F(Inspection, TheLeafNamesTheHostForServersOnlyIsShortLivedAndNewEachRun) {
    HttpsOrigin origin(ca, {{"/", HttpAnswer("page")}});
    std::vector<std::string> serials;
    for (int run = 0; run < 2; ++run) {
        Start();
        CurlResult curl = Fetch({origin.Url("/")}, PexomCa());
        ASSERT_EQ(curl.exitCode, 0) << curl.errors;
        ShownLeaf leaf = FirstCertificate(curl.output);
        ASSERT_TRUE(leaf.certificate.IsSet()) << curl.output;
        EXPECT_NE(leaf.text.find("X509v3 Basic Constraints:CA:FALSE"), std::string::npos)
            << leaf.text;
        EXPECT_NE(leaf.text.find("X509v3 Extended Key Usage:TLS Web Server Authentication\n"),
                  std::string::npos);
        EXPECT_NE(leaf.text.find("X509v3 Subject Alternative Name:DNS:localhost\n"),
                  std::string::npos);
        EXPECT_LE(leaf.certificate.NotAfter() - UnixTimeNow(), 31 * kSecondsPerDay);
        size_t serial = leaf.text.find("Serial Number:");
        ASSERT_NE(serial, std::string::npos);
        serials.push_back(
            leaf.text.substr(serial + 14, leaf.text.find('\n', serial) - serial - 14));
        EXPECT_EQ(serials.back().size(), 32u) << serials.back();  // 16 bytes
    }
    EXPECT_NE(serials[0], serials[1]);
}

struct UnverifiedCase {
    ServerTls tls;
    const char* reason;
    bool browserSeesIt;  // the browser completes its own handshake with the origin
};

void PrintTo(const UnverifiedCase& c, std::ostream* out) {
    *out << ToString(c.tls);
}

class UnverifiedServer : public Inspection, public testing::WithParamInterface<UnverifiedCase> {};

// Whatever pexom could not verify, the browser meets itself: the origin's own certificate, on a
// fresh connection that carries the browser's ClientHello as it was sent.
TEST_P(UnverifiedServer, ReachesTheBrowserUntouchedThroughAPlainTunnel) {
    const UnverifiedCase& c = GetParam();
    HttpsOrigin origin(ca, {{"/", HttpAnswer("origin's own")}}, c.tls);
    Start();
    CurlResult curl = Fetch({origin.Url("/")}, "");
    EXPECT_TRUE(
        pexom->WaitForLine(std::string("HTTPS not inspected (") + c.reason + "): localhost"));
    EXPECT_EQ(pexom->CountLines("HTTPS inspected"), 0u);
    if (c.browserSeesIt) {
        ASSERT_EQ(curl.exitCode, 0) << curl.errors;
        EXPECT_EQ(curl.output.find("origin's own"), 0u);
        EXPECT_NE(curl.output.find(origin.CertificatePem()), std::string::npos) << curl.output;
        EXPECT_EQ(curl.output.find("pexom local CA"), std::string::npos);
        // pexom's own attempt, then the browser's: both asked for the CONNECT host.
        EXPECT_EQ(origin.ServerNames(), (std::vector<std::string>{"localhost", "localhost"}));
    } else {
        EXPECT_NE(curl.exitCode, 0);
    }
    EXPECT_EQ(origin.ConnectionCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, UnverifiedServer,
    testing::Values(UnverifiedCase{ServerTls::Expired, "certificate out of its dates", true},
                    UnverifiedCase{ServerTls::WrongHost, "certificate for another host", true},
                    UnverifiedCase{ServerTls::SelfSigned, "certificate not trusted", true},
                    UnverifiedCase{ServerTls::UnknownIssuer, "certificate not trusted", true},
                    UnverifiedCase{ServerTls::AsksClientCertificate, "client certificate asked",
                                   true},
                    // curl refuses TLS 1.1 as pexom does; the origin still saw its hello.
                    UnverifiedCase{ServerTls::Tls11Only, "TLS handshake failed", false}),
    [](const auto& tested) { return std::string(ToString(tested.param.tls)); });

// openssl s_client through pexom's CONNECT, as a browser whose hello the test chooses.
CurlResult HelloThroughProxy(uint16_t proxyPort, const std::string& target,
                             const std::vector<std::string>& options) {
    TempDir folder;
    std::vector<std::string> words = {
        "/usr/bin/openssl", "s_client", "-proxy", "127.0.0.1:" + std::to_string(proxyPort),
        "-connect",         target,     "-brief"};
    words.insert(words.end(), options.begin(), options.end());
    ChildProcess client(words, folder.File("out"), folder.File("err"));
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!client.ExitCode() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    CurlResult result{client.ExitCode().value_or(-1), ReadTextFile(folder.File("out")),
                      ReadTextFile(folder.File("err"))};
    if (!client.ExitCode()) {
        client.Kill();
    }
    return result;
}

struct EligibilityCase {
    const char* name;
    const char* settings;
    const char* neverInspect;  // NeverInspect.lst, none when null
    std::vector<std::string> helloOptions;
    bool ipLiteral;
    const char* reason;  // none: inspection off, nothing logged
};

void PrintTo(const EligibilityCase& c, std::ostream* out) {
    *out << c.name;
}

class NotEligible : public Inspection, public testing::WithParamInterface<EligibilityCase> {};

TEST_P(NotEligible, IsTunnelledWithItsReason) {
    const EligibilityCase& c = GetParam();
    HttpsOrigin origin(ca, {{"/", HttpAnswer("origin's own")}});
    Start(c.settings, c.neverInspect);
    std::string host = c.ipLiteral ? "127.0.0.1" : "localhost";
    std::vector<std::string> options = c.helloOptions;
    options.insert(options.end(), {"-CAfile", ca.CertificateFile(), "-verify_return_error"});
    CurlResult hello =
        HelloThroughProxy(settings->port, host + ":" + std::to_string(origin.Port()), options);
    if (c.reason != nullptr) {
        EXPECT_TRUE(
            pexom->WaitForLine(std::string("HTTPS not inspected (") + c.reason + "): " + host));
    } else {
        EXPECT_TRUE(pexom->WaitForLine("HTTPS: " + host));
        EXPECT_EQ(pexom->CountLines("not inspected"), 0u);
    }
    EXPECT_EQ(pexom->CountLines("HTTPS inspected"), 0u);
    // The origin's own certificate verified for the client: nothing of pexom's in between.
    EXPECT_TRUE(origin.WaitForHandshakes(1)) << hello.output << hello.errors;
    EXPECT_EQ(origin.HandshakeCount(), 1u);
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_NE(hello.errors.find("Verification: OK"), std::string::npos) << hello.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NotEligible,
    testing::Values(
        EligibilityCase{"InspectionOff", "", nullptr, {"-servername", "localhost"}, false, nullptr},
        EligibilityCase{"NeverInspectHost",
                        "inspect_https=true\n",
                        "# banks\n*.localhost\n",
                        {"-servername", "localhost"},
                        false,
                        "never inspected"},
        EligibilityCase{"IpLiteral", "inspect_https=true\n", nullptr, {}, true, "not a host name"},
        EligibilityCase{"OtherServerName",
                        "inspect_https=true\n",
                        nullptr,
                        {"-servername", "localhost.localdomain", "-verify_hostname", "localhost"},
                        false,
                        "server name differs"},
        EligibilityCase{"NoServerName",
                        "inspect_https=true\n",
                        nullptr,
                        {"-noservername"},
                        false,
                        "no server name"},
        EligibilityCase{"AlpnWithoutHttp11",
                        "inspect_https=true\n",
                        nullptr,
                        {"-servername", "localhost", "-alpn", "h2"},
                        false,
                        "no http/1.1"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The bytes of a tunnel that is no TLS of the browser's go on as they are, both ways.
TEST_F(Inspection, AServerThatSpeaksFirstOrBytesThatAreNotTlsAreTunnelled) {
    ScriptedOrigin speaksFirst({{Send("220 ready\r\n"), ReadBytes(5), Send("bye\r\n")}});
    ScriptedOrigin listens({{ReadBytes(7), Send("plain\r\n")}});
    Start();
    for (const ScriptedOrigin* origin : {&speaksFirst, &listens}) {
        RawClient client(settings->port);
        ASSERT_TRUE(client.Send("CONNECT localhost:" + std::to_string(origin->Port()) +
                                " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(client.ReadUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
        if (origin == &speaksFirst) {
            EXPECT_EQ(client.ReadUntil("\r\n"), "220 ready\r\n");
            ASSERT_TRUE(client.Send("hello"));
            EXPECT_EQ(client.ReadUntil("\r\n"), "bye\r\n");
        } else {
            ASSERT_TRUE(client.Send("hello\r\n"));
            EXPECT_EQ(client.ReadUntil("\r\n"), "plain\r\n");
            EXPECT_EQ(origin->Received(0), "hello\r\n");
        }
    }
    EXPECT_TRUE(pexom->WaitForLines("HTTPS not inspected (not TLS): localhost", 2));
}

TEST_F(Inspection, AClientNotOnThisMachineIsTunnelled) {
    HttpsOrigin origin(ca, {{"/", HttpAnswer("origin's own")}});
    Start("inspect_https=true\naccess_control=127.0.0.0/8\n");
    RawClient client(settings->port, "127.0.0.2");
    ASSERT_TRUE(client.Send("CONNECT " + origin.Authority() + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    EXPECT_TRUE(pexom->WaitForLine("HTTPS not inspected (client not on this machine): localhost"));
}

// A browser that does not trust pexom's CA refuses the leaf: the host is tunnelled from then
// on, and the browser meets the server itself.
TEST_F(Inspection, ABrowserThatRefusesTheLeafHasItsHostTunnelledFromThenOn) {
    HttpsOrigin origin(ca, {{"/", HttpAnswer("origin's own")}});
    Start();
    CurlResult refused = Fetch({origin.Url("/")}, ca.CertificateFile());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(pexom->WaitForLine(
        "HTTPS not inspected (browser refused pexom's certificate): localhost; tunnelled from "
        "now on. pexom --install-ca adds pexom's CA to the browsers"));
    CurlResult tunnelled = Fetch({origin.Url("/")}, ca.CertificateFile());
    EXPECT_EQ(tunnelled.exitCode, 0) << tunnelled.errors;
    EXPECT_EQ(tunnelled.output.find("origin's own"), 0u);
    EXPECT_NE(tunnelled.output.find(origin.CertificatePem()), std::string::npos);
    EXPECT_TRUE(
        pexom->WaitForLines("HTTPS not inspected (browser refused pexom's certificate)", 2));
    // The refused session never reached a request.
    EXPECT_EQ(origin.Requests().size(), 1u);
}

// Through the relay proxy pexom asks for the tunnel itself: the relay sees the CONNECT and
// nothing of what is inside.
TEST_F(Inspection, ThroughTheRelayProxyOnlyTheConnectIsSeenByTheRelay) {
    HttpsOrigin origin(ca, {{"/a.html", HttpAnswer(kPage, "Content-Type: text/html\r\n")}});
    TinyproxyProcess tinyproxy({origin.Port()});
    Start("inspect_https=true\nvia-proxy=true\nrelayproxyserver=127.0.0.1\nrelayproxyport=" +
          std::to_string(tinyproxy.Port()) + "\n");
    CurlResult curl = Fetch({origin.Url("/a.html")}, PexomCa());
    ASSERT_EQ(curl.exitCode, 0) << curl.errors << tinyproxy.Log();
    EXPECT_EQ(curl.output.find(kPage), 0u);
    EXPECT_TRUE(pexom->WaitForLine("HTTPS inspected: localhost"));
    ASSERT_TRUE(origin.WaitForRequests(1));
    EXPECT_EQ(origin.Requests()[0].find("GET /a.html HTTP/1.1\r\n"), 0u);
    std::string relayLog = tinyproxy.Log();
    EXPECT_NE(relayLog.find("CONNECT " + origin.Authority()), std::string::npos) << relayLog;
    EXPECT_EQ(relayLog.find("GET "), std::string::npos) << relayLog;

    // A tunnel the relay refuses: its own answer reaches the browser, nothing is inspected.
    HttpsOrigin forbidden(ca, {{"/", HttpAnswer("page")}});
    CurlResult refused = Fetch({forbidden.Url("/")}, PexomCa(), {"--verbose"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.errors.find("< HTTP/1.1 403 Access violation\r\n< Server: tinyproxy"),
              std::string::npos)
        << refused.errors;
    EXPECT_TRUE(
        pexom->WaitForLine("HTTPS not inspected (relay proxy refused the tunnel): localhost"));
    EXPECT_EQ(forbidden.ConnectionCount(), 0u);
}

// Inside a session the filter, the mirror and the off-line mode treat an HTTPS page as they
// treat an HTTP one; the mirror is the HTTPS one, private to the user.
TEST_F(Inspection, InsideTheFilterTheMirrorAndTheOfflineModeReachHttpsPages) {
    HttpsOrigin origin(
        ca, {{"/a.html", HttpAnswer(kPage, "Content-Type: text/html\r\n")},
             {"/secret.html", HttpAnswer("secret", "Cache-Control: private, max-age=60\r\n")},
             {"/nostore.html", HttpAnswer("fresh", "Cache-Control: no-store\r\n")}});
    Start("inspect_https=true\ndetect_winopen=true\n");
    CurlResult curl =
        Fetch({origin.Url("/a.html"), origin.Url("/secret.html"), origin.Url("/nostore.html")},
              PexomCa());
    ASSERT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_EQ(curl.output.find("window.open"), std::string::npos) << curl.output;
    EXPECT_NE(curl.output.find("<p>hello</p>"), std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine("< remote content received successfully >"));
    pexom->Stop();

    std::string mirror = MirrorFolder(origin);
    EXPECT_EQ(ReadTextFile(mirror + "/a.html"), kPage);  // the server's original
    EXPECT_EQ(ModeOf(cache.Path() + "/+https"), 0700u);
    EXPECT_EQ(ModeOf(mirror), 0700u);
    EXPECT_EQ(ModeOf(mirror + "/a.html"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(mirror + "/secret.html"));
    EXPECT_FALSE(std::filesystem::exists(mirror + "/nostore.html"));
    // Never in the HTTP mirror.
    EXPECT_FALSE(
        std::filesystem::exists(cache.Path() + "/localhost+" + std::to_string(origin.Port())));

    // Off line the mirror answers under pexom's leaf, and the server is not asked.
    size_t asked = origin.ConnectionCount();
    Start();
    pexom->SendInput("offline");
    ASSERT_TRUE(pexom->WaitForLine("< Offline mode >"));
    CurlResult offline = Fetch({origin.Url("/a.html")}, PexomCa());
    ASSERT_EQ(offline.exitCode, 0) << offline.errors;
    EXPECT_NE(offline.output.find("<p>hello</p>"), std::string::npos);
    EXPECT_NE(offline.output.find("pexom local CA"), std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine("HTTPS inspected (from the mirror): localhost"));
    CurlResult missing = Fetch({origin.Url("/nostore.html")}, PexomCa());
    EXPECT_EQ(missing.output.find("fresh"), std::string::npos);
    EXPECT_EQ(origin.ConnectionCount(), asked);
    // A host without a mirror is given no leaf: there is no server to verify.
    HttpsOrigin unmirrored(ca, {{"/a.html", HttpAnswer(kPage)}});
    size_t inspected = pexom->CountLines("HTTPS inspected");
    CurlResult refused = Fetch({unmirrored.Url("/a.html")}, PexomCa());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.output.find("pexom local CA"), std::string::npos);
    EXPECT_EQ(pexom->CountLines("HTTPS inspected"), inspected);
    EXPECT_EQ(unmirrored.ConnectionCount(), 0u);
}

// A server out of reach is answered for as plain HTTP is, from its copy: the mirror under
// pexom's leaf, and only for a host that has one.
TEST_F(Inspection, AServerOutOfReachIsAnsweredFromItsMirror) {
    auto origin = std::make_unique<HttpsOrigin>(
        ca, std::map<std::string, std::string>{
                {"/a.html", HttpAnswer(kPage, "Content-Type: text/html\r\n")}});
    std::string url = origin->Url("/a.html");
    Start();
    ASSERT_EQ(Fetch({url}, PexomCa()).exitCode, 0);
    ASSERT_TRUE(pexom->WaitForLine("< remote content received successfully >"));
    origin.reset();
    Start();  // a fresh start knows nothing of the server's address
    pexom->ExpectErrorLine("ERROR: connect() failed.");
    CurlResult curl = Fetch({url}, PexomCa());
    ASSERT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_EQ(curl.output.find(kPage), 0u) << curl.output;
    EXPECT_NE(curl.output.find("pexom local CA"), std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine("HTTPS inspected (from the mirror): localhost"));
}

}  // namespace

}  // namespace pexom
