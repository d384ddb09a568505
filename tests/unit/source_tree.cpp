// SPDX-License-Identifier: MIT
#include "source_tree.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pexom {

namespace fs = std::filesystem;

std::vector<SourceFile> SourceFiles() {
    std::vector<SourceFile> files;
    fs::path root = fs::path(PEXOM_TEST_SOURCE_DIR) / ".." / ".." / "src";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            files.push_back({fs::relative(entry.path(), root).string(), text.str()});
        }
    }
    return files;
}

std::string WithoutComments(std::string_view code) {
    std::string out(code);
    size_t i = 0;
    auto blankUntil = [&](size_t end) {
        for (; i < end && i < out.size(); ++i) {
            if (out[i] != '\n') {
                out[i] = ' ';
            }
        }
    };
    while (i < out.size()) {
        std::string_view rest = std::string_view(out).substr(i);
        if (rest.starts_with("//")) {
            blankUntil(out.find('\n', i));
        } else if (rest.starts_with("/*")) {
            size_t close = out.find("*/", i + 2);
            blankUntil(close == std::string::npos ? out.size() : close + 2);
        } else if (rest.starts_with("R\"")) {
            size_t open = out.find('(', i);
            std::string closing = ")" + out.substr(i + 2, open - i - 2) + "\"";
            size_t close = out.find(closing, open);
            i = close == std::string::npos ? out.size() : close + closing.size();
        } else if (out[i] == '"' || out[i] == '\'') {
            char quote = out[i];
            for (++i; i < out.size() && out[i] != quote && out[i] != '\n'; ++i) {
                if (out[i] == '\\') {
                    ++i;
                }
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace pexom
