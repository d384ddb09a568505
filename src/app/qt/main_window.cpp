// SPDX-License-Identifier: MIT
#include "app/qt/main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/browser_hint.h"
#include "app/capture.h"
#include "app/commands.h"
#include "app/live_settings.h"
#include "app/proxy_status.h"
#include "app/qt/about_dialog.h"
#include "app/qt/blocked_dialog.h"
#include "app/qt/help.h"
#include "app/qt/https_texts.h"
#include "app/qt/qt_desktop.h"
#include "app/qt/qt_text.h"
#include "app/qt/setup_dialog.h"
#include "app/qt/statistics_dialog.h"
#include "app/qt/window_place.h"
#include "app/setup_command.h"
#include "app/startup.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "lists/list_files.h"
#include "platform/doorbell.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "report/statistics.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr int kLogLeft = 12;
constexpr int kStatusRefreshMs = 1000;
constexpr const char* kPlaceKey = "main/geometry";
constexpr int kLogTop = 6;

int Number(Command command) {
    return static_cast<int>(command);
}

// Greyed while off line, so that the tray shows at a glance that nothing is fetched.
QIcon StateIcon(AccessState access) {
    if (access != AccessState::Offline) {
        return ProgramIcon();
    }
    static const QIcon kOffline = ProgramIcon().pixmap(64, 64, QIcon::Disabled);
    return kOffline;
}

bool HoldsUrl(const QString& line) {
    return line.contains("http://");
}

constexpr int kTimeRole = Qt::UserRole + 1;

// The browser hint while it shows, the filter box and the log list, from the top; they keep
// their place in the client area as the window is sized and as the hint comes and goes, and a
// list that showed the newest line shows it still.
class LogArea final : public QWidget {
  public:
    LogArea(QWidget* parent, int frameWidth) : QWidget(parent), m_frameWidth(frameWidth) {}
    void SetParts(QWidget* hint, QWidget* filter, QListWidget* list) {
        m_hint = hint;
        m_filter = filter;
        m_list = list;
        m_hint->installEventFilter(this);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { Arrange(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_hint && (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                                  event->type() == QEvent::LayoutRequest)) {
            Arrange();
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    void Arrange() {
        if (m_list == nullptr) {
            return;
        }
        int width = std::max(0, this->width() - m_frameWidth - 23);
        int top = kLogTop;
        if (!m_hint->isHidden()) {
            int hintHeight = m_hint->hasHeightForWidth() ? m_hint->heightForWidth(width)
                                                         : m_hint->sizeHint().height();
            m_hint->setGeometry(kLogLeft, top, width, hintHeight);
            top += hintHeight + kLogTop;
        }
        int filterHeight = m_filter->sizeHint().height();
        m_filter->setGeometry(kLogLeft, top, width, filterHeight);
        int listTop = top + filterHeight + kLogTop;
        QScrollBar* scroll = m_list->verticalScrollBar();
        bool following = scroll->value() >= scroll->maximum();
        m_list->setGeometry(kLogLeft, listTop, width, std::max(0, height() - listTop - 6));
        if (following) {
            m_list->scrollToBottom();
        }
    }

    QWidget* m_hint = nullptr;
    QWidget* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    int m_frameWidth;
};

}  // namespace

QString LogLineDelegate::ShownText(const QModelIndex& index) {
    return index.data(kTimeRole).toString() + "  " + index.data().toString();
}

void LogLineDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = ShownText(index);
}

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
    m_logFilter = new QLineEdit(area);
    m_logFilter->setObjectName("LogFilter");
    m_logFilter->setPlaceholderText(tr("Filter the log"));
    m_logFilter->setClearButtonEnabled(true);
    m_logList = new QListWidget(area);
    m_logList->setObjectName("ListLog");
    m_logList->setItemDelegate(new LogLineDelegate(m_logList));
    m_logList->setUniformItemSizes(true);
    // Whole lines: a reader's place is kept by counting the lines dropped above it.
    m_logList->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_logList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_logList->setGeometry(kLogLeft, kLogTop, 5 * unit, 234);
    BuildBrowserHint(area);
    area->SetParts(m_browserHint, m_logFilter, m_logList);
    setCentralWidget(area);
    BuildMenus();

