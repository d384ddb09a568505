// SPDX-License-Identifier: MIT
#include "app/qt/setup_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "app/qt/qt_text.h"
#include "app/setup_rules.h"
#include "config/access_rule.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "report/message_catalogue.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr std::array<int, kCacheFolderCount> kFolderIds = {1006, 1029, 1030, 1031, 1032};
constexpr int kPortFieldSlack = 8;  // the cursor and the style's inner padding

const SettingEdit& EditOf(SettingKey key) {
    return SettingsRow(key).m_edit;
}

const SettingMessages& MessagesOf(SettingKey key) {
    return SettingsRow(key).m_messages;
}

std::string ReadSetting(const QLineEdit* edit, SettingKey key) {
    return EditText(edit, EditOf(key).m_readLength);
}

QLineEdit* SettingEditBox(int id, SettingKey key, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString("Edit%1").arg(id));
    edit->setMaxLength(EditOf(key).m_maxLength);
    return edit;
}

// A port field as wide as five digits and its frame, not the whole row.
QLineEdit* PortEditBox(int id, SettingKey key, QWidget* parent) {
    QLineEdit* edit = SettingEditBox(id, key, parent);
    QMargins margins = edit->textMargins() + edit->contentsMargins();
    int digits = edit->fontMetrics().horizontalAdvance(QStringLiteral("65535 "));
    edit->setFixedWidth(digits + margins.left() + margins.right() +
                        edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) *
                            2 +
                        kPortFieldSlack);
    return edit;
}

template <typename Control>
Control* Named(Control* control, const char* kind, int id) {
    control->setObjectName(QString("%1%2").arg(kind).arg(id));
    return control;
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

template <typename T>
bool Store(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// A cache folder that is not there: offers to create it, with its missing parents, for this
// user alone. Whether it is there afterwards; a failure says why.
bool OfferToCreateFolder(const std::string& folder) {
    if (MessageCatalogue::AskBox(5206, kConfirmationTitle, BoxButtons::OkCancel,
                                 BoxIcon::Information, BoxAnswer::Ok, {folder}) != BoxAnswer::Ok) {
        return false;
    }
    FolderCheck made = MakePrivateFolder(folder);
    if (IsDirectory(folder)) {
        return true;  // also when another process made it meanwhile
    }
    std::string reason = made.error.Failed() ? made.error.Text() : ToString(made.check);
    MessageCatalogue::ShowBox(BoxIcon::Error, 5207, {folder, reason});
    return false;
}

bool& Flag(SettingKey key) {
    return g_settings.*SettingsRow(key).m_flag;
}

void LoadChecks(std::span<const SettingCheck> checks) {
    for (const SettingCheck& check : checks) {
        check.m_box->setChecked(Flag(check.m_key));
    }
}

bool SaveChecks(std::span<const SettingCheck> checks) {
    bool changed = false;
    for (const SettingCheck& check : checks) {
        changed |= Store(Flag(check.m_key), check.m_box->isChecked());
    }
    return changed;
}

}  // namespace

BasicPage::BasicPage(int index) : SetupPage(index, 31) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Server port"), this), 0, 0);
    m_port = PortEditBox(1007, SettingKey::Port, this);
    layout->addWidget(m_port, 0, 1, Qt::AlignLeft);
    m_checks = {
        SettingCheck{
            Named(new QCheckBox(tr("Check the dial-up network connection"), this), "Check", 1008),
            SettingKey::ViaPpp},
        SettingCheck{
            Named(new QCheckBox(tr("Hide in the system tray when minimised"), this), "Check", 1010),
            SettingKey::TaskTray},
        SettingCheck{Named(new QCheckBox(tr("Write a log file"), this), "Check", 1009),
                     SettingKey::LogFile}};
    int row = 1;
    for (const SettingCheck& check : m_checks) {
        layout->addWidget(check.m_box, row++, 0, 1, 2);
    }
    m_viaProxy =
        Named(new QCheckBox(tr("Go through an upstream proxy server"), this), "Check", 1012);
    layout->addWidget(m_viaProxy, row++, 0, 1, 2);

    m_relay = Named(new QGroupBox(tr("The proxy server to go through"), this), "Group", 1068);
    auto* relayLayout = new QGridLayout(m_relay);
    relayLayout->addWidget(Named(new QLabel(tr("Host name"), m_relay), "Label", 1069), 0, 0);
    m_relayServer = SettingEditBox(1013, SettingKey::RelayProxyServer, m_relay);
    relayLayout->addWidget(m_relayServer, 0, 1);
    relayLayout->addWidget(Named(new QLabel(tr("Port"), m_relay), "Label", 1070), 1, 0);
    m_relayPort = PortEditBox(1014, SettingKey::RelayProxyPort, m_relay);
    relayLayout->addWidget(m_relayPort, 1, 1, Qt::AlignLeft);
    layout->addWidget(m_relay, row++, 0, 1, 2);
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(1, 1);  // the port field right after its label
    // The group's box, labels and edits follow the check box together.
    connect(m_viaProxy, &QCheckBox::toggled, m_relay, &QGroupBox::setEnabled);
}

