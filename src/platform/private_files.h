// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace pexom {

// What a look at a folder or file that must be the user's alone found.
enum class PrivateCheck {
    Ok,
    Missing,
    NotPlain,      // a link, or not a folder (or not a regular file) where one is wanted
    OwnedByOther,  // another user owns it
    OpenToOthers,  // the group or others may read, write or enter it
    Failed,        // the system refused to look (the SysError says why)
};

const char* ToString(PrivateCheck value);
void PrintTo(PrivateCheck value, std::ostream* out);

// What a look at a folder found, with its permission bits when it could be looked at.
struct FolderCheck {
    PrivateCheck check = PrivateCheck::Missing;
    unsigned mode = 0;
    SysError error;
};

// Why a file or folder that must be the user's alone cannot be used, for a log line or a box:
// "PATH is open to others (mode 0755, not 0700)"; wanted is the mode it should have.
std::string PrivateCheckReason(const std::string& path, PrivateCheck check, unsigned mode,
                               unsigned wanted, const SysError& error);

// A private folder is a real folder (no link), owned by this user, with no access for the group
// or others.
FolderCheck CheckPrivateFolder(const std::string& path);

// Creates the missing folders of path with mode 0700 (the existing ones are left as they are),
// then checks the last one as CheckPrivateFolder does.
FolderCheck MakePrivateFolder(const std::string& path);

// A file read through a descriptor opened without following a link, and checked on that same
// descriptor: a regular file owned by this user and, unless openToOthers allows it, readable
// by no one else. content is set only when the check is Ok.
struct PrivateRead {
    PrivateCheck check = PrivateCheck::Missing;
    unsigned mode = 0;  // the file's permission bits, when it was opened
    std::string content;
    SysError error;
};
PrivateRead ReadPrivateFile(const std::string& path, bool openToOthers = false);

// Writes content to a fresh file of the folder under a unique temporary name (created
// exclusively with mode 0600, so never through a link), gives it mode, flushes it to the disk
// and renames it to name in one step. False, with nothing left behind, on failure.
bool WritePrivateFile(const std::string& folder, std::string_view name, std::string_view content,
                      unsigned mode, SysError* error = nullptr);

// An exclusive lock on a folder (flock on the folder itself) for as long as it lives: the
// processes that prepare the same files take turns. Waits until the lock is free.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// The login name of this process's user ("user" when there is none) and the machine's name
// ("localhost" when it has none).
std::string CurrentUserName();
std::string MachineName();

}  // namespace pexom