    connect(m_logList, &QListWidget::itemSelectionChanged, this,
            [this] { SelectLine(m_logList->currentRow()); });
    connect(m_logList, &QListWidget::itemDoubleClicked, this, [] { RequestConnectionReport(); });
    connect(m_logList, &QListWidget::customContextMenuRequested, this, &MainWindow::LogContextMenu);
    connect(m_logFilter, &QLineEdit::textChanged, this, &MainWindow::FilterLog);
    connect(&m_desktop, &QtDesktop::LogLines, this, &MainWindow::AddLogLines);
    connect(&m_desktop, &QtDesktop::ShellEventPosted, this, &MainWindow::ShellEvent);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { Help(kHelpMainWindow); });
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Question),
                                     QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Question)}) {
        auto* about = new QShortcut(keys, this);
        about->setObjectName("AboutShortcut");
        connect(about, &QShortcut::activated, this, &MainWindow::ShowAbout);
    }

    BuildStatusPanel();
    auto* statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, [this] {
        RefreshStatus();
        CheckListFiles();  // a list file changed on disk is read again within a second
    });
    statusTimer->start(kStatusRefreshMs);

    m_doorbell = std::make_unique<Doorbell>(WindowDoorbellName(g_settings.m_iniPath));
    if (m_doorbell->IsOpen()) {
        m_rings = std::make_unique<QSocketNotifier>(m_doorbell->Fd(), QSocketNotifier::Read);
        connect(m_rings.get(), &QSocketNotifier::activated, this, [this] {
            if (m_doorbell->TakeRings() && !m_finished) {
                BringToFront();
            }
        });
    }

    m_desktop.SetOwner(this);
    Log::OpenWindow();
    StartServices(m_trayAvailable);
    RebuildUpstreamItems();
    CheckCaInBrowsers();
    RefreshStatus();
    resize(5 * unit + 2 * m_frameWidth + 27, 4 * unit + statusBar()->sizeHint().height());
    // A size the user left the window at stands as it is.
    m_widenedForStatus = RestoreWindowPlace(*this, kPlaceKey);
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!m_widenedForStatus) {
        m_widenedForStatus = true;
        WidenForStatus();
    }
    QMainWindow::showEvent(event);
}

// Wide enough for the status readings as they stand when the window first shows (fonts are
// known only then), within the screen.
void MainWindow::WidenForStatus() {
    int needed = statusBar()->sizeHint().width();
    if (screen() != nullptr) {
        needed = std::min(needed, screen()->availableGeometry().width() * 9 / 10);
    }
    if (needed > width()) {
        resize(needed, height());
    }
}

// The state and the HTTPS reading on one row, the counters below: on a single row the
// three were cut at the window's width.
void MainWindow::BuildStatusPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName("StatusPanel");
    auto* rows = new QGridLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setVerticalSpacing(0);
    m_statusState = new QLabel(panel);
    m_statusState->setObjectName("StatusState");
    m_statusHttps = new QLabel(panel);
    m_statusHttps->setObjectName("StatusHttps");
    m_statusCounters = new QLabel(panel);
    m_statusCounters->setObjectName("StatusCounters");
    rows->addWidget(m_statusState, 0, 0);
    rows->addWidget(m_statusHttps, 0, 1, Qt::AlignRight);
    rows->addWidget(m_statusCounters, 1, 0, 1, 2);
    rows->setColumnStretch(0, 1);
    statusBar()->setObjectName("StatusBar");
    statusBar()->addWidget(panel, 1);
}

MainWindow::~MainWindow() {
    if (!m_finished) {
        Exit(false);
    }
}

template <typename Slot>
QAction* MainWindow::AddCommand(QMenu* menu, const QString& text, Command command, Slot slot) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString("%1_%2").arg(menu->objectName()).arg(Number(command)));
    action->setData(Number(command));
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::BuildMenus() {
    BuildMenuBar();
    BuildMenuBarPopup();
    BuildTrayMenu();
    BuildUrlMenu();
    for (QAction* action : m_offlineItems + m_nonCacheItems) {
        action->setCheckable(true);
    }
    for (QAction* action :
         {m_upstream.randomize, m_menuBarUpstream.randomize, m_trayUpstream.randomize}) {
        action->setCheckable(true);
    }
}

void MainWindow::AddCacheFolders(QMenu* menu, Command first, const QString& caption,
                                 void (MainWindow::*fileUrl)(ListType)) {
    for (int k = 0; k < kCacheUrlLists; ++k) {
        auto list = static_cast<ListType>(static_cast<int>(ListType::CacheUrls1) + k);
        AddCommand(menu, caption.arg(k + 1), static_cast<Command>(Number(first) + k),
                   [this, fileUrl, list] { (this->*fileUrl)(list); });
    }
}

