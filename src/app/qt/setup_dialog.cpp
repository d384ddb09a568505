// SPDX-License-Identifier: MIT
#include "app/qt/setup_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "app/qt/help.h"
#include "app/qt/qt_text.h"
#include "app/setup_rules.h"
#include "config/access_rule.h"
#include "config/settings.h"
#include "config/settings_table.h"
#include "filter/safe_classes.h"
#include "lists/list_files.h"
#include "report/message_catalogue.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/url_text.h"

namespace pexom {

namespace {

// Each caption in our English and in the Japanese of the dialog's resources.
struct Caption {
    std::string_view m_name;
    const char* m_english;
    const char* m_japanese;
};

constexpr Caption kCaptions[] = {
    {"Title", "pexom setup", "pexom setup"},
    {"OK", "OK", "OK"},
    {"Cancel", "Cancel", "ｷｬﾝｾﾙ"},
    {"Help", "Help", "ﾍﾙﾌﾟ"},
    {"Tab0", "Basic", "基本設定"},
    {"Tab1", "Ad cut, filtering", "広告ｶｯﾄ･ﾌｨﾙﾀﾘﾝｸﾞ"},
    {"Tab2", "Other", "その他"},
    {"Tab3", "Lists (proxy)", "ﾘｽﾄ (ﾌﾟﾛｷｼ)"},
    {"Tab4", "Lists (cache 1)", "ﾘｽﾄ (ｷｬｯｼｭ1)"},
    {"Tab5", "Lists (cache 2)", "ﾘｽﾄ (ｷｬｯｼｭ2)"},
    {"Tab6", "Lists (filter)", "ﾘｽﾄ (ﾌｨﾙﾀ)"},
    {"Tab7", "Lists (other)", "ﾘｽﾄ (その他)"},
    {"Port", "Server port", "ｻｰﾊﾞ ﾎﾟｰﾄ"},
    {"1008", "Check the dial-up network connection", "ﾀﾞｲﾔﾙｱｯﾌﾟﾈｯﾄﾜｰｸの接続をﾁｪｯｸする"},
    {"1010", "Put into the task tray when minimised", "最小化したらﾀｽｸﾄﾚｲに格納する"},
    {"1009", "Record a log", "ﾛｸﾞを記録する"},
    {"1012", "Go through an upstream proxy server", "上位ﾌﾟﾛｷｼｻｰﾊﾞを経由させる"},
    {"1068", "The proxy server to go through", "経由させるﾌﾟﾛｷｼｻｰﾊﾞの設定"},
    {"1069", "Host name", "ﾎｽﾄ名"},
    {"1070", "Port", "ﾎﾟｰﾄ"},
    {"AdCut", "Ad cut", "広告ｶｯﾄ"},
    {"1015", "Do not access URLs that look like banners", "ﾊﾞﾅｰと思われるURLにはｱｸｾｽしない"},
    {"Detect", "Detection of undesirable scripts", "望ましくないｽｸﾘﾌﾟﾄの検出"},
    {"1063", "Detect unknown ActiveX", "未知のActiveXの使用を検出する"},
    {"1061", "Detect new windows (window.open)", "新しい窓の作成 (window.open) を検出する"},
    {"1062", "Detect automatic moves to another URL (Refresh)",
     "別のURLへの自動移動 (Refresh) を検出する"},
    {"1067", "Action on detection", "検出した時の処理"},
    {"1059", "Disable without asking", "問い合わせないで禁止する"},
    {"1060", "Confirm in a dialog box", "ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽで確認する"},
    {"Access", "Access restriction (security setting)", "ｱｸｾｽ制限 (ｾｷｭﾘﾃｨ設定)"},
    {"1051", "Only this PC (recommended)", "自PCのｱｸｾｽだけを認める （推奨）"},
    {"1052", "Only hosts of this network address", "指定ﾈｯﾄﾜｰｸｱﾄﾞﾚｽのﾎｽﾄだけを認める"},
    {"1053", "All hosts", "全てのﾎｽﾄからのｱｸｾｽを認める"},
    {"Folders", "Cache folders", "ｷｬｯｼｭﾌｫﾙﾀﾞの指定"},
    {"Folder0", "Other", "その他"},
    {"Folder1", "Folder 1", "ﾌｫﾙﾀﾞ 1"},
    {"Folder2", "Folder 2", "ﾌｫﾙﾀﾞ 2"},
    {"Folder3", "Folder 3", "ﾌｫﾙﾀﾞ 3"},
    {"Folder4", "Folder 4", "ﾌｫﾙﾀﾞ 4"},
    {"Add", "Add", "追加"},
    {"Delete", "Delete", "削除"},
    {"Upper3", "Hosts reached without the upstream proxy", "上位ﾌﾟﾛｷｼｻｰﾊﾞを経由させないﾎｽﾄ"},
    {"Lower3", "Upstream proxy candidates for random choice", "ﾗﾝﾀﾞﾑ選択時の上位ﾌﾟﾛｷｼｻｰﾊﾞの候補"},
    {"Note3", "These lists apply only when an upstream proxy is used.",
     "下記ﾘｽﾄは、上位ﾌﾟﾛｷｼｻｰﾊﾞを経由させる時だけ有効です。"},
    {"Upper4", "URLs kept in cache folder 1", "ｷｬｯｼｭﾌｫﾙﾀﾞ1に保存するURL"},
    {"Lower4", "URLs kept in cache folder 2", "ｷｬｯｼｭﾌｫﾙﾀﾞ2に保存するURL"},
    {"Note4", "These lists apply only while cache folders 1 and 2 are set.",
     "下記ﾘｽﾄは、ｷｬｯｼｭﾌｫﾙﾀﾞ1・2を設定している時だけ有効です。"},
    {"Upper5", "URLs kept in cache folder 3", "ｷｬｯｼｭﾌｫﾙﾀﾞ3に保存するURL"},
    {"Lower5", "URLs kept in cache folder 4", "ｷｬｯｼｭﾌｫﾙﾀﾞ4に保存するURL"},
    {"Note5", "These lists apply only while cache folders 3 and 4 are set.",
     "下記ﾘｽﾄは、ｷｬｯｼｭﾌｫﾙﾀﾞ3・4を設定している時だけ有効です。"},
    {"Upper6", "URLs whose scripts are allowed without asking (safe URLs)",
     "問い合わせなしでｽｸﾘﾌﾟﾄを許可するURL（安全なURL）"},
    {"Lower6", "URLs whose scripts are disabled without asking (dangerous URLs)",
     "問い合わせなしでｽｸﾘﾌﾟﾄを禁止するURL（危険なURL）"},
    {"Note6", "These lists apply only when ActiveX or JavaScript is detected.",
     "下記ﾘｽﾄは、ActiveXやJavaScriptを検出する時だけ有効です。"},
    {"Upper7", "URLs not to download (access refused)", "ﾀﾞｳﾝﾛｰﾄﾞしない（ｱｸｾｽ禁止）URL"},
    {"Lower7", "ActiveX class ids allowed to run without asking",
     "問い合わせなしで実行を許可するActiveXのCLSID"},
    {"Note7", "The lower list applies only when ActiveX is detected.",
     "下のﾘｽﾄは、ActiveXを検出する時だけ有効です。"},
};

QString Text(std::string_view name) {
    for (const Caption& caption : kCaptions) {
        if (caption.m_name == name) {
            return QString::fromUtf8(InJapanese() ? caption.m_japanese : caption.m_english);
        }
    }
    return FromCore(name);
}

QString IdText(int id) {
    return Text(std::to_string(id));
}

// The help context of each page.
constexpr std::array<int, SetupDialog::kPageCount> kHelpContexts = {31,  67,  107, 54,
                                                                    108, 108, 109, 110};

// The settings shown by check boxes, by their control: the field is the settings row's.
struct CheckSetting {
    int m_id;
    SettingKey m_key;
};
constexpr CheckSetting kBasicChecks[] = {
    {1008, SettingKey::ViaPpp}, {1010, SettingKey::TaskTray}, {1009, SettingKey::LogFile}};
constexpr CheckSetting kFilterChecks[] = {{1015, SettingKey::ProhibitAds},
                                          {1063, SettingKey::DetectActiveX},
                                          {1061, SettingKey::DetectWinOpen},
                                          {1062, SettingKey::DetectRefreshUrl}};
constexpr std::array<int, 3> kDetectionIds = {1063, 1061, 1062};

bool& Flag(Settings& settings, const CheckSetting& setting) {
    return settings.*SettingsRow(setting.m_key).m_flag;
}

const SettingEdit& EditOf(SettingKey key) {
    return SettingsRow(key).m_edit;
}

const SettingMessages& MessagesOf(SettingKey key) {
    return SettingsRow(key).m_messages;
}

// The list edits are not settings: their lengths are the dialog's own.
constexpr int kListEditLength = 500;
constexpr int kListReadLength = 999;
constexpr std::array<int, kCacheFolderCount> kFolderIds = {1006, 1029, 1030, 1031, 1032};

struct ListPageFiles {
    std::string_view m_upper;
    std::string_view m_lower;
};

std::string Read(const QLineEdit* edit, int length) {
    return edit->text().left(length).toStdString();
}

// The first failing test of a port field, as its message number; 0 when it passes.
int PortMessage(SettingKey key, std::string_view text) {
    const SettingMessages& messages = MessagesOf(key);
    if (!IsPortText(text)) {
        return messages.m_badEntry;
    }
    auto value = LeadingDecimal(text, kMaxServerPort);
    return value && IsServerPort(*value) ? 0 : messages.m_badRange;
}

std::string ReadSetting(const QLineEdit* edit, SettingKey key) {
    return Read(edit, EditOf(key).m_readLength);
}

template <typename T>
bool Store(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

QStringList Lines(const QListWidget* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i) {
        lines.push_back(box->item(i)->text());
    }
    return lines;
}

}  // namespace

SetupDialog::SetupDialog(int page, QWidget* parent) : QDialog(parent) {
    setObjectName("SetupDialog");
    setWindowTitle(Text("Title"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("Tab1066");
    m_tabs->setUsesScrollButtons(false);  // every page's name in sight
    layout->addWidget(m_tabs);
    m_tabs->addTab(CreateBasicPage(), Text("Tab0"));
    m_tabs->addTab(CreateFilterPage(), Text("Tab1"));
    m_tabs->addTab(CreateOtherPage(), Text("Tab2"));
    for (int listPage = 3; listPage < kPageCount; ++listPage) {
        m_tabs->addTab(CreateListPage(listPage), Text("Tab" + std::to_string(listPage)));
    }
    m_current = page >= 0 && page < kPageCount ? page : 0;
    m_tabs->setCurrentIndex(m_current);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SetupDialog::ChangeTab);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Text("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(Text("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("Button2");
    QPushButton* help = buttons->addButton(Text("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName("ButtonHelp");
    connect(buttons, &QDialogButtonBox::accepted, this, &SetupDialog::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetupDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &SetupDialog::ShowHelp);
    layout->addWidget(buttons);
}

QCheckBox* SetupDialog::Check(int id) const {
    return findChild<QCheckBox*>("Check" + QString::number(id));
}
QLineEdit* SetupDialog::Edit(int id) const {
    return findChild<QLineEdit*>("Edit" + QString::number(id));
}
QRadioButton* SetupDialog::Radio(int id) const {
    return findChild<QRadioButton*>("Radio" + QString::number(id));
}

QWidget* SetupDialog::CreateBasicPage() {
    auto* page = new QWidget;
    page->setObjectName("Page0");
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(Text("Port"), page), 0, 0);
    auto* port = new QLineEdit(QString::number(g_settings.m_port), page);
    port->setObjectName("Edit1007");
    port->setMaxLength(EditOf(SettingKey::Port).m_maxLength);
    layout->addWidget(port, 0, 1);
    int row = 1;
    for (const CheckSetting& setting : kBasicChecks) {
        auto* check = new QCheckBox(IdText(setting.m_id), page);
        check->setObjectName("Check" + QString::number(setting.m_id));
        check->setChecked(Flag(g_settings, setting));
        layout->addWidget(check, row++, 0, 1, 2);
    }
    auto* viaProxy = new QCheckBox(IdText(1012), page);
    viaProxy->setObjectName("Check1012");
    viaProxy->setChecked(g_settings.m_viaProxy);
    layout->addWidget(viaProxy, row++, 0, 1, 2);

    auto* group = new QGroupBox(IdText(1068), page);
    group->setObjectName("Group1068");
    auto* groupLayout = new QGridLayout(group);
    auto* hostLabel = new QLabel(IdText(1069), group);
    hostLabel->setObjectName("Label1069");
    groupLayout->addWidget(hostLabel, 0, 0);
    auto* server = new QLineEdit(group);
    server->setObjectName("Edit1013");
    server->setMaxLength(EditOf(SettingKey::RelayProxyServer).m_maxLength);
    if (IsUsableRelayServer(g_settings.m_relayProxyServer)) {
        server->setText(FromCore(g_settings.m_relayProxyServer));
    }
    groupLayout->addWidget(server, 0, 1);
    auto* portLabel = new QLabel(IdText(1070), group);
    portLabel->setObjectName("Label1070");
    groupLayout->addWidget(portLabel, 1, 0);
    auto* relayPort = new QLineEdit(QString::number(g_settings.m_relayProxyPort), group);
    relayPort->setObjectName("Edit1014");
    relayPort->setMaxLength(EditOf(SettingKey::RelayProxyPort).m_maxLength);
    groupLayout->addWidget(relayPort, 1, 1);
    layout->addWidget(group, row++, 0, 1, 2);
    layout->setRowStretch(row, 1);
    // The group's box, labels and edits follow the check box together.
    group->setEnabled(g_settings.m_viaProxy);
    connect(viaProxy, &QCheckBox::toggled, group, &QGroupBox::setEnabled);
    return page;
}

QWidget* SetupDialog::CreateFilterPage() {
    auto* page = new QWidget;
    page->setObjectName("Page1");
    auto* layout = new QVBoxLayout(page);
    auto* adCut = new QGroupBox(Text("AdCut"), page);
    auto* adLayout = new QVBoxLayout(adCut);
    auto* detect = new QGroupBox(Text("Detect"), page);
    auto* detectLayout = new QVBoxLayout(detect);
    for (const CheckSetting& setting : kFilterChecks) {
        QGroupBox* owner = setting.m_id == 1015 ? adCut : detect;
        auto* check = new QCheckBox(IdText(setting.m_id), owner);
        check->setObjectName("Check" + QString::number(setting.m_id));
        check->setChecked(Flag(g_settings, setting));
        (owner == adCut ? adLayout : detectLayout)->addWidget(check);
    }
    auto* action = new QGroupBox(IdText(1067), page);
    action->setObjectName("Group1067");
    auto* actionLayout = new QVBoxLayout(action);
    auto* disable = new QRadioButton(IdText(1059), action);
    disable->setObjectName("Radio1059");
    auto* confirm = new QRadioButton(IdText(1060), action);
    confirm->setObjectName("Radio1060");
    (g_settings.m_checkEachScripts ? confirm : disable)->setChecked(true);
    actionLayout->addWidget(disable);
    actionLayout->addWidget(confirm);
    detectLayout->addWidget(action);
    layout->addWidget(adCut);
    layout->addWidget(detect);
    layout->addStretch(1);

    m_anyDetection =
        g_settings.m_detectActiveX || g_settings.m_detectWinOpen || g_settings.m_detectRefreshUrl;
    action->setEnabled(m_anyDetection);
    for (int id : kDetectionIds) {
        connect(page->findChild<QCheckBox*>("Check" + QString::number(id)), &QCheckBox::toggled,
                this, [this, action] {
                    bool any = false;
                    for (int other : kDetectionIds) {
                        any = any || Check(other)->isChecked();
                    }
                    if (any != m_anyDetection) {
                        m_anyDetection = any;
                        action->setEnabled(any);
                    }
                });
    }
    return page;
}

QWidget* SetupDialog::CreateOtherPage() {
    auto* page = new QWidget;
    page->setObjectName("Page2");
    auto* layout = new QVBoxLayout(page);
    auto* access = new QGroupBox(Text("Access"), page);
    auto* accessLayout = new QGridLayout(access);
    auto* group = new QButtonGroup(page);
    auto* localhost = new QRadioButton(IdText(1051), access);
    localhost->setObjectName("Radio1051");
    auto* network = new QRadioButton(IdText(1052), access);
    network->setObjectName("Radio1052");
    auto* open = new QRadioButton(IdText(1053), access);
    open->setObjectName("Radio1053");
    for (QRadioButton* radio : {localhost, network, open}) {
        group->addButton(radio);
    }
    auto* networkEdit = new QLineEdit(access);
    networkEdit->setObjectName("Edit1054");
    networkEdit->setMaxLength(EditOf(SettingKey::AccessControl).m_maxLength);
    accessLayout->addWidget(localhost, 0, 0, 1, 2);
    accessLayout->addWidget(network, 1, 0);
    accessLayout->addWidget(networkEdit, 1, 1);
    accessLayout->addWidget(open, 2, 0, 1, 2);
    const AccessRule& rule = g_settings.m_accessRule;
    if (rule.m_mode == AccessMode::Network) {
        network->setChecked(true);
        networkEdit->setText(FromCore(FormatAccessRule(rule)));
    } else {
        (rule.m_mode == AccessMode::Open ? open : localhost)->setChecked(true);
    }
    networkEdit->setEnabled(network->isChecked());
    connect(network, &QRadioButton::toggled, networkEdit, &QLineEdit::setEnabled);

    auto* folders = new QGroupBox(Text("Folders"), page);
    auto* foldersLayout = new QGridLayout(folders);
    for (int index = 0; index < kCacheFolderCount; ++index) {
        foldersLayout->addWidget(new QLabel(Text("Folder" + std::to_string(index)), folders), index,
                                 0);
        auto* edit = new QLineEdit(FromCore(g_settings.m_cacheDir[index]), folders);
        edit->setObjectName("Edit" + QString::number(kFolderIds[index]));
        edit->setMaxLength(CacheFolderRow(index).m_edit.m_maxLength);
        foldersLayout->addWidget(edit, index, 1);
    }
    layout->addWidget(access);
    layout->addWidget(folders);
    layout->addStretch(1);
    return page;
}

QWidget* SetupDialog::CreateListPage(int pageNumber) {
    auto* page = new QWidget;
    page->setObjectName("Page" + QString::number(pageNumber));
    auto* layout = new QVBoxLayout(page);
    auto* note = new QLabel(Text("Note" + std::to_string(pageNumber)), page);
    note->setWordWrap(true);
    layout->addWidget(note);

    std::array<QStringList, 2> contents;
    std::array<EntryTest, 2> tests{};
    auto entries = [](const UrlList& list) {
        QStringList lines;
        for (const std::string& entry : list.Entries()) {
            lines.push_back(FromCore(entry));
        }
        return lines;
    };
    switch (pageNumber) {
        case 3:
            contents[0] = entries(g_lists.m_nonProxyHosts);
            for (const UpstreamProxy& proxy : g_lists.m_randomProxies) {
                contents[1].push_back(FromCore(proxy.m_host) + ":" + QString::number(proxy.m_port));
            }
            tests = {EntryTest::HostPattern, EntryTest::HostPort};
            break;
        case 4:
        case 5: {
            size_t first = pageNumber == 4 ? 0 : 2;
            contents = {entries(g_lists.m_cacheUrls[first]),
                        entries(g_lists.m_cacheUrls[first + 1])};
            tests = {EntryTest::Url, EntryTest::Url};
            break;
        }
        case 6:
            contents = {entries(g_lists.m_nonFiltering), entries(g_lists.m_filtering)};
            tests = {EntryTest::UrlPattern, EntryTest::UrlPattern};
            break;
        default:
            contents[0] = entries(g_lists.m_reject);
            for (const std::string& clsid : TheSafeClasses().Clsids()) {
                contents[1].push_back(FromCore(clsid));
            }
            tests = {EntryTest::UrlPattern, EntryTest::None};
            break;
    }

    constexpr std::array<int, 2> kEditIds = {1038, 1039};
    constexpr std::array<int, 2> kBoxIds = {1036, 1037};
    constexpr std::array<int, 2> kAddIds = {1040, 1042};
    constexpr std::array<int, 2> kDeleteIds = {1041, 1043};
    for (size_t half = 0; half < 2; ++half) {
        ListPane& pane = m_lists[pageNumber - 3][half];
        pane.m_test = tests[half];
        auto* group =
            new QGroupBox(Text((half == 0 ? "Upper" : "Lower") + std::to_string(pageNumber)), page);
        auto* groupLayout = new QGridLayout(group);
        pane.m_edit = new QLineEdit(group);
        pane.m_edit->setObjectName("Edit" + QString::number(kEditIds[half]));
        pane.m_edit->setMaxLength(kListEditLength);
        pane.m_add = new QPushButton(Text("Add"), group);
        pane.m_add->setObjectName("Button" + QString::number(kAddIds[half]));
        pane.m_delete = new QPushButton(Text("Delete"), group);
        pane.m_delete->setObjectName("Button" + QString::number(kDeleteIds[half]));
        pane.m_box = new QListWidget(group);
        pane.m_box->setObjectName("List" + QString::number(kBoxIds[half]));
        pane.m_box->setSortingEnabled(true);
        pane.m_box->addItems(contents[half]);
        groupLayout->addWidget(pane.m_edit, 0, 0);
        groupLayout->addWidget(pane.m_add, 0, 1);
        groupLayout->addWidget(pane.m_box, 1, 0, 2, 1);
        groupLayout->addWidget(pane.m_delete, 1, 1, Qt::AlignTop);
        layout->addWidget(group);
        if (pane.m_test == EntryTest::None) {
            pane.m_add->setEnabled(false);
            pane.m_delete->setEnabled(false);
        }
        connect(pane.m_box, &QListWidget::currentTextChanged, pane.m_edit,
                [&pane](const QString& line) {
                    if (!line.isEmpty()) {
                        pane.m_edit->setText(line);
                    }
                });
        connect(pane.m_add, &QPushButton::clicked, this, [this, &pane] { AddToList(pane); });
        connect(pane.m_delete, &QPushButton::clicked, this,
                [this, &pane] { DeleteFromList(pane); });
    }
    return page;
}

void SetupDialog::AddToList(ListPane& pane) {
    std::string text = Read(pane.m_edit, kListReadLength);
    bool valid = false;
    int invalidMessage = 5183;
    int listedMessage = 5184;
    switch (pane.m_test) {
        case EntryTest::HostPattern:
            valid = IsHostPattern(text);
            invalidMessage = 5157;
            listedMessage = 5156;
            break;
        case EntryTest::HostPort:
            valid = IsHostPortEntry(text);
            invalidMessage = 5182;
            listedMessage = 5185;
            break;
        case EntryTest::UrlPattern:
            valid = IsUrlPattern(text);
            break;
        case EntryTest::Url:
            valid = IsUrlEntry(text);
            break;
        case EntryTest::None:
            return;
    }
    if (!valid) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, invalidMessage);
        return;
    }
    // Any line equal to the text counts, wherever the case-blind sort put it.
    QString line = FromCore(text);
    if (Lines(pane.m_box).contains(line, Qt::CaseSensitive)) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, listedMessage);
        return;
    }
    pane.m_box->addItem(line);
    pane.m_edit->clear();
    pane.m_changed = true;
}

