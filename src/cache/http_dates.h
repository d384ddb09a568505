// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pexom {

// Seconds since 1970-01-01 00:00:00 UTC. 64 bits wide, so that dates after January 2038 and up
// to the year 9999 are not lost.
using TimeValue = int64_t;
inline constexpr TimeValue kNoTime = -1;

// The last second of the year 9999, the latest date read or written.
inline constexpr TimeValue kLatestTime = 253402300799;

// Reads the date in a header line (the whole line may be given, name and line end included) in
// any of the three forms servers send: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". The weekday only locates the
// date and the zone is never read: every date counts as UTC. Two-digit years 00..69 are
// 2000..2069, 70..99 are 1970..1999. False, with value -1, when no date is found or it lies
// before 1970 or after the year 9999. The text ends at its first NUL.
bool ParseHttpDate(std::string_view text, TimeValue& value);

// An RFC 1123 date, "Sun, 06 Nov 1994 08:49:37 GMT", held without allocating.
class HttpDateText {
  public:
    std::string_view View() const { return {m_text, m_length}; }

  private:
    friend HttpDateText FormatHttpDate(TimeValue t);
    char m_text[48] = {};
    size_t m_length = 0;
};

HttpDateText FormatHttpDate(TimeValue t);

}  // namespace pexom