void BasicPage::Load() {
    const Settings& s = g_settings;
    m_port->setText(QString::number(s.m_port));
    LoadChecks(m_checks);
    m_viaProxy->setChecked(s.m_viaProxy);
    m_relayServer->setText(
        IsUsableRelayServer(s.m_relayProxyServer) ? FromCore(s.m_relayProxyServer) : QString());
    m_relayPort->setText(QString::number(s.m_relayProxyPort));
    m_relay->setEnabled(s.m_viaProxy);
}

bool BasicPage::Validate() const {
    int message = PortMessage(SettingKey::Port, ReadSetting(m_port, SettingKey::Port));
    if (message == 0 && m_viaProxy->isChecked()) {
        message = PortMessage(SettingKey::RelayProxyPort,
                              ReadSetting(m_relayPort, SettingKey::RelayProxyPort));
        if (message == 0 &&
            !IsUsableRelayServer(ReadSetting(m_relayServer, SettingKey::RelayProxyServer))) {
            message = MessagesOf(SettingKey::RelayProxyServer).m_badEntry;
        }
    }
    if (message != 0) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, message);
        return false;
    }
    return true;
}

bool BasicPage::Save(bool) {
    Settings& s = g_settings;
    bool changed = SaveChecks(m_checks);
    auto port = LeadingDecimal(ReadSetting(m_port, SettingKey::Port), kMaxServerPort);
    changed |= Store(s.m_port, static_cast<int>(port.value_or(kDefaultPort)));
    if (!m_viaProxy->isChecked()) {
        return Store(s.m_viaProxy, false) || changed;
    }
    changed |= Store(s.m_viaProxy, true);
    auto relayPort =
        LeadingDecimal(ReadSetting(m_relayPort, SettingKey::RelayProxyPort), kMaxServerPort);
    changed |= Store(s.m_relayProxyPort, static_cast<uint16_t>(relayPort.value_or(kDefaultPort)));
    // The server's name keeps the case it was stored with when only the case differs.
    std::string server = ReadSetting(m_relayServer, SettingKey::RelayProxyServer);
    if (!EqualsNoCase(server, s.m_relayProxyServer)) {
        s.m_relayProxyServer = server;
        changed = true;
    }
    return changed;
}

