// SPDX-License-Identifier: MIT
// The Qt front-end driven by object name on the offscreen platform: the real window, its
// menus, the tray, the boxes and the script alerts, over the real core and listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/qt/alert_dialog.h"
#include "app/qt/blocked_dialog.h"
#include "app/qt/captions.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_desktop.h"
#include "app/qt/qt_text.h"
#include "app/qt/statistics_dialog.h"
#include "app/startup.h"
#include "config/local_ca.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "filter/scan_flags.h"
#include "filter/script_alerts.h"
#include "free_port.h"
#include "gui_helpers.h"
#include "lists/list_files.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "report/recent_decisions.h"
#include "report/statistics.h"
#include "server/server_state.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// A loopback connection to the listener; closed with the object.
class Client {
  public:
    explicit Client(uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Client() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Waits (bounded) until the server closes.
    void WaitForClose() {
        char buffer[256];
        while (::recv(m_fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

  private:
    int m_fd;
    bool m_connected = false;
};

// Closes the setup dialog or the capture dialog with Cancel once it shows; what it showed (the
// page, or the entry and the chosen list) goes to shown.
void CancelDialog(const QString& name, QString* shown = nullptr) {
    WhenShown<QDialog>(name, [shown](QDialog* dialog) {
        if (shown != nullptr) {
            if (auto* tabs = dialog->findChild<QTabWidget*>("Tab1066")) {
                *shown = QString("page %1").arg(tabs->currentIndex());
            } else {
                *shown = dialog->findChild<QLineEdit*>("Edit1017")->text();
                for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
                    if (radio->isChecked()) {
                        *shown += " " + radio->objectName();
                    }
                }
            }
        }
        dialog->reject();
    });
}

// HOME and XDG_DATA_HOME in a fresh folder for as long as it lives: the local CA and the
// browsers' certificate databases of a user of the test's own.
class TestUser {
  public:
    TestUser() {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(name);
            m_old.emplace_back(name,
                               old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("HOME", m_home.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.File("data").c_str(), 1);
    }
    ~TestUser() {
        for (const auto& [name, old] : m_old) {
            if (old) {
                ::setenv(name, old->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    std::string File(const std::string& name) const { return m_home.File(name); }
    std::string CaFolder() const { return File("data/pexom/ca"); }
    std::string Chromium() const { return File(".pki/nssdb"); }

  private:
    TempDir m_home;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_old;
};

// certutil's own answer: the certificate a database holds under pexom's nickname, without its
// line ends; "" when it holds none.
QString CertificateIn(const std::string& database) {
    QProcess certutil;
    certutil.start("certutil", {"-L", "-d", QString::fromStdString("sql:" + database), "-n",
                                "pexom local CA", "-a"});
    if (!certutil.waitForFinished(30000) || certutil.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(certutil.readAllStandardOutput()).remove('\r').remove('\n');
}

QString FileWithoutLineEnds(const std::string& path) {
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return QString::fromStdString(text).remove('\r').remove('\n');
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> m_folder;
    std::unique_ptr<QtDesktop> m_desktop;
    std::unique_ptr<MainWindow> m_window;
    MessageCatalogue::Language m_language = MessageCatalogue::Language::English;
    uint16_t m_port = 0;

    // A window over a fresh settings file with these extra keys, random proxies and rejected
    // URLs.
    void Open(const std::string& keys, const std::string& randomProxies = {},
              bool trayAvailable = false, const std::string& rejectUrls = {}) {
        m_folder = std::make_unique<TempDir>();
        m_port = FreeLoopbackPort();
        std::ofstream(m_folder->File("pexom.ini")) << "[general]\nport=" << m_port << "\n" << keys;
        std::ofstream(m_folder->File("RandProxies.lst")) << randomProxies;
        std::ofstream(m_folder->File("RejectUrls.lst")) << rejectUrls;
        Start(trayAvailable);
    }
    // A window over the settings folder as it is.
    void Start(bool trayAvailable = false) {
        ResetProcessState();
        MessageCatalogue::SetLanguage(m_language);
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
        InitAppState();
        QVERIFY(PrepareSettingsFile(m_folder->File("pexom.ini")));
        LoadTaskTraySetting();
        m_window = std::make_unique<MainWindow>(*m_desktop, trayAvailable);
        m_window->show();
        QTRY_VERIFY(Lines().contains("pexom is active."));
    }

    QListWidget* List() const { return m_window->findChild<QListWidget*>("ListLog"); }
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < List()->count(); ++i) {
            lines.push_back(List()->item(i)->text());
        }
        return lines;
    }
    QAction* Action(const QString& name) const {
        auto* action = m_window->findChild<QAction*>(name);
        if (action == nullptr) {
            qWarning("no action %s", qPrintable(name));
        }
        return action;
    }
    QStringList UpstreamTexts(const QString& menuName) const {
        QStringList texts;
        auto* menu = m_window->findChild<QMenu*>(menuName);
        for (QAction* action : menu->actions()) {
            int number = action->data().toInt();
            if (number >= 200 && number <= 700) {
                texts.push_back(QString("%1%2%3").arg(action->text(),
                                                      action->isChecked() ? " checked" : "",
                                                      action->isEnabled() ? "" : " grey"));
            }
        }
        return texts;
    }
    // Waits for a line added after the first `from` lines.
    bool LineAfter(int from, const QString& line) const { return Lines().mid(from).contains(line); }

  private slots:
    void init() { QApplication::clipboard()->clear(); }

    void cleanup() {
        m_window.reset();
        m_language = MessageCatalogue::Language::English;
        MessageCatalogue::SetLanguage(m_language);
        InstallDesktop(nullptr);
        m_desktop.reset();
        ResetProcessState();
        m_folder.reset();
    }

    void TitleAndLogWindow() {
        Open("");
        QCOMPARE(m_window->windowTitle(),
                 QString("pexom - personal caching and filtering HTTP proxy"));
        QVERIFY(Lines().contains("Starting pexom..."));
        QVERIFY(Lines().contains(QString("Server port: %1").arg(m_port)));
    }

    // Lines of several threads keep each thread's order.
    void LinesFromAnyThreadInOrder() {
        Open("");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i) {
                    Log::AddListLine("thread " + std::to_string(t) + " line " + std::to_string(i));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        QTRY_VERIFY(Lines().contains("thread 3 line 99") && Lines().contains("thread 0 line 99"));
        for (int t = 0; t < 4; ++t) {
            int last = -1;
            for (int i = 0; i < 100; ++i) {
                int at =
                    static_cast<int>(Lines().indexOf(QString("thread %1 line %2").arg(t).arg(i)));
                QVERIFY(at > last);
                last = at;
            }
        }
    }

    void The513thLineDropsTheFirst() {
        Open("");
        for (int i = 0; i < 600; ++i) {
            Log::AddListLine("line " + std::to_string(i));
        }
        QTRY_COMPARE(Lines().last(), QString("line 599"));
        QCOMPARE(List()->count(), 512);
        QCOMPARE(Lines().first(), QString("line 88"));
        QCOMPARE(Lines(), [] {
            QStringList model;
            for (const std::string& line : Log::WindowLines()) {
                model.push_back(QString::fromStdString(line));
            }
            return model;
        }());
    }

    void CommandsReachTheirHandlers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("line");
        QTest::newRow("offline on") << "MenuAccess_32772"
                                    << "< Offline mode >";
        QTest::newRow("non-cache on") << "MenuAccess_32773"
                                      << "< Cache is temporarily disabled >";
        QTest::newRow("tray offline") << "MenuTray_32772"
                                      << "< Offline mode >";
        QTest::newRow("cache 1") << "MenuAccess_32795"
                                 << "CaptureDialog: Radio1018";
        QTest::newRow("cache 4") << "MenuAccess_32798"
                                 << "CaptureDialog: Radio1021";
        QTest::newRow("reject") << "MenuAccess_32782"
                                << "CaptureDialog: Radio1022";
        QTest::newRow("tray cache 2") << "MenuTray_32796"
                                      << "CaptureDialog: Radio1019";
        QTest::newRow("setup") << "MenuFile_32801"
                               << "SetupDialog: page 0";
        QTest::newRow("system setup") << "MenuSystem_32801"
                                      << "SetupDialog: page 0";
        QTest::newRow("proxy list") << "MenuUpstream_32802"
                                    << "SetupDialog: page 3";
        QTest::newRow("cache list") << "MenuAccess_32803"
                                    << "SetupDialog: page 4";
        QTest::newRow("filtering list") << "MenuEdit_32804"
                                        << "SetupDialog: page 6";
        QTest::newRow("randomize without proxies") << "MenuSystem_32799"
                                                   << "< Randomization is disabled >";
    }

    void CommandsReachTheirHandlers() {
        QFETCH(QString, action);
        QFETCH(QString, line);
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n");
        int from = static_cast<int>(Lines().size());
        Action(action)->setEnabled(true);  // Randomize is grey without random proxies
        // "Dialog name: what it shows" for the commands that open a dialog.
        qsizetype colon = line.indexOf("Dialog: ");
        if (colon < 0) {
            Action(action)->trigger();
            QTRY_VERIFY(LineAfter(from, line));
            return;
        }
        QString shown;
        CancelDialog(line.left(colon + 6), &shown);
        Action(action)->trigger();
        QTRY_COMPARE(shown.trimmed(), line.mid(colon + 8));
    }

    // A cancelled setup leaves the server serving as it was.
    void SetupKeepsTheServerServing() {
        Open("");
        int from = static_cast<int>(Lines().size());
        CancelDialog("SetupDialog");
        Action("MenuFile_32801")->trigger();
        QVERIFY(!LineAfter(from, "pexom is inactive."));
        QCOMPARE(g_appState.m_listenerStarts, 1);
        QVERIFY(!m_window->Finished() && g_serverState.m_listening);
    }

    // A settings file made at this start is dirty: the setup dialog writes it whole at once,
    // and pexom serves on.
    void SetupWritesANewSettingsFile() {
        Open("");
        g_settings.m_dirty = true;
        CancelDialog("SetupDialog");
        Action("MenuFile_32801")->trigger();
        QVERIFY(AnsweredBoxes(*m_desktop).isEmpty());
        QVERIFY(!m_window->Finished());
        QVERIFY(ReadWholeFile(g_settings.m_iniPath).value_or("").find("port=") !=
                std::string::npos);
    }

    // Only a list changed: the Upstream menu shows the new proxy, nothing restarts.
    void SetupListChangeOffersTheNewProxy() {
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n");
        int from = static_cast<int>(Lines().size());
        WhenShown<QDialog>("SetupDialog", [](QDialog* dialog) {
            QWidget* page = dialog->findChild<QWidget*>("Page3");
            page->findChild<QLineEdit*>("Edit1039")->setText("two.test:8081");
            page->findChild<QPushButton*>("Button1042")->click();
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        Action("MenuUpstream_32802")->trigger();
        QVERIFY(!LineAfter(from, "pexom is inactive."));
        QVERIFY(!m_window->Finished());
        QVERIFY(g_serverState.m_running);
        QVERIFY(UpstreamTexts("MenuUpstream").contains("two.test:8081"));
    }

    // A changed setting from the dialog is in use at once: a new port is listened on, the log
    // says what changed, pexom serves on, and the file has it.
    void SetupSettingChangeApplies() {
        Open("");
        uint16_t port = FreeLoopbackPort();
        WhenShown<QDialog>("SetupDialog", [port](QDialog* dialog) {
            dialog->findChild<QCheckBox*>("Check1008")->click();
            dialog->findChild<QLineEdit*>("Edit1007")->setText(QString::number(port));
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        Action("MenuFile_32801")->trigger();
        QVERIFY(AnsweredBoxes(*m_desktop).isEmpty());
        QVERIFY(!m_window->Finished());
        QVERIFY(g_settings.m_viaPpp);
        QTRY_VERIFY(Lines().contains("Setting changed: via-ppp=true (was false)."));
        QTRY_VERIFY(!Lines().filter("Listening on port " + QString::number(port) + " ").isEmpty());
        QVERIFY(ReadWholeFile(g_settings.m_iniPath).value_or("").find("via-ppp=true") !=
                std::string::npos);
    }

    // File > Reload reads a setting changed in the file.
    void ReloadReadsTheFileAgain() {
        Open("");
        std::string text = ReadWholeFile(g_settings.m_iniPath).value_or("");
        QVERIFY(ReplaceFileContent(g_settings.m_iniPath, text + "fixer=true\n"));
        Action("MenuFile_32808")->trigger();
        QVERIFY(g_settings.m_fixer);
        QTRY_VERIFY(Lines().contains("Setting changed: fixer=true (was false)."));
    }

    void ModesAreCheckedWhereTheyShow() {
        Open("");
        QAction* offline = Action("MenuAccess_32772");
        QVERIFY(!offline->isChecked());
        offline->trigger();
        QVERIFY(offline->isChecked() && Action("MenuTray_32772")->isChecked());
        QVERIFY(g_runtimeModes.m_offline);
        Action("MenuTray_32772")->trigger();
        QVERIFY(!offline->isChecked() && !g_runtimeModes.m_offline);
        QTRY_VERIFY(Lines().last() == "< Online mode >");
        Action("MenuAccess_32773")->trigger();
        Action("MenuAccess_32773")->trigger();
        QTRY_VERIFY(Lines().last() == "< Cache is enabled >");
        QVERIFY(!Action("MenuAccess_32773")->isChecked());
    }

    void NoRelayProxyOffersNoUpstreamItems() {
        Open("", "one.test:1\ntwo.test:2\n");
        QVERIFY(UpstreamTexts("MenuUpstream").isEmpty());
        QVERIFY(UpstreamTexts("MenuSystem").isEmpty());
        QVERIFY(!Action("MenuUpstream_32799")->isEnabled());
        QVERIFY(!Action("MenuSystem_32799")->isEnabled());
    }

    void UpstreamItemsRebuiltAfterAChoice() {
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n", "one.test:1\ntwo.test:2\n");
        QStringList direct{"Direct checked", "relay.test:3128", "one.test:1", "two.test:2"};
        QCOMPARE(UpstreamTexts("MenuUpstream"), direct);
        QCOMPARE(UpstreamTexts("MenuSystem"), direct);
        QVERIFY(!Action("MenuUpstream_32799")->isEnabled());  // direct: nothing to randomize

        int from = static_cast<int>(Lines().size());
        Action("MenuUpstream_203")->trigger();
        QCOMPARE(g_runtimeModes.m_upstreamChoice.load(), 2);
        QTRY_VERIFY(LineAfter(from, "< Upstream proxy: two.test:2 >"));
        QStringList second{"Direct", "relay.test:3128", "one.test:1", "two.test:2 checked"};
        QCOMPARE(UpstreamTexts("MenuUpstream"), second);
        QCOMPARE(UpstreamTexts("MenuSystem"), second);
        QVERIFY(Action("MenuUpstream_32799")->isEnabled());

        // The item already checked changes nothing and logs nothing.
        from = static_cast<int>(Lines().size());
        Action("MenuSystem_203")->trigger();
        QTest::qWait(50);
        QCOMPARE(Lines().size(), from);
    }

    void RandomizeGreysTheProxyItems() {
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n", "one.test:1\n");
        Action("MenuUpstream_201")->trigger();
        int from = static_cast<int>(Lines().size());
        Action("MenuUpstream_32799")->trigger();
        QTRY_VERIFY(LineAfter(from, "< Randomization is enabled >"));
        QVERIFY(Action("MenuUpstream_32799")->isChecked() &&
                Action("MenuSystem_32799")->isChecked());
        QStringList randomized{"Direct", "relay.test:3128 checked grey", "one.test:1 grey"};
        QCOMPARE(UpstreamTexts("MenuUpstream"), randomized);
        QCOMPARE(UpstreamTexts("MenuSystem"), randomized);

        // Direct while randomizing: 5179, then 5181; the proxies are offered plain again.
        from = static_cast<int>(Lines().size());
        Action("MenuSystem_200")->trigger();
        QTRY_VERIFY(LineAfter(from, "< Randomization is disabled temporarily >"));
        QCOMPARE(Lines().mid(from), QStringList({"< Upstream proxy is disabled >",
                                                 "< Randomization is disabled temporarily >"}));
        QCOMPARE(UpstreamTexts("MenuUpstream"),
                 QStringList({"Direct checked", "relay.test:3128", "one.test:1"}));
        QVERIFY(!Action("MenuUpstream_32799")->isEnabled());
    }

    void AtMostSixteenRandomProxiesOffered() {
        std::string proxies;
        for (int k = 1; k <= 20; ++k) {
            proxies += "p" + std::to_string(k) + ".test:" + std::to_string(k) + "\n";
        }
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n", proxies);
        QStringList texts = UpstreamTexts("MenuUpstream");
        QCOMPARE(texts.size(), 2 + 16);
        QCOMPARE(texts.last(), QString("p16.test:16"));
        QVERIFY(Action("MenuUpstream_217") != nullptr);
        QVERIFY(m_window->findChild<QAction*>("MenuUpstream_218") == nullptr);
    }

    void TrayMenuOffersTheUpstreamItemsAndModes() {
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n", "one.test:1\n");
        Action("MenuAccess_32773")->trigger();
        QMenu* tray = m_window->TrayMenu();
        QMetaObject::invokeMethod(tray, "aboutToShow");
        QCOMPARE(UpstreamTexts("MenuTray"),
                 QStringList({"Direct checked", "relay.test:3128", "one.test:1"}));
        QVERIFY(Action("MenuTray_32773")->isChecked() && !Action("MenuTray_32772")->isChecked());
        QStringList texts;
        for (QAction* action : tray->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text());
        }
        QCOMPARE(texts,
                 QStringList({"Sho&w", "&Off line", "&Non-cache", "-", "Direct", "relay.test:3128",
                              "one.test:1", "-", "&Randomize", "-", "Cache &1...", "Cache &2...",
                              "Cache &3...", "Cache &4...", "Reject...", "&Setup...", "E&xit"}));
    }

    void MinimisingHidesBehindTheTray() {
        Open("tasktray=true\n", {}, true);
        m_window->showMinimized();
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(m_window->TrayIcon() != nullptr && m_window->TrayIcon()->isVisible());
        QVERIFY(m_window->TrayIcon()->toolTip().startsWith("pexom: On line"));
        Action("MenuTray_32777")->trigger();  // "Show"
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->TrayIcon()->isVisible());

        // A double click on the icon restores the window too.
        m_window->showMinimized();
        QTRY_VERIFY(!m_window->isVisible());
        emit m_window->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(m_window->isVisible() && !m_window->TrayIcon()->isVisible());

        // The tray's Setup shows the window for the dialog, then goes back to the tray.
        m_window->showMinimized();
        QTRY_VERIFY(!m_window->isVisible());
        int from = static_cast<int>(Lines().size());
        QString shown;
        CancelDialog("SetupDialog", &shown);
        Action("MenuTray_32771")->trigger();
        QTRY_COMPARE(shown, QString("page 0"));
        QTRY_VERIFY(!m_window->isVisible() && m_window->TrayIcon()->isVisible());
        QVERIFY(!LineAfter(from, "pexom is inactive."));
    }

    void WithoutATrayTheWindowStays() {
        Open("tasktray=true\n", {}, false);
        QVERIFY(Lines().contains("No system tray is available: the window stays on the taskbar."));
        m_window->showMinimized();
        QTest::qWait(50);
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->TrayIcon() == nullptr);
    }

    void WithoutTaskTrayMinimisingKeepsTheWindow() {
        Open("", {}, true);
        QVERIFY(!Lines().contains("No system tray is available: the window stays on the taskbar."));
        m_window->showMinimized();
        QTest::qWait(50);
        QVERIFY(m_window->isVisible());
    }

    void CopyUrlFollowsTheSelectedLine() {
        Open("");
        QVERIFY(!Action("MenuEdit_32800")->isEnabled());
        Log::AddListLine("02: GET http://example.test/page.html HTTP/1.1");
        Log::AddListLine("no address here");
        QTRY_COMPARE(Lines().last(), QString("no address here"));
        int url = static_cast<int>(Lines().size()) - 2;
        List()->setCurrentRow(url);
        QVERIFY(Action("MenuEdit_32800")->isEnabled());
        Action("MenuEdit_32800")->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("http://example.test/page.html HTTP/1.1"));

        // A line without "http://" greys the item and is not kept selected.
        List()->setCurrentRow(url + 1);
        QVERIFY(!Action("MenuEdit_32800")->isEnabled());
        QVERIFY(List()->selectedItems().isEmpty());
        QApplication::clipboard()->clear();
        Action("MenuEdit_32800")->trigger();
        QVERIFY(QApplication::clipboard()->text().isEmpty());
    }

    void RightClickOpensTheUrlPopup() {
        Open("");
        Log::AddListLine("03: http://example.test/a/b.gif");
        Log::AddListLine("plain line");
        QTRY_COMPARE(Lines().last(), QString("plain line"));
        auto rightClick = [this](int row) {
            QPoint point = row < 0 ? QPoint(20, List()->viewport()->height() - 2)
                                   : List()->visualItemRect(List()->item(row)).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                    List()->viewport()->mapToGlobal(point));
            QApplication::sendEvent(List()->viewport(), &event);
        };
        int count = static_cast<int>(Lines().size());
        List()->scrollToBottom();
        rightClick(count - 1);
        QVERIFY(!m_window->UrlMenu()->isVisible());
        QVERIFY(!Action("MenuEdit_32800")->isEnabled());

        rightClick(count - 2);
        QTRY_VERIFY(m_window->UrlMenu()->isVisible());
        QVERIFY(Action("MenuEdit_32800")->isEnabled());
        QCOMPARE(m_window->SelectedLine(), QString("03: http://example.test/a/b.gif"));
        m_window->UrlMenu()->hide();
        QString shown;
        CancelDialog("CaptureDialog", &shown);
        Action("MenuUrl_32784")->trigger();
        QTRY_COMPARE(shown, QString("example.test/a/ Radio1019"));
        CancelDialog("CaptureDialog", &shown);
        Action("MenuUrl_32787")->trigger();
        QTRY_COMPARE(shown, QString("example.test/a/ Radio1022"));
        Action("MenuUrl_32800")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("http://example.test/a/b.gif"));
    }

    void RightClickBelowTheLinesDoesNothing() {
        Open("");
        QString before = m_window->SelectedLine();
        QPoint point(20, List()->viewport()->height() - 2);
        QVERIFY(List()->itemAt(point) == nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                List()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(List()->viewport(), &event);
        QVERIFY(!m_window->UrlMenu()->isVisible());
        QCOMPARE(m_window->SelectedLine(), before);
    }

    void UrlPopupInJapanese() {
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        QtDesktop desktop;
        Log::OpenWindow();
        // Built by the window's menus: the texts are read from a fresh window.
        ResetProcessState();
        m_folder = std::make_unique<TempDir>();
        m_port = FreeLoopbackPort();
        std::ofstream(m_folder->File("pexom.ini")) << "[general]\nport=" << m_port << "\n";
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        QVERIFY(PrepareSettingsFile(m_folder->File("pexom.ini")));
        m_window = std::make_unique<MainWindow>(*m_desktop, false);
        QStringList texts;
        for (QAction* action : m_window->UrlMenu()->actions()) {
            texts.push_back(action->text());
        }
        QCOMPARE(texts, QStringList({QString::fromUtf8("URLをｺﾋﾟｰ"), QString::fromUtf8("ﾌｫﾙﾀﾞ &1"),
                                     QString::fromUtf8("ﾌｫﾙﾀﾞ &2"), QString::fromUtf8("ﾌｫﾙﾀﾞ &3"),
                                     QString::fromUtf8("ﾌｫﾙﾀﾞ &4"), QString::fromUtf8("拒否URL")}));
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
    }

    void DoubleClickAsksForTheReport() {
        Open("");
        Log::AddListLine("a line");
        QTRY_COMPARE(Lines().last(), QString("a line"));
        int from = static_cast<int>(Lines().size());
        QListWidgetItem* item = List()->item(from - 1);
        QRect rect = List()->visualItemRect(item);
        // The view takes a double click on the line it saw pressed.
        QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(LineAfter(from, "No active connections."));
    }

    void AboutShowsTheVersionOnceInTheLog() {
        Open("");
        QString version;
        for (int opening = 0; opening < 2; ++opening) {
            WhenShown<QDialog>("AboutDialog", [&version](QDialog* about) {
                version = about->findChild<QLabel*>("Label1016")->text();
                about->accept();
            });
            Action(opening == 0 ? "MenuHelp_32775" : "MenuSystem_32775")->trigger();
        }
        QString expected =
            QString("pexom version %1").arg(QString::fromStdString(g_appState.m_version));
        QCOMPARE(version, expected);
        QCOMPARE(Lines().count(
                     QString("pexom version %1").arg(QString::fromStdString(g_appState.m_version))),
                 1);
    }

    void AltSlashOpensAbout() {
        Open("");
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        bool shown = false;
        WhenShown<QDialog>("AboutDialog", [&shown](QDialog* about) {
            shown = true;
            about->accept();
        });
        QTest::keyClick(m_window.get(), Qt::Key_Slash, Qt::AltModifier);
        QTRY_VERIFY(shown);
    }

    void HelpOpensAtItsAnchors() {
        Open("");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        Action("MenuHelp_32774")->trigger();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 2);
        QVERIFY(catcher.urls[0].endsWith("/pexom.html#contents"));
        QVERIFY(catcher.urls[1].endsWith("/pexom.html#context-4"));
    }

    // Exit with a client connected asks 5162; Cancel keeps everything running.
    void ExitAsksWhileConnectionsAreActive() {
        Open("");
        Client client(m_port);
        QVERIFY(client.Connected());
        QTRY_VERIFY(g_serverState.m_threadCount.load() > 1);
        m_desktop->AnswerNextBox(BoxAnswer::Cancel);
        Action("MenuFile_32776")->trigger();
        QCOMPARE(
            AnsweredBoxes(*m_desktop),
            QStringList(
                {"pexom confirmation: Caution:\nEvery open connection will be lost.\nContinue?"}));
        QVERIFY(!m_window->Finished());
        QVERIFY(g_serverState.m_running);

        m_desktop->AnswerNextBox(BoxAnswer::Ok);
        m_window->close();
        QVERIFY(m_window->Finished());
        QVERIFY(!g_serverState.m_running);
        QTRY_COMPARE(g_serverState.m_threadCount.load(), 0);
        Log::AddListLine("after the end");
        QTest::qWait(20);
        QVERIFY(!Lines().contains("after the end"));
    }

    void ExitWithoutClientsAsksNothing() {
        Open("");
        QSignalSpy ended(m_window.get(), &MainWindow::Ended);
        Action("MenuTray_32776")->trigger();
        QVERIFY(m_window->Finished());
        QCOMPARE(ended.count(), 1);
        QCOMPARE(g_serverState.m_threadCount.load(), 0);
    }

    // One bad client after another sends an overlong line: one box, every error in the log.
    void BoxStormShowsOneBox() {
        Open("");
        std::atomic<int> sent{0};
        std::thread clients([this, &sent] {
            // The line's rest makes a bad request, whose answer shows the error was raised.
            std::string overlong = std::string(64 * 1024 + 4, 'a') + "\r\n\r\n";
            for (int i = 0; i < 1000; ++i) {
                Client client(m_port);
                client.Send(overlong);
                client.WaitForClose();
                ++sent;
            }
        });
        const QString error = "ERROR: ERROR: Too long parameter received!";
        // The window keeps 512 lines; every line handed to it is counted here.
        std::atomic<int> errors{0};
        connect(m_desktop.get(), &QtDesktop::LogLines, this,
                [&errors, error](const QStringList& lines) {
                    errors += static_cast<int>(lines.count(error));
                });
        int boxesWhileOpen = -1;
        int linesWhileOpen = -1;
        // Inside the box's own loop: wait for the other 999 errors, then look and answer.
        std::function<void(QMessageBox*, int)> whileOpen = [&](QMessageBox* box, int triesLeft) {
            if (sent.load() < 1000 && triesLeft > 0) {
                QTimer::singleShot(20, [&, box, triesLeft] { whileOpen(box, triesLeft - 1); });
                return;
            }
            QTimer::singleShot(100, [&, box] {
                boxesWhileOpen = CountShown<QMessageBox>("MessageBox");
                linesWhileOpen = errors.load();
                box->button(QMessageBox::Ok)->click();
            });
        };
        WhenShown<QMessageBox>("MessageBox", [&](QMessageBox* box) { whileOpen(box, 3000); });
        QTRY_VERIFY_WITH_TIMEOUT(boxesWhileOpen >= 0, 90000);
        clients.join();
        QCOMPARE(boxesWhileOpen, 1);
        QCOMPARE(linesWhileOpen, 999);
        QTRY_COMPARE(errors.load(), 1000);
        QCOMPARE(m_desktop->OpenBoxes(), 0);
    }

    // A port in use at the first start: the listener's box, the setup dialog, a second try;
    // when that fails too, pexom ends without asking.
    void BusyPortOpensSetupThenEnds() {
        int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        QVERIFY(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(blocker, 1) == 0);
        socklen_t size = sizeof address;
        ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_folder = std::make_unique<TempDir>();
        std::ofstream(m_folder->File("pexom.ini")) << "[general]\nport=" << m_port << "\n";
        ResetProcessState();
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
        QVERIFY(PrepareSettingsFile(m_folder->File("pexom.ini")));

        m_desktop->AnswerNextBox(BoxAnswer::Ok);
        m_desktop->AnswerNextBox(BoxAnswer::Ok);
        CancelDialog("SetupDialog");
        m_window = std::make_unique<MainWindow>(*m_desktop, false);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->Finished(), 10000);
        ::close(blocker);
        QString busy = QString(
                           "pexom error: Specified port %1 is not available.\nPlease check "
                           "whether another server is running.")
                           .arg(m_port);
        QCOMPARE(AnsweredBoxes(*m_desktop), QStringList({busy, busy}));
        QCOMPARE(g_appState.m_listenerStarts, 2);
    }

    // The window opens as large and where it was left, from the file beside the settings.
    void SizeAndPlaceAreKept() {
        Open("");
        m_window->resize(m_window->width() + 61, m_window->height() + 37);
        m_window->move(29, 43);
        QSize size = m_window->size();
        QPoint place = m_window->pos();
        m_window->close();
        QVERIFY(m_window->Finished());
        QVERIFY(std::filesystem::exists(m_folder->File("pexom-window.ini")));
        m_window.reset();
        Start();
        QCOMPARE(m_window->size(), size);
        QCOMPARE(m_window->pos(), place);
    }

    // Active connections: the setup neither asks about them nor stops them.
    void SetupLeavesActiveConnectionsAlone() {
        Open("");
        ++g_serverState.m_threadCount;  // stands for a client thread at work
        int from = static_cast<int>(Lines().size());
        CancelDialog("SetupDialog");
        Action("MenuFile_32801")->trigger();
        --g_serverState.m_threadCount;
        QVERIFY(AnsweredBoxes(*m_desktop).isEmpty());
        QVERIFY(!LineAfter(from, "pexom is inactive."));
        QVERIFY(!m_window->Finished() && g_serverState.m_running);
    }

    // A box asked by another thread is shown on the UI thread and its answer returned.
    void BoxOfAnotherThreadIsAnsweredHere() {
        Open("");
        std::atomic<int> answer{-1};
        std::thread asker([&answer] {
            answer = static_cast<int>(
                MessageCatalogue::AskBox(5162, kConfirmationTitle, BoxButtons::OkCancel,
                                         BoxIcon::Information, BoxAnswer::Cancel));
        });
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QAbstractButton* defaultButton = nullptr;
        WhenShown<QMessageBox>("MessageBox", [&](QMessageBox* box) {
            title = box->windowTitle();
            icon = box->icon();
            defaultButton = box->defaultButton() == box->button(QMessageBox::Cancel)
                                ? box->defaultButton()
                                : nullptr;
            box->button(QMessageBox::Ok)->click();
        });
        QTRY_COMPARE(answer.load(), static_cast<int>(BoxAnswer::Ok));
        QCOMPARE(title, QString("pexom confirmation"));
        QCOMPARE(icon, QMessageBox::Information);
        QVERIFY(defaultButton != nullptr);
        asker.join();
    }

    QString StatusState() const { return m_window->findChild<QLabel*>("StatusState")->text(); }

    // What the status bar says follows every mode, the upstream, the detections and the
    // connections, without waiting for the timer.
    void StatusBarShowsTheState() {
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\ndetect_winopen=true\n");
        QCOMPARE(StatusState(),
                 QString("On line · direct · detections on · active connections: 0"));
        Action("MenuAccess_32773")->trigger();  // non-cache
        QVERIFY(StatusState().startsWith("Non-cache · "));
        Action("MenuAccess_32772")->trigger();  // off line wins over non-cache
        QVERIFY(StatusState().startsWith("Off line · "));
        Action("MenuAccess_32772")->trigger();
        Action("MenuAccess_32773")->trigger();
        Action("MenuUpstream_201")->trigger();
        QCOMPARE(StatusState(),
                 QString("On line · via relay.test:3128 · detections on · active connections: 0"));

        Client idle(m_port);
        QVERIFY(idle.Connected());
        QTRY_VERIFY(StatusState().endsWith("active connections: 1"));
    }

    // Every reading shows whole and none covers another, in both languages.
    void StatusReadingsAreNotCut() {
        for (auto language :
             {MessageCatalogue::Language::English, MessageCatalogue::Language::Japanese}) {
            m_language = language;
            Open("detect_winopen=true\n");
            auto* state = m_window->findChild<QLabel*>("StatusState");
            auto* https = m_window->findChild<QLabel*>("StatusHttps");
            auto* counters = m_window->findChild<QLabel*>("StatusCounters");
            QTRY_VERIFY(!counters->text().isEmpty());
            for (QLabel* reading : {state, https, counters}) {
                QVERIFY2(reading->width() >= reading->sizeHint().width(),
                         qPrintable(reading->text()));
            }
            QVERIFY(state->geometry().right() < https->geometry().left());
            cleanup();
        }
    }

    void StatusBarWithoutDetections() {
        Open("");
        QCOMPARE(StatusState(),
                 QString("On line · direct · detections off · active connections: 0"));
    }

    // The tray's tooltip is the status bar's state, and its icon is greyed while off line.
    void TrayShowsTheState() {
        Open("tasktray=true\n", {}, true);
        m_window->showMinimized();
        QTRY_VERIFY(m_window->TrayIcon() != nullptr && m_window->TrayIcon()->isVisible());
        QSystemTrayIcon* tray = m_window->TrayIcon();
        QCOMPARE(tray->toolTip(), "pexom: " + StatusState());
        QVERIFY(tray->toolTip().contains("On line"));
        qint64 online = tray->icon().cacheKey();
        Action("MenuTray_32772")->trigger();
        QCOMPARE(tray->toolTip(),
                 QString("pexom: Off line · direct · detections off · active connections: 0"));
        QVERIFY(tray->icon().cacheKey() != online);
        Action("MenuTray_32772")->trigger();
        QCOMPARE(tray->icon().cacheKey(), online);
    }

    // Real requests through the running proxy, off line over a planted cache: the counters of
    // the status bar and of the statistics view are the decisions made (the scanners' counts
    // are the end-to-end filter tests').
    void CountersFollowRealRequests() {
        TempDir cache;
        std::string page = "<html><p>kept</p></html>";
        std::filesystem::create_directories(cache.File("example.test"));
        std::ofstream(cache.File("example.test/page.html")) << page;
        Open("cachedir=" + cache.Path() + "\nprohibit_ads=true\n", {}, false, "blocked.test/\n");
        Action("MenuAccess_32772")->trigger();  // off line: only the cache answers

        for (const char* url : {"http://example.test/page.html", "http://blocked.test/x",
                                "http://example.test/ads/x.gif", "http://missing.test/"}) {
            Client client(m_port);
            QVERIFY(client.Connected());
            client.Send(std::string("GET ") + url + " HTTP/1.0\r\n\r\n");
            client.WaitForClose();
        }
        StatisticsSnapshot expected;
        expected.m_requests = 4;
        expected.m_cacheAnswers = 1;
        expected.m_cacheBytes = page.size();
        expected.m_refusedByList = 1;
        expected.m_refusedBanners = 1;
        auto shownCounts = [] {
            QStringList lines;
            for (const std::string& line : StatisticsLines(g_statistics.Snapshot())) {
                lines.push_back(FromCore(line));
            }
            return lines;
        };
        QTRY_COMPARE(shownCounts(), [&expected] {
            QStringList lines;
            for (const std::string& line : StatisticsLines(expected)) {
                lines.push_back(FromCore(line));
            }
            return lines;
        }());
        m_window->RefreshStatus();
        auto* counters = m_window->findChild<QLabel*>("StatusCounters");
        QVERIFY2(counters->text().startsWith(
                     QString("requests: 4 · from the cache: 1 (%1 bytes)").arg(page.size())),
                 qPrintable(counters->text()));
        QVERIFY(counters->text().endsWith("refused: 2 · scripts neutralised: 0 · errors: 0"));

        QStringList shown;
        WhenShown<QDialog>("StatisticsDialog", [&shown](QDialog* dialog) {
            for (int row = 0; row < 9; ++row) {
                shown.push_back(
                    dialog->findChild<QLabel*>(QString("StatisticsValue%1").arg(row))->text());
            }
            dialog->reject();
        });
        Action("MenuView_32805")->trigger();
        QCOMPARE(shown, QStringList({"4", "1", QString("%1 (%1 bytes)").arg(page.size()), "1", "1",
                                     "0", "0", "0", "0"}));
    }

    // The Blocked view lists real refusals, newest first, each with its rule; "Allow this site"
    // takes the reject list's entry off (the file keeps its comment) and the URL passes the
    // lists again, also when a new refusal came after the row was selected and pushed it down;
    // "Always block" files a banner's site into the reject list.
    void BlockedViewListsDecisionsAndItsActionsWriteTheLists() {
        Open("prohibit_ads=true\n", {}, false, "# kept\nblocked.test/\n");
        Action("MenuAccess_32772")->trigger();  // off line: nothing leaves the machine
        auto get = [this](const std::string& url) {
            Client client(m_port);
            QVERIFY(client.Connected());
            client.Send("GET " + url + " HTTP/1.0\r\n\r\n");
            client.WaitForClose();
        };
        get("http://blocked.test/x.html");
        get("http://ads.example.test/x.gif");
        QTRY_COMPARE(g_recentDecisions.Added(), uint64_t{2});

        std::string rejectFile = m_folder->File("RejectUrls.lst");
        auto fileText = [](const std::string& path) {
            std::ifstream in(path);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        QStringList rows;
        QString allowMessage;
        QString blockMessage;
        bool grew = false;
        int selectedAfterNewOne = -1;
        WhenShown<QDialog>("BlockedDialog", [&](QDialog* dialog) {
            auto* table = dialog->findChild<QTableWidget*>("BlockedTable");
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                for (int column = 1; column < 4; ++column) {
                    cells.push_back(table->item(row, column)->text());
                }
                rows.push_back(cells.join(" | "));
            }
            auto* message = dialog->findChild<QLabel*>("BlockedMessage");
            table->selectRow(1);
            get("http://ads.example.test/later.gif");
            grew = QTest::qWaitFor([table] { return table->rowCount() == 3; }, 5000);
            selectedAfterNewOne = table->currentRow();
            dialog->findChild<QPushButton*>("BlockedAllow")->click();
            allowMessage = message->text();
            table->selectRow(0);
            dialog->findChild<QPushButton*>("BlockedBlock")->click();
            blockMessage = message->text();
            dialog->reject();
        });
        Action("MenuView_32809")->trigger();
        QCOMPARE(rows, QStringList({"http://ads.example.test/x.gif | refused (banner rule) | host "
                                    "begins with \"ads.\"",
                                    "http://blocked.test/x.html | refused (reject list) | "
                                    "RejectUrls.lst line 2: blocked.test/"}));
        QVERIFY(grew);
        QCOMPARE(selectedAfterNewOne, 2);  // still the reject list's refusal
        QCOMPARE(allowMessage, QString("'blocked.test/' is taken off the reject list."));
        QCOMPARE(blockMessage, QString("ads.example.test/ is added to the reject list."));
        QCOMPARE(fileText(rejectFile), std::string("# kept\r\nads.example.test/\r\n"));
        QVERIFY(!g_lists.m_reject.Contains("blocked.test/"));
        QVERIFY(g_lists.m_reject.Contains("ads.example.test/"));
        get("http://blocked.test/x.html");
        QTRY_VERIFY(!Lines().filter("not available: GET http://blocked.test/x.html").isEmpty());
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        QCOMPARE(BlockedDialog::KindText(DecisionKind::Banner),
                 QString::fromUtf8("拒否 (バナー規則)"));
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
    }

    // Qt's standard buttons bring English captions of their own: in Japanese the views' Close
    // and a question's Cancel read as the rest of the window does.
    void StandardButtonsInJapanese() {
        Open("");
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        QStringList closes;
        BlockedDialog blocked(nullptr);
        StatisticsDialog statistics(nullptr);
        for (QDialog* dialog :
             {static_cast<QDialog*>(&blocked), static_cast<QDialog*>(&statistics)}) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            closes << buttons->button(QDialogButtonBox::Close)->text();
        }
        std::atomic<int> answer{-1};
        std::thread asker([&answer] {
            answer = static_cast<int>(
                MessageCatalogue::AskBox(5162, kConfirmationTitle, BoxButtons::OkCancel,
                                         BoxIcon::Information, BoxAnswer::Cancel));
        });
        QString cancel;
        WhenShown<QMessageBox>("MessageBox", [&cancel](QMessageBox* box) {
            cancel = box->button(QMessageBox::Cancel)->text();
            box->button(QMessageBox::Cancel)->click();
        });
        QTRY_COMPARE(answer.load(), static_cast<int>(BoxAnswer::Cancel));
        asker.join();
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        QCOMPARE(closes, QStringList({QString::fromUtf8("閉じる"), QString::fromUtf8("閉じる")}));
        QCOMPARE(cancel, QString::fromUtf8("ｷｬﾝｾﾙ"));
    }

    QLineEdit* Filter() const { return m_window->findChild<QLineEdit*>("LogFilter"); }
    QStringList ShownLines() const {
        QStringList shown;
        for (int i = 0; i < List()->count(); ++i) {
            if (!List()->item(i)->isHidden()) {
                shown.push_back(List()->item(i)->text());
            }
        }
        return shown;
    }
    // The first line in view, once the list has laid out what it was given.
    QString TopLine() const {
        QCoreApplication::processEvents();
        return List()->indexAt(QPoint(2, 2)).data().toString();
    }
    void AddNumberedLines(int from, int to) {
        for (int i = from; i < to; ++i) {
            Log::AddListLine("line " + std::to_string(i));
        }
        QTRY_COMPARE(Lines().last(), QString("line %1").arg(to - 1));
    }

    // The window shows when each line came; the line itself (copied, filed) is unchanged.
    void LogLinesCarryTheirTime() {
        Open("");
        Log::AddListLine("02: GET http://example.test/ HTTP/1.1");
        QTRY_COMPARE(Lines().last(), QString("02: GET http://example.test/ HTTP/1.1"));
        QVERIFY(qobject_cast<LogLineDelegate*>(List()->itemDelegate()) != nullptr);
        QString shown = LogLineDelegate::ShownText(List()->model()->index(List()->count() - 1, 0));
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  02: GET http://example.test/ HTTP/1.1$")
                     .match(shown)
                     .hasMatch(),
                 qPrintable(shown));
    }

    // The filter hides what does not hold its text, also among lines that come later.
    void FilterBoxShowsMatchingLines() {
        Open("");
        Log::AddListLine("02: GET http://Example.test/a HTTP/1.1");
        Log::AddListLine("03: rejected: GET http://blocked.test/ HTTP/1.1");
        QTRY_VERIFY(Lines().last().contains("blocked.test"));
        Filter()->setText("example.TEST");
        QCOMPARE(ShownLines(), QStringList({"02: GET http://Example.test/a HTTP/1.1"}));
        Log::AddListLine("04: GET http://example.test/b HTTP/1.1");
        Log::AddListLine("05: other.test");
        QTRY_VERIFY(Lines().last() == "05: other.test");
        QCOMPARE(ShownLines(), QStringList({"02: GET http://Example.test/a HTTP/1.1",
                                            "04: GET http://example.test/b HTTP/1.1"}));
        Filter()->clear();
        QCOMPARE(ShownLines(), Lines());
    }

    // New lines keep the newest in view, unless the user scrolled up to read older ones: then
    // the lines read stay where they are, also as the oldest are dropped.
    void ReadingOlderLinesKeepsThePlace() {
        Open("");
        m_window->resize(600, 400);
        AddNumberedLines(0, 200);
        QScrollBar* scroll = List()->verticalScrollBar();
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        scroll->setValue(20);
        QString reading = TopLine();
        QVERIFY(reading.startsWith("line "));
        AddNumberedLines(200, 210);
        QCOMPARE(TopLine(), reading);

        AddNumberedLines(210, 600);  // the list is full: the oldest lines go
        QCOMPARE(List()->count(), 512);
        scroll->setValue(scroll->maximum() / 2);
        reading = TopLine();
        QVERIFY(reading.startsWith("line "));
        AddNumberedLines(600, 620);
        QCOMPARE(TopLine(), reading);

        scroll->setValue(scroll->maximum());
        AddNumberedLines(620, 630);
        QCOMPARE(scroll->value(), scroll->maximum());
        QVERIFY(List()->visualItemRect(List()->item(List()->count() - 1)).bottom() <=
                List()->viewport()->height());
    }

    // A list made lower (the window, or the browser hint above it) keeps the newest line in view.
    void LowerListKeepsTheNewestInView() {
        Open("");
        m_window->resize(600, 500);
        AddNumberedLines(0, 200);
        QScrollBar* scroll = List()->verticalScrollBar();
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        m_window->resize(600, 350);
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        QVERIFY(List()->visualItemRect(List()->item(List()->count() - 1)).bottom() <=
                List()->viewport()->height());
    }

    void FileMenuOpensTheCacheFolderAndTheLogFile() {
        TempDir cache;
        Open("cachedir=" + cache.Path() + "\nlogfile=true\n");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        Action("MenuFile_32806")->trigger();
        Action("MenuFile_32807")->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(
            catcher.urls,
            QStringList({QUrl::fromLocalFile(QString::fromStdString(cache.Path() + "/")).toString(),
                         QUrl::fromLocalFile(QString::fromStdString(m_folder->File("pexom.log")))
                             .toString()}));
    }

    void FileMenuSaysWhatIsNotThere() {
        Open("");
        QStringList boxes = BoxesDuring(*m_desktop, [this] {
            Action("MenuFile_32806")->trigger();
            Action("MenuFile_32807")->trigger();
        });
        QCOMPARE(
            boxes,
            QStringList(
                {"No cache folder is set (File → Setup...).",
                 "No log file is written: to keep one, tick \"Write a log file\" on the Basic page "
                 "of the setup (File → Setup...)."}));
    }

    QString StatusHttps() const { return m_window->findChild<QLabel*>("StatusHttps")->text(); }

    // Whether HTTPS is inspected, and why not, in the status bar from the start.
    void StatusBarShowsHttpsInspection_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("keyOpenToOthers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("off") << "" << false << "HTTPS not inspected";
        QTest::newRow("on") << "inspect_https=true\n"
                            << false << "HTTPS inspected · CA not in the browsers";
        QTest::newRow("key open to others") << "inspect_https=true\n"
                                            << true << "HTTPS not inspected: no usable CA";
    }

    void StatusBarShowsHttpsInspection() {
        QFETCH(QString, keys);
        QFETCH(bool, keyOpenToOthers);
        QFETCH(QString, shown);
        TestUser user;
        if (keyOpenToOthers) {
            QVERIFY(OpenLocalCa(user.CaFolder(), CaMaking::WhenMissing).m_ca != nullptr);
            QCOMPARE(::chmod((user.CaFolder() + "/ca.key").c_str(), 0644), 0);
        }
        Open(keys.toStdString());
        QCOMPARE(StatusHttps(), shown);
    }

    // The browser hint's text while it shows; empty while it does not.
    QString BrowserHint() const {
        if (!m_window->findChild<QFrame*>("BrowserHint")->isVisible()) {
            return {};
        }
        return m_window->findChild<QLabel*>("BrowserHintText")->text();
    }

    // Once the port serves, the window says where to point a browser and what becomes of
    // HTTPS with inspection as it stands, with the way to the next step.
    void BrowserHintNamesThePortAndTheHttpsState_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("keyOpenToOthers");
        QTest::addColumn<QString>("https");
        QTest::newRow("off") << "" << false
                             << "HTTPS pages pass through unseen: pexom neither filters nor "
                                "caches them while HTTPS inspection is off.\nTo look inside them, "
                                "tick \"Look inside HTTPS (inspection)\" on the HTTPS page of "
                                "File → Setup..., start pexom again, then choose \"Install the CA "
                                "in the browsers...\" in the File menu.";
        QTest::newRow("on") << "inspect_https=true\n"
                            << false
                            << "HTTPS inspection is on: the pages of the HTTPS servers pexom can "
                               "verify are filtered and cached too, for browsers that trust "
                               "pexom's local CA.\nAdd pexom's CA to the browsers with \"Install "
                               "the CA in the browsers...\" in the File menu.";
        QTest::newRow("no usable CA")
            << "inspect_https=true\n"
            << true
            << "HTTPS inspection is on, but there is no usable local CA: HTTPS pages pass "
               "through unseen (the log says why).";
    }

