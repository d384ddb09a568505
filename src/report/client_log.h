// SPDX-License-Identifier: MIT
#pragma once

#include <cstdarg>

namespace pexom {

// The log lines of one client connection: "%02x: " with its slot number, then the filled
// format; a trailing line end of the format is dropped.
class ClientLogger {
  public:
    explicit ClientLogger(int slot) : m_slot(slot) {}

    int Slot() const { return m_slot; }
    // To the log file and the log window.
    void Line(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // To the log window only.
    void WindowLine(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  private:
    void Write(bool toFile, const char* format, va_list arguments) const;

    int m_slot;
};

}  // namespace pexom
