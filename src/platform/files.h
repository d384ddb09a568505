// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_error.h"

namespace pexom {

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateDirectories(const std::string& path);
// The folder part of a path, without the final "/" ("" for a bare file name).
std::string ParentFolder(const std::string& path);
// An absolute, lexically normal form of path relative to the current folder; none on failure.
std::optional<std::string> FullPath(std::string_view path);

// Writes every byte to the descriptor, going on after interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

// The whole content of a file; none when it cannot be read (error filled, when given).
std::optional<std::string> ReadWholeFile(const std::string& path, SysError* error = nullptr);

// What tells one version of a file from another without reading it: its times, size and inode
// (an editor that saves by renaming a new file into place changes the inode).
struct FileStamp {
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
// None when the file is not there or cannot be looked at.
std::optional<FileStamp> FileStampOf(const std::string& path);
// Replaces the file's content through a temporary file and a rename, so a failed write never
// leaves half a file. The permissions of an existing file are kept.
bool ReplaceFileContent(const std::string& path, std::string_view content);
// Appends the bytes to the end of the file, creating it when missing; false when it cannot be
// opened or written.
bool AppendToFile(const std::string& path, std::string_view bytes);
// Creates path as a new empty file unless it exists; true when it exists as a file afterwards.
bool CreateEmptyFile(const std::string& path);
bool RemoveFile(const std::string& path);
// The names in a folder, without "." and ".."; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// An open descriptor with an advisory lock (flock) that other holders honour.
class FileHold {
  public:
    enum class Mode { ReadShared, WriteAppendExclusive };

    FileHold() = default;
    ~FileHold() { Release(); }
    FileHold(FileHold&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // ReadShared: opens an existing file for reading and takes an exclusive lock, so no second
    // holder gets in. WriteAppendExclusive: opens (creating) for appending with the same lock.
    // Either fails at once, never waits, when another process holds the lock.
    SysError Acquire(const std::string& path, Mode mode);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // Writes all bytes in one append; false on a write error.
    bool Append(std::string_view bytes) const;

  private:
    int m_fd = -1;
};

// Another process holds a FileHold on the file now (its lock would refuse us). Looking takes
// the lock for a moment when it is free.
bool IsFileHeldElsewhere(const std::string& path);

// The file exists and can be opened for reading and writing (it is opened and closed again).
bool IsWritableFile(const std::string& path);

enum class PathKind { Missing, Directory, Other };
// What the path names now; a path that cannot be looked at counts as missing.
PathKind PathKindOf(const std::string& path);
// Creates one folder; true when it exists as a folder afterwards, also when another thread
// created it meanwhile.
bool CreateDirectory(const std::string& path, unsigned mode = 0755);
// Renames within one file system, replacing a file of the new name in one step.
bool RenameFile(const std::string& from, const std::string& to);

struct FileStatus {
    int64_t size = 0;
    int64_t modified = 0;  // seconds since 1970 UTC
    bool regular = false;
};

// An owned file descriptor with the few operations the disk cache needs.
class File {
  public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file for reading.
    static SysError OpenRead(const std::string& path, File& out);
    // Creates the file for writing (with mode, before the umask), or empties an existing one.
    static SysError CreateEmpty(const std::string& path, File& out, unsigned mode = 0644);

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    SysError Status(FileStatus& out) const;
    // Reads what fits into room from offset on, going on after interruptions: the count, 0 at
    // the end, -1 on an error. The file position is left alone.
    long ReadAt(std::span<char> room, int64_t offset) const;
    bool WriteAll(std::span<const char> bytes) const;
    // Sets the access and modification times both to t (seconds since 1970 UTC).
    SysError SetTimes(int64_t t) const;
    // Sets an extended attribute ("user." names, as the freedesktop conventions use them);
    // ENOTSUP or EOPNOTSUPP where the file system keeps none.
    SysError SetAttribute(const std::string& name, std::string_view value) const;
    // An extended attribute's value; none when it is missing, longer than 8 KiB or the file
    // system keeps none.
    std::optional<std::string> Attribute(const std::string& name) const;
    // Closes; the error of the close itself, which may report a failed earlier write.
    SysError Close();

  private:
    int m_fd = -1;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open stdio file, closed with its owner.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace pexom