void MainWindow::BuildMenuBar() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MenuBar");
    QMenu* file = bar->addMenu(tr("&File"));
    file->setObjectName("MenuFile");
    AddCommand(file, tr("&Setup..."), Command::SetupMenu, &MainWindow::OpenSetup);
    AddCommand(file, tr("&Reload settings and lists"), Command::Reload, &MainWindow::Reload);
    file->addSeparator();
    AddCommand(file, tr("Open &cache folder"), Command::OpenCacheFolder,
               &MainWindow::OpenCacheFolder);
    AddCommand(file, tr("Open &log file"), Command::OpenLogFile, &MainWindow::OpenLogFile);
    file->addSeparator();
    AddCommand(file, tr("&Install the CA in the browsers..."), Command::InstallCa,
               &MainWindow::InstallCa);
    file->addSeparator();
    AddCommand(file, tr("E&xit"), Command::ExitMenu, &MainWindow::close)
        ->setShortcut(QKeySequence::Quit);

    m_editMenu = bar->addMenu(tr("&Edit"));
    m_editMenu->setObjectName("MenuEdit");
    m_copyUrl = AddCommand(m_editMenu, tr("Copy URL"), Command::CopyUrl, &MainWindow::CopyUrl);
    m_copyUrl->setEnabled(false);
    AddCommand(m_editMenu, tr("Edit filtering URL list..."), Command::EditFilteringList,
               &MainWindow::EditFilteringList);

    m_accessMenu = bar->addMenu(tr("&Access"));
    m_accessMenu->setObjectName("MenuAccess");
    m_offlineItems.push_back(
        AddCommand(m_accessMenu, tr("&Off line"), Command::Offline, &MainWindow::ToggleOffline));
    m_nonCacheItems.push_back(
        AddCommand(m_accessMenu, tr("&Non-cache"), Command::NonCache, &MainWindow::ToggleNonCache));
    m_accessMenu->addSeparator();
    AddCacheFolders(m_accessMenu, Command::Cache1, tr("Cache &%1..."), &MainWindow::FileBrowserUrl);
    m_accessMenu->addSeparator();
    AddCommand(m_accessMenu, tr("Reject..."), Command::Reject,
               [this] { FileBrowserUrl(ListType::Reject); });
    m_accessMenu->addSeparator();
    AddCommand(m_accessMenu, tr("Edit cache URL list..."), Command::EditCacheList,
               &MainWindow::EditCacheList);

    m_upstream.menu = bar->addMenu(tr("&Upstream"));
    m_upstream.menu->setObjectName("MenuUpstream");
    m_upstream.randomize = AddCommand(m_upstream.menu, tr("&Randomize"), Command::Randomize,
                                      &MainWindow::ToggleRandomize);
    m_upstream.menu->addSeparator();
    AddCommand(m_upstream.menu, tr("Edit proxy list..."), Command::EditProxyList,
               &MainWindow::EditProxyList);

    QMenu* view = bar->addMenu(tr("&View"));
    view->setObjectName("MenuView");
    AddCommand(view, tr("&Statistics..."), Command::Statistics, &MainWindow::ShowStatistics);
    AddCommand(view, tr("&Blocked..."), Command::Blocked, &MainWindow::ShowBlocked);

    QMenu* helpMenu = bar->addMenu(tr("&Help"));
    helpMenu->setObjectName("MenuHelp");
    AddCommand(helpMenu, tr("Contents"), Command::HelpContents, &MainWindow::ShowHelpContents);
    // Shown in the menu; the other keys that open it stay unshown shortcuts.
    AddCommand(helpMenu, tr("About..."), Command::About, &MainWindow::ShowAbout)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Slash));
}

// What the window's system menu carries elsewhere, on a right click of the menu bar.
void MainWindow::BuildMenuBarPopup() {
    QMenuBar* bar = menuBar();
    m_menuBarPopup = new QMenu(this);
    m_menuBarPopup->setObjectName("MenuSystem");
    m_menuBarUpstream.menu = m_menuBarPopup;
    m_menuBarUpstream.randomize = AddCommand(m_menuBarPopup, tr("Randomize"), Command::Randomize,
                                             &MainWindow::ToggleRandomize);
    m_menuBarPopup->addSeparator();
    AddCommand(m_menuBarPopup, tr("Setup..."), Command::SetupMenu, &MainWindow::OpenSetup);
    AddCommand(m_menuBarPopup, tr("&About pexom..."), Command::About, &MainWindow::ShowAbout);
    m_menuBarPopup->addSeparator();
    AddCommand(m_menuBarPopup, tr("Close"), Command::Exit, &MainWindow::close);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QMenuBar::customContextMenuRequested, this,
            [this, bar](const QPoint& point) { m_menuBarPopup->popup(bar->mapToGlobal(point)); });
}