void SetupDialog::DeleteFromList(ListPane& pane) {
    QListWidgetItem* item = pane.m_box->currentItem();
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    delete pane.m_box->takeItem(pane.m_box->row(item));
    pane.m_changed = true;
}

void SetupDialog::ChangeTab(int index) {
    if (index == m_current) {
        return;
    }
    if (ValidateBasicPage() && ValidateOtherPage()) {
        m_current = index;
        return;
    }
    QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(m_current);
}

bool SetupDialog::ValidateBasicPage() {
    int message = PortMessage(SettingKey::Port, ReadSetting(Edit(1007), SettingKey::Port));
    if (message == 0 && Check(1012)->isChecked()) {
        message = PortMessage(SettingKey::RelayProxyPort,
                              ReadSetting(Edit(1014), SettingKey::RelayProxyPort));
        if (message == 0 &&
            !IsUsableRelayServer(ReadSetting(Edit(1013), SettingKey::RelayProxyServer))) {
            message = MessagesOf(SettingKey::RelayProxyServer).m_badEntry;
        }
    }
    if (message != 0) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, message);
        return false;
    }
    return true;
}

bool SetupDialog::ValidateOtherPage() {
    if (Radio(1052)->isChecked()) {
        std::string network = ReadSetting(Edit(1054), SettingKey::AccessControl);
        if (network.empty() || !ParseAccessNetwork(network)) {
            MessageCatalogue::ShowBox(BoxIcon::Warning,
                                      MessagesOf(SettingKey::AccessControl).m_badEntry);
            return false;
        }
    }
    for (int index = 0; index < kCacheFolderCount; ++index) {
        const SettingRow& row = CacheFolderRow(index);
        if (!CheckCacheFolderText(Read(Edit(kFolderIds[index]), row.m_edit.m_readLength))) {
            MessageCatalogue::ShowBox(BoxIcon::Warning, row.m_messages.m_badEntry);
            return false;
        }
    }
    return true;
}

