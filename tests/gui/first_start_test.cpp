// SPDX-License-Identifier: MIT
// The Qt front-end's first start: the question, the new settings file and its cache folder,
// in a home of the test's own.
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/main_window.h"
#include "app/qt/qt_desktop.h"
#include "app/startup.h"
#include "config/settings_file.h"
#include "free_port.h"
#include "gui_helpers.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// HOME and the XDG folders in a fresh folder for as long as it lives: nothing a first start
// makes may reach the real user's.
class FreshHome {
  public:
    FreshHome() {
        Set("HOME", m_home.Path());
        Set("XDG_CONFIG_HOME", m_home.File("config"));
        Set("XDG_CACHE_HOME", m_home.File("cache"));
    }
    ~FreshHome() {
        for (const auto& [name, old] : m_old) {
            if (old) {
                ::setenv(name, old->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

    std::string File(const std::string& name) const { return m_home.File(name); }

  private:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_old.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    TempDir m_home;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_old;
};

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

class FirstStartTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<FreshHome> m_home;
    std::unique_ptr<QtDesktop> m_desktop;
    std::unique_ptr<MainWindow> m_window;

    QStringList Lines() const {
        QStringList lines;
        auto* list = m_window->findChild<QListWidget*>("ListLog");
        for (int i = 0; i < list->count(); ++i) {
            lines.push_back(list->item(i)->text());
        }
        return lines;
    }

  private slots:
    void init() {
        m_home = std::make_unique<FreshHome>();
        ResetProcessState();
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
        InitAppState();
    }

    void cleanup() {
        m_window.reset();
        InstallDesktop(nullptr);
        m_desktop.reset();
        ResetProcessState();
        m_home.reset();
    }

    // The question names the file; the file made names a cache folder of the user's alone,
    // which the window's core takes as cache folder 0 from the start.
    void NewSettingsFileNamesAPrivateCacheFolder() {
        const std::string path = m_home->File("config/pexom/pexom.ini");
        const std::string mirror = m_home->File("cache/pexom/mirror");
        m_desktop->AnswerNextBox(BoxAnswer::Ok);
        QVERIFY(PrepareSettingsFile(std::nullopt));
        QCOMPARE(AnsweredBoxes(*m_desktop),
                 QStringList({QString::fromStdString("pexom confirmation: The settings file was "
                                                     "not found:\n" +
                                                     path + "\nDo you want to create it now?")}));
        QCOMPARE(FileText(path), "[general]\r\ncachedir=" + mirror + "\r\n");
        QCOMPARE(std::filesystem::status(mirror).permissions(), std::filesystem::perms::owner_all);

        // A port of the test's own instead of 8080, which may be taken.
        std::ofstream(path, std::ios::app) << "port=" << FreeLoopbackPort() << "\r\n";
        LoadTaskTraySetting();
        m_window = std::make_unique<MainWindow>(*m_desktop, false);
        m_window->show();
        QTRY_VERIFY(Lines().contains("pexom is active."));
        QVERIFY(Lines().contains(QString::fromStdString("Cache directory (etc): " + mirror)));
    }

    // Cancel leaves the disk as it was, and pexom does not start.
    void CancelledQuestionMakesNothing() {
        m_desktop->AnswerNextBox(BoxAnswer::Cancel);
        QVERIFY(!PrepareSettingsFile(std::nullopt));
        QCOMPARE(AnsweredBoxes(*m_desktop).size(), 1);
        QVERIFY(!std::filesystem::exists(m_home->File("config")));
        QVERIFY(!std::filesystem::exists(m_home->File("cache")));
    }
};

int RunFirstStartTests(int argc, char** argv) {
    FirstStartTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace pexom

#include "first_start_test.moc"
