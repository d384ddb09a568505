// SPDX-License-Identifier: MIT
#include "cache/cache_entry.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/xattr.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cache/cache_claims.h"
#include "cache/media_types.h"
#include "config/settings.h"
#include "platform/clock.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

constexpr TimeValue kExample = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// Records what an answer sends, one string per send.
class RecordingSink final : public ByteSink {
  public:
    bool Send(std::span<const char> bytes, bool) override {
        sends.emplace_back(bytes.data(), bytes.size());
        if (sends.size() == 1 && afterHead) {
            afterHead();
        }
        return true;
    }
    void BeginBody(std::string_view mediaType, int64_t length) override {
        bodyBegun = std::to_string(sends.size()) + " sent, " + std::string(mediaType) + ", " +
                    std::to_string(length);
    }
    std::string Body() const {
        std::string body;
        for (size_t i = 1; i < sends.size(); ++i) {
            body += sends[i];
        }
        return body;
    }

    std::vector<std::string> sends;
    std::function<void()> afterHead;
    std::string bodyBegun;  // what BeginBody was told, and when
};

std::string Pattern(size_t size) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>('a' + i % 26);
    }
    return content;
}

FileStatus StatusOf(const std::string& path) {
    File file;
    FileStatus status;
    EXPECT_FALSE(File::OpenRead(path, file).Failed()) << path;
    EXPECT_FALSE(file.Status(status).Failed()) << path;
    return status;
}

// The general cache folder in a fresh temporary folder; URLs of host "www".
class CacheEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectories(m_folder + "www"));
        g_settings.m_cacheDir[0] = m_folder;
    }
    bool Make(CacheEntry& entry, const std::string& path) {
        bool noStore = false;
        return entry.MakeCachePath({"www", path, "", 80, 200, false}, noStore, m_log);
    }
    void WriteCached(const std::string& name, const std::string& content, TimeValue time) {
        std::string path = m_folder + "www/" + name;
        ASSERT_TRUE(CreateDirectories(ParentFolder(path)));
        ASSERT_TRUE(ReplaceFileContent(path, content));
        File file;
        ASSERT_FALSE(File::OpenRead(path, file).Failed());
        ASSERT_FALSE(file.SetTimes(time).Failed());
    }
    // Every name below the host's folder, for checking that nothing else was left.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::recursive_directory_iterator(m_folder + "www")) {
            names.push_back(item.path().string().substr(m_folder.size() + 4));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    RecordingDesktop m_desktop;
    // What a cache file that keeps no type of its own is served as, by its extension.
    MediaTypes m_types = MediaTypes::Parse("text/html html\nimage/gif gif\ntext/x-test tst\n");
    TempDir m_dir;
    std::string m_folder = m_dir.Path() + "/cache/";
    ClientLogger m_log{0x1f};
};

TEST_F(CacheEntryTest, TooLongNameIsWarnedAboutOnce) {
    CacheEntry entry;
    bool noStore = false;
    std::string longPath = "/" + std::string(300, 'x');
    CacheUrl url{"www", longPath, "", 80, 200, false};
    EXPECT_FALSE(entry.MakeCachePath(url, noStore, m_log));
    EXPECT_FALSE(entry.MakeCachePath(url, noStore, m_log));
    EXPECT_TRUE(noStore);
    EXPECT_EQ(entry.Path(), "");
    EXPECT_EQ(m_desktop.lines,
              std::vector<std::string>{"1f: Warning: cache filename is too long!"});
}

TEST_F(CacheEntryTest, AWriterClaimsItsUrlAndOnlyItsUrl) {
    CacheEntry first;
    CacheEntry second;
    CacheEntry reader;
    CacheEntry other;
    ASSERT_TRUE(Make(first, "/A.html"));
    ASSERT_TRUE(Make(second, "/A.html"));
    ASSERT_TRUE(Make(reader, "/A.html"));
    ASSERT_TRUE(Make(other, "/a.HTML"));
    EXPECT_TRUE(first.ClaimCacheFile());
    EXPECT_TRUE(first.ClaimCacheFile());  // a second call by the holder
    EXPECT_FALSE(first.IsWrittenByAnother());
    EXPECT_FALSE(second.ClaimCacheFile());
    EXPECT_TRUE(reader.IsWrittenByAnother());
    EXPECT_TRUE(other.ClaimCacheFile());  // another URL
    // Ending without a claim frees nobody's.
    reader.Reset(true);
    second.Reset(true);
    EXPECT_TRUE(g_cacheClaims.IsClaimed("http://www/A.html"));
    first.Reset(false);  // the server is stopping: the set is left alone
    EXPECT_TRUE(g_cacheClaims.IsClaimed("http://www/A.html"));
    g_cacheClaims.Release("http://www/A.html", true);
    ASSERT_TRUE(Make(second, "/A.html"));
    EXPECT_TRUE(second.ClaimCacheFile());
    EXPECT_TRUE(second.HoldsClaim());
    second.Reset(true);
    other.Reset(true);
    EXPECT_EQ(g_cacheClaims.Size(), 0u);

    CacheEntry none;  // no cache file: nothing to claim
    EXPECT_TRUE(none.ClaimCacheFile());
    EXPECT_FALSE(none.HoldsClaim());
}

