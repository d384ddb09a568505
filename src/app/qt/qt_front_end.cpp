// SPDX-License-Identifier: MIT
#include "app/qt/qt_front_end.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/qt/main_window.h"
#include "app/qt/qt_desktop.h"
#include "app/startup.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "platform/child_process.h"
#include "platform/console_io.h"
#include "report/message_catalogue.h"

namespace pexom {

namespace {

constexpr char kStopByte = 'T';

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The one argument is the settings file; leading blanks do not belong to its path.
std::optional<std::string_view> SettingsArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("-")) {
            continue;
        }
        while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t')) {
            argument.remove_prefix(1);
        }
        if (!argument.empty()) {
            return argument;
        }
    }
    return std::nullopt;
}

}  // namespace

bool DesktopAvailable(int argc, char** argv) {
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY") && !Named("QT_QPA_PLATFORM")) {
        return false;
    }
    return SucceedsInChild([argc, argv] {
        int count = argc;
        QGuiApplication probe(count, argv);
        return 0;
    });
}

int RunDesktop(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);  // the window's own end quits

    MessageCatalogue::SetLanguage(MessageCatalogue::LanguageFromEnvironment());
    QtDesktop desktop;
    InstallDesktop(&desktop);
    EventPipe stops;
    RouteStopSignals(stops.WriteFd(), kStopByte);
    InitAppState();

    int code = kExitFailure;
    if (PrepareSettingsFile(SettingsArgument(argc, argv))) {
        LoadTaskTraySetting();
        MainWindow window(desktop, QSystemTrayIcon::isSystemTrayAvailable());
        window.connect(&window, &MainWindow::Ended, &application, &QApplication::exit,
                       Qt::QueuedConnection);
        // SIGTERM and SIGINT take the exit path without asking.
        QSocketNotifier stopNotifier(stops.ReadFd(), QSocketNotifier::Read);
        window.connect(&stopNotifier, &QSocketNotifier::activated, &window, [&] {
            while (stops.TakeByte()) {
            }
            window.ExitWithoutAsking();
        });
        if (g_settings.m_taskTray) {
            window.showMinimized();
        } else {
            window.show();
        }
        code = window.Finished() ? 0 : application.exec();
    }
    desktop.CloseQuestions();
    InstallDesktop(nullptr);
    return code;
}

}  // namespace pexom
