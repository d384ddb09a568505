// SPDX-License-Identifier: MIT
// HTTP dates: any read date lies in range and reads back from its own formatted text, and a
// second written in all three forms servers use reads back as itself.
#include <algorithm>
#include <cstring>
#include <string>

#include "cache/http_dates.h"
#include "fuzz_support.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

constexpr std::string_view kFullDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// "Sun, 06 Nov 1994 08:49:37 GMT" rewritten as the other two forms.
void CheckOtherForms(std::string_view rfc1123, TimeValue t) {
    std::string text(rfc1123);
    Check(text.size() == 29 && text.ends_with(" GMT"), "a formatted date has the RFC 1123 form",
          text);
    std::string weekday = text.substr(0, 3);
    std::string day = text.substr(5, 2);
    std::string month = text.substr(8, 3);
    std::string year = text.substr(12, 4);
    std::string clock = text.substr(17, 8);
    std::string asctime = weekday + " " + month + " " +
                          (day[0] == '0' ? " " + day.substr(1) : day) + " " + clock + " " + year;
    TimeValue read = kNoTime;
    Check(ParseHttpDate(asctime, read) && read == t, "the asctime form reads back", asctime);

    int yearNumber = std::stoi(year);
    if (yearNumber >= 1970 && yearNumber <= 2069) {
        std::string fullDay;
        for (std::string_view name : kFullDays) {
            if (name.starts_with(weekday)) {
                fullDay = std::string(name);
            }
        }
        std::string rfc850 =
            fullDay + ", " + day + "-" + month + "-" + year.substr(2) + " " + clock + " GMT";
        Check(ParseHttpDate(rfc850, read) && read == t, "the RFC 850 form reads back", rfc850);
    }
    std::string header = "Last-Modified: " + text + "\r\n";
    Check(ParseHttpDate(header, read) && read == t, "a whole header line reads its date", header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TimeValue value = 0;
    if (ParseHttpDate(text, value)) {
        Check(value >= 0 && value <= kLatestTime, "a read date lies in range", text);
        HttpDateText formatted = FormatHttpDate(value);
        TimeValue again = kNoTime;
        Check(ParseHttpDate(formatted.View(), again) && again == value,
              "a read date reads back from its own text", text);
    } else {
        Check(value == kNoTime, "a refused date reads as -1", text);
    }

    // The input's first eight bytes as a second of the range.
    uint64_t raw = 0;
    if (size > 0) {
        std::memcpy(&raw, data, std::min<size_t>(size, sizeof raw));
    }
    auto t = static_cast<TimeValue>(raw % static_cast<uint64_t>(kLatestTime + 1));
    HttpDateText formatted = FormatHttpDate(t);
    TimeValue read = kNoTime;
    Check(ParseHttpDate(formatted.View(), read) && read == t, "format then parse is the identity",
          formatted.View());
    CheckOtherForms(formatted.View(), t);
    return 0;
}
