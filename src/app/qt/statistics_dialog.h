// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

#include "app/proxy_status.h"
#include "report/statistics.h"

namespace pexom {

// The words of the status bar and the tray's tooltip.
class StatusTexts final : public QObject {
    Q_OBJECT

  public:
    // "On line · direct · detections on · active connections: 2"
    static QString State(const ProxyStatus& status);
    // "requests: 12 · from the cache: 3 (4.2 KB) · refused: 2 · scripts neutralised: 1 · ..."
    static QString Counters(const StatisticsSnapshot& counts);
};

// The counters since start, one row each, refreshed while the view is open (View menu).
class StatisticsDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit StatisticsDialog(QWidget* parent);
    void Refresh();
};

}  // namespace pexom
