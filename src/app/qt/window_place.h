// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace pexom {

// The file beside the settings file that keeps the windows' sizes and places: the settings file
// itself holds only what pexom does, and scripts read it.
inline constexpr const char* kWindowStateFile = "pexom-window.ini";

// Gives the window the size and place kept under key; whether one was kept (none without a
// settings file), the window left as it is otherwise.
bool RestoreWindowPlace(QWidget& window, const char* key);
// Keeps the window's size and place under key for the next time.
void KeepWindowPlace(const QWidget& window, const char* key);

}  // namespace pexom
