// SPDX-License-Identifier: MIT
// The disk cache through the real binary: which file a URL gets, what is stored and how, the
// claim a second client waits for, answers made from the cache, revalidation, off-line and
// non-cache modes, and what a shortened file or a killed process leaves behind.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cache/http_dates.h"
#include "coded_bodies.h"
#include "corpus.h"
#include "http_text.h"
#include "origin_server.h"

namespace pexom {

namespace {

namespace fs = std::filesystem;

constexpr TimeValue kNovember1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
const std::string kNovember1994Text = "Sun, 06 Nov 1994 08:49:37 GMT";

std::string Ok(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

OriginScript Replies(const std::string& bytes) {
    return {ReadHead(), Send(bytes), Close()};
}

// Bytes 0..254 over and over: a body in which a padding byte 0xFF would stand out.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(i % 255);
    }
    return text;
}

// Every plain file below folder, by its path relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(fs::relative(it->path(), folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Waits until the file holds size bytes: it is renamed into place just after the last bytes
// reach the client.
bool WaitForFile(const std::string& path, size_t size) {
    for (int turn = 0; turn < 250; ++turn) {
        std::error_code error;
        if (fs::is_regular_file(path, error) && fs::file_size(path, error) == size) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

struct FileTimes {
    bool exists = false;
    TimeValue modified = kNoTime;
    TimeValue accessed = kNoTime;
};

FileTimes TimesOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {true, status.st_mtim.tv_sec, status.st_atim.tv_sec};
}

// "HEAD\r\n\r\nBODY" taken apart at the blank line.
struct Message {
    std::string head;
    std::string body;
};

Message Split(const std::string& answer) {
    auto end = answer.find("\r\n\r\n");
    if (end == std::string::npos) {
        return {answer, {}};
    }
    return {answer.substr(0, end + 4), answer.substr(end + 4)};
}

// The head of an answer from the cache, its Date line as "Date: NOW\r\n", and that date;
// kNoTime when the answer has no Date line of the RFC 1123 form.
struct CachedHead {
    std::string head;
    TimeValue date = kNoTime;
};

CachedHead WithDateTaken(std::string head) {
    CachedHead result;
    auto start = head.find("\r\nDate: ");
    if (start == std::string::npos) {
        result.head = head;
        return result;
    }
    start += 8;
    auto end = head.find("\r\n", start);
    std::string date = head.substr(start, end - start);
    TimeValue value = kNoTime;
    if (ParseHttpDate(date, value) && FormatHttpDate(value).View() == date) {
        result.date = value;
    }
    result.head = head.replace(start, end - start, "NOW");
    return result;
}

std::string CachedHeadFor(const std::string& version, size_t length, const std::string& type,
                          const std::string& lastModified) {
    return "HTTP/" + version + " 200 OK\r\nDate: NOW\r\nConnection: close\r\nContent-Length: " +
           std::to_string(length) + "\r\nContent-Type: " + type +
           "\r\nLast-Modified: " + lastModified + "\r\n\r\n";
}

// Whether the file system of folder keeps user extended attributes; the tests that rely on them
// test the fallback without, and say which ran.
bool KeepsAttributes(const std::string& folder) {
    std::string probe = folder + "/attribute probe";
    WriteTextFile(probe, "");
    bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    std::printf("extended attributes under %s: %s\n", folder.c_str(), kept ? "kept" : "none");
    return kept;
}

std::optional<std::string> AttributeOf(const std::string& file, const std::string& name) {
    std::string value(1024, '\0');
    ssize_t got = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<size_t>(got));
    return value;
}

class DiskCache : public testing::Test {
  protected:
    // Starts pexom (stopping the one running) with the cache folder and the given lines, and
    // list files beside the settings.
    void Start(const std::string& lines = "",
               const std::map<std::string, std::string>& listFiles = {}) {
        pexom.reset();
        settings = std::make_unique<TestSettings>("cachedir=" + cache.Path() + "\n" + lines);
        for (const auto& [name, text] : listFiles) {
            WriteTextFile(settings->folder.File(name), text);
        }
        pexom = std::make_unique<RunningPexom>(*settings);
        ASSERT_TRUE(pexom->Started());
    }
    uint16_t Port() const { return settings->port; }

    static std::string Request(const ScriptedOrigin& origin, const std::string& path,
                               const std::string& headers = "", const std::string& method = "GET",
                               const std::string& version = "1.0") {
        return method + " " + origin.Url(path) + " HTTP/" + version + "\r\n" + headers + "\r\n";
    }
    std::string Get(const ScriptedOrigin& origin, const std::string& path,
                    const std::string& headers = "") {
        return Exchange(Port(), Request(origin, path, headers));
    }
    // The folder of a server on a port of the origins' host, below a cache folder.
    static std::string HostFolder(uint16_t port) { return "127.0.0.1+" + std::to_string(port); }
    static std::string HostFolder(const ScriptedOrigin& origin) {
        return HostFolder(origin.Port());
    }
    // The file of a path of the server in the general folder.
    std::string InCache(uint16_t port, const std::string& relative) const {
        return cache.Path() + "/" + HostFolder(port) + "/" + relative;
    }
    std::string InCache(const ScriptedOrigin& origin, const std::string& relative) const {
        return InCache(origin.Port(), relative);
    }
    // A cache file as an earlier download would have left it.
    void Plant(uint16_t port, const std::string& relative, const std::string& content,
               TimeValue modified = kNovember1994) {
        std::string file = InCache(port, relative);
        fs::create_directories(fs::path(file).parent_path());
        WriteTextFile(file, content);
        timeval times[2] = {{static_cast<time_t>(modified), 0}, {static_cast<time_t>(modified), 0}};
        ASSERT_EQ(::utimes(file.c_str(), times), 0);
    }
    void Plant(const ScriptedOrigin& origin, const std::string& relative,
               const std::string& content, TimeValue modified = kNovember1994) {
        Plant(origin.Port(), relative, content, modified);
    }
    void SwitchMode(const std::string& command, const std::string& line) {
        size_t seen = pexom->CountLines(line);
        pexom->SendInput(command);
        ASSERT_TRUE(pexom->WaitForLines(line, seen + 1)) << command;
    }

