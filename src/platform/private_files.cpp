// SPDX-License-Identifier: MIT
#include "platform/private_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pexom {

namespace {

constexpr mode_t kOthersBits = 077;

std::string ModeText(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

void Record(SysError* error, const char* call) {
    if (error != nullptr) {
        *error = SysError::FromErrno(call);
    }
}

PrivateCheck CheckStatus(const struct stat& info, bool wantFolder, bool openToOthers) {
    if (wantFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return PrivateCheck::NotPlain;
    }
    if (info.st_uid != ::geteuid()) {
        return PrivateCheck::OwnedByOther;
    }
    if (!openToOthers && (info.st_mode & kOthersBits) != 0) {
        return PrivateCheck::OpenToOthers;
    }
    return PrivateCheck::Ok;
}

}  // namespace

const char* ToString(PrivateCheck value) {
    switch (value) {
        case PrivateCheck::Ok:
            return "Ok";
        case PrivateCheck::Missing:
            return "Missing";
        case PrivateCheck::NotPlain:
            return "NotPlain";
        case PrivateCheck::OwnedByOther:
            return "OwnedByOther";
        case PrivateCheck::OpenToOthers:
            return "OpenToOthers";
        case PrivateCheck::Failed:
            return "Failed";
    }
    return "?";
}

void PrintTo(PrivateCheck value, std::ostream* out) {
    *out << ToString(value);
}

FolderCheck CheckPrivateFolder(const std::string& path) {
    FolderCheck found;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        found.error = SysError::FromErrno("lstat");
        found.check = found.error.code == ENOENT ? PrivateCheck::Missing : PrivateCheck::Failed;
        return found;
    }
    found.mode = info.st_mode & 07777;
    found.check = CheckStatus(info, true, false);
    return found;
}

FolderCheck MakePrivateFolder(const std::string& path) {
    std::vector<std::string> missing;
    for (std::string folder = path; !folder.empty() && folder != "/";) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0) {
            break;
        }
        missing.push_back(folder);
        size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may make the same folder meanwhile; the check below judges it.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            FolderCheck failed;
            failed.check = PrivateCheck::Failed;
            failed.error = SysError::FromErrno("mkdir");
            return failed;
        }
    }
    return CheckPrivateFolder(path);
}

PrivateRead ReadPrivateFile(const std::string& path, bool openToOthers) {
    PrivateRead read;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.error = SysError::FromErrno("open");
        read.check = read.error.code == ENOENT  ? PrivateCheck::Missing
                     : read.error.code == ELOOP ? PrivateCheck::NotPlain
                                                : PrivateCheck::Failed;
        return read;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        read.error = SysError::FromErrno("fstat");
        read.check = PrivateCheck::Failed;
    } else {
        read.mode = info.st_mode & 07777;
        read.check = CheckStatus(info, false, openToOthers);
    }
    while (read.check == PrivateCheck::Ok) {
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            read.error = SysError::FromErrno("read");
            read.check = PrivateCheck::Failed;
        }
        if (got <= 0) {
            break;
        }
        read.content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (read.check != PrivateCheck::Ok) {
        read.content.clear();
    }
    return read;
}

bool WritePrivateFile(const std::string& folder, std::string_view name, std::string_view content,
                      unsigned mode, SysError* error) {
    std::string temporary = folder + "/." + std::string(name) + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        Record(error, "mkostemp");
        return false;
    }
    const char* failed = nullptr;
    std::string_view rest = content;
    while (failed == nullptr && !rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failed = "write";
        } else {
            rest.remove_prefix(static_cast<size_t>(written));
        }
    }
    if (failed == nullptr && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        failed = "fchmod";
    }
    if (failed == nullptr && ::fsync(fd) != 0) {
        failed = "fsync";
    }
    if (failed != nullptr) {
        Record(error, failed);
    }
    if (::close(fd) != 0 && failed == nullptr) {
        failed = "close";
        Record(error, failed);
    }
    std::string target = folder + "/" + std::string(name);
    if (failed == nullptr && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failed = "rename";
        Record(error, failed);
    }
    if (failed != nullptr) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

FolderLock::FolderLock(const std::string& folder) {
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        return;
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);  // the lock goes with the descriptor
    }
}

std::string CurrentUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    return "user";
}

std::string MachineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

std::string PrivateCheckReason(const std::string& path, PrivateCheck check, unsigned mode,
                               unsigned wanted, const SysError& error) {
    switch (check) {
        case PrivateCheck::OpenToOthers:
            return path + " is open to others (mode " + ModeText(mode) + ", not " +
                   ModeText(wanted) + ")";
        case PrivateCheck::OwnedByOther:
            return path + " belongs to another user";
        case PrivateCheck::NotPlain:
            return path + " is a link or not of the kind expected";
        case PrivateCheck::Missing:
            return path + " is missing";
        case PrivateCheck::Failed:
        case PrivateCheck::Ok:
            break;
    }
    return path + ": " + error.Text();
}

}  // namespace pexom
