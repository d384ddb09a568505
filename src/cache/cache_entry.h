// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cache/cache_naming.h"
#include "cache/http_dates.h"
#include "cache/media_types.h"
#include "platform/files.h"
#include "platform/socket.h"
#include "report/client_log.h"

namespace pexom {

// Where an answer from the cache goes: the client connection, or a test's recorder.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Sends every byte; false when the peer is gone. more: further bytes follow at once.
    virtual bool Send(std::span<const char> bytes, bool more) = 0;
    // The head has gone: what Send is given from now on is the body, length bytes of that
    // media type. A sink on the way to a browser runs its filter on them.
    virtual void BeginBody(std::string_view /*mediaType*/, int64_t /*length*/) {}
};

// A sink on a client socket. The file's bytes are copied into the socket, never handed over
// as page-cache pages (sendfile): a file cut in place while the client has not read them yet
// would otherwise reach it as zeros under its full length.
class SocketSink final : public ByteSink {
  public:
    explicit SocketSink(const Socket& socket) : m_socket(socket) {}
    bool Send(std::span<const char> bytes, bool more) override;

  private:
    const Socket& m_socket;
};

enum class ServeResult {
    Served,        // the answer went out; the caller closes the client connection
    CannotAnswer,  // no cache file, or it cannot be opened, or it is empty: nothing was sent
    StatFailed,    // the file's status could not be read: nothing was sent
};

enum class FinishResult {
    NotStoring,  // no file was being stored
    Finished,    // the file is complete under its cache name
    Failed,      // it could not be completed and is gone
};

// The cache part of one connection, for its current request: the cache file name and its claim,
// the cached copy open for reading, the file being stored and the Last-Modified date that
// becomes its file time. Used only by the connection's own thread.
//
// A body is stored under a temporary name beside its cache name (one that no cache name can
// take, and one of its own for each URL that shares the name) and renamed into place only when
// it is complete, so a kill or crash in the middle of a download never leaves a partial file
// under a cache name, and two URLs that share a file never write into one.
class CacheEntry {
  public:
    CacheEntry() = default;
    // Deletes a file still being stored. Claims are released only by Reset.
    ~CacheEntry();
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;

    // The gate every cache operation of a request passes first (see MakeCachePath of
    // cache_naming.h): true when the request has a cache file. Logs the too-long warning.
    bool MakeCachePath(const CacheUrl& url, bool& noStore, const ClientLogger& log);
    const std::string& Path() const { return m_path; }

    // With the path made (or none): true when there is nothing to claim or the URL is now
    // claimed for writing by this entry; false while another client writes it.
    bool ClaimCacheFile();
    bool HoldsClaim() const { return m_claimed; }
    // Whether another client is writing this URL's file: a reader waits for it.
    bool IsWrittenByAnother() const;
    // Waits for the writer of this URL to let go, upTo at most; true when it has.
    bool WaitForWriter(std::chrono::milliseconds upTo) const;
    // Frees this entry's claim, if it holds one (see CacheClaims::Release for the running rule).
    void ReleaseCacheFile(bool running);

    // Opens the cached copy for reading when the cache file exists as a plain file kept for
    // this URL: one whose kept URL is another's, or a hashed name that keeps none, is no copy.
    bool OpenCachedCopy();
    bool HasCachedCopy() const { return m_cached.IsOpen(); }
    void CloseCachedCopy() { m_cached.Close(); }

    void SetLastModified(TimeValue t) { m_lastModified = t; }
    TimeValue LastModified() const { return m_lastModified; }
    // The server's Content-Type for the file about to be stored (the value of its line, blanks
    // and line end included); one that may not be sent again in a head is not kept.
    void SetMediaType(std::string_view value);

    // For a 200 response with a body, with the path made: creates the missing folders and the
    // file with its URL and the server's type kept beside it, and removes the old copy. False,
    // storing nothing, when a file stands where a folder is needed, a folder where the file
    // belongs, a folder or the file cannot be made, or a hashed name's URL cannot be kept.
    bool StartCacheFile();
    bool IsStoring() const { return m_store.IsOpen(); }
    // Adds body bytes as the client is sent them. False only when the write failed: the file is
    // then deleted and nothing more is stored.
    bool AppendToCacheFile(std::span<const char> bytes);
    // The body has ended properly: the file gets its time (Last-Modified when known, else the
    // time of writing) and its cache name; the cached copy is closed too.
    FinishResult FinishCacheFile();
    // The body ended early: deletes the incomplete file. True when there was one.
    bool AbandonCacheFile();

    // Answers the request from the cache file: a 200 head (version of the request, Date now,
    // Content-Length, the Content-Type kept with the file, else the one byExtension gives its
    // name, else kUnknownMediaType; Last-Modified from the file time), then the file, announced
    // to the sink by BeginBody. A file that has become shorter ends the answer early: never more
    // bytes than exist.
    ServeResult ServeFromCache(std::string_view httpVersion, const MediaTypes& byExtension,
                               TimeValue now, ByteSink& sink);
    // "If-Modified-Since: DATE; length=N\r\n" for the cached copy; none without a non-empty
    // cache file.
    std::optional<std::string> RevalidationHeader();

    // Back to a fresh request: releases the claim, closes the cached copy, deletes a file still
    // being stored, forgets the path, the Last-Modified date and the type.
    void Reset(bool running);

  private:
    std::string PartialPath() const;
    // Opens the cache file into file when it is a cached copy (see OpenCachedCopy).
    bool OpenCopy(File& file, FileStatus& status) const;

    std::string m_path;
    std::string m_url;  // as kept with the file
    // An HTTPS page: what the browser saw only inside TLS is kept from the other users too,
    // its folders 0700 and its file 0600.
    bool m_private = false;
    bool m_claimed = false;
    File m_cached;
    File m_store;
    TimeValue m_lastModified = kNoTime;
    std::string m_mediaType;  // empty: the server sent none that may be kept
};

}  // namespace pexom