    TempDir cache;
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<RunningPexom> pexom;
};

// ---- Naming: the file a request leaves under the cache folder ----

struct NameCase {
    const char* name;
    std::string path;  // with the query, as the client asks for it
    std::string file;  // below the host's folder; empty when nothing may be stored
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class CacheNaming : public DiskCache, public testing::WithParamInterface<NameCase> {};

// "?#" and the 16 hexadecimal digits of the query's FNV-1a hash, as the README gives the form.
std::string HashedQuery(const std::string& query) {
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : query) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    char text[20];
    std::snprintf(text, sizeof text, "?#%016llx", static_cast<unsigned long long>(hash));
    return text;
}

TEST_P(CacheNaming, AResponseIsStoredUnderTheNameOfItsUrl) {
    Start();
    const NameCase& c = GetParam();
    ScriptedOrigin origin({Replies(Ok("body of " + std::string(c.name)))});
    std::string answer = Get(origin, c.path);
    EXPECT_EQ(Split(answer).body, "body of " + std::string(c.name));
    EXPECT_TRUE(origin.Received(0).starts_with("GET " + c.path + " HTTP/1.0\r\n"));
    if (c.file.empty()) {
        EXPECT_TRUE(pexom->WaitForLine("method: GET " + origin.Url(c.path)));
        EXPECT_EQ(FilesUnder(cache.Path()), std::vector<std::string>{});
    } else {
        EXPECT_TRUE(pexom->WaitForLine("cacheable: GET " + origin.Url(c.path)));
        EXPECT_EQ(FilesUnder(cache.Path()),
                  std::vector<std::string>{HostFolder(origin) + "/" + c.file});
        EXPECT_EQ(ReadTextFile(InCache(origin, c.file)), "body of " + std::string(c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CacheNaming,
    testing::Values(NameCase{"Root", "/", "index.html"},
                    NameCase{"QueryBeforeTheExtension", "/dir/a.html?x=1", "dir/a?x=1.html"},
                    NameCase{"QueryWithADotHashed", "/a.js?v=1.2", "a?#28a6343a8d9678aa.js"},
                    NameCase{"LongQueryHashed", "/s.html?q=" + std::string(62, 'a'),
                             "s" + HashedQuery("?q=" + std::string(62, 'a')) + ".html"},
                    NameCase{"QueryOfAtMost64Kept", "/s.html?q=" + std::string(61, 'a'),
                             "s?q=" + std::string(61, 'a') + ".html"},
                    NameCase{"QueryWithoutAnExtension", "/search?q=pears", "search?q=pears"},
                    NameCase{"QueryOfAFolder", "/dir/?page=2", "dir/index?page=2.html"},
                    NameCase{"SlashRunsAndBlank", "//dir///b%20c.gif", "dir/b c.gif"},
                    NameCase{"UnsafeCharacters", "/a:b*c", "a%3Ab%2Ac"},
                    NameCase{"TildeDirectory", "/%7euser/", "~user/index.html"},
                    NameCase{"EscapedSlash", "/a%2Fb", "a%2Fb"},
                    NameCase{"NotAnEscape", "/%zz", "_"}, NameCase{"PercentAtEnd", "/a%", "a_"},
                    NameCase{"LetterCaseKept", "/Dir/File.HTML", "Dir/File.HTML"},
                    NameCase{"Utf8", "/docs/%E6%97%A5%E6%9C%AC%E8%AA%9E.html",
                             "docs/\u65e5\u672c\u8a9e.html"},
                    NameCase{"RawShiftJis", "/\x82\xa0.html", "%82%A0.html"},
                    NameCase{"OverlongUtf8", "/%C0%AF.html", "%C0%AF.html"},
                    NameCase{"Utf16Surrogate", "/%ED%A0%80.txt", "%ED%A0%80.txt"},
                    NameCase{"ControlCharacter", "/a%0Ab", "a%0Ab"},
                    NameCase{"PercentKept", "/100%25.html", "100%.html"},
                    NameCase{"PercentBeforeHexEscaped", "/100%2541.html", "100%2541.html"},
                    NameCase{"EscapedShiftJis", "/%82%A0", "%82%A0"},
                    NameCase{"Katakana", "/\xb1\xdf.html", "%B1%DF.html"},
                    NameCase{"DotDotStep", "/a/../b.html", ""},
                    NameCase{"EscapedDotDot", "/%2e%2e/x.html", ""}),
    [](const testing::TestParamInfo<NameCase>& tested) { return std::string(tested.param.name); });

TEST_F(DiskCache, EachPortAndEachQueryHasItsOwnFile) {
    Start();
    ScriptedOrigin first(
        {Replies(Ok("first apples")), Replies(Ok("first pears")), Replies(Ok("first plain"))});
    ScriptedOrigin second({Replies(Ok("second"))});
    ASSERT_NE(first.Port(), second.Port());
    EXPECT_EQ(Split(Get(first, "/s.gif?q=apples")).body, "first apples");
    EXPECT_EQ(Split(Get(first, "/s.gif?q=pears")).body, "first pears");
    // A binary copy is served without asking: never the copy of the same path with a query.
    EXPECT_EQ(Split(Get(first, "/s.gif")).body, "first plain");
    // Nor that of the same path on another port, which is not even asked about it.
    EXPECT_EQ(Split(Get(second, "/s.gif")).body, "second");
    EXPECT_EQ(second.Received(0).find("If-Modified-Since: "), std::string::npos);
    for (const auto& received : {first.Received(0), first.Received(1), first.Received(2)}) {
        EXPECT_EQ(received.find("If-Modified-Since: "), std::string::npos) << received;
    }
    std::vector<std::string> expected = {
        HostFolder(first) + "/s.gif", HostFolder(first) + "/s?q=apples.gif",
        HostFolder(first) + "/s?q=pears.gif", HostFolder(second) + "/s.gif"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesUnder(cache.Path()), expected);
    // Each is now served from its own copy.
    EXPECT_EQ(Split(Get(first, "/s.gif")).body, "first plain");
    EXPECT_EQ(Split(Get(second, "/s.gif")).body, "second");
    EXPECT_EQ(first.ConnectionCount(), 3u);
    EXPECT_EQ(second.ConnectionCount(), 1u);
}

TEST_F(DiskCache, AHashedNameIsServedOnlyForTheUrlKeptWithIt) {
    Start();
    ScriptedOrigin origin({Replies(Ok("version 1.2"))});
    const std::string path = "/app.js?v=1.2";
    const std::string file = InCache(origin, "app?#28a6343a8d9678aa.js");
    EXPECT_EQ(Split(Get(origin, path)).body, "version 1.2");
    EXPECT_TRUE(pexom->WaitForLine("< remote content received successfully >"));
    if (!KeepsAttributes(cache.Path())) {
        EXPECT_EQ(FilesUnder(cache.Path()), std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(AttributeOf(file, "user.xdg.origin.url"), origin.Url(path));
    SwitchMode("offline", "< Offline mode >");
    EXPECT_EQ(Split(Get(origin, path)).body, "version 1.2");
    // Were another query's hash the same, the copy would keep that URL: it is not this one's.
    std::string other = origin.Url("/app.js?v=other");
    ASSERT_EQ(::setxattr(file.c_str(), "user.xdg.origin.url", other.data(), other.size(), 0), 0);
    EXPECT_EQ(Split(Get(origin, path)).body, "// pexom is off line //\r\n");
    EXPECT_EQ(origin.ConnectionCount(), 1u);
}

TEST_F(DiskCache, ANameOfMoreThan249CharactersIsNotStored) {
    Start();
    ScriptedOrigin origin({Replies(Ok("fits")), Replies(Ok("too long"))});
    // The name is the folder, "/127.0.0.1+PORT" and the path; 249 characters are allowed.
    size_t base = cache.Path().size() + 1 + HostFolder(origin).size();
    ASSERT_LT(base + 2, 249u);
    std::string longest = "/" + std::string(249 - base - 1, 'x');
    std::string tooLong = longest + "y";

    EXPECT_EQ(Split(Get(origin, longest)).body, "fits");
    EXPECT_EQ(ReadTextFile(InCache(origin, longest.substr(1))), "fits");
    EXPECT_EQ(InCache(origin, longest.substr(1)).size(), 249u);

    // Still relayed in full, only not stored.
    EXPECT_EQ(Split(Get(origin, tooLong)).body, "too long");
    EXPECT_TRUE(pexom->WaitForLine("Warning: cache filename is too long!"));
    EXPECT_TRUE(pexom->WaitForLine("method: GET " + origin.Url(tooLong)));
    EXPECT_EQ(FilesUnder(cache.Path()),
              std::vector<std::string>{HostFolder(origin) + "/" + longest.substr(1)});
}

TEST_F(DiskCache, AFileOrAFolderInTheWayLeavesTheCacheAsItWas) {
    Start();
    ScriptedOrigin origin({Replies(Ok("file a")), Replies(Ok("folder a")), Replies(Ok("folder b")),
                           Replies(Ok("file b"))});
    // "/a" is a file, so "/a/" cannot have a folder "a".
    EXPECT_EQ(Split(Get(origin, "/a")).body, "file a");
    EXPECT_EQ(Split(Get(origin, "/a/")).body, "folder a");
    // "/b/" is a folder, so "/b" cannot be a file.
    EXPECT_EQ(Split(Get(origin, "/b/")).body, "folder b");
    EXPECT_EQ(Split(Get(origin, "/b")).body, "file b");
    EXPECT_TRUE(origin.WaitForConnections(4));
    EXPECT_EQ(FilesUnder(cache.Path()),
              (std::vector<std::string>{HostFolder(origin) + "/a",
                                        HostFolder(origin) + "/b/index.html"}));
    EXPECT_EQ(ReadTextFile(InCache(origin, "a")), "file a");
    EXPECT_EQ(ReadTextFile(InCache(origin, "b/index.html")), "folder b");
}

// ---- Folders and their lists ----

TEST_F(DiskCache, TheHighestListedFolderWins) {
    TempDir one, three, four;
    std::string missing = one.Path() + "/missing";
    Start("cachedir1=" + one.Path() + "/\ncachedir2=" + missing + "\ncachedir3=" + three.Path() +
              "\ncachedir4=" + four.Path() + "\n",
          {{"CacheUrls1.lst", "127.0.0.1/one/\r\n127.0.0.1/both/\r\n"},
           {"CacheUrls2.lst", "127.0.0.1/two/\r\n"},
           {"CacheUrls3.lst", "127.0.0.1/~three/\r\n"},
           {"CacheUrls4.lst", "127.0.0.1/both/\r\n"}});
    pexom->ExpectErrorLine("Cache directory '" + missing + "' does not exist!");
    EXPECT_TRUE(pexom->WaitForLine("ERROR: Cache directory '" + missing + "' does not exist!"));
    EXPECT_TRUE(pexom->WaitForLine("Cache directory (etc): " + cache.Path()));
    EXPECT_TRUE(pexom->WaitForLine("Cache directory1: " + one.Path() + "/"));
    // Logged as written; the separator is added for use.
    EXPECT_TRUE(pexom->WaitForLine("Cache directory4: " + four.Path()));

    // The path asked for, its folder and its file below the host's folder there.
    const std::vector<std::tuple<std::string, std::string, std::string>> routes = {
        {"/one/a.html", one.Path(), "one/a.html"},
        {"/both/a.html", four.Path(), "both/a.html"},
        // Folder 2 is not in use: its list is ignored.
        {"/two/a.html", cache.Path(), "two/a.html"},
        // "%7e" counts as "~" for the choice of the folder as well.
        {"/%7ethree/a.html", three.Path(), "~three/a.html"},
        {"/other.html", cache.Path(), "other.html"},
    };
    std::vector<OriginScript> scripts;
    for (size_t i = 0; i < routes.size(); ++i) {
        scripts.push_back(Replies(Ok("at " + std::get<0>(routes[i]))));
    }
    ScriptedOrigin origin(scripts);
    for (const auto& [path, folder, file] : routes) {
        EXPECT_EQ(Split(Get(origin, path)).body, "at " + path);
        EXPECT_EQ(ReadTextFile(folder + "/" + HostFolder(origin) + "/" + file), "at " + path)
            << path;
    }
    EXPECT_EQ(FilesUnder(one.Path()), std::vector<std::string>{HostFolder(origin) + "/one/a.html"});
    EXPECT_EQ(FilesUnder(three.Path()),
              std::vector<std::string>{HostFolder(origin) + "/~three/a.html"});
    EXPECT_EQ(FilesUnder(four.Path()),
              std::vector<std::string>{HostFolder(origin) + "/both/a.html"});
    EXPECT_EQ(FilesUnder(cache.Path()),
              (std::vector<std::string>{HostFolder(origin) + "/other.html",
                                        HostFolder(origin) + "/two/a.html"}));
}

TEST_F(DiskCache, WithoutAGeneralFolderOnlyListedUrlsAreStored) {
    TempDir one;
    settings = std::make_unique<TestSettings>("cachedir1=" + one.Path() + "\n");
    WriteTextFile(settings->folder.File("CacheUrls1.lst"), "127.0.0.1/kept/\r\n");
    pexom = std::make_unique<RunningPexom>(*settings);
    ASSERT_TRUE(pexom->Started());
    ScriptedOrigin origin({Replies(Ok("kept")), Replies(Ok("not kept"))});
    EXPECT_EQ(Split(Get(origin, "/kept/a.html")).body, "kept");
    EXPECT_EQ(Split(Get(origin, "/other.html")).body, "not kept");
    EXPECT_TRUE(pexom->WaitForLine("method: GET " + origin.Url("/other.html")));
    EXPECT_EQ(FilesUnder(one.Path()),
              std::vector<std::string>{HostFolder(origin) + "/kept/a.html"});
}

// ---- Storing ----

struct StoreCase {
    const char* name;
    std::string request;   // the head after the request line
    std::string response;  // what the origin answers
    bool stored;
    std::string content;  // of the stored file
    std::vector<std::string> errorLines = {};
    std::string method = "GET";
};

void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.name;
}

class CacheStore : public DiskCache, public testing::WithParamInterface<StoreCase> {};

TEST_P(CacheStore, OnlyACompleteOkBodyIsStoredAsTheClientGetsIt) {
    Start();
    const StoreCase& c = GetParam();
    for (const auto& line : c.errorLines) {
        pexom->ExpectErrorLine(line);
    }
    ScriptedOrigin origin({Replies(c.response)});
    std::string answer = Exchange(Port(), Request(origin, "/page.html", c.request, c.method));
    EXPECT_TRUE(answer.starts_with("HTTP/1.")) << answer;
    for (const auto& line : c.errorLines) {
        EXPECT_TRUE(pexom->WaitForLine(line)) << line;
    }
    if (c.stored) {
        EXPECT_EQ(FilesUnder(cache.Path()),
                  std::vector<std::string>{HostFolder(origin) + "/page.html"});
        EXPECT_EQ(ReadTextFile(InCache(origin, "page.html")), c.content);
    } else {
        EXPECT_EQ(FilesUnder(cache.Path()), std::vector<std::string>{});
    }
}

const std::string kPage = "<html><body>" + std::string(3000, 'p') + "</body></html>";

INSTANTIATE_TEST_SUITE_P(
    Responses, CacheStore,
    testing::Values(
        StoreCase{"WithLength", "", Ok(kPage), true, kPage},
        StoreCase{"UntilClose", "", "HTTP/1.0 200 OK\r\n\r\n" + kPage, true, kPage},
        StoreCase{"ChunkedStoredDecoded", "",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
                  "6\r\n world\r\n0\r\n\r\n",
                  true, "hello world"},
        StoreCase{"GzipStoredDecoded", "", Ok(GzipMember(kPage), "Content-Encoding: gzip\r\n"),
                  true, kPage},
        StoreCase{"GzipUntilCloseStoredDecoded", "",
                  "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + GzipMember(kPage), true,
                  kPage},
        StoreCase{"GzipChunkedStoredDecoded", "",
                  [] {
                      std::string packed = GzipMember(kPage);
                      char size[16];
                      std::snprintf(size, sizeof size, "%zx", packed.size());
                      return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: "
                             "gzip\r\n\r\n" +
                             std::string(size) + "\r\n" + packed + "\r\n0\r\n\r\n";
                  }(),
                  true, kPage},
        // The mirror holds the page itself whatever its codings; a body it could not read, or
        // whose stream failed or was cut, is never stored.
        StoreCase{"DeflateStoredDecoded", "",
                  Ok(Encoded(Coding::Deflate, kPage), "Content-Encoding: deflate\r\n"), true,
                  kPage},
        StoreCase{"BrotliStoredDecoded", "",
                  Ok(Encoded(Coding::Brotli, kPage), "Content-Encoding: br\r\n"), true, kPage},
        StoreCase{"ZstdStoredDecoded", "",
                  Ok(Encoded(Coding::Zstd, kPage), "Content-Encoding: zstd\r\n"), true, kPage},
        StoreCase{"XGzipStoredDecoded", "",
                  Ok(Encoded(Coding::Gzip, kPage), "Content-Encoding: x-gzip\r\n"), true, kPage},
        StoreCase{"StackStoredDecoded", "",
                  Ok(Encoded(CodingStack{Coding::Gzip, Coding::Zstd}, kPage),
                     "Content-Encoding: gzip, zstd\r\n"),
                  true, kPage},
        StoreCase{"UnknownCodingNotStored", "",
                  Ok(Encoded(Coding::Brotli, kPage), "Content-Encoding: compress\r\n"), false, ""},
        StoreCase{"GzipWithAWrongCrcNotStored", "",
                  [] {
                      std::string packed = Encoded(Coding::Gzip, kPage);
                      packed[packed.size() - 8] ^= 1;
                      return Ok(packed, "Content-Encoding: gzip\r\n");
                  }(),
                  false, ""},
        StoreCase{"CorruptBrotliNotStored", "",
                  "HTTP/1.0 200 OK\r\nContent-Encoding: br\r\n\r\n" + std::string(64, '\xff'),
                  false, ""},
        StoreCase{"CutZstdNotStored", "",
                  "HTTP/1.0 200 OK\r\nContent-Encoding: zstd\r\n\r\n" +
                      Encoded(Coding::Zstd, kPage).substr(0, 20),
                  false, ""},
        StoreCase{"NotFound", "", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", false,
                  ""},
        StoreCase{"Redirect", "",
                  "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 5\r\n\r\nmoved", false,
                  ""},
        StoreCase{"PartialContent", "",
                  "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n\r\npart.", false, ""},
        StoreCase{"EmptyBody", "", Ok(""), false, ""},
        StoreCase{"HeadRequest",
                  "",
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
                  false,
                  "",
                  {},
                  "HEAD"},
        StoreCase{"RangeWithNoCache", "Pragma: no-cache\r\nRange: bytes=0-4\r\n", Ok(kPage), false,
                  ""},
        StoreCase{"BrokenChunk",
                  "",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n",
                  false,
                  "",
                  {"ERROR: data chunk is broken",
                   "ERROR: cache file is deleted since data chunk is broken."}}),
    [](const testing::TestParamInfo<StoreCase>& tested) { return std::string(tested.param.name); });

// A body passed on in its coding (not a page) is not the resource itself: it is relayed as it
// came and never mirrored.
TEST_F(DiskCache, ACodedImageIsPassedOnAndNotStored) {
    Start();
    const std::string packed = Encoded(Coding::Gzip, kPage);
    ScriptedOrigin origin({Replies(Ok(packed, "Content-Encoding: gzip\r\n"))});
    EXPECT_EQ(Get(origin, "/logo.gif"),
              "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                  std::to_string(packed.size()) + "\r\n\r\n" + packed);
    EXPECT_TRUE(pexom->WaitForLine("< remote content received successfully >"));
    EXPECT_EQ(FilesUnder(cache.Path()), std::vector<std::string>{});
}

// The mirror keeps the page as the server sent it, and the filter runs on the way out, on
// answers from the cache too, by the settings of the moment: a detection turned off after the
// visit shows the original page from the cache, on line (the server says it has not changed)
// and off line; turned on again, the copy is neutralised again. Nothing is fetched again.
TEST_F(DiskCache, TheMirrorKeepsTheOriginalAndTheFilterRunsOnEveryAnswer) {
    const std::string page = "<html><script>\nw = window.open(\"a\");\n</script></html>\n";
    const std::string neutralised = "<html><script>\nw = 1; //w.0pen(\"a\");\n</script></html>\n";
    const std::string notModified = "HTTP/1.1 304 Not Modified\r\n\r\n";
    Start("detect_winopen=true\n");
    ScriptedOrigin origin({Replies(Ok(Encoded(Coding::Brotli, page),
                                      "Content-Type: text/html\r\nContent-Encoding: br\r\n")),
                           Replies(notModified), Replies(notModified)});
    EXPECT_EQ(Split(Get(origin, "/popup.html")).body, neutralised);
    const std::string file = InCache(origin, "popup.html");
    ASSERT_TRUE(WaitForFile(file, page.size()));
    EXPECT_EQ(ReadTextFile(file), page);
    const std::string cachedHead = CachedHeadFor(
        "1.0", page.size(), "text/html", FormatHttpDate(TimesOf(file).modified).View().data());

    size_t revalidations = 0;
    for (const auto& [detection, expected] : {std::pair("detect_winopen=false\n", page),
                                              std::pair("detect_winopen=true\n", neutralised)}) {
        Start(detection);
        for (bool offline : {false, true}) {
            SCOPED_TRACE(std::string(detection) + (offline ? "off line" : "on line"));
            if (offline) {
                SwitchMode("offline", "< Offline mode >");
            } else {
                ++revalidations;
            }
            Message answer = Split(Get(origin, "/popup.html"));
            EXPECT_EQ(WithDateTaken(answer.head).head, cachedHead);
            EXPECT_EQ(answer.body, expected);
            if (!offline) {
                EXPECT_NE(origin.Received(revalidations).find("If-Modified-Since: "),
                          std::string::npos);
            }
        }
    }
    EXPECT_EQ(ReadTextFile(file), page);
    EXPECT_EQ(origin.ConnectionCount(), 3u);
    // The hit of each answer from the cache is logged with its URL (the last start's two).
    EXPECT_TRUE(pexom->WaitForLines(
        "disabled window.open: " + origin.Url("/popup.html") + " (detect_winopen is on)", 2));
}

TEST_F(DiskCache, TheFileTimeIsLastModifiedOrTheWritingTime) {
    Start();
    pexom->ExpectErrorLine("ERROR: Invalid date!");
    ScriptedOrigin origin(
        {Replies(Ok("dated", "Last-Modified: " + kNovember1994Text + "\r\n")),
         Replies(Ok("two-digit year", "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n")),
         Replies(Ok("undated")), Replies(Ok("bad date", "Last-Modified: tomorrow\r\n"))});
    Get(origin, "/dated.html");
    Get(origin, "/rfc850.html");
    TimeValue before = std::time(nullptr);
    Get(origin, "/undated.html");
    Get(origin, "/bad.html");
    TimeValue after = std::time(nullptr);
    EXPECT_TRUE(pexom->WaitForLine("ERROR: Invalid date!"));

    for (const char* name : {"dated.html", "rfc850.html"}) {
        FileTimes times = TimesOf(InCache(origin, name));
        EXPECT_TRUE(times.exists) << name;
        EXPECT_EQ(times.modified, kNovember1994) << name;
        EXPECT_EQ(times.accessed, kNovember1994) << name;
    }
    // The file system's clock may lag the system clock by a tick.
    for (const char* name : {"undated.html", "bad.html"}) {
        FileTimes times = TimesOf(InCache(origin, name));
        EXPECT_TRUE(times.exists) << name;
        EXPECT_GE(times.modified, before - 1) << name;
        EXPECT_LE(times.modified, after + 1) << name;
    }
}

TEST_F(DiskCache, ALostConnectionMidBodyLeavesNoFileAndTheOldCopyIsGone) {
    Start();
    ScriptedOrigin origin(
        {Replies(Ok("old copy")),
         Replies("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(400, 'n'))});
    EXPECT_EQ(Split(Get(origin, "/lost.html")).body, "old copy");
    EXPECT_EQ(ReadTextFile(InCache(origin, "lost.html")), "old copy");

    Get(origin, "/lost.html");
    EXPECT_TRUE(pexom->WaitForLine("connection is lost, deleted: " + InCache(origin, "lost.html")));
    EXPECT_EQ(FilesUnder(cache.Path()), std::vector<std::string>{});
}

// A client that leaves a download: a rest below 50,000 bytes is still fetched and stored.
TEST_F(DiskCache, AClientLeavingADownloadLeavesAFileOnlyWhenLittleWasLeft) {
    Start();
    std::string little = Pattern(60000);
    std::string much = Pattern(200000);
    ScriptedOrigin origin(
        {{ReadHead(),
          Send("HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n" + little.substr(0, 20000)),
          Pause(2s), Send(little.substr(20000)), Close()},
         {ReadHead(),
          Send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + much.substr(0, 20000)),
          Pause(20s)}});
    for (const std::string path : {"/little.html", "/much.html"}) {
        RawClient client(Port());
        ASSERT_TRUE(client.Send(Request(origin, path)));
        client.ReadUntil("\r\n\r\n");
        ASSERT_EQ(client.ReadCount(20000).size(), 20000u) << path;
    }
    EXPECT_TRUE(pexom->WaitForLine("remain size is less than 50KB, continue receiving..."));
    EXPECT_TRUE(pexom->WaitForLine("remain size exceeds 50KB, disconnecting..."));
    EXPECT_TRUE(pexom->WaitForLine("connection is lost, deleted: " + InCache(origin, "much.html")));
    EXPECT_TRUE(origin.WaitForScriptDone(0));
    EXPECT_TRUE(pexom->WaitForLine("< remote content received successfully >"));
    EXPECT_TRUE(WaitForFile(InCache(origin, "little.html"), little.size()));
    EXPECT_EQ(ReadTextFile(InCache(origin, "little.html")), little);
    EXPECT_EQ(FilesUnder(cache.Path()),
              std::vector<std::string>{HostFolder(origin) + "/little.html"});
}

// ---- The claim: one writer per URL; readers wait only for a writer ----

// A writer held at its origin holds its own URL alone: another query of the path, and the same
// URL on another port, are answered in full meanwhile.
TEST_F(DiskCache, AWriterHoldsOnlyItsOwnUrl) {
    Start();
    auto gate = std::make_shared<OriginGate>();
    ScriptedOrigin first({{ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"),
                           AwaitGate(gate), Send("67890"), Close()},
                          Replies(Ok("client two"))});
    ScriptedOrigin second({{ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde"),
                            AwaitGate(gate), Send("fghij"), Close()}});
    RawClient one(Port());
    ASSERT_TRUE(one.Send(Request(first, "/poll?client=1")));
    ASSERT_TRUE(one.ReadUntil("12345").ends_with("12345"));
    RawClient otherPort(Port());
    ASSERT_TRUE(otherPort.Send(Request(second, "/poll?client=1")));
    ASSERT_TRUE(otherPort.ReadUntil("abcde").ends_with("abcde"));

    // Both writers are held at their origins.
    EXPECT_EQ(Split(Get(first, "/poll?client=2")).body, "client two");
    EXPECT_FALSE(first.WaitForScriptDone(0, 0ms));
    EXPECT_FALSE(second.WaitForScriptDone(0, 0ms));

    gate->Open();
    EXPECT_EQ(one.ReadAll(), "67890");
    EXPECT_EQ(otherPort.ReadAll(), "fghij");
    EXPECT_TRUE(WaitForFile(InCache(first, "poll?client=1"), 10));
    EXPECT_TRUE(WaitForFile(InCache(second, "poll?client=1"), 10));
    EXPECT_EQ(ReadTextFile(InCache(first, "poll?client=1")), "1234567890");
    EXPECT_EQ(ReadTextFile(InCache(second, "poll?client=1")), "abcdefghij");
    EXPECT_EQ(ReadTextFile(InCache(first, "poll?client=2")), "client two");
}

// A reader that does not read holds nobody up: another reader of the same copy gets it whole
// meanwhile (the first one's answer is far larger than the sockets can buffer).
TEST_F(DiskCache, ReadersOfOneCopyDoNotWaitForEachOther) {
    Start();
    ScriptedOrigin origin(std::vector<OriginScript>{});
    const std::string document = Pattern(64 << 20);
    Plant(origin, "big.pdf", document);
    RawClient stalled(Port());
    ASSERT_TRUE(stalled.Send(Request(origin, "/big.pdf")));
    ASSERT_TRUE(stalled.ReadUntil("\r\n\r\n").ends_with("\r\n\r\n"));

    Message answer = Split(Exchange(Port(), Request(origin, "/big.pdf"), 60s));
    EXPECT_EQ(answer.body.size(), document.size());
    EXPECT_TRUE(answer.body == document);
    EXPECT_EQ(stalled.ReadCount(document.size(), 60s).size(), document.size());
    EXPECT_EQ(origin.ConnectionCount(), 0u);
}

TEST_F(DiskCache, ASecondClientWaitsForTheFirstAndThenRevalidates) {
    Start();
    std::string body = std::string(2000, 'a') + std::string(2000, 'b');
    ScriptedOrigin origin({{ReadHead(),
                            Send("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\nLast-Modified: " +
                                 kNovember1994Text + "\r\n\r\n" + body.substr(0, 2000)),
                            Pause(1s), Send(body.substr(2000)), Close()},
                           Replies("HTTP/1.1 304 Not Modified\r\n\r\n")});
    RawClient first(Port());
    ASSERT_TRUE(first.Send(Request(origin, "/wait.html")));
    ASSERT_TRUE(first.ReadUntil(body.substr(0, 2000)).ends_with(body.substr(0, 2000)));

    // The second asks while the first is still in the middle of its body.
    RawClient second(Port());
    ASSERT_TRUE(second.Send(Request(origin, "/wait.html")));
    EXPECT_EQ(first.ReadAll(), body.substr(2000));

    Message answer = Split(second.ReadAll());
    EXPECT_EQ(answer.body, body);
    EXPECT_EQ(WithDateTaken(answer.head).head,
              CachedHeadFor("1.0", 4000, "text/html", kNovember1994Text));
    ASSERT_TRUE(origin.WaitForConnections(2));
    // Its request carries the complete copy the first left.
    EXPECT_NE(
        origin.Received(1).find("If-Modified-Since: " + kNovember1994Text + "; length=4000\r\n"),
        std::string::npos)
        << origin.Received(1);
    EXPECT_TRUE(pexom->WaitForLine("cached: GET " + origin.Url("/wait.html")));
}

// ---- Answers from the cache ----

TEST_F(DiskCache, ARevalidatedPageAnsweredNotModifiedComesFromTheCacheInFull) {
    Start();
    std::string page = Pattern(10000);
    ScriptedOrigin origin({Replies(Ok(page, "Last-Modified: " + kNovember1994Text + "\r\n")),
                           Replies("HTTP/1.1 304 Not Modified\r\nDate: x\r\n\r\n"),
                           Replies("HTTP/1.1 304 Not Modified\r\n\r\n")});
    Get(origin, "/");
    ASSERT_EQ(ReadTextFile(InCache(origin, "index.html")), page);

    for (const std::string version : {"1.1", "1.0"}) {
        TimeValue before = std::time(nullptr);
        Message answer = Split(
            Exchange(Port(), Request(origin, "/", "If-Modified-Since: x\r\n", "GET", version)));
        TimeValue after = std::time(nullptr);
        CachedHead head = WithDateTaken(answer.head);
        EXPECT_EQ(head.head, CachedHeadFor(version, 10000, "text/html", kNovember1994Text));
        EXPECT_GE(head.date, before - 1);
        EXPECT_LE(head.date, after + 1);
        // 4096, 4096 and 1808 bytes, ending with the connection.
        EXPECT_EQ(answer.body, page);
    }
    // The client's own condition gives way to the one of the cached copy.
    std::string asked = origin.Received(1);
    EXPECT_NE(asked.find("\r\nIf-Modified-Since: " + kNovember1994Text + "; length=10000\r\n"),
              std::string::npos)
        << asked;
    EXPECT_EQ(asked.find("If-Modified-Since: x"), std::string::npos) << asked;
}

struct RevalidationCase {
    const char* name;
    std::string path;
    std::string headers;
    std::string file;     // the cache file of the path
    std::string content;  // of the cache file
    bool revalidated;
};

void PrintTo(const RevalidationCase& c, std::ostream* out) {
    *out << c.name;
}

class CacheRevalidation : public DiskCache, public testing::WithParamInterface<RevalidationCase> {};

TEST_P(CacheRevalidation, OnlyStaticCopiesMakeTheRequestConditional) {
    Start();
    const RevalidationCase& c = GetParam();
    ScriptedOrigin origin({Replies(Ok("fresh"))});
    Plant(origin, c.file, c.content);
    EXPECT_EQ(Split(Get(origin, c.path, c.headers)).body, "fresh");
    std::string line = "If-Modified-Since: " + kNovember1994Text +
                       "; length=" + std::to_string(c.content.size()) + "\r\n";
    std::string asked = origin.Received(0);
    if (c.revalidated) {
        EXPECT_NE(asked.find("\r\n" + line), std::string::npos) << asked;
    } else {
        EXPECT_EQ(asked.find("If-Modified-Since"), std::string::npos) << asked;
    }
    // A full answer replaces the copy.
    EXPECT_EQ(ReadTextFile(InCache(origin, c.file)), "fresh");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CacheRevalidation,
    testing::Values(
        RevalidationCase{"Page", "/r.html", "", "r.html", "cached copy", true},
        RevalidationCase{"Folder", "/dir/", "", "dir/index.html", "cached copy", true},
        RevalidationCase{"BinaryWithQuery", "/r.pdf?x=1", "", "r?x=1.pdf", "cached copy", true},
        RevalidationCase{"DynamicCgi", "/a.cgi?x=1", "", "a?x=1.cgi", "cached copy", false},
        RevalidationCase{"DynamicPhp3", "/a.php3", "", "a.php3", "cached copy", false},
        RevalidationCase{"NoCache", "/r.html", "Pragma: no-cache\r\n", "r.html", "cached copy",
                         false},
        RevalidationCase{"BinaryWithNoCache", "/r.pdf", "Pragma: no-cache\r\n", "r.pdf",
                         "cached copy", false},
        RevalidationCase{"EmptyCopy", "/r.html", "", "r.html", "", false}),
    [](const testing::TestParamInfo<RevalidationCase>& tested) {
        return std::string(tested.param.name);
    });

TEST_F(DiskCache, ABinaryCopyIsServedWithoutAskingTheServer) {
    Start();
    std::string document = Pattern(5000);
    ScriptedOrigin origin(std::vector<OriginScript>{});
    Plant(origin, "doc.pdf", document);
    Plant(origin, "song.mp3", "sound", 1000000000);
    for (const auto& [path, type, length, date] :
         std::vector<std::tuple<std::string, std::string, size_t, std::string>>{
             {"/doc.pdf", "application/pdf", 5000, kNovember1994Text},
             {"/song.mp3", "audio/mpeg", 5, "Sun, 09 Sep 2001 01:46:40 GMT"}}) {
        Message answer = Split(Get(origin, path));
        EXPECT_EQ(WithDateTaken(answer.head).head, CachedHeadFor("1.0", length, type, date));
        EXPECT_EQ(answer.body, ReadTextFile(InCache(origin, path.substr(1))));
        EXPECT_TRUE(pexom->WaitForLine("cached: GET " + origin.Url(path)));
    }
    EXPECT_EQ(origin.ConnectionCount(), 0u);
}

// What a browser is sent for each kind of file of a page, and what its copy comes back as.
TEST_F(DiskCache, ACopyComesBackWithTheTypeTheServerSent) {
    Start();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/site/style.css", "text/css; charset=utf-8"},
        {"/site/app.js?v=3", "text/javascript"},
        {"/site/logo.svg", "image/svg+xml"},
        {"/site/photo.webp", "image/webp"},
        {"/site/font.woff2", "font/woff2"},
        {"/site/data", "application/json"},
        // Not what the name says: the server's word is kept.
        {"/site/notes.html", "text/plain"},
    };
    std::vector<OriginScript> scripts;
    for (const auto& [path, type] : files) {
        scripts.push_back(Replies(Ok("body of " + path, "Content-Type: " + type + "\r\n")));
    }
    ScriptedOrigin origin(scripts);
    for (size_t i = 0; i < files.size(); ++i) {
        Message answer = Split(Get(origin, files[i].first));
        EXPECT_NE(answer.head.find("\r\nContent-Type: " + files[i].second + "\r\n"),
                  std::string::npos)
            << answer.head;
        // Stored by the time the proxy says the body is complete.
        EXPECT_TRUE(pexom->WaitForLines("< remote content received successfully >", i + 1));
    }
    bool kept = KeepsAttributes(cache.Path());
    SwitchMode("offline", "< Offline mode >");
    for (const auto& [path, type] : files) {
        Message answer = Split(Get(origin, path));
        EXPECT_EQ(answer.body, "body of " + path);
        if (kept) {
            EXPECT_NE(answer.head.find("\r\nContent-Type: " + type + "\r\n"), std::string::npos)
                << path << ": " << answer.head;
        }
    }
    EXPECT_EQ(origin.ConnectionCount(), files.size());
}

// A copy kept before its URL was listed, or before banners were refused, is never shown.
TEST_F(DiskCache, TheListAndTheBannerRuleComeBeforeTheCopy) {
    ScriptedOrigin origin(std::vector<OriginScript>{});
    Start("prohibit_ads=true\n", {{"RejectUrls.lst", "127.0.0.1/listed/\n"}});
    Plant(origin, "ads/x.gif", "cached banner");
    Plant(origin, "listed/y.gif", "cached listed image");
    Plant(origin, "plain/z.gif", "cached image");
    for (bool offline : {false, true}) {
        if (offline) {
            SwitchMode("offline", "< Offline mode >");
        }
        EXPECT_EQ(Get(origin, "/ads/x.gif"), kRefusedImage) << offline;
        EXPECT_EQ(Get(origin, "/listed/y.gif"), kRefusedImage) << offline;
        EXPECT_EQ(Split(Get(origin, "/plain/z.gif")).body, "cached image") << offline;
    }
    // Asked for fresh off line, a banner has no server to go to: it is refused all the same.
    EXPECT_EQ(Get(origin, "/ads/x.gif", "Pragma: no-cache\r\n"), kRefusedImage);
    EXPECT_TRUE(pexom->WaitForLines("banner: GET " + origin.Url("/ads/x.gif"), 3));
    EXPECT_TRUE(pexom->WaitForLines("rejected: GET " + origin.Url("/listed/y.gif"), 2));
    EXPECT_EQ(origin.ConnectionCount(), 0u);
    // On line it goes to its server, and its copy does not stand in for one that gives no
    // answer.
    SwitchMode("offline", "< Online mode >");
    pexom->ExpectErrorLine("ERROR: no answer from remote host.");
    std::string fresh = Get(origin, "/ads/x.gif", "Pragma: no-cache\r\n");
    EXPECT_TRUE(fresh.starts_with(AnswerStatusLineOf(502))) << fresh;
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    // With banners allowed the same copy answers.
    Start("prohibit_ads=false\n");
    EXPECT_EQ(Split(Get(origin, "/ads/x.gif")).body, "cached banner");
    EXPECT_EQ(origin.ConnectionCount(), 1u);
}

// ---- Modes ----

TEST_F(DiskCache, OffLineTheCacheAloneAnswers) {
    Start();
    ScriptedOrigin origin(std::vector<OriginScript>{});
    Plant(origin, "page.html", "cached page");
    Plant(origin, "style.css", "cached style");
    SwitchMode("offline", "< Offline mode >");

    Message page = Split(Get(origin, "/page.html"));
    EXPECT_EQ(WithDateTaken(page.head).head,
              CachedHeadFor("1.0", 11, "text/html", kNovember1994Text));
    EXPECT_EQ(page.body, "cached page");
    EXPECT_EQ(Split(Get(origin, "/style.css", "Pragma: no-cache\r\n")).body, "cached style");

    EXPECT_EQ(Get(origin, "/absent.html"),
              ErrorAnswerOf(504, ErrorPageOf("pexom is off line",
                                             "not in the cache: " + origin.Url("/absent.html") +
                                                 " (pexom is off line)")));
    EXPECT_TRUE(pexom->WaitForLine("not available: GET " + origin.Url("/absent.html")));
    // Another URL's copy never answers.
    EXPECT_NE(Get(origin, "/page.html?q=1").find("not in the cache"), std::string::npos);

    pexom->ExpectErrorLine("ERROR: POST and HEAD need an internet connection (pexom is off line).");
    EXPECT_NE(Exchange(Port(), Request(origin, "/page.html", "", "HEAD"))
                  .find("POST and HEAD need an internet connection"),
              std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine(
        "ERROR: POST and HEAD need an internet connection (pexom is off line)."));
    EXPECT_EQ(origin.ConnectionCount(), 0u);
}

TEST_F(DiskCache, InNonCacheModeNothingIsStoredNorServed) {
    Start();
    ScriptedOrigin origin({Replies(Ok("from the server")), Replies(Ok("new page"))});
    Plant(origin, "doc.pdf", "cached document");
    SwitchMode("noncache", "< Cache is temporarily disabled >");

    EXPECT_EQ(Split(Get(origin, "/doc.pdf")).body, "from the server");
    EXPECT_TRUE(pexom->WaitForLine("method: GET " + origin.Url("/doc.pdf")));
    EXPECT_EQ(origin.Received(0).find("If-Modified-Since"), std::string::npos);
    EXPECT_EQ(Split(Get(origin, "/new.html")).body, "new page");
    EXPECT_EQ(FilesUnder(cache.Path()), std::vector<std::string>{HostFolder(origin) + "/doc.pdf"});
    EXPECT_EQ(ReadTextFile(InCache(origin, "doc.pdf")), "cached document");

    SwitchMode("noncache", "< Cache is enabled >");
    EXPECT_EQ(Split(Get(origin, "/doc.pdf")).body, "cached document");
    EXPECT_EQ(origin.ConnectionCount(), 2u);
}

TEST_F(DiskCache, AnUnreachableServerLeavesTheCacheToAnswer) {
    Start();
    uint16_t nobody = FreePort();
    Plant(nobody, "page.html", "cached page");
    std::string url = "http://127.0.0.1:" + std::to_string(nobody);
    pexom->ExpectErrorLine("ERROR: connect() failed.");

    Message page = Split(Exchange(Port(), "GET " + url + "/page.html HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(WithDateTaken(page.head).head,
              CachedHeadFor("1.1", 11, "text/html", kNovember1994Text));
    EXPECT_EQ(page.body, "cached page");
    EXPECT_TRUE(pexom->WaitForLine("cached: GET " + url + "/page.html"));

    std::string absent = Exchange(Port(), "GET " + url + "/absent.html HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(absent.starts_with(AnswerStatusLineOf(502))) << absent;
    EXPECT_NE(absent.find("Connection failed"), std::string::npos) << absent;
    EXPECT_TRUE(pexom->WaitForLine("ERROR: connect() failed."));
}

// A server that takes the request and closes without a byte, or inside its head, is no better
// than one that cannot be reached: a GET with a copy gets the copy, any other the proxy's 502.
TEST_F(DiskCache, AServerThatClosesWithoutAnAnswerLeavesTheCacheToAnswer) {
    Start();
    // The second server closes inside its head: that is no answer either.
    ScriptedOrigin origin({{ReadHead(), Close()},
                           {ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Type: text/ht"), Close()},
                           {ReadHead(), Close()}});
    Plant(origin, "page.html", "cached page");
    pexom->ExpectErrorLine("ERROR: no answer from remote host.");

    for (int i = 0; i < 2; ++i) {
        Message page = Split(Get(origin, "/page.html"));
        EXPECT_EQ(WithDateTaken(page.head).head,
                  CachedHeadFor("1.0", 11, "text/html", kNovember1994Text));
        EXPECT_EQ(page.body, "cached page");
        EXPECT_EQ(ReadTextFile(InCache(origin, "page.html")), "cached page");
    }

    std::string absent = Get(origin, "/absent.html");
    EXPECT_TRUE(absent.starts_with(AnswerStatusLineOf(502))) << absent;
    EXPECT_NE(absent.find("No answer from server"), std::string::npos) << absent;
    EXPECT_EQ(origin.ConnectionCount(), 3u);
    EXPECT_TRUE(pexom->WaitForLine("ERROR: no answer from remote host."));
}

// ---- What damage to a file or the process leaves ----

TEST_F(DiskCache, AFileShortenedBeforeTheHitIsServedAsItIs) {
    Start();
    std::string page = Pattern(10000);
    ScriptedOrigin origin({Replies(Ok(page))});
    Get(origin, "/short.pdf");
    ASSERT_EQ(ReadTextFile(InCache(origin, "short.pdf")), page);
    ASSERT_EQ(::truncate(InCache(origin, "short.pdf").c_str(), 3000), 0);

    std::string answer = Get(origin, "/short.pdf");
    Message message = Split(answer);
    EXPECT_NE(message.head.find("\r\nContent-Length: 3000\r\n"), std::string::npos) << answer;
    EXPECT_EQ(message.body, page.substr(0, 3000));
}

TEST_F(DiskCache, AFileShortenedWhileItIsServedEndsTheAnswerEarly) {
    Start();
    // Far more than the socket buffers hold, so the answer is still going out when the file
    // is cut.
    constexpr size_t kSize = 32 << 20;
    constexpr size_t kCut = 1 << 20;
    std::string content = Pattern(kSize);
    ScriptedOrigin origin(std::vector<OriginScript>{});
    Plant(origin, "big.zip", content);
    RawClient client(Port());
    ASSERT_TRUE(client.Send(Request(origin, "/big.zip")));
    std::string head = client.ReadUntil("\r\n\r\n");
    ASSERT_NE(head.find("\r\nContent-Length: " + std::to_string(kSize) + "\r\n"), std::string::npos)
        << head;
    ASSERT_EQ(::truncate(InCache(origin, "big.zip").c_str(), kCut), 0);

    std::string body = client.ReadAll(30s);
    EXPECT_TRUE(client.IsClosed());
    // What went out before the cut, at least the file's new length: the file's own bytes,
    // neither padding nor zeros.
    EXPECT_GE(body.size(), kCut);
    EXPECT_LT(body.size(), kSize);
    auto differs = std::mismatch(body.begin(), body.end(), content.begin()).first;
    EXPECT_EQ(differs - body.begin(), static_cast<long>(body.size()))
        << "the body is not the file's start";
}

TEST_F(DiskCache, AKillMidDownloadLeavesNoFileUnderTheCacheName) {
    Start();
    std::string page = Pattern(4000);
    // One server for both processes: the same URL, so the same cache name.
    ScriptedOrigin origin(
        {{ReadHead(),
          Send("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + page.substr(0, 1500)),
          Pause(20s)},
         Replies(Ok(page))});
    {
        RawClient client(Port());
        ASSERT_TRUE(client.Send(Request(origin, "/killed.html")));
        ASSERT_TRUE(client.ReadUntil(page.substr(0, 1500)).ends_with(page.substr(0, 1500)));
        pexom->Signal(SIGKILL);
        EXPECT_EQ(pexom->WaitForExit(), 128 + SIGKILL);
        EXPECT_FALSE(fs::exists(InCache(origin, "killed.html")));
        // Only the body's temporary file is left, under a name no URL can have.
        std::vector<std::string> left = FilesUnder(cache.Path());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(left[0], HostFolder(origin) + "/killed.html");
    }

    // A new process never serves what is left, and replaces it with the next download.
    Start();
    SwitchMode("offline", "< Offline mode >");
    EXPECT_NE(Get(origin, "/killed.html").find("not in the cache"), std::string::npos);
    EXPECT_TRUE(pexom->WaitForLine("not available: GET " + origin.Url("/killed.html")));
    SwitchMode("offline", "< Online mode >");
    EXPECT_EQ(Split(Get(origin, "/killed.html")).body, page);
    EXPECT_EQ(FilesUnder(cache.Path()),
              std::vector<std::string>{HostFolder(origin) + "/killed.html"});
    EXPECT_EQ(ReadTextFile(InCache(origin, "killed.html")), page);
}

}  // namespace

}  // namespace pexom