void MainWindow::BuildTrayMenu() {
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName("MenuTray");
    AddCommand(m_trayMenu, tr("Sho&w"), Command::TrayShow, &MainWindow::RestoreFromTray);
    m_offlineItems.push_back(
        AddCommand(m_trayMenu, tr("&Off line"), Command::Offline, &MainWindow::ToggleOffline));
    m_nonCacheItems.push_back(
        AddCommand(m_trayMenu, tr("&Non-cache"), Command::NonCache, &MainWindow::ToggleNonCache));
    m_trayMenu->addSeparator();
    m_trayUpstream.menu = m_trayMenu;
    m_trayUpstream.randomize =
        AddCommand(m_trayMenu, tr("&Randomize"), Command::Randomize, &MainWindow::ToggleRandomize);
    m_trayMenu->addSeparator();
    AddCacheFolders(m_trayMenu, Command::Cache1, tr("Cache &%1..."), &MainWindow::FileBrowserUrl);
    AddCommand(m_trayMenu, tr("Reject..."), Command::Reject,
               [this] { FileBrowserUrl(ListType::Reject); });
    AddCommand(m_trayMenu, tr("&Setup..."), Command::TraySetup, &MainWindow::OpenSetupFromTray);
    AddCommand(m_trayMenu, tr("E&xit"), Command::ExitMenu, &MainWindow::close);
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
        BuildUpstreamItems(m_trayUpstream);
        ShowCheckedModes();
    });
}

void MainWindow::BuildUrlMenu() {
    m_urlMenu = new QMenu(this);
    m_urlMenu->setObjectName("MenuUrl");
    // The popup's own words where the menus' differ in a translation.
    AddCommand(m_urlMenu, tr("Copy URL", "URL popup"), Command::CopyUrl, &MainWindow::CopyUrl);
    AddCacheFolders(m_urlMenu, Command::UrlCache1, tr("Cache &%1", "URL popup"),
                    &MainWindow::FileSelectedUrl);
    AddCommand(m_urlMenu, tr("Reject", "URL popup"), Command::UrlReject,
               [this] { FileSelectedUrl(ListType::Reject); });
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
        connect(item, &QAction::triggered, this, [this, offset] { ChooseUpstream(offset - 1); });
        upstream.menu->insertAction(upstream.randomize, item);
        upstream.items.push_back(item);
    };
    bool direct = choice == -1;
    add(tr("Direct"), 0, direct, true);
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
    BuildUpstreamItems(m_menuBarUpstream);
    BuildUpstreamItems(m_trayUpstream);
}

void MainWindow::ShowCheckedModes() {
    for (QAction* item : m_offlineItems) {
        item->setChecked(g_runtimeModes.m_offline);
    }
    for (QAction* item : m_nonCacheItems) {
        item->setChecked(g_runtimeModes.m_nonCache);
    }
    RefreshStatus();
}

void MainWindow::RefreshStatus() {
    if (m_finished) {
        return;
    }
    ProxyStatus status = CurrentStatus();
    QString state = StatusTexts::State(status);
    m_statusState->setText(state);
    m_statusCounters->setText(StatusTexts::Counters(g_statistics.Snapshot()));
    m_statusHttps->setText(HttpsTexts::State(status.m_inspection, m_caInBrowsers));
    RefreshBrowserHint();
    if (m_trayIcon != nullptr) {
        m_trayIcon->setToolTip(QString("pexom: %1").arg(state));
        m_trayIcon->setIcon(StateIcon(status.m_access));
    }
}

