// SPDX-License-Identifier: MIT
#include "cache/cache_entry.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cache/cache_claims.h"
#include "report/statistics.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

// ':' never occurs in a cache name made from a URL, so a file of this name is never served
// nor mistaken for another URL's file.
constexpr std::string_view kPartialSuffix = ":part";
// Where the freedesktop conventions keep the URL a file was fetched from.
const std::string kOriginUrlAttribute = "user.xdg.origin.url";
// And the type a file was served with.
const std::string kMediaTypeAttribute = "user.mime_type";
constexpr size_t kBlockSize = 4096;
constexpr int kVersionLimit = 8;

}  // namespace

bool SocketSink::Send(std::span<const char> bytes, bool more) {
    return m_socket.SendAll(bytes, more);
}

CacheEntry::~CacheEntry() {
    AbandonCacheFile();
}

std::string CacheEntry::PartialPath() const {
    // 32 bits of the URL's hash: the URLs that share one cache name are few.
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), ":%08x", static_cast<uint32_t>(CacheNameHash(m_url)));
    return m_path + text.data() + std::string(kPartialSuffix);
}

bool CacheEntry::MakeCachePath(const CacheUrl& url, bool& noStore, const ClientLogger& log) {
    bool made = !m_path.empty();
    CacheName result = pexom::MakeCachePath(url, m_path, noStore);
    if (result == CacheName::TooLong) {
        log.Line("Warning: cache filename is too long!\r\n");
    }
    if (result == CacheName::Made && !made) {
        m_url = CacheUrlText(url);
        m_private = url.https;
    }
    return result == CacheName::Made;
}

void CacheEntry::SetMediaType(std::string_view value) {
    value = TrimBlanks(WithoutLineEnd(value));
    m_mediaType = IsKeepableMediaType(value) ? std::string(value) : std::string();
}

bool CacheEntry::ClaimCacheFile() {
    if (m_path.empty() || m_claimed) {
        return true;
    }
    m_claimed = g_cacheClaims.Claim(m_url);
    return m_claimed;
}

bool CacheEntry::IsWrittenByAnother() const {
    return !m_path.empty() && !m_claimed && g_cacheClaims.IsClaimed(m_url);
}

bool CacheEntry::WaitForWriter(std::chrono::milliseconds upTo) const {
    return m_path.empty() || g_cacheClaims.WaitForRelease(m_url, upTo);
}

void CacheEntry::ReleaseCacheFile(bool running) {
    if (m_claimed) {
        g_cacheClaims.Release(m_url, running);
    }
    m_claimed = false;
}

bool CacheEntry::OpenCopy(File& file, FileStatus& status) const {
    if (m_path.empty() || File::OpenRead(m_path, file).Failed()) {
        return false;
    }
    // A folder opens for reading here as well; only a plain file is a cached copy, and only
    // one kept for this URL (a hashed name may be another's; an older copy keeps no URL).
    std::optional<std::string> origin;
    if (file.Status(status).Failed() || !status.regular ||
        ((origin = file.Attribute(kOriginUrlAttribute)) ? *origin != m_url
                                                        : IsHashedCacheName(m_path))) {
        file.Close();
        return false;
    }
    return true;
}

bool CacheEntry::OpenCachedCopy() {
    FileStatus status;
    return m_cached.IsOpen() || OpenCopy(m_cached, status);
}

bool CacheEntry::StartCacheFile() {
    AbandonCacheFile();
    if (m_path.empty()) {
        return false;
    }
    size_t fileSeparator = m_path.rfind('/');
    if (fileSeparator == std::string::npos || fileSeparator == 0) {
        return false;
    }
    // The deepest existing folder, walking back from the file; the root is never cut off.
    size_t existing = fileSeparator;
    for (;;) {
        PathKind kind = PathKindOf(m_path.substr(0, existing));
        if (kind == PathKind::Directory) {
            break;
        }
        if (kind == PathKind::Other) {
            return false;  // a file stands where a folder is needed
        }
        existing = m_path.rfind('/', existing - 1);
        if (existing == std::string::npos || existing == 0) {
            return false;
        }
    }
    while (existing < fileSeparator) {
        existing = m_path.find('/', existing + 1);
        if (!CreateDirectory(m_path.substr(0, existing), m_private ? 0700 : 0755)) {
            return false;
        }
    }
    if (PathKindOf(m_path) == PathKind::Directory) {
        return false;  // a folder stands where the file belongs
    }
    if (File::CreateEmpty(PartialPath(), m_store, m_private ? 0600 : 0644).Failed()) {
        return false;
    }
    // Without the URL beside it a hashed name could never be told from another URL's.
    if (m_store.SetAttribute(kOriginUrlAttribute, m_url).Failed() && IsHashedCacheName(m_path)) {
        AbandonCacheFile();
        return false;
    }
    // Where the file system keeps no attributes the file's extension tells its type instead.
    if (!m_mediaType.empty()) {
        m_store.SetAttribute(kMediaTypeAttribute, m_mediaType);
    }
    // The old copy goes now: a response that fails from here on leaves no file. So does the
    // temporary an older pexom, killed in a download, left under the name of the URL alone:
    // no later one writes to that name again.
    RemoveFile(m_path);
    RemoveFile(m_path + std::string(kPartialSuffix));
    return true;
}

