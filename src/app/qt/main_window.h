// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

#include "app/ca_commands.h"
#include "lists/list_append.h"
#include "report/desktop.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;

namespace pexom {

class Doorbell;
class QtDesktop;

// The command numbers of the menus, the tray and the URL popup.
enum class Command {
    UpstreamFirst = 200,  // "Direct"; 201 the relay proxy, 202.. the random proxies
    UpstreamLast = 700,
    Exit = 1004,
    TraySetup = 32771,
    Offline = 32772,
    NonCache = 32773,
    HelpContents = 32774,
    About = 32775,
    ExitMenu = 32776,
    TrayShow = 32777,
    Reject = 32782,
    UrlCache1 = 32783,
    UrlCache4 = 32786,
    UrlReject = 32787,
    Cache1 = 32795,
    Cache4 = 32798,
    Randomize = 32799,
    CopyUrl = 32800,
    SetupMenu = 32801,
    EditProxyList = 32802,
    EditCacheList = 32803,
    EditFilteringList = 32804,
    Statistics = 32805,
    OpenCacheFolder = 32806,
    OpenLogFile = 32807,
    Reload = 32808,
    Blocked = 32809,
    InstallCa = 32830,
};

// A log line as the window shows it: the time it reached the window, then the line. The item's
// text stays the line itself, so that copying and filing read it unchanged.
class LogLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QString ShownText(const QModelIndex& index);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The main window: the log list, the menu bar and its popup (the additions a window's system
// menu carries elsewhere: object name "MenuSystem"), the tray icon and the URL popup. Every
// action carries its command number as its data and in its object name ("MenuAccess_32772").
// Creating the window opens the log window and starts the services; closing it is the exit path.
class MainWindow final : public QMainWindow {
    Q_OBJECT

  public:
    // trayAvailable: the desktop has a system tray (tests pass false to see its absence).
    MainWindow(QtDesktop& desktop, bool trayAvailable);
    ~MainWindow() override;

    // A log line was selected or right-clicked (-1: none).
    void SelectLine(int row);
    // A right click at a point of the log list: the URL popup for a line holding "http://".
    void LogContextMenu(const QPoint& point);
    // The exit path without the question about active connections (a stop signal, a
    // listener that failed again).
    void ExitWithoutAsking();
    // File > Reload, and SIGHUP: the settings and the lists read again and put in use.
    void Reload();

    QMenu* TrayMenu() const { return m_trayMenu; }
    QMenu* UrlMenu() const { return m_urlMenu; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    bool Finished() const { return m_finished; }
    // The state and the counters into the status bar and the tray's tooltip and icon; runs on
    // a timer and after every mode change.
    void RefreshStatus();
    const QString& SelectedLine() const { return m_selectedLine; }

  signals:
    // The window is gone and the last steps ran: the event loop may end.
    void Ended(int code);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private slots:
    void OpenSetup();
    void OpenSetupFromTray();
    void EditProxyList();
    void EditCacheList();
    void EditFilteringList();
    void ToggleOffline();
    void ToggleNonCache();
    void ToggleRandomize();
    // -1 direct, 0 the relay proxy of the settings, k >= 1 the k-th random proxy.
    void ChooseUpstream(int choice);
    // The browser's address, or the selected log line's, into a list the user confirms.
    void FileBrowserUrl(ListType list);
    void FileSelectedUrl(ListType list);
    void CopyUrl();
    void ShowHelpContents();
    void ShowAbout();
    void ShowStatistics();
    void ShowBlocked();
    void OpenCacheFolder();
    void OpenLogFile();
    // The local CA into the user's browsers, as pexom --install-ca does, once the user agrees.
    void InstallCa();
    void FilterLog(const QString& filter);
    void RestoreFromTray();
    // Rung by a second start: back from the tray or the task bar as it was (a maximised window
    // stays maximised), on top.
    void BringToFront();

  private:
    struct UpstreamMenu {
        QMenu* menu = nullptr;
        QAction* randomize = nullptr;
        QList<QAction*> items;
    };

    // The window's menus: the menu bar's, its right-click popup, the tray's and the URL popup.
    void BuildMenus();
    void BuildStatusPanel();
    void WidenForStatus();
    void BuildMenuBar();
    void BuildMenuBarPopup();
    void BuildTrayMenu();
    void BuildUrlMenu();
    template <typename Slot>
    QAction* AddCommand(QMenu* menu, const QString& text, Command command, Slot slot);
    // The four cache folders' commands of a menu, from its first command on.
    void AddCacheFolders(QMenu* menu, Command first, const QString& caption,
                         void (MainWindow::*fileUrl)(ListType));
    void BuildUpstreamItems(UpstreamMenu& menu);
    void RebuildUpstreamItems();
    void ShowCheckedModes();
    // The hint above the log: how to point a browser at pexom and what becomes of HTTPS, from
    // the moment the listener serves until the first request comes through or the user
    // dismisses it; its words follow the CA's place in the browsers.
    void BuildBrowserHint(QWidget* parent);
    void RefreshBrowserHint();
    // Asks certutil again where the CA stands in the browsers (only while inspection is on).
    void CheckCaInBrowsers();
    void AddLogLines(const QStringList& lines);
    static bool ShownByFilter(const QString& line, const QString& filter);
    void ShellEvent(pexom::ShellEvent event);
    void OpenSetupDialog(int page);
    void Help(int context);
    bool AddTrayIcon();
    void RemoveTrayIcon();
    // StopServer with the exit's rules, then the window's end; false: the user kept running.
    bool Exit(bool askUser);
    void Finish();

    QtDesktop& m_desktop;
    bool m_trayAvailable;
    QLineEdit* m_logFilter = nullptr;
    QListWidget* m_logList = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_accessMenu = nullptr;
    QMenu* m_menuBarPopup = nullptr;
    QMenu* m_trayMenu = nullptr;
    QMenu* m_urlMenu = nullptr;
    QAction* m_copyUrl = nullptr;
    QList<QAction*> m_offlineItems;
    QList<QAction*> m_nonCacheItems;
    UpstreamMenu m_upstream;
    UpstreamMenu m_menuBarUpstream;
    UpstreamMenu m_trayUpstream;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QLabel* m_statusState = nullptr;
    QLabel* m_statusCounters = nullptr;
    QLabel* m_statusHttps = nullptr;
    QFrame* m_browserHint = nullptr;
    QLabel* m_browserHintText = nullptr;
    bool m_listening = false;
    bool m_browserHintDone = false;  // dismissed, or a request came: not shown again
    std::optional<CaInBrowsers> m_caInBrowsers;
    QString m_selectedLine;
    int m_frameWidth = 0;
    bool m_finished = false;
    bool m_widenedForStatus = false;
    // Rung by a second start on the same settings file: the window comes to the front. The
    // notifier goes before the doorbell it watches.
    std::unique_ptr<Doorbell> m_doorbell;
    std::unique_ptr<QSocketNotifier> m_rings;
};

}  // namespace pexom
