// SPDX-License-Identifier: MIT
#include "app/qt/blocked_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/decision_actions.h"
#include "app/qt/qt_text.h"
#include "config/settings.h"

namespace pexom {

namespace {

constexpr int kRefreshMs = 1000;

}  // namespace

QString BlockedDialog::KindText(DecisionKind kind) {
    switch (kind) {
        case DecisionKind::Rejected:
            return tr("refused (reject list)");
        case DecisionKind::Banner:
            return tr("refused (banner rule)");
        case DecisionKind::WinOpen:
            return tr("window.open neutralised");
        case DecisionKind::Refresh:
            return tr("refresh neutralised");
        case DecisionKind::ActiveX:
            break;
    }
    return tr("ActiveX neutralised");
}

BlockedDialog::BlockedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("BlockedDialog");
    setWindowTitle(tr("Blocked"));
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName("BlockedTable");
    m_table->setHorizontalHeaderLabels({tr("Time"), tr("URL"), tr("What"), tr("Rule")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    m_message = new QLabel(this);
    m_message->setObjectName("BlockedMessage");
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Close"));
    QPushButton* allow = buttons->addButton(tr("&Allow this site"), QDialogButtonBox::ActionRole);
    allow->setObjectName("BlockedAllow");
    QPushButton* block = buttons->addButton(tr("Always &block"), QDialogButtonBox::ActionRole);
    block->setObjectName("BlockedBlock");
    connect(allow, &QPushButton::clicked, this, &BlockedDialog::AllowSelected);
    connect(block, &QPushButton::clicked, this, &BlockedDialog::BlockSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(820, 420);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &BlockedDialog::Refresh);
    timer->start(kRefreshMs);
    Refresh();
}

void BlockedDialog::Refresh() {
    uint64_t added = g_recentDecisions.Added();
    if (added == m_added) {
        return;
    }
    m_added = added;
    std::optional<Decision> selected;
    if (const Decision* decision = Selected()) {
        selected = *decision;
    }
    m_shown = g_recentDecisions.Snapshot();
    std::reverse(m_shown.begin(), m_shown.end());
    m_table->setRowCount(static_cast<int>(m_shown.size()));
    for (int row = 0; row < static_cast<int>(m_shown.size()); ++row) {
        const Decision& decision = m_shown[static_cast<size_t>(row)];
        QString time = QDateTime::fromSecsSinceEpoch(decision.time).toString("HH:mm:ss");
        const QString cells[] = {time, FromCore(decision.url), KindText(decision.kind),
                                 FromCore(decision.rule)};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            m_table->setItem(row, column, item);
        }
    }
    // The rule says why: it gets its whole width, the URL what is left.
    for (int column : {0, 2, 3}) {
        m_table->resizeColumnToContents(column);
    }
    // New decisions push the rows down: the selection follows its decision, so that an action
    // never lands on the one that took its row.
    m_table->clearSelection();
    m_table->setCurrentItem(nullptr);
    if (selected) {
        auto same = std::find(m_shown.begin(), m_shown.end(), *selected);
        if (same != m_shown.end()) {
            m_table->selectRow(static_cast<int>(same - m_shown.begin()));
        }
    }
}

const Decision* BlockedDialog::Selected() const {
    int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(m_shown.size())) {
        return nullptr;
    }
    return &m_shown[static_cast<size_t>(row)];
}

void BlockedDialog::AllowSelected() {
    if (const Decision* decision = Selected()) {
        m_message->setText(FromCore(AllowSite(g_settings.m_iniPath, *decision).message));
    } else {
        m_message->setText(tr("Select a decision first."));
    }
}

void BlockedDialog::BlockSelected() {
    if (const Decision* decision = Selected()) {
        m_message->setText(FromCore(AlwaysBlockSite(g_settings.m_iniPath, *decision).message));
    } else {
        m_message->setText(tr("Select a decision first."));
    }
}

}  // namespace pexom
