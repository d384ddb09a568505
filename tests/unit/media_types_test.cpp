// SPDX-License-Identifier: MIT
#include "cache/media_types.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pexom {

namespace {

// A mime.types text as Debian's media-types writes it: tabs between the type and its
// extensions, comments, types without extensions.
constexpr std::string_view kTable =
    "# comment line text/plain txt\n"
    "application/pdf\t\t\t\t\tpdf\n"
    "audio/mpeg\t\t\t\t\tmpga mpega mp1 mp2 mp3\n"
    "audio/mpeg4-generic\n"
    "image/svg+xml\t\t\t\t\tsvg svgz # scalable\r\n"
    "text/html html htm\n"
    "text/x-second html\n"
    "bad\x01type odd\n"
    "   \n"
    "text/css css";

TEST(MediaTypes, TypeOfAFileNameByItsLastExtension) {
    MediaTypes table = MediaTypes::Parse(kTable);
    struct Case {
        const char* name;
        const char* type;  // nullptr: none
    };
    const Case cases[] = {
        {"/c/host/doc.pdf", "application/pdf"},
        {"/c/host/song.MP3", "audio/mpeg"},
        {"/c/host/a.mp1", "audio/mpeg"},
        {"/c/host/i.svgz", "image/svg+xml"},
        {"/c/host/p.html", "text/html"},  // listed twice: the first line keeps it
        {"/c/host/s.css", "text/css"},    // the last line has no line end
        {"/c/host/search?q=1.htm", "text/html"},
        {"/c/host/a.tar.pdf", "application/pdf"},
        {"/c/host/readme.txt", nullptr},  // only in a comment
        {"/c/host/scalable", nullptr},
        {"/c/host/x.odd", nullptr},  // its type may not go into a head
        {"/c/host.pdf/index", nullptr},
        {"/c/host/noext", nullptr},
        {"/c/host/dot.", nullptr},
    };
    for (const Case& c : cases) {
        auto type = table.TypeOfName(c.name);
        if (c.type == nullptr) {
            EXPECT_FALSE(type.has_value()) << c.name << " gave " << type.value_or("");
        } else {
            EXPECT_EQ(type.value_or("<none>"), c.type) << c.name;
        }
    }
}

// The system's own table (Debian's media-types, which bootstrap installs) types what today's
// pages are made of: a copy kept without its type still comes back as a browser takes it.
TEST(MediaTypes, TheSystemTableTypesThePartsOfAPage) {
    const MediaTypes& table = SystemMediaTypes();
    ASSERT_FALSE(table.Empty()) << kSystemMediaTypesFile << " could not be read";
    const std::pair<const char*, const char*> cases[] = {
        {"/c/host/index.html", "text/html"},       {"/c/host/style.css", "text/css"},
        {"/c/host/app.js", "text/javascript"},     {"/c/host/module.mjs", "text/javascript"},
        {"/c/host/data.json", "application/json"}, {"/c/host/logo.svg", "image/svg+xml"},
        {"/c/host/photo.webp", "image/webp"},      {"/c/host/photo.avif", "image/avif"},
        {"/c/host/font.woff2", "font/woff2"},      {"/c/host/font.woff", "font/woff"},
        {"/c/host/font.ttf", "font/ttf"},          {"/c/host/app.wasm", "application/wasm"},
        {"/c/host/clip.webm", "video/webm"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(table.TypeOfName(name).value_or("<none>"), type) << name;
    }
}

TEST(MediaTypes, AFileThatCannotBeReadGivesAnEmptyTable) {
    MediaTypes table = MediaTypes::Load("/nonexistent folder/mime.types");
    EXPECT_TRUE(table.Empty());
    EXPECT_FALSE(table.TypeOfName("/c/h/a.html").has_value());
}

TEST(MediaTypes, OnlyPrintableOneLineValuesAreKeepable) {
    EXPECT_TRUE(IsKeepableMediaType("text/html; charset=Shift_JIS"));
    EXPECT_TRUE(IsKeepableMediaType(std::string(kMediaTypeLimit, 'a')));
    EXPECT_FALSE(IsKeepableMediaType(std::string(kMediaTypeLimit + 1, 'a')));
    EXPECT_FALSE(IsKeepableMediaType(""));
    EXPECT_FALSE(IsKeepableMediaType("text/html\r\nSet-Cookie: a=b"));
    EXPECT_FALSE(IsKeepableMediaType("text/\x7f"));
    EXPECT_FALSE(IsKeepableMediaType("text/\xc3\xa9"));
}

}  // namespace

}  // namespace pexom
