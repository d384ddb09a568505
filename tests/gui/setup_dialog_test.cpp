// SPDX-License-Identifier: MIT
// The setup dialog and the "Add cache folder" dialog, driven by object name over settings and
// list files of a fresh folder.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/capture.h"
#include "app/qt/capture_dialog.h"
#include "app/qt/qt_desktop.h"
#include "app/qt/setup_dialog.h"
#include "app/startup.h"
#include "config/settings.h"
#include "gui_helpers.h"
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "platform/files.h"
#include "report/message_catalogue.h"
#include "temp_dir.h"

namespace pexom {

namespace {

QStringList Lines(const QListWidget* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i) {
        lines.push_back(box->item(i)->text());
    }
    return lines;
}

}  // namespace

class SetupDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> m_folder;
    std::unique_ptr<QtDesktop> m_desktop;
    std::unique_ptr<SetupDialog> m_dialog;

    // Settings and lists from files of a fresh folder, then the dialog at a page.
    void Open(const std::string& keys, int page = 0,
              const std::vector<std::pair<std::string, std::string>>& files = {}) {
        m_folder = std::make_unique<TempDir>();
        std::ofstream(m_folder->File("pexom.ini")) << "[general]\n" << keys;
        for (const auto& [name, text] : files) {
            std::ofstream(m_folder->File(name)) << text;
        }
        ResetProcessState();
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
        QVERIFY(PrepareSettingsFile(m_folder->File("pexom.ini")));
        g_settings.m_dirty = false;
        LoadSettings();
        m_dialog = std::make_unique<SetupDialog>(page, nullptr);
        m_dialog->show();
    }

    template <typename Widget>
    Widget* Find(const QString& name, int page = -1) const {
        QObject* within = m_dialog.get();
        if (page >= 0) {
            within = m_dialog->findChild<QWidget*>("Page" + QString::number(page));
        }
        auto* found = within->findChild<Widget*>(name);
        if (found == nullptr) {
            qWarning("no control %s", qPrintable(name));
        }
        return found;
    }
    QLineEdit* Edit(int id, int page = -1) const {
        return Find<QLineEdit>("Edit" + QString::number(id), page);
    }
    QCheckBox* Check(int id) const { return Find<QCheckBox>("Check" + QString::number(id)); }
    QRadioButton* Radio(int id) const { return Find<QRadioButton>("Radio" + QString::number(id)); }
    QListWidget* Box(int id, int page) const {
        return Find<QListWidget>("List" + QString::number(id), page);
    }
    void Click(const QString& name, int page = -1) { Find<QPushButton>(name, page)->click(); }
    // Types a list entry and presses its Add button; the boxes it raised.
    QStringList AddEntry(int page, bool upper, const QString& text) {
        Edit(upper ? 1038 : 1039, page)->setText(text);
        return BoxesDuring(*m_desktop, [&] { Click(upper ? "Button1040" : "Button1042", page); });
    }
    QStringList PressOk() {
        return BoxesDuring(*m_desktop, [this] { Click("Button1"); });
    }
    std::string File(const std::string& name) const {
        return ReadWholeFile(m_folder->File(name)).value_or("");
    }

  private slots:
    void cleanup() {
        m_dialog.reset();
        InstallDesktop(nullptr);
        m_desktop.reset();
        ResetProcessState();
        m_folder.reset();
    }

    void PagesInOrderWithEnglishCaptions() {
        Open("", 4);
        auto* tabs = Find<QTabWidget>("Tab1066");
        QCOMPARE(m_dialog->windowTitle(), QString("pexom setup"));
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i) {
            names.push_back(tabs->tabText(i));
        }
        QCOMPARE(names, QStringList({"Basic", "Ads and scripts", "Other", "Lists (proxy)",
                                     "Lists (cache 1)", "Lists (cache 2)", "Lists (filter)",
                                     "Lists (other)", "HTTPS"}));
        QCOMPARE(tabs->currentIndex(), 4);
    }

    void JapaneseCaptionsInAJapaneseLocale() {
        Open("");
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        SetupDialog japanese(0, nullptr);
        auto* tabs = japanese.findChild<QTabWidget*>("Tab1066");
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("基本設定"));
        QCOMPARE(tabs->tabText(7), QString::fromUtf8("ﾘｽﾄ (その他)"));
        QCOMPARE(japanese.findChild<QCheckBox*>("Check1090")->text(),
                 QString::fromUtf8("HTTPS の中を見る (検査)"));
        QCOMPARE(japanese.findChild<QPushButton*>("Button2")->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
    }

    // Help opens the help page at the context of the page shown.
    void HelpOpensThePagesContext() {
        Open("", 3);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        Click("ButtonHelp");
        Find<QTabWidget>("Tab1066")->setCurrentIndex(5);
        QTest::keyClick(m_dialog.get(), Qt::Key_F1);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 2);
        QVERIFY(catcher.urls[0].endsWith("#context-54"));
        QVERIFY(catcher.urls[1].endsWith("#context-108"));
    }

    void InitialValuesAndEnablingRules() {
        TempDir cache;
        Open(
            "port=8123\nvia-ppp=true\nlogfile=false\nvia-proxy=true\n"
            "relayproxyserver=relay.example\nrelayproxyport=3128\ndetect_winopen=true\n"
            "check_each_scripts=true\naccess_control=192.168.1.0/24\ncachedir1=" +
            cache.Path() + "\n");
        QCOMPARE(Edit(1007)->text(), QString("8123"));
        QCOMPARE(Edit(1007)->maxLength(), 5);
        QVERIFY(Check(1008)->isChecked() && !Check(1009)->isChecked() && !Check(1010)->isChecked());
        QVERIFY(Check(1012)->isChecked());
        QCOMPARE(Edit(1013)->text(), QString("relay.example"));
        QCOMPARE(Edit(1014)->text(), QString("3128"));
        auto* relayGroup = Find<QGroupBox>("Group1068");
        QVERIFY(Edit(1013)->isEnabled());
        Check(1012)->click();
        QVERIFY(!relayGroup->isEnabled() && !Edit(1013)->isEnabled() && !Edit(1014)->isEnabled());

        auto* action = Find<QGroupBox>("Group1067");
        QVERIFY(Check(1061)->isChecked() && Radio(1060)->isChecked() && action->isEnabled());
        Check(1061)->click();
        QVERIFY(!action->isEnabled() && !Radio(1059)->isEnabled());
        Check(1063)->click();
        QVERIFY(action->isEnabled());

        QVERIFY(Radio(1052)->isChecked());
        QCOMPARE(Edit(1054)->text(), QString("192.168.1.0/24"));
        QVERIFY(Edit(1054)->isEnabled());
        Radio(1053)->click();
        QVERIFY(!Edit(1054)->isEnabled());
        Radio(1052)->click();
        QVERIFY(Edit(1054)->isEnabled());
        QCOMPARE(Edit(1029)->text(), QString::fromStdString(cache.Path() + "/"));
        QCOMPARE(Edit(1006)->text(), QString());
    }

    void ValidationMessages_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QString>("message");
        QTest::newRow("port not numeral") << 1007 << "80a" << false << "The port must be a number.";
        QTest::newRow("port 65535")
            << 1007 << "65535" << false << "The port must be a number from 80 to 65530.";
        QTest::newRow("port 79") << 1007 << "79" << false
                                 << "The port must be a number from 80 to 65530.";
        QTest::newRow("port 65530") << 1007 << "65530" << false << "";
        QTest::newRow("relay port") << 1014 << "x" << true << "The port must be a number.";
        QTest::newRow("relay server") << 1013 << "-relay" << true << "Invalid hostname.";
        QTest::newRow("relay fields off") << 1013 << "-relay" << false << "";
        QTest::newRow("network") << 1054 << "300.1.1.1" << false
                                 << "Please enter a valid network address\nand netmask.";
        QTest::newRow("ipv6 network prefix")
            << 1054 << "fd00::/129" << false
            << "Please enter a valid network address\nand netmask.";
        QTest::newRow("ipv6 network") << 1054 << "fd00::/8" << false << "";
        QTest::newRow("network empty")
            << 1054 << "" << false << "Please enter a valid network address\nand netmask.";
        QTest::newRow("file for a folder")
            << 1031 << "/dev/null" << false << "The cache folder is not valid.";
    }

    // Each failure keeps the dialog open and the settings as they were; OK passes otherwise.
    void ValidationMessages() {
        QFETCH(int, edit);
        QFETCH(QString, text);
        QFETCH(bool, viaProxy);
        QFETCH(QString, message);
        Open("port=8080\nrelayproxyserver=relay.example\nrelayproxyport=3128\n");
        if (viaProxy) {
            Check(1012)->click();
        }
        if (edit == 1054) {
            Radio(1052)->click();
        }
        Edit(edit)->setText(text);
        QStringList boxes = PressOk();
        QCOMPARE(boxes, message.isEmpty() ? QStringList() : QStringList({message}));
        QCOMPARE(m_dialog->isVisible(), !message.isEmpty());
        if (!message.isEmpty()) {
            QVERIFY(!g_settings.m_dirty);
        }
    }

    // Leaving any page runs the checks of pages 0 and 2; a failure shows the failing page.
    void TabChangeValidates() {
        Open("", 2);
        Edit(1006)->setText("/dev/null");
        auto* tabs = Find<QTabWidget>("Tab1066");
        QStringList boxes = BoxesDuring(*m_desktop, [tabs] { tabs->setCurrentIndex(5); });
        QCOMPARE(boxes, QStringList({"The cache folder is not valid."}));
        QCOMPARE(tabs->currentIndex(), 2);
        Edit(1006)->clear();
        tabs->setCurrentIndex(5);
        QCOMPARE(tabs->currentIndex(), 5);
        Edit(1006)->setText("/dev/null");
        boxes = BoxesDuring(*m_desktop, [tabs] { tabs->setCurrentIndex(0); });
        QCOMPARE(boxes, QStringList({"The cache folder is not valid."}));
        QCOMPARE(tabs->currentIndex(), 2);
    }

    // A missing cache folder is offered for creation: declined, nothing is made and the dialog
    // stays at the page; agreed, it is made with its parents, for this user alone.
    void MissingFolderIsOfferedForCreation() {
        Open("", 0);
        std::string folder = m_folder->File("made/cache");
        Edit(1029)->setText(QString::fromStdString(folder));
        QStringList asked = {QString::fromStdString("The cache folder '" + folder +
                                                    "' does not exist.\nCreate it?")};
        QCOMPARE(PressOk(), asked);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(Find<QTabWidget>("Tab1066")->currentIndex(), 2);
        QVERIFY(!std::filesystem::exists(m_folder->File("made")));
        QVERIFY(!g_settings.m_dirty);

        QCOMPARE(BoxesDuring(*m_desktop, [this] { Click("Button1"); }, {BoxAnswer::Ok}), asked);
        QVERIFY(!m_dialog->isVisible());
        for (const std::string& made : {m_folder->File("made"), folder}) {
            QVERIFY(std::filesystem::is_directory(made));
            QCOMPARE(std::filesystem::status(made).permissions(),
                     std::filesystem::perms::owner_all);
        }
        QCOMPARE(g_settings.m_cacheDir[1], folder + "/");
    }

    // A folder that cannot be made (under a file) says why and keeps the dialog at the page.
    void UncreatableFolderSaysWhy() {
        Open("", 5);
        std::string folder = m_folder->File("pexom.ini") + "/cache";
        Edit(1030)->setText(QString::fromStdString(folder));
        QStringList boxes = BoxesDuring(*m_desktop, [this] { Click("Button1"); }, {BoxAnswer::Ok});
        QCOMPARE(boxes, QStringList({QString::fromStdString("The cache folder '" + folder +
                                                            "' does not exist.\nCreate it?"),
                                     QString::fromStdString("The cache folder '" + folder +
                                                            "' cannot be created:\nmkdir() "
                                                            "failed: Not a directory")}));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(Find<QTabWidget>("Tab1066")->currentIndex(), 2);
        QVERIFY(!g_settings.m_dirty);
    }

    // Flipping a box back and forth changes nothing; a changed port and folder are stored.
    void OkAppliesWhatChanged() {
        TempDir cache;
        Open("port=8080\ndetect_activex=true\n");
        Check(1008)->click();
        Check(1008)->click();
        Check(1063)->click();
        Check(1063)->click();
        QCOMPARE(PressOk(), QStringList());
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(!g_settings.m_dirty);

        m_dialog = std::make_unique<SetupDialog>(0, nullptr);
        m_dialog->show();
        Edit(1007)->setText("8181");
        Edit(1032)->setText(QString::fromStdString(cache.Path()));
        Radio(1060)->click();
        Check(1012)->click();
        Edit(1013)->setText("Relay.Example");
        Edit(1014)->setText("3128");
        QCOMPARE(PressOk(), QStringList());
        QVERIFY(g_settings.m_dirty);
        QCOMPARE(g_settings.m_port, 8181);
        QCOMPARE(g_settings.m_cacheDir[4], cache.Path() + "/");
        QVERIFY(g_settings.m_checkEachScripts && g_settings.m_viaProxy);
        QCOMPARE(g_settings.m_relayProxyServer, std::string("Relay.Example"));
        QCOMPARE(g_settings.m_relayProxyPort, uint16_t{3128});
    }

    // The fixer has its box; a port field holds five digits without spanning the page; a cache
    // folder is chosen with Browse, or written with "~" for the home folder.
    void FixerPortWidthAndFolderChoice() {
        TempDir home;
        std::filesystem::create_directory(home.File("cache"));
        std::filesystem::create_directory(home.File("picked"));
        std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        setenv("HOME", home.Path().c_str(), 1);
        Open("fixer=true\n");
        auto* fixer = Find<QCheckBox>("CheckFixer");
        QVERIFY(fixer->isChecked());
        fixer->click();
        for (int id : {1007, 1014}) {
            QLineEdit* port = Edit(id);
            QVERIFY(port->width() > port->fontMetrics().horizontalAdvance("65535"));
            QVERIFY(port->width() < m_dialog->width() / 3);
        }
        QString picked = QString::fromStdString(home.File("picked"));
        WhenShown<QFileDialog>("FolderChooser", [picked](QFileDialog* chooser) {
            chooser->setDirectory(picked);
            static_cast<QDialog*>(chooser)->accept();  // its own accept is protected
        });
        Click("Browse2");
        QCOMPARE(Edit(1030)->text(), picked);
        Edit(1031)->setText("~/cache");
        QStringList boxes = PressOk();
        setenv("HOME", savedHome.c_str(), 1);
        QCOMPARE(boxes, QStringList());
        QVERIFY(!g_settings.m_fixer);
        QCOMPARE(g_settings.m_cacheDir[2], home.File("picked") + "/");
        QCOMPARE(g_settings.m_cacheDir[3], home.File("cache") + "/");
    }

    // The dialog opens as large and where it was left, from the file beside the settings.
    void SizeAndPlaceAreKept() {
        Open("");
        m_dialog->resize(m_dialog->width() + 57, m_dialog->height() + 31);
        m_dialog->move(23, 41);
        QSize size = m_dialog->size();
        QPoint place = m_dialog->pos();
        Click("Button2");
        QVERIFY(QFile::exists(QString::fromStdString(m_folder->File("pexom-window.ini"))));
        m_dialog = std::make_unique<SetupDialog>(0, nullptr);
        m_dialog->show();  // the frame is known once shown
        QCOMPARE(m_dialog->size(), size);
        QCOMPARE(m_dialog->pos(), place);
    }

    // No page makes the others tall: the dialog opens about as tall as its settings pages
    // need, the lists take the height it is given, and a short page keeps its fields on top.
    void PagesShareTheirHeight() {
        Open("", 0);
        auto* tabs = Find<QTabWidget>("Tab1066");
        int lines = m_dialog->fontMetrics().lineSpacing();
        QVERIFY(m_dialog->sizeHint().height() - m_dialog->minimumSizeHint().height() <= 3 * lines);
        int settingsPages = 0;
        for (int page = 0; page < 3; ++page) {
            settingsPages = std::max(settingsPages, tabs->widget(page)->minimumSizeHint().height());
        }
        for (int page = 3; page < tabs->count(); ++page) {
            QVERIFY(tabs->widget(page)->minimumSizeHint().height() <= settingsPages);
        }

        int portTop = Edit(1007)->mapTo(m_dialog.get(), QPoint(0, 0)).y();
        tabs->setCurrentIndex(3);
        auto listsHeight = [this] { return Box(1036, 3)->height() + Box(1037, 3)->height(); };
        int before = listsHeight();
        m_dialog->resize(m_dialog->width(), m_dialog->height() + 200);
        QTRY_VERIFY(listsHeight() >= before + 198);
        tabs->setCurrentIndex(0);
        QTRY_COMPARE(Edit(1007)->mapTo(m_dialog.get(), QPoint(0, 0)).y(), portTop);
    }

    void NetworkAccessIsStored() {
        Open("");
        Radio(1052)->click();
        Edit(1054)->setText("10.0.0.0/8");
        QCOMPARE(PressOk(), QStringList());
        QVERIFY(g_settings.m_dirty);
        QCOMPARE(FormatAccessRule(g_settings.m_accessRule), std::string("10.0.0.0/8"));
        Open("");
        Radio(1052)->click();
        Edit(1054)->setText("2001:DB8::/32");
        QCOMPARE(PressOk(), QStringList());
        QCOMPARE(FormatAccessRule(g_settings.m_accessRule), std::string("2001:db8::/32"));
    }

    void CancelDiscardsEverything() {
        Open("port=8080\n", 7, {{"RejectUrls.lst", "ads.example/\n"}});
        AddEntry(7, true, "track.example/");
        Find<QTabWidget>("Tab1066")->setCurrentIndex(0);
        Edit(1007)->setText("9090");
        Click("Button2");
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(g_settings.m_port, 8080);
        QVERIFY(!g_settings.m_dirty);
        QCOMPARE(g_lists.m_reject.Entries(), std::vector<std::string>{"ads.example/"});
        QCOMPARE(File("RejectUrls.lst"), std::string("ads.example/\n"));
    }

    void ListEntryTests_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("host wildcard") << 3 << true << "*.example"
                                       << "";
        QTest::newRow("host with port") << 3 << true << "host:80"
                                        << "Invalid hostname.";
        QTest::newRow("host with path") << 3 << true << "a/b"
                                        << "Invalid hostname.";
        QTest::newRow("host final dot") << 3 << true << "example."
                                        << "Invalid hostname.";
        QTest::newRow("host listed") << 3 << true << "intranet.example"
                                     << "The host is already listed.";
        QTest::newRow("host other case") << 3 << true << "Intranet.example"
                                         << "";
        QTest::newRow("proxy") << 3 << false << "proxy:8080"
                               << "";
        QTest::newRow("proxy without port") << 3 << false << "proxy"
                                            << "Write it as:\nhostname:port";
        QTest::newRow("proxy listed") << 3 << false << "one.example:3128"
                                      << "The proxy server is already listed.";
        QTest::newRow("cache url") << 4 << false << "www.example.com/"
                                   << "";
        QTest::newRow("cache pattern") << 5 << true << "*.example.com/"
                                       << "Invalid URL.";
        QTest::newRow("cache listed") << 4 << true << "cached.example/"
                                      << "The URL is already listed.";
        QTest::newRow("filter pattern") << 6 << false << "*.example.com/"
                                        << "";
        QTest::newRow("filter invalid") << 6 << true << "/path"
                                        << "The entry names no host.";
        QTest::newRow("reject pattern") << 7 << true << "*.ads.example"
                                        << "";
    }

    void ListEntryTests() {
        QFETCH(int, page);
        QFETCH(bool, upper);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TempDir cache;
        Open("cachedir1=" + cache.Path() + "\n", page,
             {{"NonProxyHosts.lst", "intranet.example\n"},
              {"RandProxies.lst", "one.example:3128\n"},
              {"CacheUrls1.lst", "cached.example/\n"}});
        QListWidget* box = Box(upper ? 1036 : 1037, page);
        QStringList before = Lines(box);
        QCOMPARE(AddEntry(page, upper, text),
                 message.isEmpty() ? QStringList() : QStringList({message}));
        if (message.isEmpty()) {
            before.push_back(text);
            before.sort();
            QCOMPARE(Lines(box), before);
            QCOMPARE(Edit(upper ? 1038 : 1039, page)->text(), QString());
        } else {
            QCOMPARE(Lines(box), before);
        }
    }

    // URL entries go into the box in the form the lists match, or are refused with the reason.
    void UrlEntriesAreNormalised_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("scheme and port") << 4 << "http://WWW.Example.com:8080/a/"
                                         << "www.example.com/a/"
                                         << "";
        QTest::newRow("https pattern") << 6 << "https://*.Example.com/"
                                       << "*.example.com/"
                                       << "";
        QTest::newRow("listed once normalised") << 4 << "http://cached.example/"
                                                << ""
                                                << "The URL is already listed.";
        QTest::newRow("other scheme") << 7 << "ftp://ftp.example/"
                                      << ""
                                      << "Only http:// and https:// addresses can be listed.";
        QTest::newRow("bad port") << 4 << "www.example.com:http/"
                                  << ""
                                  << "The port after the host is not a number from 1 to 65535. "
                                     "The lists name the host without its port.";
    }

    void UrlEntriesAreNormalised() {
        QFETCH(int, page);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        TempDir cache;
        Open("cachedir1=" + cache.Path() + "\n", page, {{"CacheUrls1.lst", "cached.example/\n"}});
        QListWidget* box = Box(1036, page);
        QStringList before = Lines(box);
        QCOMPARE(AddEntry(page, true, text),
                 message.isEmpty() ? QStringList() : QStringList({message}));
        if (!stored.isEmpty()) {
            before.push_back(stored);
            before.sort();
        }
        QCOMPARE(Lines(box), before);
    }

    // The saved files keep their comments, blank lines and order; only changed lists are written.
    void ListSavesKeepTheFiles() {
        const std::string reject =
            "# my rejects\r\nads.example/\r\n\r\n; more\r\nbanner.example/\r\n";
        Open("", 7,
             {{"RejectUrls.lst", reject},
              {"FilteringUrls.lst", "# untouched\r\nbad.example/\r\n"},
              {"SafeClsids.lst", "00000000-0000-0000-0000-000000000001\r\n"}});
        QCOMPARE(Lines(Box(1036, 7)), QStringList({"ads.example/", "banner.example/"}));
        QCOMPARE(Lines(Box(1037, 7)), QStringList({"00000000-0000-0000-0000-000000000001"}));
        QVERIFY(!Find<QPushButton>("Button1042", 7)->isEnabled());
        QVERIFY(!Find<QPushButton>("Button1043", 7)->isEnabled());

        QVERIFY(AddEntry(7, true, "track.example/").isEmpty());
        Box(1036, 7)->setCurrentRow(0);  // ads.example/
        QCOMPARE(Edit(1038, 7)->text(), QString("ads.example/"));
        Click("Button1041", 7);
        QCOMPARE(Lines(Box(1036, 7)), QStringList({"banner.example/", "track.example/"}));
        QCOMPARE(PressOk(), QStringList());
        QCOMPARE(
            File("RejectUrls.lst"),
            std::string("# my rejects\r\n\r\n; more\r\nbanner.example/\r\ntrack.example/\r\n"));
        QCOMPARE(g_lists.m_reject.Entries(),
                 (std::vector<std::string>{"banner.example/", "track.example/"}));
        QCOMPARE(File("FilteringUrls.lst"), std::string("# untouched\r\nbad.example/\r\n"));
        QVERIFY(!g_settings.m_dirty);
    }

    // The HTTPS page: the setting above one list of hosts, each kept as host lists hold it.
    void HttpsPageHoldsTheSettingAndTheNeverInspectList() {
        Open("inspect_https=true\n", 8,
             {{"NeverInspect.lst", "# banks\r\nBank.Example\r\nOld.Example\r\n"}});
        auto* inspect = Find<QCheckBox>("Check1090", 8);
        QVERIFY(inspect->isChecked());
        QCOMPARE(Lines(Box(1036, 8)), QStringList({"bank.example", "old.example"}));
        Box(1036, 8)->setCurrentRow(1);
        Click("Button1041", 8);
        QVERIFY(m_dialog->findChild<QWidget*>("Page8")->findChild<QListWidget*>("List1037") ==
                nullptr);
        QCOMPARE(AddEntry(8, true, "a/b"), QStringList({"Invalid hostname."}));
        QCOMPARE(AddEntry(8, true, "*.Health.Example"), QStringList());
        QCOMPARE(PressOk(), QStringList());
        QVERIFY(!g_settings.m_dirty);
        QCOMPARE(File("NeverInspect.lst"),
                 std::string("# banks\r\nBank.Example\r\n*.health.example\r\n"));
        QVERIFY(IsHostListed(g_lists.m_neverInspect, "records.health.example"));

        // The setting is a setting: turning it off is stored, and pexom ends after OK.
        Open("inspect_https=true\n", 8);
        Find<QCheckBox>("Check1090", 8)->click();
        PressOk();
        QVERIFY(!g_settings.m_inspectHttps);
        QVERIFY(g_settings.m_dirty);
    }

    void ProxyListsSave() {
        Open("", 3, {{"RandProxies.lst", "# relays\none.example:3128\n"}});
        QCOMPARE(Lines(Box(1037, 3)), QStringList({"one.example:3128"}));
        QVERIFY(AddEntry(3, false, "proxy:8080").isEmpty());
        QVERIFY(AddEntry(3, true, "*.local").isEmpty());
        QCOMPARE(PressOk(), QStringList());
        QCOMPARE(g_lists.m_randomProxies.size(), size_t{2});
        QCOMPARE(g_lists.m_randomProxies[0].m_host, std::string("one.example"));
        QCOMPARE(g_lists.m_randomProxies[1].m_host, std::string("proxy"));
        QCOMPARE(g_lists.m_randomProxies[1].m_port, uint16_t{8080});
        QVERIFY(File("RandProxies.lst").starts_with("# relays\r\n"));
        QVERIFY(File("RandProxies.lst").find("proxy:8080") != std::string::npos);
        QVERIFY(g_lists.m_nonProxyHosts.Contains("*.local"));
        QVERIFY(File("NonProxyHosts.lst").find("*.local") != std::string::npos);
        QVERIFY(!g_settings.m_dirty);
    }
};