    void BrowserHintNamesThePortAndTheHttpsState() {
        QFETCH(QString, keys);
        QFETCH(bool, keyOpenToOthers);
        QFETCH(QString, https);
        TestUser user;
        if (keyOpenToOthers) {
            QVERIFY(OpenLocalCa(user.CaFolder(), CaMaking::WhenMissing).m_ca != nullptr);
            QCOMPARE(::chmod((user.CaFolder() + "/ca.key").c_str(), 0644), 0);
        }
        Open(keys.toStdString());
        QTRY_VERIFY(!BrowserHint().isEmpty());
        QCOMPARE(BrowserHint(), QString("To browse through pexom, set the browser's proxy for HTTP "
                                        "and HTTPS to 127.0.0.1, port %1.\n%2")
                                    .arg(m_port)
                                    .arg(https));
    }

    // The hint goes with the first request through pexom, or when dismissed, and stays away.
    void BrowserHintGoesAsDesigned() {
        Open("", {}, false, "blocked.test/\n");
        QTRY_VERIFY(!BrowserHint().isEmpty());
        {
            Client client(m_port);
            QVERIFY(client.Connected());
            client.Send("GET http://blocked.test/x HTTP/1.0\r\n\r\n");
            client.WaitForClose();
        }
        QTRY_VERIFY(BrowserHint().isEmpty());
        m_window->RefreshStatus();
        QVERIFY(BrowserHint().isEmpty());
        cleanup();

        Open("");
        QTRY_VERIFY(!BrowserHint().isEmpty());
        QTest::mouseClick(m_window->findChild<QToolButton*>("BrowserHintDismiss"), Qt::LeftButton);
        QVERIFY(BrowserHint().isEmpty());
        m_window->RefreshStatus();
        QVERIFY(BrowserHint().isEmpty());
    }