void MainWindow::BuildBrowserHint(QWidget* parent) {
    m_browserHint = new QFrame(parent);
    m_browserHint->setObjectName("BrowserHint");
    m_browserHint->setFrameShape(QFrame::StyledPanel);
    m_browserHint->setAutoFillBackground(true);
    m_browserHint->setBackgroundRole(QPalette::ToolTipBase);
    m_browserHintText = new QLabel(m_browserHint);
    m_browserHintText->setObjectName("BrowserHintText");
    m_browserHintText->setWordWrap(true);
    m_browserHintText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_browserHintText->setForegroundRole(QPalette::ToolTipText);
    auto* dismiss = new QToolButton(m_browserHint);
    dismiss->setObjectName("BrowserHintDismiss");
    dismiss->setText(tr("Dismiss"));
    dismiss->setToolTip(tr("Hide this hint until pexom starts again"));
    auto* layout = new QHBoxLayout(m_browserHint);
    layout->addWidget(m_browserHintText, 1);
    layout->addWidget(dismiss, 0, Qt::AlignTop);
    connect(dismiss, &QToolButton::clicked, this, [this] {
        m_browserHintDone = true;
        RefreshBrowserHint();
    });
    m_browserHint->hide();
}

void MainWindow::RefreshBrowserHint() {
    if (!m_browserHintDone && g_statistics.Snapshot().m_requests > 0) {
        m_browserHintDone = true;  // the browser found pexom: the hint has done its work
    }
    bool wanted = m_listening && !m_browserHintDone;
    if (wanted) {
        BrowserHint hint = CurrentBrowserHint();
        QStringList lines = {FromCore(hint.m_address), FromCore(hint.m_https)};
        if (hint.m_inspection == InspectionState::Off) {
            lines.push_back(
                tr("To look inside them, tick \"Look inside HTTPS (inspection)\" on "
                   "the HTTPS page of File → Setup..., start pexom again, then choose "
                   "\"Install the CA in the browsers...\" in the File menu."));
        } else if (hint.m_inspection == InspectionState::On && m_caInBrowsers &&
                   m_caInBrowsers->m_holding == 0) {
            lines.push_back(
                tr("Add pexom's CA to the browsers with \"Install the CA in the "
                   "browsers...\" in the File menu."));
        }
        QString text = lines.join("\n");
        if (m_browserHintText->text() != text) {
            m_browserHintText->setText(text);
        }
    }
    if (m_browserHint->isHidden() == wanted) {
        m_browserHint->setVisible(wanted);
    }
}

void MainWindow::ShowStatistics() {
    StatisticsDialog statistics(this);
    statistics.exec();
}

void MainWindow::ShowBlocked() {
    BlockedDialog blocked(this);
    blocked.exec();
}

void MainWindow::OpenSetup() {
    OpenSetupDialog(kBasicPage);
}

void MainWindow::OpenSetupFromTray() {
    RestoreFromTray();
    OpenSetupDialog(kBasicPage);
    if (!m_finished && g_settings.m_taskTray && AddTrayIcon()) {
        hide();
    }
}

void MainWindow::EditProxyList() {
    OpenSetupDialog(kProxyListsPage);
}

void MainWindow::EditCacheList() {
    OpenSetupDialog(kCacheListsPage);
}

void MainWindow::EditFilteringList() {
    OpenSetupDialog(kFilterListsPage);
}

void MainWindow::ToggleOffline() {
    CommandOffline();
    ShowCheckedModes();
}

void MainWindow::ToggleNonCache() {
    CommandNonCache();
    ShowCheckedModes();
}

void MainWindow::ToggleRandomize() {
    CommandRandomize();
    RebuildUpstreamItems();
    RefreshStatus();
}

void MainWindow::ChooseUpstream(int choice) {
    if (!IsUpstreamChoiceOffered(choice)) {
        return;
    }
    int before = g_runtimeModes.m_upstreamChoice;
    CommandUpstream(choice);
    if (before != choice) {
        RebuildUpstreamItems();
        RefreshStatus();
    }
}

void MainWindow::FileBrowserUrl(ListType list) {
    CaptureBrowserUrl(list);
}

void MainWindow::FileSelectedUrl(ListType list) {
    AddLoggedUrl(list, m_selectedLine.toStdString());
}

void MainWindow::ShowHelpContents() {
    Help(0);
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
    QScrollBar* scroll = m_logList->verticalScrollBar();
    // The newest line stays in view unless the user has scrolled up to read older ones.
    bool following = scroll->value() >= scroll->maximum();
    int readingAt = scroll->value();
    QString time = QTime::currentTime().toString("HH:mm:ss");
    QString filter = m_logFilter->text();
    int dropped = 0;
    for (const QString& line : lines) {
        if (m_logList->count() >= static_cast<int>(Log::kWindowLines)) {
            QListWidgetItem* first = m_logList->takeItem(0);
            dropped += first->isHidden() ? 0 : 1;
            delete first;
        }
        auto* item = new QListWidgetItem(line, m_logList);
        item->setData(kTimeRole, time);
        item->setHidden(!ShownByFilter(line, filter));
    }
    if (following) {
        m_logList->scrollToBottom();
    } else {
        scroll->setValue(std::max(0, readingAt - dropped));
    }
}