TEST_F(CacheEntryTest, StoresTheBodyWithItsLastModifiedTime) {
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/dir/sub/page.html"));
    ASSERT_TRUE(entry.StartCacheFile());
    EXPECT_TRUE(entry.IsStoring());
    EXPECT_TRUE(entry.AppendToCacheFile(std::string_view("hello, ")));
    // Until the body is complete nothing is under the cache name.
    EXPECT_FALSE(PathExists(entry.Path()));
    EXPECT_TRUE(entry.AppendToCacheFile(std::string_view("world")));
    entry.SetLastModified(kExample);
    EXPECT_EQ(entry.FinishCacheFile(), FinishResult::Finished);
    EXPECT_FALSE(entry.IsStoring());
    EXPECT_EQ(ReadWholeFile(m_folder + "www/dir/sub/page.html"), "hello, world");
    EXPECT_EQ(StatusOf(entry.Path()).modified, kExample);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "dir/sub", "dir/sub/page.html"}));
    EXPECT_EQ(entry.FinishCacheFile(), FinishResult::NotStoring);
}

TEST_F(CacheEntryTest, WithoutLastModifiedTheFileKeepsItsWritingTime) {
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/"));
    TimeValue before = UnixTimeNow();
    ASSERT_TRUE(entry.StartCacheFile());
    ASSERT_TRUE(entry.AppendToCacheFile(std::string_view("<html>")));
    ASSERT_EQ(entry.FinishCacheFile(), FinishResult::Finished);
    // The file system's clock and the one of time() may differ by a tick either way at a
    // second's turn (a fine-grained file time runs ahead of the coarse clock).
    TimeValue written = StatusOf(m_folder + "www/index.html").modified;
    EXPECT_GE(written, before - 1);
    EXPECT_LE(written, UnixTimeNow() + 1);
}

