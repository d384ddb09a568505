// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pexom {

// Where the system keeps its table of media types by file extension (Debian's media-types).
inline constexpr std::string_view kSystemMediaTypesFile = "/etc/mime.types";

// The type of a cache file whose extension is unknown, or when no table could be read: what a
// copy without a type was served as before types were kept, so a page named without an
// extension still shows.
inline constexpr std::string_view kUnknownMediaType = "text/html";

// A mime.types table: lines of a type followed by its extensions, '#' starting a comment.
class MediaTypes {
  public:
    MediaTypes() = default;
    static MediaTypes Parse(std::string_view text);
    // The table in the file; an empty one when it cannot be read.
    static MediaTypes Load(const std::string& path);

    // The type of a file name (a path with '/' separators) by the extension of its last part,
    // without regard to case; none without an extension or for one the table does not list.
    std::optional<std::string_view> TypeOfName(std::string_view name) const;
    bool Empty() const { return m_types.empty(); }

  private:
    std::map<std::string, std::string, std::less<>> m_types;  // lower-case extension → type
};

// The system's table, read once at first use.
const MediaTypes& SystemMediaTypes();

// Whether a Content-Type value may be kept with a file and sent again in a head: printable
// ASCII, no line break, at most kMediaTypeLimit bytes, not empty.
inline constexpr size_t kMediaTypeLimit = 200;
bool IsKeepableMediaType(std::string_view value);

}  // namespace pexom