    // A second start on the same settings file brings this window to the front instead of
    // starting; the console's says so, the window's has the window say it.
    void SecondStartBringsTheWindowToTheFront_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("desktop") << QStringList() << "";
        QTest::newRow("console") << QStringList({"--headless"})
                                 << "pexom notification: pexom is already running on this "
                                    "settings file:\n%1\nIts window is brought to the front.\n";
    }

    void SecondStartBringsTheWindowToTheFront() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        Open("");
        m_window->showMinimized();
        QTRY_VERIFY(m_window->isMinimized());
        QString settings = QString::fromStdString(g_settings.m_iniPath);
        QProcess second;
        second.start(PEXOM_BINARY, arguments << settings);
        QVERIFY(second.waitForFinished(30000));
        QVERIFY(second.exitCode() != 0);  // it did not start
        QString errors = QString::fromUtf8(second.readAllStandardError());
        if (said.isEmpty()) {
            QVERIFY2(!errors.contains("pexom"), qPrintable(errors));
        } else {
            QVERIFY2(errors.contains(said.arg(settings)), qPrintable(errors));
        }
        QTRY_VERIFY(!m_window->isMinimized());
        QVERIFY(Lines().contains("pexom is active."));  // still serving
    }

    // The menu item adds the CA as --install-ca does, once the user agrees, and the status bar
    // follows what the browsers' databases hold.
    void InstallCaMenuItemAddsTheCaToTheBrowsers() {
        TestUser user;
        Open("inspect_https=true\n");
        QAction* install = Action("MenuFile_32830");
        QCOMPARE(install->text(), QString("&Install the CA in the browsers..."));

        m_desktop->AnswerNextBox(BoxAnswer::Cancel);
        install->trigger();
        QStringList asked = AnsweredBoxes(*m_desktop);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].startsWith("Install the CA in the browsers: Chromium and Firefox"));
        QVERIFY(!std::filesystem::exists(user.Chromium()));

        QStringList boxes =
            BoxesDuring(*m_desktop, [install] { install->trigger(); }, {BoxAnswer::Ok});
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1], QString::fromStdString("Made the NSS database " + user.Chromium() +
                                                  "\nAdded the CA to " + user.Chromium()));
        QCOMPARE(StatusHttps(), QString("HTTPS inspected · CA in the browsers"));
        QString ca = FileWithoutLineEnds(user.CaFolder() + "/ca.pem");
        QVERIFY(ca.startsWith("-----BEGIN CERTIFICATE-----"));
        QCOMPARE(CertificateIn(user.Chromium()), ca);

        // A Firefox profile without it: the next start counts both databases.
        std::string profile = user.File(".mozilla/firefox/test.default");
        std::filesystem::create_directories(profile);
        QCOMPARE(
            QProcess::execute("certutil", {"-N", "-d", QString::fromStdString("sql:" + profile),
                                           "--empty-password"}),
            0);
        cleanup();
        Open("inspect_https=true\n");
        QCOMPARE(StatusHttps(), QString("HTTPS inspected · CA in 1 of 2 browser databases"));
    }

    // An item that opens a dialog says so with "..."; the keys of the menus are shown in them.
    void MenuItemsSayWhatTheyOpen() {
        Open("relayproxyserver=relay.test\nrelayproxyport=3128\n");
        for (const char* name :
             {"MenuFile_32801", "MenuEdit_32804", "MenuAccess_32795", "MenuAccess_32798",
              "MenuAccess_32782", "MenuAccess_32803", "MenuUpstream_32802", "MenuView_32805",
              "MenuHelp_32775", "MenuSystem_32801", "MenuSystem_32775", "MenuTray_32771"}) {
            QVERIFY2(Action(name)->text().endsWith("..."), name);
            QVERIFY2(!Action(name)->text().endsWith(" ..."), name);
        }
        QCOMPARE(Action("MenuFile_32776")->shortcut(), QKeySequence(QKeySequence::Quit));
        QCOMPARE(Action("MenuHelp_32775")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Slash));
    }
};

