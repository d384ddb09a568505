// SPDX-License-Identifier: MIT
#include "filter/safe_classes.h"

#include <algorithm>

#include "lists/list_files.h"
#include "platform/files.h"
#include "report/log.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

constexpr size_t kMaxLinePiece = 4095;

SafeClasses g_safeClasses;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexLetter(char c) {
    char lower = LowerAscii(c);
    return lower >= 'a' && lower <= 'f';
}

// The lines of the file as a 4096-byte line buffer reads them: pieces of at most 4095 bytes,
// without the line end; a CR before the LF goes too, so a list written elsewhere reads alike.
std::vector<std::string_view> ReadPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t length =
            std::min(end == std::string_view::npos ? text.size() : end + 1, kMaxLinePiece);
        std::string_view piece = text.substr(0, length);
        text.remove_prefix(length);
        pieces.push_back(WithoutLineEnd(piece));
    }
    return pieces;
}

}  // namespace

bool SafeClasses::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

void SafeClasses::Load(const std::string& path, const ProgIdLookup& progIdOf) {
    auto text = ReadWholeFile(path);
    if (!text) {
        return;
    }
    for (std::string_view line : ReadPieces(*text)) {
        line = SkipBlanks(line);
        if (line.empty()) {
            continue;
        }
        char first = line.front();
        if (!IsLetter(first) && !IsDigit(first)) {
            continue;
        }
        if (IsLetter(first) && !IsHexLetter(first)) {
            Log::AddListLine("ERROR: '" + std::string(line) + "' is not recognized as CLSID.");
            continue;
        }
        if (progIdOf) {
            if (auto progId = progIdOf(line)) {
                AddProgId(*progId);
            }
        }
        AddClsid(line);
    }
}

bool SafeClasses::AddClsid(std::string_view clsid) {
    return m_clsids.insert(std::string(clsid.substr(0, kClsidLength))).second;
}

bool SafeClasses::AddProgId(std::string_view progId) {
    std::string key(progId.substr(0, kMaxProgIdLength));
    // In a prefix-free set only the neighbours can begin alike with the new one.
    auto next = m_progIds.lower_bound(key);
    if (next != m_progIds.end() && next->starts_with(key)) {
        return false;
    }
    if (next != m_progIds.begin() && key.starts_with(*std::prev(next))) {
        return false;
    }
    m_progIds.insert(next, std::move(key));
    return true;
}

void SafeClasses::Clear() {
    m_clsids.clear();
    m_progIds.clear();
}

bool SafeClasses::IsSafeClsid(std::string_view text) const {
    return m_clsids.contains(text.substr(0, kClsidLength));
}

bool SafeClasses::IsSafeProgId(std::string_view text) const {
    std::string_view key = text.substr(0, kMaxProgIdLength);
    // The one ProgID that can begin the key is the greatest not above it.
    auto after = m_progIds.upper_bound(key);
    return after != m_progIds.begin() && key.starts_with(*std::prev(after));
}

SafeClasses& TheSafeClasses() {
    return g_safeClasses;
}

void LoadSafeClsids(std::string_view settingsPath) {
    if (auto path = ListFilePath(settingsPath, kSafeClsidsFile)) {
        g_safeClasses.Load(*path);
    }
}

bool IsSafeClsid(std::string_view text) {
    return g_safeClasses.IsSafeClsid(text);
}

bool IsSafeProgId(std::string_view text) {
    return g_safeClasses.IsSafeProgId(text);
}

void ResetSafeClasses() {
    g_safeClasses.Clear();
}

}  // namespace pexom
