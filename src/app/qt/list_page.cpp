// SPDX-License-Identifier: MIT
#include "app/qt/list_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/qt_text.h"
#include "app/setup_rules.h"
#include "config/settings.h"
#include "filter/safe_classes.h"
#include "lists/list_entry.h"
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "report/desktop.h"
#include "report/message_catalogue.h"
#include "text/url_text.h"

namespace pexom {

namespace {

// The list edits are not settings: their lengths are the dialog's own.
constexpr int kListEditLength = 500;
constexpr int kListReadLength = 999;

constexpr std::array<int, 2> kEditIds = {1038, 1039};
constexpr std::array<int, 2> kBoxIds = {1036, 1037};
constexpr std::array<int, 2> kAddIds = {1040, 1042};
constexpr std::array<int, 2> kDeleteIds = {1041, 1043};

// A list box that asks for a few lines and takes what room the page has: the tallest page sets
// the dialog's height, and a list page must not make every other page a tall empty one.
class ListBox final : public QListWidget {
  public:
    static constexpr int kHintLines = 4;
    static constexpr int kLeastLines = 3;

    explicit ListBox(QWidget* parent) : QListWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return ForLines(kHintLines); }
    QSize minimumSizeHint() const override { return ForLines(kLeastLines); }

  private:
    QSize ForLines(int lines) const {
        int frame = 2 * frameWidth();
        QSize base = QListWidget::sizeHint();
        return {base.width(), lines * (fontMetrics().lineSpacing() + kItemPadding) + frame};
    }
    static constexpr int kItemPadding = 4;  // an item's margins in the common styles
};

template <size_t Index>
UrlList& CacheUrls() {
    return g_lists.m_cacheUrls[Index];
}

const ListPageSpec kListPages[] = {
    {QT_TRANSLATE_NOOP("pexom::ListPage", "Lists (proxy)"),
     QT_TRANSLATE_NOOP("pexom::ListPage", "These lists apply only when an upstream proxy is used."),
     54,
     {ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "Hosts reached without the upstream proxy"),
               EntryTest::HostPattern, ListStore::UrlList,
               []() -> UrlList& { return g_lists.m_nonProxyHosts; }, kNonProxyHostsFile},
      ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "Upstream proxy candidates for random choice"),
               EntryTest::HostPort, ListStore::RandomProxies, nullptr, kRandomProxiesFile}}},
    {QT_TRANSLATE_NOOP("pexom::ListPage", "Lists (cache 1)"),
     QT_TRANSLATE_NOOP("pexom::ListPage",
                       "These lists apply only while cache folders 1 and 2 are set."),
     108,
     {ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "URLs kept in cache folder 1"), EntryTest::Url,
               ListStore::UrlList, CacheUrls<0>, kCacheUrlListFiles[0]},
      ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "URLs kept in cache folder 2"), EntryTest::Url,
               ListStore::UrlList, CacheUrls<1>, kCacheUrlListFiles[1]}}},
    {QT_TRANSLATE_NOOP("pexom::ListPage", "Lists (cache 2)"),
     QT_TRANSLATE_NOOP("pexom::ListPage",
                       "These lists apply only while cache folders 3 and 4 are set."),
     108,
     {ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "URLs kept in cache folder 3"), EntryTest::Url,
               ListStore::UrlList, CacheUrls<2>, kCacheUrlListFiles[2]},
      ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "URLs kept in cache folder 4"), EntryTest::Url,
               ListStore::UrlList, CacheUrls<3>, kCacheUrlListFiles[3]}}},
    {QT_TRANSLATE_NOOP("pexom::ListPage", "Lists (filter)"),
     QT_TRANSLATE_NOOP("pexom::ListPage",
                       "These lists apply only when ActiveX or JavaScript is detected."),
     109,
     {ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage",
                                 "URLs whose scripts are allowed without asking (safe URLs)"),
               EntryTest::UrlPattern, ListStore::UrlList,
               []() -> UrlList& { return g_lists.m_nonFiltering; }, kNonFilteringListFile},
      ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage",
                                 "URLs whose scripts are disabled without asking (dangerous URLs)"),
               EntryTest::UrlPattern, ListStore::UrlList,
               []() -> UrlList& { return g_lists.m_filtering; }, kFilteringListFile}}},
    {QT_TRANSLATE_NOOP("pexom::ListPage", "Lists (other)"),
     QT_TRANSLATE_NOOP("pexom::ListPage", "The lower list applies only when ActiveX is detected."),
     110,
     {ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage", "URLs not to download (access refused)"),
               EntryTest::UrlPattern, ListStore::UrlList,
               []() -> UrlList& { return g_lists.m_reject; }, kRejectListFile},
      ListSpec{
          QT_TRANSLATE_NOOP("pexom::ListPage", "ActiveX class ids allowed to run without asking"),
          EntryTest::None, ListStore::SafeClasses}}},
    {QT_TRANSLATE_NOOP("pexom::ListPage", "HTTPS"),
     QT_TRANSLATE_NOOP(
         "pexom::ListPage",
         "pexom looks inside HTTPS only for servers it could verify, and only for browsers that "
         "trust its CA (File menu: Install the CA in the browsers). The browser then no longer "
         "checks the server itself. A change of the setting takes effect at the next start."),
     111,
     {ListSpec{QT_TRANSLATE_NOOP("pexom::ListPage",
                                 "Hosts never inspected (banks, health, update and pinned "
                                 "services; *.example.com for a domain)"),
               EntryTest::HostPattern, ListStore::HostList,
               []() -> UrlList& { return g_lists.m_neverInspect; }, kNeverInspectFile},
      ListSpec{}},
     SettingKey::InspectHttps,
     QT_TRANSLATE_NOOP("pexom::ListPage", "Look inside HTTPS (inspection)")},
};