FilterPage::FilterPage(int index) : SetupPage(index, 67) {
    auto* layout = new QVBoxLayout(this);
    auto* adCut = new QGroupBox(tr("Ads"), this);
    auto* adLayout = new QVBoxLayout(adCut);
    auto* detect = new QGroupBox(tr("Unwanted scripts"), this);
    auto* detectLayout = new QVBoxLayout(detect);
    m_checks = {
        SettingCheck{
            Named(new QCheckBox(tr("Refuse URLs that look like banners"), adCut), "Check", 1015),
            SettingKey::ProhibitAds},
        SettingCheck{
            Named(new QCheckBox(tr("Detect unknown ActiveX objects"), detect), "Check", 1063),
            SettingKey::DetectActiveX},
        SettingCheck{
            Named(new QCheckBox(tr("Detect new windows (window.open)"), detect), "Check", 1061),
            SettingKey::DetectWinOpen},
        SettingCheck{
            Named(new QCheckBox(tr("Detect automatic moves to another URL (Refresh)"), detect),
                  "Check", 1062),
            SettingKey::DetectRefreshUrl},
        SettingCheck{
            new QCheckBox(tr("Stop pages from moving or resizing the window (fixer)"), detect),
            SettingKey::Fixer}};
    m_checks[kDetections + 1].m_box->setObjectName("CheckFixer");
    adLayout->addWidget(m_checks[0].m_box);
    m_action = Named(new QGroupBox(tr("When one is found"), this), "Group", 1067);
    auto* actionLayout = new QVBoxLayout(m_action);
    m_disable = Named(new QRadioButton(tr("Disable without asking"), m_action), "Radio", 1059);
    m_confirm = Named(new QRadioButton(tr("Confirm in a dialog box"), m_action), "Radio", 1060);
    actionLayout->addWidget(m_disable);
    actionLayout->addWidget(m_confirm);
    for (size_t detection = 1; detection <= kDetections; ++detection) {
        detectLayout->addWidget(m_checks[detection].m_box);
        connect(m_checks[detection].m_box, &QCheckBox::toggled, this, &FilterPage::ShowAction);
    }
    detectLayout->addWidget(m_action);
    detectLayout->addWidget(m_checks[kDetections + 1].m_box);
    layout->addWidget(adCut);
    layout->addWidget(detect);
    layout->addStretch(1);
}

void FilterPage::ShowAction() {
    bool any = false;
    for (size_t detection = 1; detection <= kDetections; ++detection) {
        any = any || m_checks[detection].m_box->isChecked();
    }
    m_action->setEnabled(any);
}

void FilterPage::Load() {
    LoadChecks(m_checks);
    (g_settings.m_checkEachScripts ? m_confirm : m_disable)->setChecked(true);
    ShowAction();
}

bool FilterPage::Save(bool settingsChanged) {
    Settings& s = g_settings;
    bool changed = SaveChecks(m_checks);
    bool anyDetection = s.m_detectActiveX || s.m_detectWinOpen || s.m_detectRefreshUrl;
    if (settingsChanged || changed || anyDetection) {
        changed |= Store(s.m_checkEachScripts, m_confirm->isChecked());
    }
    return changed;
}

OtherPage::OtherPage(int index) : SetupPage(index, 107) {
    auto* layout = new QVBoxLayout(this);
    auto* access = new QGroupBox(tr("Who may connect (security)"), this);
    auto* accessLayout = new QGridLayout(access);
    auto* group = new QButtonGroup(this);
    m_localhost =
        Named(new QRadioButton(tr("Only this computer (recommended)"), access), "Radio", 1051);
    m_network =
        Named(new QRadioButton(tr("Only hosts of this network address"), access), "Radio", 1052);
    m_open = Named(new QRadioButton(tr("All hosts"), access), "Radio", 1053);
    for (QRadioButton* radio : {m_localhost, m_network, m_open}) {
        group->addButton(radio);
    }
    m_networkEdit = SettingEditBox(1054, SettingKey::AccessControl, access);
    accessLayout->addWidget(m_localhost, 0, 0, 1, 2);
    accessLayout->addWidget(m_network, 1, 0);
    accessLayout->addWidget(m_networkEdit, 1, 1);
    accessLayout->addWidget(m_open, 2, 0, 1, 2);
    connect(m_network, &QRadioButton::toggled, m_networkEdit, &QLineEdit::setEnabled);

    auto* folders = new QGroupBox(tr("Cache folders"), this);
    auto* foldersLayout = new QGridLayout(folders);
    for (int folder = 0; folder < kCacheFolderCount; ++folder) {
        QString caption = folder == 0 ? tr("Other") : tr("Folder %1").arg(folder);
        foldersLayout->addWidget(new QLabel(caption, folders), folder, 0);
        QLineEdit*& edit = m_folders[static_cast<size_t>(folder)];
        edit = new QLineEdit(folders);
        edit->setObjectName(QString("Edit%1").arg(kFolderIds[static_cast<size_t>(folder)]));
        edit->setMaxLength(CacheFolderRow(folder).m_edit.m_maxLength);
        foldersLayout->addWidget(edit, folder, 1);
        auto* browse = new QPushButton(tr("Browse..."), folders);
        browse->setObjectName(QString("Browse%1").arg(folder));
        browse->setAutoDefault(false);
        foldersLayout->addWidget(browse, folder, 2);
        connect(browse, &QPushButton::clicked, this,
                [this, edit, caption] { ChooseFolder(edit, caption); });
    }
    layout->addWidget(access);
    layout->addWidget(folders);
    layout->addStretch(1);
}

