// SPDX-License-Identifier: MIT
#include "cache/resource_kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>

#include "relay_test_client.h"

namespace pexom {

namespace {

struct PathCase {
    const char* path;
    int kind;
    bool dynamic;  // the same text taken as a cache file name
};

TEST(ResourceKinds, KindAndDynamicNameByLastExtension) {
    const PathCase cases[] = {
        {"/a/b.GIF", 11, false},
        {"/a.b/c", 2, false},  // the dot lies before the last '/'
        {"/a/", 2, false},
        {"/", 2, false},
        {"", 2, false},
        {"/x.tar.gz", 31, false},
        {"/setup.exe", 27, true},
        {"/test.php3", 2, true},
        {"/index.php", 2, false},
        {"/cgi-bin/a.cgi", 2, true},
        {"/a/B.Pl", 2, true},
        {"/board.BBS", 2, true},
        {"/db.nsf", 2, true},
        {"/a/b.", 2, false},    // an empty extension matches no row
        {"/a/.htm", 2, false},  // a name that is all extension still has one
        {"/a/.css", 3, false},
        {"/a/b.htmlx", 2, false},
        {"/a/b.exe.txt", 1, false},
        {"/a/b.txt.exe", 27, true},
        {"/cache/host/dir/index.html", 2, false},
        {"no-slash.gif", 2, false},  // a path has its name after a '/'
        {"setup.exe", 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentKindOfPath(c.path), c.kind) << c.path;
        EXPECT_EQ(IsDynamicFileName(c.path), c.dynamic) << c.path;
    }
}

// Every row in its place: written out here independently of the table, so a row dropped,
// moved or given the wrong kind shows.
TEST(ResourceKinds, EveryRowReachedInTableOrder) {
    const std::pair<const char*, int> rows[] = {
        {"txt", 1},   {"doc", 1},  {"htm", 2},  {"html", 2}, {"shtml", 2}, {"cgi", 2},
        {"pl", 2},    {"asp", 2},  {"css", 3},  {"js", 3},   {"class", 4}, {"pdf", 6},
        {"dcr", 7},   {"dir", 7},  {"dxr", 7},  {"swf", 8},  {"bmp", 10},  {"gif", 11},
        {"jpeg", 12}, {"jpg", 12}, {"png", 13}, {"xbm", 14}, {"mid", 16},  {"rmi", 16},
        {"mp3", 17},  {"au", 18},  {"wav", 19}, {"avi", 21}, {"mp2", 22},  {"mpe", 22},
        {"mpeg", 22}, {"mpg", 22}, {"mov", 23}, {"ra", 24},  {"ram", 24},  {"rm", 25},
        {"wmv", 27},  {"exe", 27}, {"lzh", 28}, {"lha", 28}, {"zip", 29},  {"tar", 30},
        {"gz", 31},   {"tgz", 32}, {"bz2", 33},
    };
    ASSERT_EQ(std::size(rows), kResourceKinds.size());
    for (size_t i = 0; i < kResourceKinds.size(); ++i) {
        const auto& [extension, kind] = rows[i];
        EXPECT_EQ(kResourceKinds[i].extension, extension) << "row " << i;
        std::string upper = extension;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(ContentKindOfPath(std::string("/d/f.") + extension), kind) << extension;
        EXPECT_EQ(ContentKindOfPath("/d.x/F." + upper), kind) << upper;
    }
}

// Where each kind falls against the thresholds that scanning, cache answers and gzip use; the
// gaps and the kind before a path is known included.
TEST(ResourceKinds, ThresholdsPerKind) {
    struct Case {
        int kind;
        bool scriptOrStyle;
        bool scannable;
        bool binary;
        bool gzip;
    };
    const Case cases[] = {
        {1, false, true, false, true},   {2, false, true, false, true},
        {3, true, true, false, true},    {4, false, true, false, true},
        {5, false, false, false, true},  {6, false, false, true, true},
        {29, false, false, true, true},  {30, false, false, true, false},
        {33, false, false, true, false}, {kUnsetResourceKind, false, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsScriptOrStyle(c.kind), c.scriptOrStyle) << c.kind;
        EXPECT_EQ(IsScannableKind(c.kind), c.scannable) << c.kind;
        EXPECT_EQ(IsBinaryKind(c.kind), c.binary) << c.kind;
        EXPECT_EQ(AcceptsGzip(c.kind), c.gzip) << c.kind;
    }
}

// The kind comes from the URL path alone, neither its query nor its decoded escapes: the server
// is offered gzip for every kind but the archives.
TEST(RequestKindTest, KindFromThePathDecidesTheCodingAsked) {
    struct Case {
        const char* path;
        const char* coding;
    };
    const Case cases[] = {
        {"/cgi-bin/a.cgi?x=1.tar", "gzip"}, {"/a.tar?x=1.gif", "identity"},
        {"/setup%2Etar", "gzip"},           {"/tools.tar/", "gzip"},
        {"/img/Logo.TAR", "identity"},      {"/img/Logo.PNG", "gzip"},
        {"/x.tar.gz", "identity"},
    };
    for (const Case& c : cases) {
        RecordingDesktop desktop;
        RelayRun run(c.path);
        EXPECT_NE(run.forwarded.find(std::string("\r\nAccept-Encoding: ") + c.coding + "\r\n"),
                  std::string::npos)
            << c.path << ": " << run.forwarded;
    }
}

// The dynamic test reads the cache file name, which differs from the URL path once escapes are
// decoded and "index.html" is added for directories.
TEST(CacheEntryKindTest, DynamicFromTheCacheFileName) {
    struct Case {
        const char* cachePath;
        bool dynamic;
    };
    const Case cases[] = {
        {"", false},  // not stored: no cache name
        {"/var/cache/pexom/host/cgi-bin/a.cgi", true},
        {"/var/cache/pexom/host/setup.exe", true},
        {"/var/cache/pexom/host/tools.exe/index.html", false},
        {"/var/cache/pexom/host/img/Logo.PNG", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDynamicFileName(c.cachePath), c.dynamic) << c.cachePath;
    }
}

}  // namespace

}  // namespace pexom
