// SPDX-License-Identifier: MIT
#include "app/qt/qt_front_end.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "app/qt/captions.h"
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
constexpr char kReloadByte = 'R';

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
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
    // Read before the toolkit takes its own options out of argv.
    std::optional<std::string_view> settingsPath = ParseCommandLine(argc, argv).settingsPath;
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);  // the window's own end quits

    MessageCatalogue::SetLanguage(MessageCatalogue::LanguageFromEnvironment());
    InstallCaptions(application);
    QtDesktop desktop;
    InstallDesktop(&desktop);
    EventPipe stops;
    RouteStopSignals(stops.WriteFd(), kStopByte);
    RouteReloadSignal(stops.WriteFd(), kReloadByte);
    InitAppState();

    int code = kExitFailure;
    // The window that comes to the front is answer enough.
    if (PrepareSettingsFile(settingsPath, /*sayWhenRaised=*/false)) {
        LoadTaskTraySetting();
        MainWindow window(desktop, QSystemTrayIcon::isSystemTrayAvailable());
        window.connect(&window, &MainWindow::Ended, &application, &QApplication::exit,
                       Qt::QueuedConnection);
        // SIGTERM and SIGINT take the exit path without asking; SIGHUP reloads.
        QSocketNotifier stopNotifier(stops.ReadFd(), QSocketNotifier::Read);
        window.connect(&stopNotifier, &QSocketNotifier::activated, &window, [&] {
            bool stop = false;
            bool reload = false;
            while (auto byte = stops.TakeByte()) {
                (*byte == kReloadByte ? reload : stop) = true;
            }
            if (stop) {
                window.ExitWithoutAsking();
            } else if (reload) {
                window.Reload();
            }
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
