// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "report/recent_decisions.h"

class QLabel;
class QTableWidget;

namespace pexom {

// The latest decisions, newest first: time, URL, what was done and the rule that decided, with
// one-click actions for the selected one's site. Refreshed while open as decisions come.
class BlockedDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit BlockedDialog(QWidget* parent);
    // Rebuilds the table when decisions came since the last time.
    void Refresh();
    static QString KindText(DecisionKind kind);

  private:
    void AllowSelected();
    void BlockSelected();
    const Decision* Selected() const;

    QTableWidget* m_table;
    QLabel* m_message;
    std::vector<Decision> m_shown;  // newest first, as the rows
    uint64_t m_added = UINT64_MAX;
};

}  // namespace pexom
