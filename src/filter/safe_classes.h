// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pexom {

inline constexpr std::string_view kSafeClsidsFile = "SafeClsids.lst";
inline constexpr size_t kClsidLength = 36;  // 8-4-4-4-12 hexadecimal digits, no braces
inline constexpr size_t kMaxProgIdLength = 60;

// The version-independent ProgID of a class, given the rest of a "SafeClsids.lst" line; none
// when the system does not know the class.
using ProgIdLookup = std::function<std::optional<std::string>(std::string_view line)>;

// The ActiveX classes the user declared harmless: their class identifiers, compared without
// regard to case over their first 36 characters, and the ProgIDs scripts create them by,
// compared with case, of which the shorter of two that begin alike is kept. Filled once at
// start and only read afterwards.
class SafeClasses {
  public:
    // Reads the file's entries: lines up to 4095 characters without their line end and leading
    // blanks and tabs; one that does not begin with a letter or digit is ignored, one that
    // begins with a letter from g to z is reported as not a CLSID, any other is an entry whose
    // first 36 characters are the identifier. A missing file adds nothing.
    void Load(const std::string& path, const ProgIdLookup& progIdOf = {});
    // False when an equal identifier is already there.
    bool AddClsid(std::string_view clsid);
    // False when a ProgID that begins the same way (one is a prefix of the other) is there.
    bool AddProgId(std::string_view progId);
    void Clear();

    // text: the page text right after "lsid:"; its next 36 characters are the identifier, so a
    // blank or a brace after the colon makes it unknown.
    bool IsSafeClsid(std::string_view text) const;
    // text: the page text right after the double quote that follows "CreateObject"; safe when
    // a ProgID begins its first 60 characters, whatever follows the name.
    bool IsSafeProgId(std::string_view text) const;

    size_t ClsidCount() const { return m_clsids.size(); }
    // The class ids in their order, for the setup dialog to show.
    std::vector<std::string> Clsids() const { return {m_clsids.begin(), m_clsids.end()}; }
    size_t ProgIdCount() const { return m_progIds.size(); }

  private:
    struct NoCaseLess {
        using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard name
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::set<std::string, NoCaseLess> m_clsids;
    std::set<std::string, std::less<>> m_progIds;  // prefix-free, in byte order
};

SafeClasses& TheSafeClasses();

// Loads "SafeClsids.lst" beside the settings file into the process-wide sets. There is no
// class registry on this system, so the ProgID set stays empty: a CreateObject by name is
// always examined.
void LoadSafeClsids(std::string_view settingsPath);
bool IsSafeClsid(std::string_view text);
bool IsSafeProgId(std::string_view text);
void ResetSafeClasses();

}  // namespace pexom
