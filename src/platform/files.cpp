// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace pexom {

bool PathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return IsDirectory(path);
}

std::string ParentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> FullPath(std::string_view path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) {
        return std::nullopt;
    }
    return absolute.lexically_normal().string();
}

std::optional<FileStamp> FileStampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    constexpr int64_t kNsPerSecond = 1000000000;
    return FileStamp{
        static_cast<int64_t>(status.st_mtim.tv_sec) * kNsPerSecond + status.st_mtim.tv_nsec,
        static_cast<int64_t>(status.st_ctim.tv_sec) * kNsPerSecond + status.st_ctim.tv_nsec,
        static_cast<int64_t>(status.st_size), static_cast<uint64_t>(status.st_ino)};
}

std::optional<std::string> ReadWholeFile(const std::string& path, SysError* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = SysError::FromErrno("open");
        }
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0 && error != nullptr) {
                *error = SysError::FromErrno("read");
            }
            ::close(fd);
            if (got < 0) {
                return std::nullopt;
            }
            return content;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool ReplaceFileContent(const std::string& path, std::string_view content) {
    mode_t mode = 0644;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    }
    std::string temporary = path + ".pexom-new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    bool written = WriteAll(fd, content) && ::fchmod(fd, mode) == 0;
    written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = WriteAll(fd, bytes);
    return (::close(fd) == 0) && written;
}

bool CreateEmptyFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

SysError FileHold::Acquire(const std::string& path, Mode mode) {
    Release();
    int flags = mode == Mode::ReadShared ? O_RDONLY : (O_WRONLY | O_APPEND | O_CREAT);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        return SysError::FromErrno("open");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SysError error = SysError::FromErrno("flock");
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return SysError::Ok();
}

void FileHold::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);  // closing the last descriptor drops the lock
        m_fd = -1;
    }
}

bool IsFileHeldElsewhere(const std::string& path) {
    FileHold probe;
    SysError error = probe.Acquire(path, FileHold::Mode::ReadShared);
    return error.Failed() && error.code == EWOULDBLOCK;
}

bool FileHold::Append(std::string_view bytes) const {
    return m_fd >= 0 && WriteAll(m_fd, bytes);
}

bool IsWritableFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

PathKind PathKindOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
}

bool CreateDirectory(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) {
        return true;
    }
    return errno == EEXIST && IsDirectory(path);
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

SysError File::OpenRead(const std::string& path, File& out) {
    out.Close();
    // Non-blocking, so that a FIFO put where a cached file belongs cannot hold the thread.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return SysError::FromErrno("open");
    }
    out.m_fd = fd;
    return SysError::Ok();
}

SysError File::CreateEmpty(const std::string& path, File& out, unsigned mode) {
    out.Close();
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return SysError::FromErrno("open");
    }
    out.m_fd = fd;
    return SysError::Ok();
}

SysError File::Status(FileStatus& out) const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        return SysError::FromErrno("fstat");
    }
    out.size = static_cast<int64_t>(info.st_size);
    out.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
    out.regular = S_ISREG(info.st_mode);
    return SysError::Ok();
}

long File::ReadAt(std::span<char> room, int64_t offset) const {
    for (;;) {
        ssize_t got = ::pread(m_fd, room.data(), room.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<long>(got);
    }
}

bool File::WriteAll(std::span<const char> bytes) const {
    return m_fd >= 0 && pexom::WriteAll(m_fd, std::string_view(bytes.data(), bytes.size()));
}

SysError File::SetTimes(int64_t t) const {
    timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    if (::futimens(m_fd, times) != 0) {
        return SysError::FromErrno("futimens");
    }
    return SysError::Ok();
}

SysError File::SetAttribute(const std::string& name, std::string_view value) const {
    if (::fsetxattr(m_fd, name.c_str(), value.data(), value.size(), 0) != 0) {
        return SysError::FromErrno("fsetxattr");
    }
    return SysError::Ok();
}

std::optional<std::string> File::Attribute(const std::string& name) const {
    constexpr size_t kAttributeLimit = 8192;
    std::string value(256, '\0');
    for (;;) {
        ssize_t got = ::fgetxattr(m_fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return value;
        }
        if (errno != ERANGE || value.size() >= kAttributeLimit) {
            return std::nullopt;
        }
        value.resize(kAttributeLimit);
    }
}

SysError File::Close() {
    if (m_fd < 0) {
        return SysError::Ok();
    }
    int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? SysError::Ok() : SysError::FromErrno("close");
}

}  // namespace pexom
