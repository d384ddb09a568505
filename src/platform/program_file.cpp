// SPDX-License-Identifier: MIT
#include "platform/program_file.h"

#include <unistd.h>

#include <array>

namespace pexom {

std::optional<std::string> ProgramFilePath() {
    std::array<char, 4096> buffer{};
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A full buffer may hold a cut path.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace pexom