bool SetupDialog::ApplyBasicPage() {
    Settings& s = g_settings;
    bool changed = false;
    for (const CheckSetting& setting : kBasicChecks) {
        changed |= Store(Flag(s, setting), Check(setting.m_id)->isChecked());
    }
    auto port = LeadingDecimal(ReadSetting(Edit(1007), SettingKey::Port), kMaxServerPort);
    changed |= Store(s.m_port, static_cast<int>(port.value_or(kDefaultPort)));
    if (Check(1012)->isChecked()) {
        changed |= Store(s.m_viaProxy, true);
        auto relayPort =
            LeadingDecimal(ReadSetting(Edit(1014), SettingKey::RelayProxyPort), kMaxServerPort);
        changed |=
            Store(s.m_relayProxyPort, static_cast<uint16_t>(relayPort.value_or(kDefaultPort)));
        std::string server = ReadSetting(Edit(1013), SettingKey::RelayProxyServer);
        if (!EqualsNoCase(server, s.m_relayProxyServer)) {
            s.m_relayProxyServer = server;
            changed = true;
        }
    } else {
        changed |= Store(s.m_viaProxy, false);
    }
    return changed;
}

bool SetupDialog::ApplyFilterPage(bool changedSoFar) {
    Settings& s = g_settings;
    bool changed = false;
    for (const CheckSetting& setting : kFilterChecks) {
        changed |= Store(Flag(s, setting), Check(setting.m_id)->isChecked());
    }
    bool anyDetection = s.m_detectActiveX || s.m_detectWinOpen || s.m_detectRefreshUrl;
    if (changedSoFar || changed || anyDetection) {
        changed |= Store(s.m_checkEachScripts, Radio(1060)->isChecked());
    }
    return changed;
}

