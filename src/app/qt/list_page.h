// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "app/qt/setup_page.h"
#include "config/settings_table.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pexom {

class UrlList;

// The test an entry passes before its list's Add button takes it.
enum class EntryTest { HostPattern, HostPort, UrlPattern, Url, None };

// Where a list's entries come from and are saved to.
enum class ListStore {
    UrlList,        // a UrlList of g_lists and its file
    HostList,       // the same, each entry in the form host lists hold (HostListForm)
    RandomProxies,  // g_lists' random proxies and their file
    SafeClasses,    // shown only: the file is the user's to edit
};

// One list of a list page.
struct ListSpec {
    const char* m_caption;  // untranslated: ListPage's tr() gives the caption shown
    EntryTest m_test;
    ListStore m_store;
    UrlList& (*m_urlList)() = nullptr;  // ListStore::UrlList and HostList
    std::string_view m_file = {};
};

struct ListPageSpec {
    const char* m_title;  // untranslated, as m_note and m_flagCaption
    const char* m_note;
    int m_helpContext;
    std::array<ListSpec, 2> m_lists;  // upper, lower; a lower one without a caption is none
    // A flag of the settings the lists go with, shown above them ("Check1090").
    std::optional<SettingKey> m_flag = std::nullopt;
    const char* m_flagCaption = nullptr;
};

// The list pages, in the order of their tabs after the three settings pages.
std::span<const ListPageSpec> ListPages();

// A page of two lists (or one), each an edit, a sorted list box and its Add and Delete buttons
// ("Edit1038", "List1036", "Button1040", "Button1041"; below "Edit1039", "List1037",
// "Button1042", "Button1043"), and the page's flag when it has one. Only a list the user
// changed is saved.
class ListPage final : public SetupPage {
    Q_OBJECT

  public:
    ListPage(int index, const ListPageSpec& spec);
    QString Title() const override { return tr(m_spec.m_title); }
    void Load() override;
    bool Save(bool settingsChanged) override;

  private:
    struct Pane {
        const ListSpec* m_spec = nullptr;
        QLineEdit* m_edit = nullptr;
        QListWidget* m_box = nullptr;
        QPushButton* m_add = nullptr;
        QPushButton* m_delete = nullptr;
        bool m_changed = false;
    };

    void Add(Pane& pane);
    void Delete(Pane& pane);
    std::span<Pane> Panes() { return std::span(m_panes).first(m_paneCount); }

    const ListPageSpec& m_spec;
    std::array<Pane, 2> m_panes;
    size_t m_paneCount = 0;
    QCheckBox* m_flag = nullptr;
};

}  // namespace pexom