// The capture's proposals in the dialog, its checks and the filing.
class CaptureDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> m_folder;
    std::unique_ptr<QtDesktop> m_desktop;

    void Open(const std::string& settingsFolder = {}) {
        m_folder = std::make_unique<TempDir>();
        std::ofstream(m_folder->File("pexom.ini")) << "[general]\n";
        std::ofstream(m_folder->File("CacheUrls2.lst")) << "# folder 2\r\ncached.example/\r\n";
        ResetProcessState();
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        m_desktop = std::make_unique<QtDesktop>();
        InstallDesktop(m_desktop.get());
        QVERIFY(PrepareSettingsFile(m_folder->File("pexom.ini")));
        LoadSettings();
        if (!settingsFolder.empty()) {
            g_settings.m_iniPath = settingsFolder + "/pexom.ini";
        }
        for (size_t folder = 1; folder < g_settings.m_cacheDir.size(); ++folder) {
            g_settings.m_cacheDir[folder] = m_folder->Path() + "/";
        }
    }

    // Runs the command; act sees the dialog once it shows.
    void Run(const std::function<void()>& command, const std::function<void(CaptureDialog*)>& act) {
        bool acted = false;
        WhenShown<CaptureDialog>("CaptureDialog", [&acted, act](CaptureDialog* dialog) {
            acted = true;
            act(dialog);
        });
        command();
        QVERIFY(acted);
    }

    static QString Shown(CaptureDialog* dialog) {
        QString text = dialog->findChild<QLineEdit*>("Edit1017")->text() + " |" +
                       dialog->findChild<QLabel*>("Label1028")->text() + "|";
        for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
            if (radio->isChecked()) {
                text += " " + radio->objectName();
            }
        }
        return text;
    }

  private slots:
    void init() { QApplication::clipboard()->clear(); }
    void cleanup() {
        InstallDesktop(nullptr);
        m_desktop.reset();
        ResetProcessState();
        m_folder.reset();
    }

    void Proposals_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no url")
            << "" << 1 << " |No browser address was found: copy the address bar first.| Radio1018";
        // The entry the log's pop-up menu files for the same URL: the lists name no port.
        QTest::newRow("http with port") << "http://www.example.com:8081/dir/page.html" << 2
                                        << "www.example.com/dir/ || Radio1019";
        QTest::newRow("https") << "HTTPS://Www.Example.com/a/b?x=/y" << 5
                               << "www.example.com/a/ || Radio1022";
        QTest::newRow("ftp") << "ftp://ftp.example.com/pub/" << 5
                             << " |Only http:// and https:// pages can be filed.| Radio1022";
        QTest::newRow("cache page") << "file:///var/cache/pexom/www.example.org/news/today.html"
                                    << 4 << "www.example.org/news/ || Radio1021";
        QTest::newRow("already cached")
            << "http://cached.example/a/b.html" << 1
            << "cached.example/a/ |'cached.example/' is already cached.| "
               "Radio1018";
    }

    void Proposals() {
        QFETCH(QString, clipboard);
        QFETCH(int, list);
        QFETCH(QString, shown);
        Open();
        QApplication::clipboard()->setText(clipboard);
        QString seen;
        Run([list] { CaptureBrowserUrl(static_cast<ListType>(list)); },
            [&seen](CaptureDialog* dialog) {
                seen = Shown(dialog);
                dialog->reject();
            });
        QCOMPARE(seen, shown);
    }

    // The captions and the message line in Japanese.
    void JapaneseCaptions() {
        Open();
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::Japanese);
        CaptureDialog dialog(ListType::CacheUrls1, ProposeBrowserUrl(std::nullopt), nullptr);
        MessageCatalogue::SetLanguage(MessageCatalogue::Language::English);
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(),
                 QString::fromUtf8("保存するｷｬｯｼｭﾌｫﾙﾀﾞ No."));
        QCOMPARE(dialog.findChild<QRadioButton*>("Radio1018")->text(),
                 QString::fromUtf8("ﾌｫﾙﾀﾞ 1"));
        QCOMPARE(dialog.findChild<QRadioButton*>("Radio1022")->text(), QString::fromUtf8("禁止"));
        QCOMPARE(dialog.findChild<QPushButton*>("Button1")->text(), QString("OK"));
        QCOMPARE(dialog.findChild<QPushButton*>("Button2")->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("キャッシュフォルダに追加"));
        QCOMPARE(dialog.findChild<QLabel*>("Label1028")->text(),
                 QString::fromUtf8(
                     "ブラウザのURLが見つかりません。先にアドレスバーをコピーしてください。"));
    }

    // A logged URL with a port is filed without it, into the list the user picks.
    void LoggedUrlIsFiled() {
        Open();
        Run([] { AddLoggedUrl(ListType::CacheUrls1, "05: GET http://host.example:8080/d/x.gif"); },
            [](CaptureDialog* dialog) {
                QCOMPARE(Shown(dialog), QString("host.example/d/ || Radio1018"));
                dialog->findChild<QRadioButton*>("Radio1019")->click();
                dialog->findChild<QPushButton*>("Button1")->click();
            });
        QCOMPARE(ReadWholeFile(m_folder->File("CacheUrls2.lst")).value_or(""),
                 std::string("# folder 2\r\ncached.example/\r\nhost.example/d/\r\n"));
        QVERIFY(g_lists.m_cacheUrls[1].Contains("host.example/d/"));
    }

    // What the user types is filed in the lists' form, or refused with the reason.
    void TypedEntryIsNormalisedOrRefused() {
        Open();
        QStringList boxes;
        Run([] { CaptureBrowserUrl(ListType::CacheUrls1); },
            [this, &boxes](CaptureDialog* dialog) {
                auto* edit = dialog->findChild<QLineEdit*>("Edit1017");
                auto* message = dialog->findChild<QLabel*>("Label1028");
                auto* ok = dialog->findChild<QPushButton*>("Button1");
                edit->clear();
                QTest::keyClicks(edit, "typed.example:80a/d/");
                QVERIFY(message->text().contains("port"));
                boxes += BoxesDuring(*m_desktop, [ok] { ok->click(); });
                QVERIFY(dialog->isVisible());
                edit->clear();
                QTest::keyClicks(edit, "https://Typed.Example:8443/d/");
                QCOMPARE(message->text(), QString());
                ok->click();
            });
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].contains("port"));
        QCOMPARE(ReadWholeFile(m_folder->File("CacheUrls1.lst")).value_or(""),
                 std::string("typed.example/d/\r\n"));
        QVERIFY(g_lists.m_cacheUrls[0].Contains("typed.example/d/"));
    }

    // A cache folder that is not set would keep nothing: filing into it is refused.
    void UnsetCacheFolderIsRefused() {
        Open();
        g_settings.m_cacheDir[3].clear();
        QStringList boxes;
        Run([] { AddLoggedUrl(ListType::CacheUrls3, "05: GET http://host.example/d/x.gif"); },
            [this, &boxes](CaptureDialog* dialog) {
                auto* ok = dialog->findChild<QPushButton*>("Button1");
                boxes += BoxesDuring(*m_desktop, [ok] { ok->click(); });
                QVERIFY(dialog->isVisible());
                dialog->findChild<QRadioButton*>("Radio1019")->click();
                ok->click();
            });
        QCOMPARE(boxes, QStringList({"Cache folder 3 is not set. Choose the folder on the Other "
                                     "page of the setup dialog first."}));
        QVERIFY(!QFile::exists(QString::fromStdString(m_folder->File("CacheUrls3.lst"))));
        QVERIFY(g_lists.m_cacheUrls[1].Contains("host.example/d/"));
    }

    void LineWithoutHostOpensNothing() {
        Open();
        AddLoggedUrl(ListType::Reject, "Server port: 8080");
        AddLoggedUrl(ListType::Reject, "");
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY(qobject_cast<CaptureDialog*>(widget) == nullptr || !widget->isVisible());
        }
    }

    // "*" patterns are for the reject list only; a pending message or no host keeps the dialog.
    void OkChecksTheEntry() {
        Open();
        QStringList boxes;
        Run([] { CaptureBrowserUrl(ListType::CacheUrls1); },
            [this, &boxes](CaptureDialog* dialog) {
                auto* edit = dialog->findChild<QLineEdit*>("Edit1017");
                auto* ok = dialog->findChild<QPushButton*>("Button1");
                boxes += BoxesDuring(*m_desktop, [ok] { ok->click(); });  // empty entry
                QTest::keyClicks(edit, "*.ads.example");
                QCOMPARE(dialog->findChild<QLabel*>("Label1028")->text(),
                         QString("* cannot be used for a cache folder."));
                boxes += BoxesDuring(*m_desktop, [ok] { ok->click(); });
                dialog->findChild<QRadioButton*>("Radio1022")->click();
                QCOMPARE(dialog->findChild<QLabel*>("Label1028")->text(), QString());
                ok->click();
            });
        QCOMPARE(boxes, QStringList({"Invalid URL.", "Invalid URL."}));
        QCOMPARE(ReadWholeFile(m_folder->File("RejectUrls.lst")).value_or(""),
                 std::string("*.ads.example\r\n"));
    }

    void PendingMessageIsShown() {
        Open();
        QStringList boxes;
        Run([] { CaptureBrowserUrl(ListType::CacheUrls3); },
            [this, &boxes](CaptureDialog* dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit*>("Edit1017"),
                                 "http://cached.example/x/");
                auto* ok = dialog->findChild<QPushButton*>("Button1");
                boxes += BoxesDuring(*m_desktop, [ok] { ok->click(); });
                QVERIFY(dialog->isVisible());
                dialog->reject();
            });
        QCOMPARE(boxes, QStringList({"'cached.example/' is already cached."}));
    }

    void FailedAppendSaysSo() {
        Open();
        TempDir gone;
        g_settings.m_iniPath = gone.File("missing/pexom.ini");
        QStringList boxes;
        boxes = BoxesDuring(*m_desktop, [] {
            QApplication::clipboard()->setText("http://new.example/a/");
            // The dialog is answered once it shows; the failure box through the seam.
            WhenShown<CaptureDialog>("CaptureDialog", [](CaptureDialog* dialog) {
                dialog->findChild<QPushButton*>("Button1")->click();
            });
            CaptureBrowserUrl(ListType::Reject);
        });
        QCOMPARE(boxes, QStringList({"The entry cannot be added to the list file."}));
    }
};

int RunSetupDialogTests(int argc, char** argv) {
    int failures = 0;
    {
        SetupDialogTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        CaptureDialogTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

}  // namespace pexom

#include "setup_dialog_test.moc"
