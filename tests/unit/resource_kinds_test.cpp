// SPDX-License-Identifier: MIT
#include "cache/resource_kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>

#include "recording_desktop.h"
#include "server/proxy_client.h"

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

TEST(ResourceKinds, MimeTypePerKind) {
    const std::pair<int, const char*> types[] = {
        {1, "text/plain"},
        {2, "text/html"},
        {3, "text/html"},  // style sheets and scripts
        {4, "application/octet-stream"},
        {6, "application/pdf"},
        {7, "application/x-director"},
        {8, "application/x-shockwave-flash"},
        {10, "image/x-MS-bmp"},
        {11, "image/gif"},
        {12, "image/jpeg"},
        {13, "image/png"},
        {14, "image/x-xbitmap"},
        {16, "midi/mid"},
        {17, "audio/mpeg"},
        {18, "audio/basic"},
        {19, "audio/wav"},
        {21, "video/avi"},
        {22, "video/mpeg"},
        {23, "video/quicktime"},
        {24, "audio/vnd.rn-realaudio"},
        {25, "application/vnd.rn-realmedia"},
        {27, "application/octet-stream"},
        {28, "application/x-lzh"},
        {29, "application/x-zip-compressed"},
        {30, "application/x-tar"},
        {31, "application/x-gzip"},
        {32, "application/x-compressed"},
        {33, "application/x-compressed"},
        // Never produced by the table: the fallback kind's type.
        {5, "text/html"},
        {34, "text/html"},
        {kDefaultContentKind, "text/html"},
    };
    for (const auto& [kind, type] : types) {
        EXPECT_EQ(MimeTypeOfKind(kind), type) << kind;
    }
}

class ClientKindTest : public ::testing::Test {
  protected:
    RecordingDesktop desktop;
    ProxyClient client{0, Socket(), false};
};

// The kind comes from the URL path, the dynamic test from the cache file name, which differ
// once escapes are decoded and "index.html" is added for directories.
TEST_F(ClientKindTest, KindFromPathDynamicFromCacheName) {
    EXPECT_EQ(client.ContentKind(), 2);  // no path yet
    EXPECT_FALSE(client.IsDynamicCachePath());

    client.m_path = "/cgi-bin/a.cgi";
    client.m_query = "?x=1.gif";
    EXPECT_EQ(client.ContentKind(), 2);
    EXPECT_FALSE(client.IsDynamicCachePath());  // not stored: no cache name
    client.m_cachePath = "/var/cache/pexom/host/cgi-bin/a.cgi";
    EXPECT_TRUE(client.IsDynamicCachePath());

    client.m_path = "/setup%2Eexe";
    client.m_cachePath = "/var/cache/pexom/host/setup.exe";
    EXPECT_EQ(client.ContentKind(), 2);
    EXPECT_TRUE(client.IsDynamicCachePath());

    client.m_path = "/tools.exe/";
    client.m_cachePath = "/var/cache/pexom/host/tools.exe/index.html";
    EXPECT_EQ(client.ContentKind(), 2);
    EXPECT_FALSE(client.IsDynamicCachePath());

    client.m_path = "/img/Logo.PNG";
    client.m_cachePath = "/var/cache/pexom/host/img/Logo.PNG";
    EXPECT_EQ(client.ContentKind(), 13);
    EXPECT_FALSE(client.IsDynamicCachePath());
}

}  // namespace

}  // namespace pexom
