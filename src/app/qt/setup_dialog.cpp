// SPDX-License-Identifier: MIT
#include "app/qt/setup_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/qt/help.h"
#include "app/qt/list_page.h"
#include "app/qt/setup_pages.h"
#include "app/qt/window_place.h"
#include "config/settings.h"

namespace pexom {

namespace {

constexpr const char* kPlaceKey = "setup/geometry";

}  // namespace

SetupDialog::SetupDialog(int page, QWidget* parent) : QDialog(parent) {
    setObjectName("SetupDialog");
    setWindowTitle(tr("pexom setup"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("Tab1066");
    m_tabs->setUsesScrollButtons(false);  // every page's name in sight
    layout->addWidget(m_tabs);
    AddPage(new BasicPage(0));
    AddPage(new FilterPage(1));
    AddPage(new OtherPage(2));
    for (const ListPageSpec& spec : ListPages()) {
        AddPage(new ListPage(static_cast<int>(m_pages.size()), spec));
    }
    m_current = page >= 0 && page < kPageCount ? page : 0;
    m_tabs->setCurrentIndex(m_current);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SetupDialog::ChangeTab);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("Button2");
    QPushButton* help = buttons->addButton(tr("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName("ButtonHelp");
    connect(buttons, &QDialogButtonBox::accepted, this, &SetupDialog::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetupDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &SetupDialog::ShowHelp);
    layout->addWidget(buttons);
    RestoreWindowPlace(*this, kPlaceKey);
}

void SetupDialog::done(int result) {
    KeepWindowPlace(*this, kPlaceKey);
    QDialog::done(result);
}

void SetupDialog::AddPage(SetupPage* page) {
    page->Load();
    m_tabs->addTab(page, page->Title());
    m_pages.push_back(page);
}

bool SetupDialog::ValidatePages() {
    for (size_t index = 0; index < m_pages.size(); ++index) {
        if (!m_pages[index]->Validate()) {
            m_current = static_cast<int>(index);
            QSignalBlocker blocker(m_tabs);
            m_tabs->setCurrentIndex(m_current);
            return false;
        }
    }
    return true;
}

void SetupDialog::ChangeTab(int index) {
    if (index != m_current && ValidatePages()) {
        m_current = index;
    }
}

void SetupDialog::Confirm() {
    if (!ValidatePages()) {
        return;
    }
    bool changed = false;
    for (SetupPage* page : m_pages) {
        changed |= page->Save(changed);
    }
    if (changed) {
        g_settings.m_dirty = true;
    }
    done(QDialog::Accepted);
}

void SetupDialog::ShowHelp() {
    OpenHelp(m_pages[static_cast<size_t>(m_current)]->HelpContext());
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
