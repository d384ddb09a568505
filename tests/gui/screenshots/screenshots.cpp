// SPDX-License-Identifier: MIT
// Takes the README's pictures of the desktop program: `make screenshots` runs it under Xvfb.
// The window runs over the real core with a sample settings folder; the alert is the real
// dialog. Writes main-window.png, tray-menu.png, activex-alert.png, setup-basic.png,
// setup-proxy-lists.png, capture-dialog.png and main-window-ja.png (Japanese captions) into the
// folder given.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/qt/alert_dialog.h"
#include "app/qt/captions.h"
#include "app/qt/capture_dialog.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_desktop.h"
#include "app/qt/setup_dialog.h"
#include "app/startup.h"
#include "config/settings_file.h"
#include "filter/scan_flags.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "temp_dir.h"

namespace {

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits (bounded) until a window manager has framed the window; false when none did (a window
// manager that starts slowly on a loaded machine).
bool WaitForFrame(QWidget& window) {
    for (int turn = 0; turn < 600 && window.frameGeometry() == window.geometry(); ++turn) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return window.frameGeometry() != window.geometry();
}

// Whether a picture is one colour: the screen was grabbed before anything was drawn there.
bool IsBlank(const QImage& image) {
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

bool Save(const QRect& area, const QString& path) {
    QPixmap shot;
    for (int turn = 0; turn < 50; ++turn) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                            area.height());
        if (!IsBlank(shot.toImage())) {
            break;
        }
        Settle(100);
    }
    bool saved = !IsBlank(shot.toImage()) && shot.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// A shown window with its frame, once it has been framed and drawn; a picture without its
// title bar is not written.
bool SaveFramed(QWidget& window, const QString& path) {
    if (!WaitForFrame(window)) {
        std::fprintf(stderr, "no window manager framed %s\n", qPrintable(path));
        return false;
    }
    Settle(400);
    return Save(window.frameGeometry(), path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pexom::InstallCaptions(application);
    QString folder = argc > 1 ? QString(argv[1]) : QString("docs/screenshots");
    QDir().mkpath(folder);

    pexom::TempDir settings;
    std::ofstream(settings.File("pexom.ini"))
        << "[general]\nport=28080\nrelayproxyserver=proxy.example.net\nrelayproxyport=3128\n";
    std::ofstream(settings.File("RandProxies.lst"))
        << "relay1.example.org:8080\nrelay2.example.org:3128\n";
    std::ofstream(settings.File("NonProxyHosts.lst"))
        << "# the office\nintranet.example\n*.local\n";

    pexom::QtDesktop desktop;
    pexom::InstallDesktop(&desktop);
    pexom::InitAppState();
    if (!pexom::PrepareSettingsFile(settings.File("pexom.ini"))) {
        return 1;
    }
    pexom::LoadTaskTraySetting();
    bool ok = true;
    {
        pexom::MainWindow window(desktop, false);
        window.move(16, 16);
        for (const char* line : {
                 "00: cacheable: GET http://www.example.com/",
                 "00: trying to connect to www.example.com...",
                 "00: reason code from remote server: 200 (OK)",
                 "00: < remote content received successfully >",
                 "01: cached: GET http://www.example.com/logo.gif",
                 "02: banner: GET http://ads.example.net/banner468.gif",
                 "03: HTTPS: secure.example.org",
                 "< Offline mode >",
                 "< Online mode >",
             }) {
            pexom::Log::AddLine(line);
        }
        pexom::g_runtimeModes.m_upstreamChoice = 0;
        // The relay logs nothing (already the choice); the second proxy rebuilds the menus.
        window.findChild<QAction*>("MenuUpstream_201")->trigger();
        window.findChild<QAction*>("MenuUpstream_202")->trigger();
        window.show();  // after the choice, so that the window is as wide as its status
        ok &= SaveFramed(window, folder + "/main-window.png");

        QMenu* tray = window.TrayMenu();
        tray->popup(window.frameGeometry().topRight() + QPoint(-120, 40));
        Settle(300);
        QRect menuArea = tray->geometry();
        ok &= Save(menuArea, folder + "/tray-menu.png");
        tray->hide();

        pexom::ScriptAlertRequest request;
        request.dialog = pexom::ScriptAlertDialog::ActiveX;
        request.title = "pexom ActiveX alert";
        request.url = "http://www.example.com/games/play.html";
        request.proposedPrefix = "www.example.com/games/";
        request.detail = "<OBJECT classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\">";
        // The lines the filter asks an ActiveX question with.
        std::string first = pexom::MessageCatalogue::Format(pexom::kActiveXMessage);
        std::string second = pexom::MessageCatalogue::Format(pexom::kWindowOpenMessage + 1);
        request.firstLine = first;
        request.secondLine = second;
        request.place = 2;  // two pages asked at once: the second of them
        request.waiting = [] { return 1; };
        pexom::AlertDialog alert(request);
        alert.move(window.frameGeometry().left() + 60, window.frameGeometry().top() + 60);
        alert.show();
        ok &= SaveFramed(alert, folder + "/activex-alert.png");
        alert.done(1);

        for (int page : {0, 3}) {
            pexom::SetupDialog setup(page, nullptr);
            setup.move(window.frameGeometry().left() + 40, window.frameGeometry().top() + 40);
            setup.show();
            ok &= SaveFramed(setup,
                             folder + (page == 0 ? "/setup-basic.png" : "/setup-proxy-lists.png"));
            setup.done(0);
        }

        pexom::CaptureDialog capture(
            pexom::ListType::CacheUrls1,
            pexom::ProposeBrowserUrl("http://www.example.com/news/today.html"), nullptr);
        capture.move(window.frameGeometry().left() + 60, window.frameGeometry().top() + 80);
        capture.show();
        ok &= SaveFramed(capture, folder + "/capture-dialog.png");
        capture.done(0);
        window.close();
    }
    // The same window with a Japanese locale's captions and messages.
    pexom::MessageCatalogue::SetLanguage(pexom::MessageCatalogue::Language::Japanese);
    {
        pexom::MainWindow window(desktop, false);
        window.move(16, 16);
        window.show();
        ok &= SaveFramed(window, folder + "/main-window-ja.png");
        window.close();
    }
    pexom::InstallDesktop(nullptr);
    return ok ? 0 : 1;
}
