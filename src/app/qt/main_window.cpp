// SPDX-License-Identifier: MIT
#include "app/qt/main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "app/capture.h"
#include "app/commands.h"
#include "app/qt/about_dialog.h"
#include "app/qt/help.h"
#include "app/qt/qt_desktop.h"
#include "app/qt/qt_text.h"
#include "app/qt/setup_dialog.h"
#include "app/startup.h"
#include "config/settings.h"
#include "lists/list_files.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr int kLogLeft = 12;
constexpr int kLogTop = 6;

int Number(Command command) {
    return static_cast<int>(command);
}

bool HoldsUrl(const QString& line) {
    return line.contains("http://");
}

// The log list keeps its place in the client area as the window is sized.
class LogArea final : public QWidget {
  public:
    LogArea(QWidget* parent, int frameWidth) : QWidget(parent), m_frameWidth(frameWidth) {}
    void SetList(QWidget* list) { m_list = list; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_list != nullptr) {
            m_list->setGeometry(kLogLeft, kLogTop, std::max(0, width() - m_frameWidth - 23),
                                std::max(0, height() - 12));
        }
    }

  private:
    QWidget* m_list = nullptr;
    int m_frameWidth;
};

}  // namespace

MainWindow::MainWindow(QtDesktop& desktop, bool trayAvailable)
    : m_desktop(desktop), m_trayAvailable(trayAvailable) {
    setObjectName("MainWindow");
    setWindowTitle(FromCore(MessageCatalogue::Template(5111)));
    setWindowIcon(ProgramIcon());

    // The window's size follows the caption height as the original layout rule does.
    int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2;
    int unit = 7 * caption / 2;
    m_frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);

    auto* area = new LogArea(this, m_frameWidth);
    m_logList = new QListWidget(area);
    m_logList->setObjectName("ListLog");
    m_logList->setUniformItemSizes(true);
    m_logList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_logList->setGeometry(kLogLeft, kLogTop, 5 * unit, 234);
    area->SetList(m_logList);
    setCentralWidget(area);
    BuildMenus();

    connect(m_logList, &QListWidget::itemSelectionChanged, this,
            [this] { SelectLine(m_logList->currentRow()); });
    connect(m_logList, &QListWidget::itemDoubleClicked, this, [] { RequestConnectionReport(); });
    connect(m_logList, &QListWidget::customContextMenuRequested, this, &MainWindow::LogContextMenu);
    connect(&m_desktop, &QtDesktop::LogLines, this, &MainWindow::AddLogLines);
    connect(&m_desktop, &QtDesktop::ShellEventPosted, this, &MainWindow::ShellEvent);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { Help(kHelpMainWindow); });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::ALT | Qt::Key_Slash), QKeySequence(Qt::ALT | Qt::Key_Question),
          QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Question)}) {
        auto* about = new QShortcut(keys, this);
        about->setObjectName("AboutShortcut");
        connect(about, &QShortcut::activated, this, &MainWindow::ShowAbout);
    }

    resize(5 * unit + 2 * m_frameWidth + 27, 4 * unit);

    m_desktop.SetOwner(this);
    Log::OpenWindow();
    StartServices(m_trayAvailable);
    RebuildUpstreamItems();
}

MainWindow::~MainWindow() {
    if (!m_finished) {
        Exit(false);
    }
}

QAction* MainWindow::AddCommand(QMenu* menu, const QString& text, Command command) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString("%1_%2").arg(menu->objectName()).arg(Number(command)));
    action->setData(Number(command));
    int number = Number(command);
    connect(action, &QAction::triggered, this, [this, number] { RunCommand(number); });
    return action;
}