bool SetupDialog::ApplyOtherPage() {
    Settings& s = g_settings;
    bool changed = false;
    if (Radio(1052)->isChecked()) {
        if (auto network = ParseAccessNetwork(ReadSetting(Edit(1054), SettingKey::AccessControl))) {
            const AccessRule& old = s.m_accessRule;
            if (old.m_mode != AccessMode::Network || old.m_low != network->low ||
                old.m_prefix != network->prefix) {
                s.m_accessRule =
                    AccessRule{AccessMode::Network, network->low, network->high, network->prefix};
                changed = true;
            }
        }
    } else {
        AccessMode mode = Radio(1053)->isChecked() ? AccessMode::Open : AccessMode::Localhost;
        if (s.m_accessRule.m_mode != mode) {
            s.m_accessRule = AccessRule{};
            s.m_accessRule.m_mode = mode;
            changed = true;
        }
    }
    std::array<std::string, kCacheFolderCount> folders;
    for (int index = 0; index < kCacheFolderCount; ++index) {
        folders[index] = CheckCacheFolderText(Read(Edit(kFolderIds[index]),
                                                   CacheFolderRow(index).m_edit.m_readLength))
                             .value_or("");
    }
    changed |= Store(s.m_cacheDir, folders);
    return changed;
}

void SetupDialog::SaveListFromListBox(const ListPane& pane, std::string_view fileName,
                                      UrlList& list) {
    if (!pane.m_changed) {
        return;
    }
    list.Clear();
    for (const QString& line : Lines(pane.m_box)) {
        list.Insert(line.toStdString());
    }
    if (auto path = ListFilePath(g_settings.m_iniPath, fileName)) {
        SaveUrlList(*path, list);
    }
}