// The script alerts, asked through the Desktop port from a client's thread.
class AlertDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QtDesktop> m_desktop;
    ScriptAlertAnswer m_answer;
    std::atomic<bool> m_answered{false};
    std::thread m_asker;

    static ScriptAlertRequest ActiveX(int timeoutMs = 30000) {
        ScriptAlertRequest alert;
        alert.dialog = ScriptAlertDialog::ActiveX;
        alert.title = "pexom ActiveX alert";
        alert.url = "http://www.example.test/dir/page.html";
        alert.proposedPrefix = "www.example.test/dir/";
        alert.detail = "<object classid=\"clsid:0000\">";
        // In the language of the moment, as the core words them.
        alert.firstLine = MessageCatalogue::Template(kActiveXMessage);
        alert.secondLine = MessageCatalogue::Template(kWindowOpenMessage + 1);
        alert.timeoutMs = timeoutMs;
        alert.detailTimeoutMs = 100;
        return alert;
    }

    void Ask(ScriptAlertRequest alert) {
        m_answered = false;
        m_asker = std::thread([this, alert] {
            m_answer = TheDesktop().ShowScriptAlert(alert);
            m_answered = true;
        });
    }
    // The alert runs its own loop on this thread: act inside it once it shows, then wait for
    // the asker's answer.
    ScriptAlertAnswer Answer(const QString& name = {}, std::function<void(AlertDialog*)> act = {}) {
        if (act) {
            WhenShown<AlertDialog>(name, act);
        }
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_answered.load(), 10000); }();
        if (m_asker.joinable()) {
            m_asker.join();
        }
        return m_answer;
    }

  private slots:
    void init() {
        ResetProcessState();
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
    }
    void cleanup() {
        if (m_asker.joinable()) {
            m_asker.join();
        }
        InstallDesktop(nullptr);
        m_desktop.reset();
    }

    void ActiveXAlertShowsItsControls() {
        Ask(ActiveX());
        QStringList seen;
        QColor red;
        bool readOnly = false;
        bool defaultDisable = false;
        bool topmost = false;
        int limit = 0;
        ScriptAlertAnswer answer = Answer("AlertActiveX", [&](AlertDialog* dialog) {
            seen << dialog->windowTitle() << dialog->findChild<QLineEdit*>("Edit1045")->text()
                 << dialog->findChild<QLineEdit*>("Edit1046")->text()
                 << dialog->findChild<QLabel*>("Label1056")->text();
            readOnly = dialog->findChild<QLineEdit*>("Edit1045")->isReadOnly();
            limit = dialog->findChild<QLineEdit*>("Edit1046")->maxLength();
            red = dialog->findChild<QLabel*>("Label1056")->palette().color(QPalette::WindowText);
            defaultDisable = dialog->findChild<QPushButton*>("Button1")->isDefault() &&
                             dialog->findChild<QRadioButton*>("Radio1047")->isChecked();
            topmost = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
            dialog->findChild<QPushButton*>("Button1055")->click();
        });
        QCOMPARE(seen, QStringList({"pexom ActiveX alert", "http://www.example.test/dir/page.html",
                                    "www.example.test/dir/", "ActiveX"}));
        QVERIFY(readOnly && defaultDisable && topmost);
        QCOMPARE(limit, 1024);
        QCOMPARE(red, QColor(255, 0, 0));
        QCOMPARE(answer.button, ScriptAlertButton::Enable);
        QCOMPARE(answer.standing, StandingDecision::None);
    }

    void StandingDecisionAndEditedPrefix_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("standing");
        QTest::newRow("always disable")
            << "Radio1048"
            << "Button1" << static_cast<int>(StandingDecision::AlwaysDisable);
        QTest::newRow("always enable")
            << "Radio1049"
            << "Button1055" << static_cast<int>(StandingDecision::AlwaysEnable);
    }

    void StandingDecisionAndEditedPrefix() {
        QFETCH(QString, radio);
        QFETCH(QString, button);
        QFETCH(int, standing);
        Ask(ActiveX());
        ScriptAlertAnswer answer = Answer("AlertActiveX", [&](AlertDialog* dialog) {
            dialog->findChild<QRadioButton*>(radio)->click();
            auto* prefix = dialog->findChild<QLineEdit*>("Edit1046");
            prefix->clear();
            QTest::keyClicks(prefix, "www.example.test/");
            dialog->findChild<QPushButton*>(button)->click();
        });
        QCOMPARE(static_cast<int>(answer.standing), standing);
        QCOMPARE(answer.prefix, std::string("www.example.test/"));
    }

    // Disable with "always enable" warns with 5168 and keeps the alert open.
    void InconsistentChoiceKeepsTheAlert() {
        Ask(ActiveX());
        QStringList boxes;
        bool stillOpen = false;
        ScriptAlertAnswer answer = Answer("AlertActiveX", [&](AlertDialog* dialog) {
            dialog->findChild<QRadioButton*>("Radio1049")->click();
            boxes = BoxesDuring(*m_desktop,
                                [dialog] { dialog->findChild<QPushButton*>("Button1")->click(); });
            stillOpen = dialog->isVisible() && !m_answered;
            dialog->findChild<QPushButton*>("Button1055")->click();
        });
        QCOMPARE(boxes, QStringList({"These choices contradict each other."}));
        QVERIFY(stillOpen);
        QCOMPARE(answer.button, ScriptAlertButton::Enable);
        QCOMPARE(answer.standing, StandingDecision::AlwaysEnable);
    }

    // A prefix the lists could never match is refused with the reason, the alert kept open.
    void UnlistablePrefixKeepsTheAlert() {
        Ask(ActiveX());
        QStringList boxes;
        bool stillOpen = false;
        ScriptAlertAnswer answer = Answer("AlertActiveX", [&](AlertDialog* dialog) {
            dialog->findChild<QRadioButton*>("Radio1048")->click();
            auto* prefix = dialog->findChild<QLineEdit*>("Edit1046");
            prefix->setText("ftp://www.example.test/");
            boxes = BoxesDuring(*m_desktop,
                                [dialog] { dialog->findChild<QPushButton*>("Button1")->click(); });
            stillOpen = dialog->isVisible() && !m_answered;
            prefix->setText("http://www.example.test:8080/d/");
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        QCOMPARE(boxes, QStringList({"Only http:// and https:// addresses can be listed."}));
        QVERIFY(stillOpen);
        QCOMPARE(answer.standing, StandingDecision::AlwaysDisable);
        QCOMPARE(answer.prefix, std::string("http://www.example.test:8080/d/"));
    }

    // The seconds left run down on the alert while it waits; a wait for the answer shows it.
    void CountdownRunsDown() {
        Ask(ActiveX(9000));
        int first = 0;
        int later = 0;
        QString text;
        Answer("AlertActiveX", [&](AlertDialog* dialog) {
            auto* countdown = dialog->findChild<QLabel*>("Countdown");
            QRegularExpression seconds("Unanswered, it is disabled in (\\d+) s\\.$");
            auto left = [&] {
                auto match = seconds.match(countdown->text());
                return match.hasMatch() ? match.captured(1).toInt() : -1;
            };
            first = left();
            QTRY_VERIFY_WITH_TIMEOUT(left() >= 0 && left() < first, 5000);
            later = left();
            text = countdown->text();
            dialog->findChild<QPushButton*>("Button1055")->click();
        });
        QVERIFY2(first >= 7 && first <= 9, qPrintable(QString::number(first)));
        QVERIFY2(later >= 1 && later < first, qPrintable(text));
        QVERIFY(!text.contains("Question"));  // a lone alert has no count
    }

    // Alerts of three clients pile up: one shows at a time with its place among them, and the
    // count starts again once they are answered.
    void PiledUpAlertsShowOneAtATimeWithTheirCount() {
        AlertSlot slot;
        std::atomic<int> answered{0};
        auto client = [&slot, &answered] {
            ScanFlags flags;
            ScriptAlerts("a.example", "/x", slot).AskScript(kWindowOpenMessage, flags);
            ++answered;
        };
        std::vector<std::thread> clients;
        for (int i = 0; i < 3; ++i) {
            clients.emplace_back(client);
        }
        QStringList seen;
        int mostShown = 0;
        std::function<void(AlertDialog*)> answer = [&](AlertDialog* dialog) {
            auto* countdown = dialog->findChild<QLabel*>("Countdown");
            QString place = QString("Question %1 of 3.").arg(seen.size() + 1);
            QTRY_VERIFY_WITH_TIMEOUT(countdown->text().startsWith(place), 5000);
            mostShown = std::max(mostShown, CountShown<AlertDialog>("AlertJavaScript"));
            seen << place;
            if (seen.size() < 3) {
                WhenShown<AlertDialog>("AlertJavaScript", answer);
            }
            dialog->findChild<QPushButton*>("Button1")->click();
        };
        WhenShown<AlertDialog>("AlertJavaScript", answer);
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 3, 30000);
        for (std::thread& thread : clients) {
            thread.join();
        }
        QCOMPARE(seen, QStringList({"Question 1 of 3.", "Question 2 of 3.", "Question 3 of 3."}));
        QCOMPARE(mostShown, 1);

        QString alone;
        clients.clear();
        clients.emplace_back(client);
        WhenShown<AlertDialog>("AlertJavaScript", [&alone](AlertDialog* dialog) {
            alone = dialog->findChild<QLabel*>("Countdown")->text();
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 4, 10000);
        clients[0].join();
        QVERIFY2(alone.startsWith("Unanswered"), qPrintable(alone));
    }

    void CloseBoxAndEscapeAreIgnored() {
        Ask(ActiveX());
        bool stillOpen = false;
        ScriptAlertAnswer answer = Answer("AlertActiveX", [&](AlertDialog* dialog) {
            dialog->close();
            QTest::keyClick(dialog, Qt::Key_Escape);
            stillOpen = dialog->isVisible();
            dialog->findChild<QPushButton*>("Button1055")->click();
        });
        QVERIFY(stillOpen);
        QCOMPARE(answer.button, ScriptAlertButton::Enable);
    }

    // Unanswered, the alert disables the script and records nothing.
    void TimerDisables() {
        Ask(ActiveX(150));
        ScriptAlertAnswer answer = Answer("AlertActiveX", [](AlertDialog* dialog) {
            dialog->findChild<QRadioButton*>("Radio1049")->click();
        });
        QCOMPARE(answer.button, ScriptAlertButton::Disable);
        QCOMPARE(answer.standing, StandingDecision::None);
    }

    // The detail window closes by itself; the alert's time starts again after it.
    void DetailClosesByItsTimer() {
        Ask(ActiveX(400));
        QString detail;
        bool alertOpenAfter = false;
        ScriptAlertAnswer answer = Answer("AlertActiveX", [&](AlertDialog* dialog) {
            WhenShown<QDialog>("AlertDetail", [&detail](QDialog* window) {
                detail = window->findChild<QPlainTextEdit*>("Edit1058")->toPlainText();
            });
            dialog->findChild<QPushButton*>("Button1057")->click();  // returns when it closed
            alertOpenAfter = dialog->isVisible() && FindShown<QDialog>("AlertDetail") == nullptr;
        });
        QCOMPARE(detail, QString("<object classid=\"clsid:0000\">"));
        QVERIFY(alertOpenAfter);
        QCOMPARE(answer.button, ScriptAlertButton::Disable);  // then by its own timer
    }

    void JavaScriptAlertLines_data() {
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("window.open")
            << kWindowOpenMessage << "The page below wants to open a new window (window.open)."
            << "Disable it?";
        QTest::newRow("refresh")
            << kRefreshMessage
            << "The page below wants to replace itself with another address (meta refresh)."
            << "Disable it?";
    }

    void JavaScriptAlertLines() {
        QFETCH(int, message);
        QFETCH(QString, first);
        QFETCH(QString, second);
        std::string firstLine = MessageCatalogue::Format(message);
        std::string secondLine = MessageCatalogue::Format(message + 1);
        ScriptAlertRequest alert;
        alert.title = "pexom JavaScript alert";
        alert.url = "http://example.test/x";
        alert.proposedPrefix = "example.test/";
        alert.firstLine = firstLine;
        alert.secondLine = secondLine;
        Ask(alert);
        QStringList seen;
        bool detailButton = true;
        ScriptAlertAnswer answer = Answer("AlertJavaScript", [&](AlertDialog* dialog) {
            seen << dialog->findChild<QLabel*>("Text1064")->text()
                 << dialog->findChild<QLabel*>("Text1065")->text();
            detailButton = dialog->findChild<QPushButton*>("Button1057") != nullptr;
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        QCOMPARE(seen, QStringList({first, second}));
        QVERIFY(!detailButton);
        QCOMPARE(answer.button, ScriptAlertButton::Disable);
    }

    void JapaneseCaptions() {
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        ScriptAlertRequest alert = ActiveX(9000);
        alert.place = 2;
        alert.waiting = [] { return 1; };
        Ask(alert);
        QStringList seen;
        Answer("AlertActiveX", [&](AlertDialog* dialog) {
            for (const char* name : {"Text1", "Label1056", "Text2", "Text3"}) {
                seen << dialog->findChild<QLabel*>(name)->text();
            }
            seen << dialog->findChild<QPushButton*>("Button1")->text()
                 << dialog->findChild<QPushButton*>("Button1055")->text()
                 << dialog->findChild<QLabel*>("Countdown")->text().left(9);
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        // The control's name keeps its red label where the Japanese line puts it.
        QCOMPARE(seen,
                 QStringList({QString::fromUtf8("下のページが"), "ActiveX",
                              QString::fromUtf8("コントロールを実行しようとしています。"),
                              QString::fromUtf8("無効にしますか?"), QString::fromUtf8("無効にする"),
                              QString::fromUtf8("有効にする"), QString::fromUtf8("質問 2 / 3。")}));
    }

    // A stopping server settles the questions not shown yet with their defaults, so their
    // client threads can end; a later question is asked again.
    void DroppedQuestionsTakeTheDefault() {
        std::atomic<bool> asking{false};
        m_answered = false;
        m_asker = std::thread([this, &asking] {
            asking = true;
            m_answer = TheDesktop().ShowScriptAlert(ActiveX());
            m_answered = true;
        });
        while (!asking) {
            std::this_thread::yield();
        }
        // No event is handled here, so the question cannot have been shown.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_answered && std::chrono::steady_clock::now() < giveUp) {
            m_desktop->DropWaitingQuestions();
            std::this_thread::yield();
        }
        QVERIFY(m_answered);
        m_asker.join();
        QCOMPARE(m_answer.button, ScriptAlertButton::Disable);
        QVERIFY(FindShown<AlertDialog>("AlertActiveX") == nullptr);

        Ask(ActiveX());
        ScriptAlertAnswer answer = Answer("AlertActiveX", [](AlertDialog* dialog) {
            dialog->findChild<QPushButton*>("Button1055")->click();
        });
        QCOMPARE(answer.button, ScriptAlertButton::Enable);
    }

    // A stopping front-end gives a waiting alert its default.
    void ClosedQuestionsTakeTheDefault() {
        m_desktop->CloseQuestions();
        Ask(ActiveX());
        QCOMPARE(Answer().button, ScriptAlertButton::Disable);
        QVERIFY(FindShown<AlertDialog>("AlertActiveX") == nullptr);
    }
};

// The setup and capture dialogs' tests, in their own file.
int RunSetupDialogTests(int argc, char** argv);
// The first start's tests, in their own file.
int RunFirstStartTests(int argc, char** argv);

}  // namespace pexom

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pexom::InstallCaptions(application);
    int failures = 0;
    {
        pexom::MainWindowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        pexom::AlertDialogTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    failures += pexom::RunSetupDialogTests(argc, argv);
    failures += pexom::RunFirstStartTests(argc, argv);
    return failures == 0 ? 0 : 1;
}

#include "main_window_test.moc"
