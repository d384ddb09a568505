// SPDX-License-Identifier: MIT
// Hostile input that reaches the disk: URLs that try to climb out of the cache folder, and
// settings and list files full of junk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"

namespace pexom {

namespace {

namespace fs = std::filesystem;

struct CacheNameCase {
    std::string name;
    std::string path;  // "MARK" stands for a name no other case or run uses
    // The cache file, relative to the host's folder; empty: the URL has none.
    std::string file;
};

void PrintTo(const CacheNameCase& c, std::ostream* out) {
    *out << c.name;
}

// Whatever a URL holds, a stored answer lands inside the cache folder, or nowhere.
class CacheNames : public testing::TestWithParam<CacheNameCase> {};

std::string WithMark(std::string text, const std::string& mark) {
    for (size_t at = text.find("MARK"); at != std::string::npos; at = text.find("MARK", at)) {
        text.replace(at, 4, mark);
    }
    return text;
}

TEST_P(CacheNames, StayInsideTheCacheFolder) {
    const CacheNameCase& c = GetParam();
    std::string mark = "escape" + std::to_string(::getpid());
    TempDir root;
    fs::path cache = fs::path(root.Path()) / "a" / "b" / "c" / "cache";
    fs::create_directories(cache);
    const std::string body = "stored";
    ScriptedOrigin origin(
        {{ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n" + body), Close()}});
    TestSettings settings("cachedir=" + cache.string() + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    pexom.ExpectErrorLine("ERROR: Invalid date!");  // none is sent: never logged

    std::string answer =
        Exchange(settings.port, "GET http://127.0.0.1:" + std::to_string(origin.Port()) +
                                    WithMark(c.path, mark) + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n" + body);
    EXPECT_EQ(pexom.Stop(), 0);

    std::vector<std::string> outside;

    for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
        auto [end, rest] =
            std::mismatch(cache.begin(), cache.end(), entry.path().begin(), entry.path().end());
        if (end != cache.end() && entry.is_regular_file()) {
            outside.push_back(entry.path().string());
        }
    }
    EXPECT_TRUE(outside.empty()) << outside.front();
    for (const fs::path& climbed :
         {fs::path("/tmp") / mark, fs::path("/") / mark, fs::path(root.Path()) / mark}) {
        EXPECT_FALSE(fs::exists(climbed)) << climbed;
    }
    fs::path host = cache / ("127.0.0.1+" + std::to_string(origin.Port()));
    if (c.file.empty()) {
        EXPECT_FALSE(fs::exists(host) && !fs::is_empty(host)) << "a file was stored";
    } else {
        fs::path file = host / WithMark(c.file, mark);
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(ReadTextFile(file.string()), body);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, CacheNames,
    testing::Values(CacheNameCase{"PlainFile", "/dir/MARK.html", "dir/MARK.html"},
                    CacheNameCase{"DotDotSegments", "/../../../../../../../../../tmp/MARK", ""},
                    CacheNameCase{"DotDotAfterAFolder", "/dir/../../MARK", ""},
                    CacheNameCase{"DotDotAtTheEnd", "/dir/..", ""},
                    CacheNameCase{"EscapedDots", "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/MARK", ""},
                    CacheNameCase{"EscapedDotsInCapitals", "/%2E%2E/%2E%2E/MARK", ""},
                    CacheNameCase{"HalfEscapedDots", "/.%2e/.%2e/MARK", ""},
                    CacheNameCase{"EscapedSlashes", "/..%2f..%2f..%2fMARK", "..%2F..%2F..%2FMARK"},
                    CacheNameCase{"EscapedBackslashes", "/..%5c..%5cMARK", "..%5C..%5CMARK"},
                    CacheNameCase{"Backslashes", "/..\\..\\MARK", "..%5C..%5CMARK"},
                    CacheNameCase{"ThreeDots", "/.../MARK", ".../MARK"},
                    // A "." step is refused as a ".." step is: the answer is relayed, not stored.
                    CacheNameCase{"OneDot", "/./MARK", ""},
                    CacheNameCase{"DoubledSlashes", "//dir///MARK", "dir/MARK"},
                    CacheNameCase{"EscapedNul", "/MARK%00.html", "MARK%00.html"},
                    CacheNameCase{"ControlCharacters", "/MARK%01%0a%0d", "MARK%01%0A%0D"},
                    CacheNameCase{"UnsafeCharacters", "/MARK:*\"<>|", "MARK%3A%2A%22%3C%3E%7C"},
                    CacheNameCase{"PercentAtTheEnd", "/MARK%", "MARK_"},
                    CacheNameCase{"PercentAndOneDigit", "/MARK%4", "MARK_"},
                    CacheNameCase{"InvalidEscape", "/MARK%zz", "MARK_"},
                    CacheNameCase{"EscapedLeadByteAndSlash", "/MARK%81/x", "MARK%81/x"},
                    CacheNameCase{"DirectoryGetsIndex", "/MARK/", "MARK/index.html"},
                    // A query's slashes and dots never reach the name: it is hashed.
                    CacheNameCase{"QueryWithSteps", "/MARK.html?x=/../../y",
                                  "MARK?#6e2b110c09e1d21b.html"},
                    CacheNameCase{"NameTooLong", "/MARK" + std::string(400, 'n'), ""},
                    CacheNameCase{"SegmentsTooDeep",
                                  [] {
                                      std::string path = "/MARK";
                                      for (int i = 0; i < 200; ++i) {
                                          path += "/d";
                                      }
                                      return path;
                                  }(),
                                  ""}),
    [](const auto& tested) { return tested.param.name; });

// Settings and list files full of junk: the program starts, reports what it refuses, serves
// a clean request, and stops cleanly.
struct JunkCase {
    std::string name;
    std::string file;  // "pexom.ini" holds the lines after "[general]" and the port
    std::string content;
    std::vector<std::string> errorLines;  // the error lines it may log
};

void PrintTo(const JunkCase& c, std::ostream* out) {
    *out << c.name;
}

class JunkFiles : public testing::TestWithParam<JunkCase> {};

TEST_P(JunkFiles, AreSurvived) {
    const JunkCase& c = GetParam();
    std::unique_ptr<TestSettings> settings;
    if (c.file == "pexom.ini") {
        settings = std::make_unique<TestSettings>(c.content);
    } else {
        settings = std::make_unique<TestSettings>();
        WriteTextFile(settings->folder.File(c.file), c.content);
    }
    ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), Close()}});
    RunningPexom pexom(*settings);
    ASSERT_TRUE(pexom.Started());
    for (const auto& line : c.errorLines) {
        pexom.ExpectErrorLine(line);
    }
    EXPECT_EQ(Exchange(settings->port, "GET " + origin.Url("/clean") + " HTTP/1.1\r\n\r\n"),
              kCleanAnswer);
    EXPECT_EQ(pexom.Stop(), 0);
}

std::string Binary(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::vector<JunkCase> JunkCases() {
    std::vector<JunkCase> cases = {
        {"SettingsWithNuls", "pexom.ini", std::string("cache\0dir=\0\0\nwatch\0=yes\n", 23), {}},
        {"SettingsWithBinaryLines", "pexom.ini", Binary(3000, 1) + "\n", {}},
        {"SettingsWithAHugeLine", "pexom.ini", "x=" + std::string(100000, 'v') + "\n", {}},
        {"SettingsWithHugeValues",
         "pexom.ini",
         "detect_activex=" + std::string(5000, '1') + "\nrelayproxyport=" + std::string(40, '9') +
             "\n",
         {"key 'detect_activex'", "Upstream proxy server's port is invalid"}},
        {"SettingsWithoutLineEnds", "pexom.ini", "access_control=localhost", {}},
        {"SettingsWithCrOnly", "pexom.ini", "a=1\rb=2\rc=3\r", {}},
        {"SettingsWithManySections",
         "pexom.ini",
         "[x]\n[" + std::string(3000, '[') + "\n]]]\n[general]\nwatch=\n",
         {}},
    };
    for (const char* list :
         {"RejectUrls.lst", "CacheUrls1.lst", "FilteringUrls.lst", "NonFilteringUrls.lst",
          "NonProxyHosts.lst", "RandProxies.lst", "SafeClsids.lst"}) {
        std::string base = std::string(list).substr(0, std::string(list).find('.'));
        // Each line of the safe classes that is no class identifier is reported.
        std::vector<std::string> refused;
        if (base == "SafeClsids") {
            refused.push_back("' is not recognized as CLSID.");
        }
        cases.push_back({base + "OfBinaryJunk", list, Binary(20000, 7), refused});
        cases.push_back({base + "WithNulsAndLongLines", list,
                         std::string("a\0b\n", 4) + std::string(70000, 'L') + "\n\n\r\n" +
                             std::string(2000, '\xff') + "\nhost:99999999\n",
                         refused});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Corpus, JunkFiles, testing::ValuesIn(JunkCases()),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace

}  // namespace pexom
