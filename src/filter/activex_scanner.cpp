// SPDX-License-Identifier: MIT
#include "filter/activex_scanner.h"

#include "filter/page_text.h"

namespace pexom {

namespace {

constexpr std::string_view kCreateInstance = "createInstance";
constexpr std::string_view kCreateObject = "CreateObject";
constexpr size_t kClassIdLength = 5;  // "LSID:" and "lsid:"

constexpr bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where the tag of a class identifier starts: back from the match over the attribute text,
// normally to the "<" of the object tag.
size_t TagStart(std::span<char> text, size_t match) {
    size_t at = match;
    while (at > 0) {
        char c = text[at - 1];
        if (!(IsWhiteSpace(c) || IsAsciiAlnum(c) || c == '=' || c == '\'' || c == '"')) {
            return at - 1;
        }
        --at;
    }
    return 0;
}

}  // namespace

void ScanActiveX(std::span<char> text, ScanFlags& flags, ScriptAsker* asker,
                 const SafeClasses& safe) {
    std::string_view view = View(text);

    for (size_t from = 0; flags.m_scanActiveX;) {
        size_t match = FindIn(text, kCreateInstance, from);
        if (match == kNotFound) {
            break;
        }
        from = match + kCreateInstance.size();
        if (DecideToDisable(flags, ScriptKind::ActiveX, view.substr(match), asker)) {
            text[match + 6] = '1';
        }
    }

    for (size_t from = 0; flags.m_scanActiveX;) {
        size_t match = FindIn(text, kCreateObject, from);
        if (match == kNotFound) {
            break;
        }
        from = match + kCreateObject.size();
        size_t quote = FindIn(text, "\"", from);
        if (quote != kNotFound && safe.IsSafeProgId(view.substr(quote + 1))) {
            continue;
        }
        if (DecideToDisable(flags, ScriptKind::ActiveX, view.substr(match), asker)) {
            text[match + 6] = '0';
        }
    }

    for (size_t from = 0; flags.m_scanActiveX;) {
        size_t match = FindIn(text, "LSID:", from);
        if (match == kNotFound) {
            match = FindIn(text, "lsid:", from);
        }
        if (match == kNotFound) {
            break;
        }
        from = match + kClassIdLength;
        if (safe.IsSafeClsid(view.substr(from))) {
            continue;
        }
        if (DecideToDisable(flags, ScriptKind::ActiveX, view.substr(TagStart(text, match)),
                            asker)) {
            text[match + 2] = '1';
        }
    }
}

}  // namespace pexom