void SetupDialog::SaveProxyLists() {
    const auto& page = m_lists[0];
    SaveListFromListBox(page[0], kNonProxyHostsFile, g_lists.m_nonProxyHosts);
    if (!page[1].m_changed) {
        return;
    }
    RandomProxies proxies;
    for (const QString& line : Lines(page[1].m_box)) {
        if (auto hostPort = ParseHostPort(line.toStdString())) {
            proxies.push_back({hostPort->host, hostPort->port});
        }
    }
    g_lists.m_randomProxies = std::move(proxies);
    if (auto path = ListFilePath(g_settings.m_iniPath, kRandomProxiesFile)) {
        SaveProxyList(*path, g_lists.m_randomProxies);
    }
}

void SetupDialog::Confirm() {
    if (!ValidateBasicPage() || !ValidateOtherPage()) {
        return;
    }
    bool changed = ApplyBasicPage();
    changed |= ApplyFilterPage(changed);
    changed |= ApplyOtherPage();
    if (changed) {
        g_settings.m_dirty = true;
    }
    SaveProxyLists();
    SaveListFromListBox(m_lists[1][0], kCacheUrlListFiles[0], g_lists.m_cacheUrls[0]);
    SaveListFromListBox(m_lists[1][1], kCacheUrlListFiles[1], g_lists.m_cacheUrls[1]);
    SaveListFromListBox(m_lists[2][0], kCacheUrlListFiles[2], g_lists.m_cacheUrls[2]);
    SaveListFromListBox(m_lists[2][1], kCacheUrlListFiles[3], g_lists.m_cacheUrls[3]);
    SaveListFromListBox(m_lists[3][0], kNonFilteringListFile, g_lists.m_nonFiltering);
    SaveListFromListBox(m_lists[3][1], kFilteringListFile, g_lists.m_filtering);
    SaveListFromListBox(m_lists[4][0], kRejectListFile, g_lists.m_reject);
    done(QDialog::Accepted);
}

void SetupDialog::ShowHelp() {
    OpenHelp(kHelpContexts[m_current]);
}

void SetupDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RunSetupDialog(int page) {
    SetupDialog dialog(page, QApplication::activeWindow());
    dialog.exec();
}

}  // namespace pexom
