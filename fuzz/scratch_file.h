// SPDX-License-Identifier: MIT
#pragma once

// One scratch file per fuzzing process, for the readers and writers that work on paths; it is
// removed when the process ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pexom::fuzz {

inline const std::string& ScratchFile() {
    // Never destroyed: the exit handler that removes the file runs after static destructors.
    static const std::string* path = [] {
        auto* made = new std::string((std::filesystem::temp_directory_path() /
                                      ("pexom-fuzz-" + std::to_string(::getpid()) + ".txt"))
                                         .string());
        std::atexit([] { std::filesystem::remove(ScratchFile()); });
        return made;
    }();
    return *path;
}

}  // namespace pexom::fuzz