bool& Flag(SettingKey key) {
    return g_settings.*SettingsRow(key).m_flag;
}

QStringList Lines(const QListWidget* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i) {
        lines.push_back(box->item(i)->text());
    }
    return lines;
}

QStringList StoredEntries(const ListSpec& spec) {
    QStringList lines;
    switch (spec.m_store) {
        case ListStore::UrlList:
        case ListStore::HostList:
            for (const std::string& entry : spec.m_urlList().Entries()) {
                lines.push_back(FromCore(entry));
            }
            break;
        case ListStore::RandomProxies:
            for (const UpstreamProxy& proxy : g_lists.m_randomProxies) {
                lines.push_back(FromCore(proxy.m_host) + ":" + QString::number(proxy.m_port));
            }
            break;
        case ListStore::SafeClasses:
            for (const std::string& clsid : TheSafeClasses().Clsids()) {
                lines.push_back(FromCore(clsid));
            }
            break;
    }
    return lines;
}

void StoreEntries(const ListSpec& spec, const QStringList& lines) {
    auto path = ListFilePath(g_settings.m_iniPath, spec.m_file);
    switch (spec.m_store) {
        case ListStore::UrlList:
        case ListStore::HostList: {
            UrlList& list = spec.m_urlList();
            list.Clear();
            for (const QString& line : lines) {
                std::string entry = line.toStdString();
                list.Insert(spec.m_store == ListStore::HostList ? HostListForm(entry) : entry);
            }
            if (path) {
                (spec.m_store == ListStore::HostList ? SaveHostList : SaveUrlList)(*path, list);
            }
            break;
        }
        case ListStore::RandomProxies: {
            RandomProxies proxies;
            for (const QString& line : lines) {
                if (auto hostPort = ParseHostPort(line.toStdString())) {
                    proxies.push_back({hostPort->host, hostPort->port});
                }
            }
            g_lists.m_randomProxies = std::move(proxies);
            if (path) {
                SaveProxyList(*path, g_lists.m_randomProxies);
            }
            break;
        }
        case ListStore::SafeClasses:
            break;
    }
}

// The entry's test, and the messages of an entry that fails it and of one already listed.
struct EntryCheck {
    bool m_valid;
    int m_invalidMessage;
    int m_listedMessage;
};

EntryCheck CheckEntry(EntryTest test, std::string_view text) {
    switch (test) {
        case EntryTest::HostPattern:
            return {IsHostPattern(text), 5157, 5156};
        case EntryTest::HostPort:
            return {IsHostPortEntry(text), 5182, 5185};
        case EntryTest::UrlPattern:
            return {IsUrlPattern(text), 5183, 5184};
        case EntryTest::Url:
            return {IsUrlEntry(text), 5183, 5184};
        case EntryTest::None:
            break;
    }
    return {false, 0, 0};
}

}  // namespace

std::span<const ListPageSpec> ListPages() {
    return kListPages;
}