bool CacheEntry::AppendToCacheFile(std::span<const char> bytes) {
    if (!m_store.IsOpen() || m_store.WriteAll(bytes)) {
        return true;
    }
    AbandonCacheFile();
    return false;
}

FinishResult CacheEntry::FinishCacheFile() {
    if (!m_store.IsOpen()) {
        return FinishResult::NotStoring;
    }
    if (m_lastModified != kNoTime) {
        m_store.SetTimes(m_lastModified);  // a failure leaves the time of writing
    }
    bool closed = !m_store.Close().Failed();
    m_cached.Close();
    std::string partial = PartialPath();
    if (!closed || !RenameFile(partial, m_path)) {
        RemoveFile(partial);
        return FinishResult::Failed;
    }
    return FinishResult::Finished;
}

bool CacheEntry::AbandonCacheFile() {
    if (!m_store.IsOpen()) {
        return false;
    }
    m_store.Close();
    RemoveFile(PartialPath());
    return true;
}

ServeResult CacheEntry::ServeFromCache(std::string_view httpVersion, const MediaTypes& byExtension,
                                       TimeValue now, ByteSink& sink) {
    if (!OpenCachedCopy()) {
        return ServeResult::CannotAnswer;
    }
    FileStatus status;
    if (m_cached.Status(status).Failed()) {
        return ServeResult::StatFailed;
    }
    if (status.size < 1) {
        return ServeResult::CannotAnswer;
    }
    m_lastModified = status.modified;
    std::optional<std::string> kept = m_cached.Attribute(kMediaTypeAttribute);
    std::string_view mediaType = kUnknownMediaType;
    if (kept && IsKeepableMediaType(*kept)) {
        mediaType = *kept;
    } else if (auto byName = byExtension.TypeOfName(m_path)) {
        mediaType = *byName;
    }

    std::array<char, 512> head;
    int length = std::snprintf(
        head.data(), head.size(),
        "HTTP/%.*s 200 OK\r\nDate: %s\r\nConnection: close\r\nContent-Length: %lld\r\n"
        "Content-Type: %.*s\r\nLast-Modified: %s\r\n\r\n",
        std::min(static_cast<int>(httpVersion.size()), kVersionLimit), httpVersion.data(),
        FormatHttpDate(now).View().data(), static_cast<long long>(status.size),
        static_cast<int>(mediaType.size()), mediaType.data(),
        FormatHttpDate(status.modified).View().data());
    if (length <= 0 || !sink.Send({head.data(), static_cast<size_t>(length)}, true)) {
        return ServeResult::Served;
    }
    g_statistics.Add(Statistics::Count::CacheAnswers);
    sink.BeginBody(mediaType, status.size);

    std::array<char, kBlockSize> block;
    int64_t remain = status.size;
    int64_t offset = 0;
    while (remain > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(remain, kBlockSize));
        long got = m_cached.ReadAt({block.data(), want}, offset);
        // A file shortened meanwhile ends the answer with the bytes that exist.
        if (got <= 0 || !sink.Send({block.data(), static_cast<size_t>(got)}, got < remain)) {
            break;
        }
        g_statistics.Add(Statistics::Count::CacheBytes, static_cast<uint64_t>(got));
        offset += got;
        remain -= got;
    }
    return ServeResult::Served;
}

std::optional<std::string> CacheEntry::RevalidationHeader() {
    FileStatus status;
    File file;
    bool known = m_cached.IsOpen() ? !m_cached.Status(status).Failed() : OpenCopy(file, status);
    if (!known || status.size < 1) {
        return std::nullopt;
    }
    return "If-Modified-Since: " + std::string(FormatHttpDate(status.modified).View()) +
           "; length=" + std::to_string(status.size) + "\r\n";
}

void CacheEntry::Reset(bool running) {
    ReleaseCacheFile(running);
    m_cached.Close();
    AbandonCacheFile();
    m_path.clear();
    m_url.clear();
    m_private = false;
    m_lastModified = kNoTime;
    m_mediaType.clear();
}

}  // namespace pexom
