// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include "report/desktop.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QTimer;

namespace pexom {

// The ActiveX alert (108) and the JavaScript alert (109): Disable or Enable, and perhaps a
// standing decision for a URL prefix. Only its two buttons and its timer end it.
class AlertDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit AlertDialog(const ScriptAlertRequest& alert, QWidget* parent = nullptr);

    // Shows the alert modally on the calling (UI) thread and returns the answer.
    static ScriptAlertAnswer Ask(const ScriptAlertRequest& alert);
    ScriptAlertAnswer Answer() const { return m_answer; }

  public slots:
    void reject() override {}  // Esc and the close box are ignored

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Press(ScriptAlertButton button);
    void ShowDetail();
    void TimeOut();
    // The time runs from the start again (after the detail window, too).
    void StartTimer();
    // The seconds left and, when alerts piled up, this one's place among them.
    void ShowTimeLeft();

    ScriptAlertRequest m_request;
    std::string m_detail;
    QLineEdit* m_prefix = nullptr;
    QButtonGroup* m_direction = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_tick = nullptr;
    QLabel* m_countdown = nullptr;
    ScriptAlertAnswer m_answer;
};

// The detail window (114): the page text around an ActiveX hit; closes by itself.
class DetailDialog final : public QDialog {
    Q_OBJECT

  public:
    DetailDialog(const QString& detail, int timeoutMs, QWidget* parent);
};

}  // namespace pexom