void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MenuBar");
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("MenuFile");
    AddCommand(file, "&Setup...", Command::SetupMenu);
    AddCommand(file, "E&xit", Command::ExitMenu);

    m_editMenu = bar->addMenu("&Edit");
    m_editMenu->setObjectName("MenuEdit");
    m_copyUrl = AddCommand(m_editMenu, "Copy URL", Command::CopyUrl);
    m_copyUrl->setEnabled(false);
    AddCommand(m_editMenu, "Edit filtering URL list", Command::EditFilteringList);

    m_accessMenu = bar->addMenu("Access");
    m_accessMenu->setObjectName("MenuAccess");
    m_offlineItems.push_back(AddCommand(m_accessMenu, "&Off-line", Command::Offline));
    m_nonCacheItems.push_back(AddCommand(m_accessMenu, "&Non-cache", Command::NonCache));
    m_accessMenu->addSeparator();
    for (int k = 0; k < 4; ++k) {
        AddCommand(m_accessMenu, QString("Cache &%1").arg(k + 1),
                   static_cast<Command>(Number(Command::Cache1) + k));
    }
    m_accessMenu->addSeparator();
    AddCommand(m_accessMenu, "Reject", Command::Reject);
    m_accessMenu->addSeparator();
    AddCommand(m_accessMenu, "Edit cache URL list", Command::EditCacheList);

    m_upstream.menu = bar->addMenu("&Upstream");
    m_upstream.menu->setObjectName("MenuUpstream");
    m_upstream.randomize = AddCommand(m_upstream.menu, "&Randomize", Command::Randomize);
    m_upstream.menu->addSeparator();
    AddCommand(m_upstream.menu, "Edit proxy list", Command::EditProxyList);

    QMenu* helpMenu = bar->addMenu("&Help");
    helpMenu->setObjectName("MenuHelp");
    AddCommand(helpMenu, "Contents", Command::HelpContents);
    AddCommand(helpMenu, "About...", Command::About);

    // What the window's system menu carries elsewhere, on a right click of the menu bar.
    m_systemMenu = new QMenu(this);
    m_systemMenu->setObjectName("MenuSystem");
    m_systemUpstream.menu = m_systemMenu;
    m_systemUpstream.randomize = AddCommand(m_systemMenu, "Randomize", Command::Randomize);
    m_systemMenu->addSeparator();
    AddCommand(m_systemMenu, "Setup", Command::SetupMenu);
    AddCommand(m_systemMenu, "&About pexom ...", Command::About);
    m_systemMenu->addSeparator();
    AddCommand(m_systemMenu, "Close", Command::Exit);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QMenuBar::customContextMenuRequested, this,
            [this, bar](const QPoint& point) { m_systemMenu->popup(bar->mapToGlobal(point)); });

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName("MenuTray");
    AddCommand(m_trayMenu, "Sho&w", Command::TrayShow);
    m_offlineItems.push_back(AddCommand(m_trayMenu, "&Off-line", Command::Offline));
    m_nonCacheItems.push_back(AddCommand(m_trayMenu, "&Non-cache", Command::NonCache));
    m_trayMenu->addSeparator();
    m_trayUpstream.menu = m_trayMenu;
    m_trayUpstream.randomize = AddCommand(m_trayMenu, "&Randomize", Command::Randomize);
    m_trayMenu->addSeparator();
    for (int k = 0; k < 4; ++k) {
        AddCommand(m_trayMenu, QString("Cache &%1").arg(k + 1),
                   static_cast<Command>(Number(Command::Cache1) + k));
    }
    AddCommand(m_trayMenu, "Reject", Command::Reject);
    AddCommand(m_trayMenu, "&Setup", Command::TraySetup);
    AddCommand(m_trayMenu, "E&xit", Command::ExitMenu);
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
        BuildUpstreamItems(m_trayUpstream);
        ShowCheckedModes();
    });

    m_urlMenu = new QMenu(this);
    m_urlMenu->setObjectName("MenuUrl");
    bool japanese = InJapanese();
    AddCommand(m_urlMenu, japanese ? QString::fromUtf8("URLをｺﾋﾟｰ") : QString("Copy URL"),
               Command::CopyUrl);
    for (int k = 0; k < 4; ++k) {
        QString text =
            japanese ? QString::fromUtf8("ﾌｫﾙﾀﾞ &%1").arg(k + 1) : QString("Cache &%1").arg(k + 1);
        AddCommand(m_urlMenu, text, static_cast<Command>(Number(Command::UrlCache1) + k));
    }
    AddCommand(m_urlMenu, japanese ? QString::fromUtf8("拒否URL") : QString("Reject"),
               Command::UrlReject);

    for (QAction* action : m_offlineItems + m_nonCacheItems) {
        action->setCheckable(true);
    }
    for (QAction* action :
         {m_upstream.randomize, m_systemUpstream.randomize, m_trayUpstream.randomize}) {
        action->setCheckable(true);
    }
}

