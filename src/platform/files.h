// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// The whole content of a file; none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces the file's content through a temporary file and a rename, so a failed write never
// leaves half a file. The permissions of an existing file are kept.
bool ReplaceFileContent(const std::string& path, std::string_view content);
// Appends the bytes to the end of the file, creating it when missing; false when it cannot be
// opened or written.
bool AppendToFile(const std::string& path, std::string_view bytes);
// Creates path as a new empty file unless it exists; true when it exists as a file afterwards.
bool CreateEmptyFile(const std::string& path);
bool RemoveFile(const std::string& path);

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

// The file exists and can be opened for reading and writing (it is opened and closed again).
bool IsWritableFile(const std::string& path);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open stdio file, closed with its owner.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace pexom
