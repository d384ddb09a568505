// SPDX-License-Identifier: MIT
#include "app/qt/statistics_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/qt/qt_text.h"

namespace pexom {

namespace {

constexpr int kRefreshMs = 1000;

QString Bytes(uint64_t bytes) {
    return QLocale().formattedDataSize(static_cast<qint64>(bytes));
}

}  // namespace

QString StatusTexts::State(const ProxyStatus& status) {
    QString access = status.m_access == AccessState::Offline    ? tr("Off line")
                     : status.m_access == AccessState::NonCache ? tr("Non-cache")
                                                                : tr("On line");
    QString upstream = status.m_randomUpstream     ? tr("random upstream proxies")
                       : status.m_upstream.empty() ? tr("direct")
                                                   : tr("via %1").arg(FromCore(status.m_upstream));
    QString detections = status.m_detections ? tr("detections on") : tr("detections off");
    QString connections = tr("active connections: %1").arg(status.m_activeConnections);
    return QStringList{access, upstream, detections, connections}.join(" · ");
}

QString StatusTexts::Counters(const StatisticsSnapshot& counts) {
    uint64_t refused = counts.m_refusedByList + counts.m_refusedBanners;
    uint64_t scripts =
        counts.m_neutralisedActiveX + counts.m_neutralisedWinOpen + counts.m_neutralisedRefresh;
    return QStringList{
        tr("requests: %1").arg(counts.m_requests),
        tr("from the cache: %1 (%2)").arg(counts.m_cacheAnswers).arg(Bytes(counts.m_cacheBytes)),
        tr("refused: %1").arg(refused),
        tr("scripts neutralised: %1").arg(scripts),
        tr("errors: %1").arg(counts.m_errors),
    }
        .join(" · ");
}

StatisticsDialog::StatisticsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("StatisticsDialog");
    setWindowTitle(tr("Statistics since start"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const QStringList names = {
        tr("Requests:"),
        tr("Answered from the cache:"),
        tr("Bytes from the cache:"),
        tr("Refused by the reject list:"),
        tr("Refused by the banner rule:"),
        tr("ActiveX objects neutralised:"),
        tr("window.open calls neutralised:"),
        tr("Meta refreshes neutralised:"),
        tr("Errors:"),
    };
    for (int row = 0; row < names.size(); ++row) {
        auto* value = new QLabel(this);
        value->setObjectName(QString("StatisticsValue%1").arg(row));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(names[row], value);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &StatisticsDialog::Refresh);
    timer->start(kRefreshMs);
    Refresh();
}

void StatisticsDialog::Refresh() {
    StatisticsSnapshot counts = g_statistics.Snapshot();
    const uint64_t values[] = {
        counts.m_requests,           counts.m_cacheAnswers,       counts.m_cacheBytes,
        counts.m_refusedByList,      counts.m_refusedBanners,     counts.m_neutralisedActiveX,
        counts.m_neutralisedWinOpen, counts.m_neutralisedRefresh, counts.m_errors,
    };
    for (int row = 0; row < static_cast<int>(std::size(values)); ++row) {
        auto* value = findChild<QLabel*>(QString("StatisticsValue%1").arg(row));
        QString text = QLocale().toString(static_cast<qulonglong>(values[row]));
        if (row == 2) {
            text += QString(" (%1)").arg(Bytes(values[row]));
        }
        value->setText(text);
    }
}

}  // namespace pexom