void MainWindow::BuildUpstreamItems(UpstreamMenu& upstream) {
    for (QAction* item : upstream.items) {
        upstream.menu->removeAction(item);
        delete item;
    }
    upstream.items.clear();
    bool randomize = g_runtimeModes.m_randomize;
    upstream.randomize->setEnabled(false);
    upstream.randomize->setChecked(randomize);
    if (g_settings.m_relayProxyServer.empty()) {
        return;
    }
    int choice = g_runtimeModes.m_upstreamChoice;
    const RandomProxies& proxies = g_lists.m_randomProxies;
    upstream.randomize->setEnabled(IsRandomizeOffered());

    auto add = [&](const QString& text, int offset, bool checked, bool enabled) {
        auto* item = new QAction(text, upstream.menu);
        int number = Number(Command::UpstreamFirst) + offset;
        item->setObjectName(QString("%1_%2").arg(upstream.menu->objectName()).arg(number));
        item->setData(number);
        item->setCheckable(true);
        item->setChecked(checked);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, number] { RunCommand(number); });
        upstream.menu->insertAction(upstream.randomize, item);
        upstream.items.push_back(item);
    };
    bool direct = choice == -1;
    add("Direct", 0, direct, true);
    add(QString("%1:%2")
            .arg(FromCore(g_settings.m_relayProxyServer))
            .arg(g_settings.m_relayProxyPort),
        1, !direct && choice == 0, direct || !randomize);
    size_t offered = std::min(proxies.size(), static_cast<size_t>(kOfferedRandomProxies));
    for (size_t k = 0; k < offered; ++k) {
        int entry = static_cast<int>(k) + 1;
        add(QString("%1:%2").arg(FromCore(proxies[k].m_host)).arg(proxies[k].m_port), 1 + entry,
            !direct && choice == entry, direct || !randomize);
    }
    auto* separator = new QAction(upstream.menu);
    separator->setSeparator(true);
    upstream.menu->insertAction(upstream.randomize, separator);
    upstream.items.push_back(separator);
}

void MainWindow::RebuildUpstreamItems() {
    BuildUpstreamItems(m_upstream);
    BuildUpstreamItems(m_systemUpstream);
    BuildUpstreamItems(m_trayUpstream);
}

void MainWindow::ShowCheckedModes() {
    for (QAction* item : m_offlineItems) {
        item->setChecked(g_runtimeModes.m_offline);
    }
    for (QAction* item : m_nonCacheItems) {
        item->setChecked(g_runtimeModes.m_nonCache);
    }
}

void MainWindow::RunCommand(int command) {
    if (command >= Number(Command::UpstreamFirst) && command <= Number(Command::UpstreamLast)) {
        int choice = command - 201;
        if (!IsUpstreamChoiceOffered(choice)) {
            return;
        }
        int before = g_runtimeModes.m_upstreamChoice;
        CommandUpstream(choice);
        if (before != choice) {
            RebuildUpstreamItems();
        }
        return;
    }
    if (command >= Number(Command::Cache1) && command <= Number(Command::Cache4)) {
        CaptureBrowserUrl(static_cast<ListType>(command - Number(Command::Cache1) + 1));
        return;
    }
    if (command >= Number(Command::UrlCache1) && command <= Number(Command::UrlCache4)) {
        AddLoggedUrl(static_cast<ListType>(command - Number(Command::UrlCache1) + 1),
                     m_selectedLine.toStdString());
        return;
    }
    switch (static_cast<Command>(command)) {
        case Command::Setup:
        case Command::SetupMenu:
            OpenSetupDialog(0);
            break;
        case Command::Exit:
        case Command::ExitMenu:
            close();
            break;
        case Command::TraySetup: {
            RestoreFromTray();
            OpenSetupDialog(0);
            if (!m_finished && g_settings.m_taskTray && AddTrayIcon()) {
                hide();
            }
            break;
        }
        case Command::Offline:
            CommandOffline();
            ShowCheckedModes();
            break;
        case Command::NonCache:
            CommandNonCache();
            ShowCheckedModes();
            break;
        case Command::HelpContents:
            Help(0);
            break;
        case Command::About:
            ShowAbout();
            break;
        case Command::TrayShow:
            RestoreFromTray();
            break;
        case Command::Reject:
            CaptureBrowserUrl(ListType::Reject);
            break;
        case Command::UrlReject:
            AddLoggedUrl(ListType::Reject, m_selectedLine.toStdString());
            break;
        case Command::Randomize:
            CommandRandomize();
            RebuildUpstreamItems();
            break;
        case Command::CopyUrl:
            CopyUrl();
            break;
        case Command::EditProxyList:
            OpenSetupDialog(3);
            break;
        case Command::EditCacheList:
            OpenSetupDialog(4);
            break;
        case Command::EditFilteringList:
            OpenSetupDialog(6);
            break;
        default:
            break;  // an unknown command does nothing
    }
}

