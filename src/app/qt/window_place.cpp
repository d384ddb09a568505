// SPDX-License-Identifier: MIT
#include "app/qt/window_place.h"

#include <QFileInfo>
#include <QSettings>
#include <QWidget>
#include <memory>

#include "app/qt/qt_text.h"
#include "config/settings.h"

namespace pexom {

namespace {

// The window-state file beside the settings file; none without a settings file.
std::unique_ptr<QSettings> WindowState() {
    if (g_settings.m_iniPath.empty()) {
        return nullptr;
    }
    QString folder = QFileInfo(FromCore(g_settings.m_iniPath)).absolutePath();
    return std::make_unique<QSettings>(folder + "/" + kWindowStateFile, QSettings::IniFormat);
}

}  // namespace

bool RestoreWindowPlace(QWidget& window, const char* key) {
    auto state = WindowState();
    return state != nullptr && window.restoreGeometry(state->value(key).toByteArray());
}

void KeepWindowPlace(const QWidget& window, const char* key) {
    if (auto state = WindowState()) {
        state->setValue(key, window.saveGeometry());
    }
}

}  // namespace pexom
