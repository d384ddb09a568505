// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

#include "report/desktop.h"

class QAction;
class QListWidget;
class QMenu;
class QSystemTrayIcon;

namespace pexom {

class QtDesktop;

// The command numbers of the menus, the tray, the URL popup and the internal commands.
enum class Command {
    UpstreamFirst = 200,  // "Direct"; 201 the relay proxy, 202.. the random proxies
    UpstreamLast = 700,
    Setup = 1002,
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
};

// The main window: the log list, the menu bar and its context menu (the additions a system
// menu carries elsewhere), the tray icon and the URL popup. Creating it opens the log window
// and starts the services; closing it is the exit path.
class MainWindow final : public QMainWindow {
    Q_OBJECT

  public:
    // trayAvailable: the desktop has a system tray (tests pass false to see its absence).
    MainWindow(QtDesktop& desktop, bool trayAvailable);
    ~MainWindow() override;

    // Every command of every menu arrives here, as the command table has it.
    void RunCommand(int command);
    // A log line was selected or right-clicked (-1: none).
    void SelectLine(int row);
    // A right click at a point of the log list: the URL popup for a line holding "http://".
    void LogContextMenu(const QPoint& point);
    // The exit path without the question about active connections (a stop signal, a
    // listener that failed again).
    void ExitWithoutAsking();

    QMenu* SystemMenu() const { return m_systemMenu; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    QMenu* UrlMenu() const { return m_urlMenu; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    bool Finished() const { return m_finished; }
    const QString& SelectedLine() const { return m_selectedLine; }

  signals:
    // The window is gone and the last steps ran: the event loop may end.
    void Ended(int code);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct UpstreamMenu {
        QMenu* menu = nullptr;
        QAction* randomize = nullptr;
        QList<QAction*> items;
    };

    void BuildMenus();
    QAction* AddCommand(QMenu* menu, const QString& text, Command command);
    void BuildUpstreamItems(UpstreamMenu& menu);
    void RebuildUpstreamItems();
    void ShowCheckedModes();
    void AddLogLines(const QStringList& lines);
    void ShellEvent(pexom::ShellEvent event);
    void OpenSetupDialog(int page);
    void CopyUrl();
    void ShowAbout();
    void Help(int context);
    bool AddTrayIcon();
    void RemoveTrayIcon();
    void RestoreFromTray();
    // StopServer with the exit's rules, then the window's end; false: the user kept running.
    bool Exit(bool askUser);
    void Finish();

    QtDesktop& m_desktop;
    bool m_trayAvailable;
    QListWidget* m_logList = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_accessMenu = nullptr;
    QMenu* m_systemMenu = nullptr;
    QMenu* m_trayMenu = nullptr;
    QMenu* m_urlMenu = nullptr;
    QAction* m_copyUrl = nullptr;
    QList<QAction*> m_offlineItems;
    QList<QAction*> m_nonCacheItems;
    UpstreamMenu m_upstream;
    UpstreamMenu m_systemUpstream;
    UpstreamMenu m_trayUpstream;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QString m_selectedLine;
    int m_frameWidth = 0;
    bool m_finished = false;
};

}  // namespace pexom
