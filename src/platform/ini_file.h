// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pexom {

// An ini-style file: "[section]" lines, "key=value" lines, ";" or "#" comment lines. Section and
// key names compare without regard to case; the first occurrence of a key wins; blanks around
// names and values are dropped. A file that does not exist reads as empty.
class IniFile {
  public:
    static IniFile Load(const std::string& path);
    static IniFile FromText(std::string text);

    // The value of key in section, or fallback when the key is missing. Like a read into a
    // fixed buffer of bufferSize bytes, a longer value is cut to bufferSize - 1 bytes.
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          size_t bufferSize) const;

  private:
    std::string m_text;
};

// Rewrites section in the file at path with the given "key=value\r\n" lines. The section's
// previous lines go, except those whose key is in keep, which stay after the new lines; other
// sections and text before the first section stay as they were. A missing file is created.
bool ReplaceIniSection(const std::string& path, std::string_view section, std::string_view lines,
                       std::initializer_list<std::string_view> keep);

}  // namespace pexom