void OtherPage::ChooseFolder(QLineEdit* edit, const QString& caption) {
    // Qt's own dialog: the same on every desktop, and reachable by the tests.
    QFileDialog chooser(this, tr("Cache folder: %1").arg(caption));
    chooser.setObjectName("FolderChooser");
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    std::string start = ExpandHomeFolder(edit->text().toStdString());
    chooser.setDirectory(start.empty() ? QDir::homePath() : FromCore(start));
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
        edit->setText(chooser.selectedFiles().first());
    }
}

void OtherPage::Load() {
    const AccessRule& rule = g_settings.m_accessRule;
    m_networkEdit->clear();
    if (rule.m_mode == AccessMode::Network) {
        m_network->setChecked(true);
        m_networkEdit->setText(FromCore(FormatAccessRule(rule)));
    } else {
        (rule.m_mode == AccessMode::Open ? m_open : m_localhost)->setChecked(true);
    }
    m_networkEdit->setEnabled(m_network->isChecked());
    for (int index = 0; index < kCacheFolderCount; ++index) {
        m_folders[static_cast<size_t>(index)]->setText(FromCore(g_settings.m_cacheDir[index]));
    }
}

bool OtherPage::Validate() const {
    if (m_network->isChecked()) {
        std::string network = ReadSetting(m_networkEdit, SettingKey::AccessControl);
        if (network.empty() || !ParseAccessNetwork(network)) {
            MessageCatalogue::ShowBox(BoxIcon::Warning,
                                      MessagesOf(SettingKey::AccessControl).m_badEntry);
            return false;
        }
    }
    for (int index = 0; index < kCacheFolderCount; ++index) {
        const SettingRow& row = CacheFolderRow(index);
        std::string text = EditText(m_folders[static_cast<size_t>(index)], row.m_edit.m_readLength);
        if (CheckCacheFolderText(text)) {
            continue;
        }
        std::string folder = ExpandHomeFolder(text);
        if (PathKindOf(folder) != PathKind::Missing) {
            MessageCatalogue::ShowBox(BoxIcon::Warning, row.m_messages.m_badEntry);
            return false;
        }
        if (!OfferToCreateFolder(folder)) {
            return false;
        }
    }
    return true;
}

bool OtherPage::Save(bool) {
    Settings& s = g_settings;
    bool changed = false;
    if (m_network->isChecked()) {
        if (auto network =
                ParseAccessNetwork(ReadSetting(m_networkEdit, SettingKey::AccessControl))) {
            if (!(s.m_accessRule == AccessRule::ForNetwork(*network))) {
                s.m_accessRule = AccessRule::ForNetwork(*network);
                changed = true;
            }
        }
    } else {
        AccessMode mode = m_open->isChecked() ? AccessMode::Open : AccessMode::Localhost;
        if (s.m_accessRule.m_mode != mode) {
            s.m_accessRule = AccessRule{};
            s.m_accessRule.m_mode = mode;
            changed = true;
        }
    }
    std::array<std::string, kCacheFolderCount> folders;
    for (int index = 0; index < kCacheFolderCount; ++index) {
        folders[static_cast<size_t>(index)] =
            CheckCacheFolderText(EditText(m_folders[static_cast<size_t>(index)],
                                          CacheFolderRow(index).m_edit.m_readLength))
                .value_or("");
    }
    changed |= Store(s.m_cacheDir, folders);
    return changed;
}

}  // namespace pexom