void MainWindow::SelectLine(int row) {
    if (row < 0) {
        return;
    }
    m_selectedLine = m_logList->item(row)->text();
    if (HoldsUrl(m_selectedLine)) {
        m_copyUrl->setEnabled(true);
    } else {
        m_copyUrl->setEnabled(false);
        m_logList->setCurrentRow(-1);
        m_logList->clearSelection();
    }
}

void MainWindow::LogContextMenu(const QPoint& point) {
    QListWidgetItem* item = m_logList->itemAt(point);
    if (item == nullptr) {
        return;  // below the last line
    }
    m_selectedLine = item->text();
    if (!HoldsUrl(m_selectedLine)) {
        m_copyUrl->setEnabled(false);
        return;
    }
    m_copyUrl->setEnabled(true);
    m_logList->setFocus();
    m_logList->setCurrentItem(item);
    activateWindow();
    m_urlMenu->popup(m_logList->viewport()->mapToGlobal(point));
}

void MainWindow::CopyUrl() {
    qsizetype start = m_selectedLine.indexOf("http://");
    if (start < 0) {
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(m_selectedLine.mid(start));
    }
}

void MainWindow::AddLogLines(const QStringList& lines) {
    if (m_finished) {
        return;
    }
    for (const QString& line : lines) {
        if (m_logList->count() >= static_cast<int>(Log::kWindowLines)) {
            delete m_logList->takeItem(0);
        }
        m_logList->addItem(line);
    }
    // The newest line stays in view.
    m_logList->scrollToBottom();
}

void MainWindow::ShellEvent(pexom::ShellEvent event) {
    switch (event) {
        case ShellEvent::ListenerFailed:
            if (g_appState.m_listenerStarts == 1) {
                OpenSetupDialog(0);  // so that another port can be chosen
            } else {
                ExitWithoutAsking();
            }
            break;
    }
}

void MainWindow::OpenSetupDialog(int page) {
    if (g_serverState.m_threadCount.load() > 0 &&
        !StopServer(false, true, [this] { m_desktop.DropWaitingQuestions(); })) {
        return;
    }
    RunSetupDialog(page);
    if (g_settings.m_dirty) {
        MessageCatalogue::AskBox(5161, kNotificationTitle, BoxButtons::Ok, BoxIcon::Information);
        RunCommand(Number(Command::Exit));
        return;
    }
    if (g_serverState.m_threadCount.load() == 0) {
        RebuildUpstreamItems();
        g_serverState.m_running = true;
        if (!StartListener()) {
            ExitWithoutAsking();
        }
        return;
    }
    MessageCatalogue::AskBox(5164, kWarningTitle, BoxButtons::Ok, BoxIcon::Error);
    RunCommand(Number(Command::Exit));
}

void MainWindow::ShowAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::Help(int context) {
    // The help opens in the user's browser, which is not ours to close at exit.
    OpenHelp(context);
}

bool MainWindow::AddTrayIcon() {
    if (!m_trayAvailable || (m_trayIcon != nullptr && m_trayIcon->isVisible())) {
        return false;
    }
    if (m_trayIcon == nullptr) {
        m_trayIcon = new QSystemTrayIcon(ProgramIcon(), this);
        m_trayIcon->setObjectName("TrayIcon");
        m_trayIcon->setToolTip("pexom is active");
        m_trayIcon->setContextMenu(m_trayMenu);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick) {
                        RestoreFromTray();
                    }
                });
    }
    m_trayIcon->show();
    return true;
}

void MainWindow::RemoveTrayIcon() {
    if (m_trayIcon != nullptr) {
        m_trayIcon->hide();
    }
}

void MainWindow::RestoreFromTray() {
    RemoveTrayIcon();
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && g_settings.m_taskTray &&
        AddTrayIcon()) {
        // Hidden once the minimising has finished.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_finished || Exit(true)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::ExitWithoutAsking() {
    if (!m_finished && Exit(false)) {
        close();
    }
}

bool MainWindow::Exit(bool askUser) {
    if (!StopServer(true, askUser, [this] { m_desktop.DropWaitingQuestions(); })) {
        return false;
    }
    Finish();
    return true;
}

void MainWindow::Finish() {
    m_finished = true;
    Log::CloseWindow();
    RemoveTrayIcon();
    m_desktop.SetOwner(nullptr);
    // Threads that outlived the stop get their questions' defaults.
    m_desktop.CloseQuestions();
    ShutDown();
    emit Ended(0);
}

}  // namespace pexom
