// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <array>
#include <string_view>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace pexom {

class UrlList;

// "pexom setup" (116): the settings and lists in eight tab pages. Controls are named by their
// resource ids ("Edit1007", "Check1012", "Radio1052"; on the list pages "Edit1038",
// "List1036"... inside "Page3" to "Page7").
class SetupDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kPageCount = 8;

    SetupDialog(int page, QWidget* parent);

    bool ValidateBasicPage();
    bool ValidateOtherPage();
    // OK: the dialog ends only when its checks pass.
    void Confirm();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class EntryTest { HostPattern, HostPort, UrlPattern, Url, None };

    // One list of a list page: its edit, sorted list box and buttons.
    struct ListPane {
        QLineEdit* m_edit = nullptr;
        QListWidget* m_box = nullptr;
        QPushButton* m_add = nullptr;
        QPushButton* m_delete = nullptr;
        EntryTest m_test = EntryTest::None;
        bool m_changed = false;
    };

    QWidget* CreateBasicPage();
    QWidget* CreateFilterPage();
    QWidget* CreateOtherPage();
    QWidget* CreateListPage(int page);
    void AddToList(ListPane& pane);
    void DeleteFromList(ListPane& pane);
    void ChangeTab(int index);
    void ShowHelp();

    // Each returns whether it changed a stored value.
    bool ApplyBasicPage();
    bool ApplyFilterPage(bool changedSoFar);
    bool ApplyOtherPage();
    void SaveProxyLists();
    void SaveListFromListBox(const ListPane& pane, std::string_view fileName, UrlList& list);

    QCheckBox* Check(int id) const;
    QLineEdit* Edit(int id) const;
    QRadioButton* Radio(int id) const;

    QTabWidget* m_tabs = nullptr;
    int m_current = 0;
    bool m_anyDetection = false;
    std::array<std::array<ListPane, 2>, 5> m_lists;  // pages 3 to 7, upper and lower
};

// Runs the setup dialog at a page (0 to 7) until OK or Cancel. OK stores the changed settings
// (setting the settings' dirty flag) and saves the changed lists; the caller decides from the
// flag whether the program ends or the server restarts.
void RunSetupDialog(int page);

}  // namespace pexom
