// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <vector>

class QTabWidget;

namespace pexom {

class SetupPage;

// The pages the menus open the dialog at.
inline constexpr int kBasicPage = 0;
inline constexpr int kProxyListsPage = 3;
inline constexpr int kCacheListsPage = 4;
inline constexpr int kFilterListsPage = 6;

// "pexom setup" (116): the settings pages (setup_pages.h) and the list pages (list_page.h) in
// the tabs of "Tab1066"; OK is "Button1", Cancel "Button2", Help "ButtonHelp". Its size and
// place are kept in kWindowStateFile beside the settings file (the settings file itself holds
// only what pexom does, and scripts read it).
class SetupDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kPageCount = 9;

    SetupDialog(int page, QWidget* parent);

    // OK: the dialog ends only when its checks pass.
    void Confirm();
    // However it ends, its size and place are kept for the next time.
    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void AddPage(SetupPage* page);
    // Every page's checks, as leaving any page and OK run them; a failing page is shown.
    bool ValidatePages();
    void ChangeTab(int index);
    void ShowHelp();

    QTabWidget* m_tabs = nullptr;
    std::vector<SetupPage*> m_pages;
    int m_current = 0;
};

// Runs the setup dialog at a page (0 to 7) until OK or Cancel. OK stores the changed settings
// (setting the settings' dirty flag) and saves the changed lists; the caller decides from the
// flag whether the program ends or the server restarts.
void RunSetupDialog(int page);

}  // namespace pexom
