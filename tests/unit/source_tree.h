// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pexom {

struct SourceFile {
    std::string path;  // relative to src/
    std::string text;
};

// Every .cpp and .h under src/, as the tests that check the tree's own rules read it.
std::vector<SourceFile> SourceFiles();

// The code with its comments blanked out (newlines kept, so offsets and lines still hold);
// string and character literals stay as written.
std::string WithoutComments(std::string_view code);

}  // namespace pexom