TEST_F(CacheEntryTest, NewResponseRemovesTheOldCopyAndAbandoningLeavesNothing) {
    WriteCached("a", "old", kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/a"));
    ASSERT_TRUE(entry.OpenCachedCopy());
    ASSERT_TRUE(entry.StartCacheFile());
    EXPECT_FALSE(PathExists(entry.Path()));
    ASSERT_TRUE(entry.AppendToCacheFile(std::string_view("partial")));
    EXPECT_TRUE(entry.AbandonCacheFile());
    EXPECT_FALSE(entry.AbandonCacheFile());
    EXPECT_TRUE(Names().empty());
}

TEST_F(CacheEntryTest, FinishingClosesTheCachedCopyAndReplacesIt) {
    WriteCached("a", "old", kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/a"));
    ASSERT_TRUE(entry.OpenCachedCopy());
    ASSERT_TRUE(entry.StartCacheFile());
    ASSERT_TRUE(entry.AppendToCacheFile(std::string_view("new")));
    EXPECT_EQ(entry.FinishCacheFile(), FinishResult::Finished);
    EXPECT_FALSE(entry.HasCachedCopy());
    EXPECT_EQ(ReadWholeFile(entry.Path()), "new");
}

TEST_F(CacheEntryTest, ResetDeletesAnIncompleteFile) {
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/a"));
    ASSERT_TRUE(entry.ClaimCacheFile());
    entry.SetLastModified(kExample);
    ASSERT_TRUE(entry.StartCacheFile());
    ASSERT_TRUE(entry.AppendToCacheFile(std::string_view("partial")));
    entry.Reset(true);
    EXPECT_FALSE(entry.IsStoring());
    EXPECT_EQ(entry.Path(), "");
    EXPECT_EQ(entry.LastModified(), kNoTime);
    EXPECT_EQ(g_cacheClaims.Size(), 0u);
    EXPECT_TRUE(Names().empty());
}

struct InTheWayCase {
    const char* name;
    std::string existing;  // below www/; a trailing '/' makes a folder
    std::string path;      // of the request
};

class StoreInTheWayTest : public CacheEntryTest,
                          public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(StoreInTheWayTest, StoresNothingAndLeavesTheWayAsItWas) {
    const InTheWayCase& c = GetParam();
    if (c.existing.ends_with('/')) {
        ASSERT_TRUE(CreateDirectories(m_folder + "www/" + c.existing));
    } else {
        WriteCached(c.existing, "cached", kExample);
    }
    std::vector<std::string> before = Names();
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, c.path));
    EXPECT_FALSE(entry.StartCacheFile());
    EXPECT_FALSE(entry.IsStoring());
    EXPECT_TRUE(entry.AppendToCacheFile(std::string_view("ignored")));
    EXPECT_EQ(entry.FinishCacheFile(), FinishResult::NotStoring);
    EXPECT_EQ(Names(), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, StoreInTheWayTest,
                         ::testing::Values(InTheWayCase{"FileWhereAFolderIsNeeded", "a", "/a/"},
                                           InTheWayCase{"FileDeeperUp", "a", "/a/b/c.html"},
                                           InTheWayCase{"FolderWhereTheFileBelongs", "b/", "/b"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// What a killed download left behind is never served and is replaced (or, under the older name
// of temporaries, removed) by the next download of its URL.
TEST_F(CacheEntryTest, LeftoverPartialFileIsNeverServedAndIsReplaced) {
    std::string leftover;
    {
        CacheEntry killed;
        ASSERT_TRUE(Make(killed, "/c"));
        ASSERT_TRUE(killed.StartCacheFile());
        ASSERT_TRUE(killed.AppendToCacheFile(std::string_view("half of an old download")));
        ASSERT_EQ(Names().size(), 1u);
        leftover = Names()[0];
    }
    ASSERT_TRUE(leftover.ends_with(":part")) << leftover;
    WriteCached(leftover, "half of an old download", kExample);
    // An older pexom's temporaries had the cache name alone before the suffix.
    WriteCached("c:part", "half of a download of an older pexom", kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/c"));
    EXPECT_FALSE(entry.OpenCachedCopy());
    RecordingSink sink;
    EXPECT_EQ(entry.ServeFromCache("1.1", m_types, 0, sink), ServeResult::CannotAnswer);
    EXPECT_TRUE(entry.RevalidationHeader() == std::nullopt);
    ASSERT_TRUE(entry.StartCacheFile());
    ASSERT_TRUE(entry.AppendToCacheFile(std::string_view("new")));
    ASSERT_EQ(entry.FinishCacheFile(), FinishResult::Finished);
    EXPECT_EQ(Names(), std::vector<std::string>{"c"});
    EXPECT_EQ(ReadWholeFile(entry.Path()), "new");
}

// URLs that decode to one name write under names of their own: each body stays whole, and the
// file is the one renamed last.
TEST_F(CacheEntryTest, TwoUrlsSharingAFileNeverWriteIntoOne) {
    CacheEntry plain;
    CacheEntry escaped;
    ASSERT_TRUE(Make(plain, "/aA.html"));
    ASSERT_TRUE(Make(escaped, "/a%41.html"));
    ASSERT_EQ(plain.Path(), escaped.Path());
    ASSERT_TRUE(plain.ClaimCacheFile());
    ASSERT_TRUE(escaped.ClaimCacheFile());
    ASSERT_TRUE(plain.StartCacheFile());
    ASSERT_TRUE(escaped.StartCacheFile());
    const std::string first = Pattern(5000);
    const std::string second(3000, '2');
    ASSERT_TRUE(plain.AppendToCacheFile(first));
    ASSERT_TRUE(escaped.AppendToCacheFile(second));
    ASSERT_EQ(escaped.FinishCacheFile(), FinishResult::Finished);
    EXPECT_EQ(ReadWholeFile(plain.Path()), second);
    ASSERT_EQ(plain.FinishCacheFile(), FinishResult::Finished);
    EXPECT_EQ(ReadWholeFile(plain.Path()), first);
    EXPECT_EQ(Names(), std::vector<std::string>{"aA.html"});
    plain.Reset(true);
    escaped.Reset(true);
}

// Writing fails past a file size limit, as it would on a full disk.
TEST_F(CacheEntryTest, FailedWriteDeletesTheFile) {
    WriteCached("big", "old", kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/big"));
    ASSERT_TRUE(entry.StartCacheFile());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = entry.AppendToCacheFile(Pattern(4096));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(entry.IsStoring());
    EXPECT_EQ(entry.FinishCacheFile(), FinishResult::NotStoring);
    EXPECT_TRUE(Names().empty());
}

TEST_F(CacheEntryTest, ServesTheFileInBlocksWithAHeadFromItsStatus) {
    std::string content = Pattern(10000);
    WriteCached("index.html", content, kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/"));
    RecordingSink sink;
    EXPECT_EQ(entry.ServeFromCache("1.1", m_types, 1000000000, sink), ServeResult::Served);
    ASSERT_EQ(sink.sends.size(), 4u);
    EXPECT_EQ(sink.sends[0],
              "HTTP/1.1 200 OK\r\nDate: Sun, 09 Sep 2001 01:46:40 GMT\r\nConnection: close\r\n"
              "Content-Length: 10000\r\nContent-Type: text/html\r\n"
              "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    // The sink learns where the body starts, its type and its length, for its filter.
    EXPECT_EQ(sink.bodyBegun, "1 sent, text/html, 10000");
    EXPECT_EQ(sink.sends[1].size(), 4096u);
    EXPECT_EQ(sink.sends[2].size(), 4096u);
    EXPECT_EQ(sink.sends[3].size(), 1808u);
    EXPECT_EQ(sink.Body(), content);
    EXPECT_EQ(entry.LastModified(), kExample);
}

TEST_F(CacheEntryTest, AnswersInTheRequestsVersion) {
    WriteCached("s.gif", "GIF", kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/s.gif"));
    RecordingSink sink;
    EXPECT_EQ(entry.ServeFromCache("1.0", m_types, 0, sink), ServeResult::Served);
    ASSERT_EQ(sink.sends.size(), 2u);
    EXPECT_TRUE(
        sink.sends[0].starts_with("HTTP/1.0 200 OK\r\nDate: Thu, 01 Jan 1970 00:00:00 GMT"));
    EXPECT_NE(sink.sends[0].find("\r\nContent-Length: 3\r\nContent-Type: image/gif\r\n"),
              std::string::npos);
    EXPECT_EQ(sink.sends[1], "GIF");
}

// The Content-Type line of an answer from the cache.
std::string ServedType(const RecordingSink& sink) {
    if (sink.sends.empty()) {
        return "<nothing sent>";
    }
    const std::string& head = sink.sends[0];
    size_t start = head.find("\r\nContent-Type: ");
    if (start == std::string::npos) {
        return "<no type>";
    }
    start += 16;
    return head.substr(start, head.find("\r\n", start) - start);
}

struct KeptTypeCase {
    const char* name;
    std::string path;
    std::string sent;  // the value of the server's Content-Type line, line end included
    std::string kept;  // the type the copy is served with
};

// The server's type is kept with the file, whatever its name says.
TEST_F(CacheEntryTest, ACopyIsServedWithTheTypeTheServerSent) {
    const KeptTypeCase cases[] = {
        {"Style", "/s.css", " text/css; charset=utf-8\r\n", "text/css; charset=utf-8"},
        {"Script", "/a.js?v=1", " text/javascript\r\n", "text/javascript"},
        {"Svg", "/i.svg", " image/svg+xml\r\n", "image/svg+xml"},
        {"Webp", "/i.webp", "\timage/webp\n", "image/webp"},
        {"Font", "/f.woff2", " font/woff2\r\n", "font/woff2"},
        {"NoExtension", "/api/items", " application/json\r\n", "application/json"},
        // The table would say text/html: the server's word wins.
        {"AgainstTheExtension", "/p.html", " text/plain\r\n", "text/plain"},
    };
    std::string probe = m_folder + "www/probe";
    ASSERT_TRUE(ReplaceFileContent(probe, ""));
    if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "the test folder's file system keeps no extended attributes";
    }
    RemoveFile(probe);
    for (const KeptTypeCase& c : cases) {
        CacheEntry stored;
        ASSERT_TRUE(Make(stored, c.path)) << c.name;
        stored.SetMediaType(c.sent);
        ASSERT_TRUE(stored.StartCacheFile()) << c.name;
        ASSERT_TRUE(stored.AppendToCacheFile(std::string_view("body"))) << c.name;
        ASSERT_EQ(stored.FinishCacheFile(), FinishResult::Finished) << c.name;
        std::string attribute(256, '\0');
        ssize_t got =
            ::getxattr(stored.Path().c_str(), "user.mime_type", attribute.data(), attribute.size());
        ASSERT_GE(got, 0) << c.name;
        EXPECT_EQ(attribute.substr(0, static_cast<size_t>(got)), c.kept) << c.name;

        CacheEntry served;
        ASSERT_TRUE(Make(served, c.path)) << c.name;
        RecordingSink sink;
        EXPECT_EQ(served.ServeFromCache("1.1", MediaTypes(), 0, sink), ServeResult::Served);
        EXPECT_EQ(ServedType(sink), c.kept) << c.name;
    }
}

struct FallbackTypeCase {
    const char* name;
    std::string path;
    std::string attribute;  // set on the file as it is; empty: none
    std::string served;     // empty: kUnknownMediaType
};

// A copy without a type of its own (stored where the file system keeps none, or by an older
// pexom) is typed by its extension from the table; what the table does not know, or a kept
// value that may not go into a head, falls back.
TEST_F(CacheEntryTest, ACopyWithoutAKeptTypeIsTypedByItsExtension) {
    const FallbackTypeCase cases[] = {
        {"ByExtension", "/a.tst", "", "text/x-test"},
        {"ExtensionCaseIgnored", "/b.TST", "", "text/x-test"},
        {"QueryBeforeTheExtension", "/c.tst?q=1", "", "text/x-test"},
        {"UnknownExtension", "/d.unknown", "", ""},
        {"NoExtension", "/e", "", ""},
        {"KeptValueWithALineBreak", "/f.tst", "text/html\r\nX-Injected: 1", "text/x-test"},
    };
    for (const FallbackTypeCase& c : cases) {
        CacheEntry stored;
        ASSERT_TRUE(Make(stored, c.path)) << c.name;
        WriteCached(stored.Path().substr(m_folder.size() + 4), "body", kExample);
        if (!c.attribute.empty() && ::setxattr(stored.Path().c_str(), "user.mime_type",
                                               c.attribute.data(), c.attribute.size(), 0) != 0) {
            continue;  // a file system without attributes: the case is the one before
        }
        RecordingSink sink;
        EXPECT_EQ(stored.ServeFromCache("1.1", m_types, 0, sink), ServeResult::Served);
        EXPECT_EQ(ServedType(sink), c.served.empty() ? kUnknownMediaType : c.served) << c.name;
    }
}

// Without the system's table every copy without a kept type falls back.
TEST_F(CacheEntryTest, AMissingTableLeavesTheFallbackType) {
    MediaTypes none = MediaTypes::Load(m_dir.Path() + "/no such mime.types");
    EXPECT_TRUE(none.Empty());
    WriteCached("s.css", "p{}", kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/s.css"));
    RecordingSink sink;
    EXPECT_EQ(entry.ServeFromCache("1.1", none, 0, sink), ServeResult::Served);
    EXPECT_EQ(ServedType(sink), kUnknownMediaType);
}

// A server's type that may not be sent again in a head is not kept.
TEST_F(CacheEntryTest, AnUnsafeServerTypeIsNotKept) {
    const std::vector<std::string> sentTypes = {
        " \r\n", " text/html\x01x\r\n", " " + std::string(kMediaTypeLimit + 1, 'a') + "\r\n"};
    for (const std::string& sent : sentTypes) {
        CacheEntry stored;
        ASSERT_TRUE(Make(stored, "/u.tst"));
        stored.SetMediaType(sent);
        ASSERT_TRUE(stored.StartCacheFile());
        ASSERT_TRUE(stored.AppendToCacheFile(std::string_view("body")));
        ASSERT_EQ(stored.FinishCacheFile(), FinishResult::Finished);
        CacheEntry served;
        ASSERT_TRUE(Make(served, "/u.tst"));
        RecordingSink sink;
        EXPECT_EQ(served.ServeFromCache("1.1", m_types, 0, sink), ServeResult::Served);
        EXPECT_EQ(ServedType(sink), "text/x-test") << sent;
    }
}

// A file cut short after its size was read ends the answer early: never filler bytes.
TEST_F(CacheEntryTest, FileShortenedWhileServedEndsTheAnswerEarly) {
    std::string content = Pattern(10000);
    WriteCached("short.gif", content, kExample);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/short.gif"));
    RecordingSink sink;
    sink.afterHead = [&] { std::filesystem::resize_file(entry.Path(), 5000); };
    EXPECT_EQ(entry.ServeFromCache("1.1", m_types, 0, sink), ServeResult::Served);
    EXPECT_NE(sink.sends[0].find("Content-Length: 10000\r\n"), std::string::npos);
    EXPECT_EQ(sink.Body(), content.substr(0, 5000));
}

TEST_F(CacheEntryTest, SocketSinkSendsTheSameAnswer) {
    std::string content = Pattern(10000);
    WriteCached("index.html", content, kExample);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Socket ours(pair[0]);
    Socket theirs(pair[1]);
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/"));
    SocketSink sink(ours);
    EXPECT_EQ(entry.ServeFromCache("1.1", m_types, 0, sink), ServeResult::Served);
    ours.Close();
    std::string received;
    char buffer[4096];
    for (ReceiveResult got; (got = theirs.Receive(buffer)).HasData();) {
        received.append(buffer, got.count);
    }
    size_t headEnd = received.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_NE(received.find("Content-Length: 10000\r\n"), std::string::npos);
    EXPECT_EQ(received.substr(headEnd + 4), content);
}

// A connected TCP pair on loopback, where the kernel may hand file pages to the peer without
// copying them.
bool LoopbackPair(Socket& ours, Socket& theirs) {
    Socket listener;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (Socket::CreateTcp4(listener).Failed() || Socket::CreateTcp4(theirs).Failed() ||
        ::bind(listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Fd(), 1) != 0 ||
        ::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(theirs.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    uint32_t peer = 0;
    return !listener.Accept(ours, peer).Failed();
}

// What the client receives is the file as it was when the answer was sent: a file cut before
// the client has read the bytes does not change them.
TEST_F(CacheEntryTest, FileCutAfterTheAnswerWasSentLeavesTheAnswerWhole) {
    std::string content = Pattern(100000);
    WriteCached("cut.html", content, kExample);
    Socket ours, theirs;
    ASSERT_TRUE(LoopbackPair(ours, theirs));
    CacheEntry entry;
    ASSERT_TRUE(Make(entry, "/cut.html"));
    SocketSink sink(ours);
    EXPECT_EQ(entry.ServeFromCache("1.1", m_types, 0, sink), ServeResult::Served);
    ours.Close(false);
    entry.Reset(true);
    std::filesystem::resize_file(m_folder + "www/cut.html", 5000);
    std::string received;
    char buffer[4096];
    for (ReceiveResult got; (got = theirs.Receive(buffer)).HasData();) {
        received.append(buffer, got.count);
    }
    size_t headEnd = received.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_TRUE(received.substr(headEnd + 4) == content)
        << "the body changed with the file after it was sent";
}

struct CannotAnswerCase {
    const char* name;
    std::string path;  // of the request; "<none>" for a request without a cache file
};

class CannotAnswerTest : public CacheEntryTest,
                         public ::testing::WithParamInterface<CannotAnswerCase> {};

TEST_P(CannotAnswerTest, SendsNothingAndAsksNothing) {
    WriteCached("empty", "", kExample);
    ASSERT_TRUE(CreateDirectories(m_folder + "www/folder"));
    CacheEntry entry;
    if (GetParam().path != "<none>") {
        ASSERT_TRUE(Make(entry, GetParam().path));
    }
    RecordingSink sink;
    EXPECT_EQ(entry.ServeFromCache("1.1", m_types, 0, sink), ServeResult::CannotAnswer);
    EXPECT_TRUE(sink.sends.empty());
    EXPECT_TRUE(entry.RevalidationHeader() == std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, CannotAnswerTest,
                         ::testing::Values(CannotAnswerCase{"NoCacheFile", "<none>"},
                                           CannotAnswerCase{"Missing", "/missing"},
                                           CannotAnswerCase{"Empty", "/empty"},
                                           CannotAnswerCase{"Folder", "/folder"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CacheEntryTest, RevalidationLineNamesTheFileTimeAndSize) {
    WriteCached("r.html", Pattern(1234), kExample);
    const std::string expected =
        "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT; length=1234\r\n";
    CacheEntry closed;
    ASSERT_TRUE(Make(closed, "/r.html"));
    EXPECT_EQ(closed.RevalidationHeader(), expected);
    EXPECT_FALSE(closed.HasCachedCopy());
    CacheEntry opened;
    ASSERT_TRUE(Make(opened, "/r.html"));
    ASSERT_TRUE(opened.OpenCachedCopy());
    EXPECT_EQ(opened.RevalidationHeader(), expected);
}

}  // namespace

}  // namespace pexom