bool MainWindow::ShownByFilter(const QString& line, const QString& filter) {
    return filter.isEmpty() || line.contains(filter, Qt::CaseInsensitive);
}

void MainWindow::FilterLog(const QString& filter) {
    for (int row = 0; row < m_logList->count(); ++row) {
        QListWidgetItem* item = m_logList->item(row);
        item->setHidden(!ShownByFilter(item->text(), filter));
    }
    m_logList->scrollToBottom();
}

void MainWindow::OpenCacheFolder() {
    const std::string& folder = g_settings.m_cacheDir[0];
    if (folder.empty()) {
        std::string text = tr("No cache folder is set (File → Setup...).").toStdString();
        TheDesktop().ShowBox(BoxRequest{kNotificationTitle, text, BoxIcon::Information});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(FromCore(folder)));
}

void MainWindow::Reload() {
    ReloadSettingsAndLists();
    RebuildUpstreamItems();
    RefreshStatus();
}

void MainWindow::OpenLogFile() {
    if (!Log::IsFileOpen()) {
        std::string text =
            tr("No log file is written: to keep one, tick \"Write a log file\" on the Basic page "
               "of the setup (File → Setup...).")
                .toStdString();
        TheDesktop().ShowBox(BoxRequest{kNotificationTitle, text, BoxIcon::Information});
        return;
    }
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(FromCore(LogFilePathFromSettingsPath(g_settings.m_iniPath))));
}

void MainWindow::InstallCa() {
    std::string title = HttpsTexts::InstallTitle().toStdString();
    std::string question = HttpsTexts::InstallQuestion().toStdString();
    if (TheDesktop().ShowBox(BoxRequest{title, question, BoxIcon::Information, BoxButtons::OkCancel,
                                        BoxAnswer::Cancel}) != BoxAnswer::Ok) {
        return;
    }
    CaReport report;
    {
        // certutil runs a moment per database; the window waits for it.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        report = RunCaCommand(CaCommand::Install, std::nullopt);
        QGuiApplication::restoreOverrideCursor();
    }
    std::string text = HttpsTexts::InstallReport(report).toStdString();
    TheDesktop().ShowBox(
        BoxRequest{title, text, report.Succeeded() ? BoxIcon::Information : BoxIcon::Warning});
    CheckCaInBrowsers();
    RefreshStatus();
}

void MainWindow::CheckCaInBrowsers() {
    if (CurrentStatus().m_inspection == InspectionState::On) {
        m_caInBrowsers = FindCaInTheBrowsers();
    }
}

void MainWindow::ShellEvent(pexom::ShellEvent event) {
    switch (event) {
        case ShellEvent::Listening:
            m_listening = true;
            RefreshBrowserHint();
            break;
        case ShellEvent::ListenerFailed:
            m_listening = false;
            RefreshBrowserHint();
            if (g_appState.m_listenerStarts == 1) {
                OpenSetupDialog(kBasicPage);  // so that another port can be chosen
            } else {
                ExitWithoutAsking();
            }
            break;
    }
}

void MainWindow::OpenSetupDialog(int page) {
    SetupEnd end = RunSetupCommand([page] { RunSetupDialog(page); });
    switch (end) {
        case SetupEnd::Applied:
        case SetupEnd::Restarted:
            RebuildUpstreamItems();  // the proxy list may have changed
            break;
        case SetupEnd::ExitWithoutAsking:
            ExitWithoutAsking();
            break;
    }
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
        m_trayIcon->setContextMenu(m_trayMenu);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick) {
                        RestoreFromTray();
                    }
                });
    }
    RefreshStatus();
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

void MainWindow::BringToFront() {
    RemoveTrayIcon();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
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
    KeepWindowPlace(*this, kPlaceKey);
    Log::CloseWindow();
    RemoveTrayIcon();
    m_desktop.SetOwner(nullptr);
    // Threads that outlived the stop get their questions' defaults.
    m_desktop.CloseQuestions();
    ShutDown();
    emit Ended(0);
}

}  // namespace pexom
