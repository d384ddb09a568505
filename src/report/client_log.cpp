// SPDX-License-Identifier: MIT
#include "report/client_log.h"

#include <cstdio>
#include <string>

#include "report/log.h"
#include "report/statistics.h"
#include "text/numbers.h"

namespace pexom {

void ClientLogger::Write(bool toFile, const char* format, va_list arguments) const {
    char filled[1025];
    std::vsnprintf(filled, sizeof filled, format, arguments);
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02x: ", static_cast<unsigned>(m_slot));
    std::string line = prefix;
    line += WithoutLineEnd(filled);
    if (std::string_view(filled).starts_with("ERROR")) {
        g_statistics.Add(Statistics::Count::Errors);
    }
    if (toFile) {
        Log::AppendFileLine(line);
    }
    Log::AddListLine(line);
}

void ClientLogger::Line(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    Write(true, format, arguments);
    va_end(arguments);
}

void ClientLogger::WindowLine(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    Write(false, format, arguments);
    va_end(arguments);
}

}  // namespace pexom
