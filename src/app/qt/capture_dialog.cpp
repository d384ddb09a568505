// SPDX-License-Identifier: MIT
#include "app/qt/capture_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/qt/help.h"
#include "app/qt/qt_text.h"
#include "config/settings.h"
#include "report/desktop.h"
#include "report/message_catalogue.h"

namespace pexom {

namespace {

constexpr int kEntryLength = 4094;
constexpr int kCacheHelp = 16;
constexpr int kRejectHelp = 17;
constexpr int kFirstRadio = 1018;  // list types 1 to 5 are radios 1018 to 1022

// The owner of the dialog: the main window when it shows, none otherwise.
QWidget* Owner() {
    QWidget* window = QApplication::activeWindow();
    return window != nullptr && window->isVisible() ? window : nullptr;
}

// The address the user copied from the browser: the clipboard, or the selection when the
// clipboard holds no URL.
std::optional<std::string> BrowserUrl() {
    QClipboard* clipboard = QApplication::clipboard();
    if (auto url = UrlInClipboardText(clipboard->text(QClipboard::Clipboard).toStdString())) {
        return url;
    }
    if (clipboard->supportsSelection()) {
        return UrlInClipboardText(clipboard->text(QClipboard::Selection).toStdString());
    }
    return std::nullopt;
}

}  // namespace

CaptureDialog::CaptureDialog(ListType list, const CaptureProposal& proposal, QWidget* parent)
    : QDialog(parent), m_list(list), m_entry(proposal.m_entry), m_message(proposal.m_message) {
    setObjectName("CaptureDialog");
    setWindowTitle(tr("Add cache folder"));
    auto* layout = new QVBoxLayout(this);
    m_edit = new QLineEdit(FromCore(m_entry), this);
    m_edit->setObjectName("Edit1017");
    m_edit->setMaxLength(kEntryLength);
    m_edit->setMinimumWidth(420);
    layout->addWidget(m_edit);
    auto* group = new QGroupBox(tr("File in"), this);
    auto* radios = new QHBoxLayout(group);
    for (int type = 1; type <= 5; ++type) {
        QString caption = type == 5 ? tr("Reject") : tr("Cache %1").arg(type);
        auto* radio = new QRadioButton(caption, group);
        radio->setObjectName("Radio" + QString::number(kFirstRadio + type - 1));
        radio->setChecked(static_cast<int>(list) == type);
        radios->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, type] {
            m_list = static_cast<ListType>(type);
            TakeEdit();
            Validate();
        });
    }
    layout->addWidget(group);
    m_messageLine = new QLabel(FromCore(m_message), this);
    m_messageLine->setObjectName("Label1028");
    layout->addWidget(m_messageLine);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("Button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CaptureDialog::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &CaptureDialog::reject);
    layout->addWidget(buttons);
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        TakeEdit();
        Validate();
    });
    // A proposal already covered by a list says so at once.
    if (m_message.empty()) {
        Validate();
    }
}

void CaptureDialog::TakeEdit() {
    m_entry = m_edit->text().left(kEntryLength).toStdString();
}

void CaptureDialog::Validate() {
    std::string message = CaptureEntryMessage(m_entry, m_list);
    if (message != m_message) {
        m_message = message;
        m_messageLine->setText(FromCore(m_message));
    }
}

void CaptureDialog::Confirm() {
    if (std::string refused = CaptureListMessage(m_list); !refused.empty()) {
        TheDesktop().ShowBox({kErrorTitle, refused, BoxIcon::Warning});
        return;
    }
    if (!CaptureEntryHasHost(m_entry, m_list)) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, 5183);
        return;
    }
    if (!m_message.empty()) {
        TheDesktop().ShowBox({kErrorTitle, m_message, BoxIcon::Information});
        return;
    }
    done(QDialog::Accepted);
}

void CaptureDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OpenHelp(m_list == ListType::Reject ? kRejectHelp : kCacheHelp);
        return;
    }
    QDialog::keyPressEvent(event);
}

void AddUrlToCacheList(ListType list, const CaptureProposal& proposal) {
    CaptureDialog dialog(list, proposal, Owner());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!AppendToList(g_settings.m_iniPath, dialog.List(), dialog.Entry())) {
        MessageCatalogue::ShowBox(BoxIcon::Error, 5197);
    }
}

void CaptureBrowserUrl(ListType list) {
    AddUrlToCacheList(list, ProposeBrowserUrl(BrowserUrl()));
}

void AddLoggedUrl(ListType list, std::string_view loggedLine) {
    if (loggedLine.empty()) {
        return;
    }
    if (auto entry = ProposeLoggedUrl(loggedLine)) {
        AddUrlToCacheList(list, {*entry, {}});
    }
}

}  // namespace pexom
