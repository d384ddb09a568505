// SPDX-License-Identifier: MIT
#include "platform/dialup_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pexom {

namespace {

constexpr int kMostConnections = 2;
constexpr unsigned long kInterfaceUp = 0x1;  // IFF_UP

const char* SysfsNetFolder() {
    const char* folder = std::getenv(kSysfsNetVariable);
    return folder != nullptr && folder[0] != '\0' ? folder : kDefaultSysfsNet;
}

// An interface that cannot be read (it may be going away just now) counts as down.
bool InterfaceIsUp(const char* folder, const char* name) {
    char path[4096];
    int length = std::snprintf(path, sizeof path, "%s/%s/flags", folder, name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        return false;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[32];
    ssize_t got;
    do {
        got = read(fd, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    close(fd);
    if (got <= 0) {
        return false;
    }
    text[got] = '\0';
    char* end = nullptr;
    unsigned long flags = std::strtoul(text, &end, 16);
    if (end == text) {
        return false;
    }
    return (flags & kInterfaceUp) != 0;
}

}  // namespace

int IsDialupConnected() {
    const char* folder = SysfsNetFolder();
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "ppp", 3) == 0 && InterfaceIsUp(folder, entry->d_name)) {
            ++count;
        }
    }
    closedir(dir);
    return count > kMostConnections ? 0 : count;
}

bool DialupSourceReadable() {
    DIR* dir = opendir(SysfsNetFolder());
    if (dir == nullptr) {
        return false;
    }
    closedir(dir);
    return true;
}

}  // namespace pexom