ListPage::ListPage(int index, const ListPageSpec& spec)
    : SetupPage(index, spec.m_helpContext), m_spec(spec) {
    auto* layout = new QVBoxLayout(this);
    if (spec.m_flag) {
        m_flag = new QCheckBox(tr(spec.m_flagCaption), this);
        m_flag->setObjectName("Check1090");
        layout->addWidget(m_flag);
    }
    auto* note = new QLabel(tr(spec.m_note), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_paneCount = spec.m_lists[1].m_caption != nullptr ? 2 : 1;
    for (size_t half = 0; half < m_paneCount; ++half) {
        Pane& pane = m_panes[half];
        pane.m_spec = &spec.m_lists[half];
        auto* group = new QGroupBox(tr(pane.m_spec->m_caption), this);
        auto* groupLayout = new QGridLayout(group);
        pane.m_edit = new QLineEdit(group);
        pane.m_edit->setObjectName(QString("Edit%1").arg(kEditIds[half]));
        pane.m_edit->setMaxLength(kListEditLength);
        pane.m_add = new QPushButton(tr("Add"), group);
        pane.m_add->setObjectName(QString("Button%1").arg(kAddIds[half]));
        pane.m_delete = new QPushButton(tr("Delete"), group);
        pane.m_delete->setObjectName(QString("Button%1").arg(kDeleteIds[half]));
        pane.m_box = new ListBox(group);
        pane.m_box->setObjectName(QString("List%1").arg(kBoxIds[half]));
        pane.m_box->setSortingEnabled(true);
        groupLayout->addWidget(pane.m_edit, 0, 0);
        groupLayout->addWidget(pane.m_add, 0, 1);
        groupLayout->addWidget(pane.m_box, 1, 0, 2, 1);
        groupLayout->addWidget(pane.m_delete, 1, 1, Qt::AlignTop);
        layout->addWidget(group, 1);  // the lists share what the note leaves
        bool editable = pane.m_spec->m_test != EntryTest::None;
        pane.m_add->setEnabled(editable);
        pane.m_delete->setEnabled(editable);
        connect(pane.m_box, &QListWidget::currentTextChanged, pane.m_edit,
                [&pane](const QString& line) {
                    if (!line.isEmpty()) {
                        pane.m_edit->setText(line);
                    }
                });
        connect(pane.m_add, &QPushButton::clicked, this, [this, &pane] { Add(pane); });
        connect(pane.m_delete, &QPushButton::clicked, this, [this, &pane] { Delete(pane); });
    }
}

void ListPage::Load() {
    if (m_flag != nullptr) {
        m_flag->setChecked(Flag(*m_spec.m_flag));
    }
    for (Pane& pane : Panes()) {
        pane.m_box->clear();
        pane.m_box->addItems(StoredEntries(*pane.m_spec));
        pane.m_changed = false;
    }
}

bool ListPage::Save(bool) {
    for (const Pane& pane : Panes()) {
        if (pane.m_changed) {
            StoreEntries(*pane.m_spec, Lines(pane.m_box));
        }
    }
    if (m_flag == nullptr || Flag(*m_spec.m_flag) == m_flag->isChecked()) {
        return false;
    }
    Flag(*m_spec.m_flag) = m_flag->isChecked();
    return true;
}

void ListPage::Add(Pane& pane) {
    if (pane.m_spec->m_test == EntryTest::None) {
        return;
    }
    std::string text = EditText(pane.m_edit, kListReadLength);
    if (pane.m_spec->m_test == EntryTest::Url || pane.m_spec->m_test == EntryTest::UrlPattern) {
        NormalisedEntry normal = NormaliseListEntry(text);
        if (normal.m_problem != EntryProblem::None) {
            TheDesktop().ShowBox(
                {kErrorTitle, EntryProblemMessage(normal.m_problem), BoxIcon::Warning});
            return;
        }
        text = std::move(normal.m_entry);
    }
    EntryCheck check = CheckEntry(pane.m_spec->m_test, text);
    if (!check.m_valid) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, check.m_invalidMessage);
        return;
    }
    // Any line equal to the text counts, wherever the case-blind sort put it.
    QString line = FromCore(text);
    if (Lines(pane.m_box).contains(line, Qt::CaseSensitive)) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, check.m_listedMessage);
        return;
    }
    pane.m_box->addItem(line);
    pane.m_edit->clear();
    pane.m_changed = true;
}

void ListPage::Delete(Pane& pane) {
    QListWidgetItem* item = pane.m_box->currentItem();
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    delete pane.m_box->takeItem(pane.m_box->row(item));
    pane.m_changed = true;
}

}  // namespace pexom
