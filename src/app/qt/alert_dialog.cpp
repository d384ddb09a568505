// SPDX-License-Identifier: MIT
#include "app/qt/alert_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/qt/qt_text.h"
#include "lists/list_entry.h"
#include "report/message_catalogue.h"

namespace pexom {

namespace {

constexpr int kPrefixLimit = 1024;
constexpr int kPrefixRead = 1023;
constexpr int kTickMs = 1000;
constexpr int kLineLimit = 100;
constexpr QLatin1String kControlName("ActiveX");

QLabel* Label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

AlertDialog::AlertDialog(const ScriptAlertRequest& alert, QWidget* parent)
    : QDialog(parent), m_request(alert), m_detail(alert.detail) {
    // The request's texts live on the asker's stack only while it waits.
    m_request.detail = m_detail;
    bool activeX = alert.dialog == ScriptAlertDialog::ActiveX;
    setObjectName(activeX ? "AlertActiveX" : "AlertJavaScript");
    setWindowTitle(FromCore(alert.title));
    // Topmost, with a close box (ignored) and nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QString first = FromCore(alert.firstLine).left(kLineLimit);
    QString second = FromCore(alert.secondLine).left(kLineLimit);
    if (activeX) {
        // The control's name stands out in red, wherever the language puts it in the line.
        qsizetype at = first.indexOf(kControlName);
        QString before = at < 0 ? first : first.left(at);
        QString after = at < 0 ? QString() : first.mid(at + kControlName.size());
        auto* line = new QHBoxLayout;
        line->addWidget(Label(before.trimmed(), "Text1", this));
        QLabel* red = Label(at < 0 ? QString() : QString(kControlName), "Label1056", this);
        QPalette palette = red->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        red->setPalette(palette);
        red->setAttribute(Qt::WA_TranslucentBackground);
        line->addWidget(red);
        line->addWidget(Label(after.trimmed(), "Text2", this));
        line->addStretch();
        layout->addLayout(line);
        layout->addWidget(Label(second, "Text3", this));
    } else {
        layout->addWidget(Label(first, "Text1064", this));
        layout->addWidget(Label(second, "Text1065", this));
    }

    auto* url = new QLineEdit(FromCore(alert.url), this);
    url->setObjectName("Edit1045");
    url->setReadOnly(true);
    layout->addWidget(url);

    auto* group = new QGroupBox(tr("From now on, for addresses that begin with"), this);
    group->setObjectName("Direction");
    auto* groupLayout = new QVBoxLayout(group);
    auto* prefixLine = new QHBoxLayout;
    prefixLine->addWidget(Label(tr("Address:"), "PrefixLabel", group));
    m_prefix = new QLineEdit(FromCore(alert.proposedPrefix), group);
    m_prefix->setObjectName("Edit1046");
    m_prefix->setMaxLength(kPrefixLimit);
    prefixLine->addWidget(m_prefix);
    groupLayout->addLayout(prefixLine);
    m_direction = new QButtonGroup(this);
    const std::pair<StandingDecision, QString> radios[] = {
        {StandingDecision::None, tr("Ask me again.")},
        {StandingDecision::AlwaysDisable, tr("Always disable their scripts, without asking.")},
        {StandingDecision::AlwaysEnable, tr("Always enable their scripts, without asking.")}};
    for (const auto& [decision, caption] : radios) {
        auto* radio = new QRadioButton(caption, group);
        radio->setObjectName(QString("Radio%1").arg(static_cast<int>(decision)));
        m_direction->addButton(radio, static_cast<int>(decision));
        groupLayout->addWidget(radio);
    }
    m_direction->button(static_cast<int>(StandingDecision::None))->setChecked(true);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    auto* disable = new QPushButton(tr("Disable"), this);
    disable->setObjectName("Button1");
    disable->setDefault(true);
    connect(disable, &QPushButton::clicked, this, [this] { Press(ScriptAlertButton::Disable); });
    auto* enable = new QPushButton(tr("Enable"), this);
    enable->setObjectName("Button1055");
    connect(enable, &QPushButton::clicked, this, [this] { Press(ScriptAlertButton::Enable); });
    buttons->addStretch();
    buttons->addWidget(disable);
    buttons->addWidget(enable);
    if (activeX) {
        auto* detail = new QPushButton(tr("Detail..."), this);
        detail->setObjectName("Button1057");
        detail->setAutoDefault(false);
        connect(detail, &QPushButton::clicked, this, &AlertDialog::ShowDetail);
        buttons->addWidget(detail);
    }
    layout->addLayout(buttons);

    m_countdown = Label({}, "Countdown", this);
    layout->addWidget(m_countdown);

    m_timer = new QTimer(this);
    m_timer->setObjectName("AlertTimer");
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AlertDialog::TimeOut);
    m_tick = new QTimer(this);
    connect(m_tick, &QTimer::timeout, this, &AlertDialog::ShowTimeLeft);
    StartTimer();
    disable->setFocus();
}

void AlertDialog::StartTimer() {
    m_timer->start(m_request.timeoutMs);
    m_tick->start(kTickMs);
    ShowTimeLeft();
}

void AlertDialog::ShowTimeLeft() {
    // Whole seconds, rounded up, never more than the alert's own time (the timer may report a
    // millisecond over it).
    int secondsLeft =
        m_timer->isActive()
            ? (std::min(m_timer->remainingTime(), m_request.timeoutMs) + kTickMs - 1) / kTickMs
            : 0;
    QString text = m_request.defaultAnswer == ScriptAlertButton::Disable
                       ? tr("Unanswered, it is disabled in %1 s.").arg(secondsLeft)
                       : tr("Unanswered, it is enabled in %1 s.").arg(secondsLeft);
    int total = m_request.place + (m_request.waiting ? m_request.waiting() : 0);
    if (total > 1) {
        text = tr("Question %1 of %2.").arg(m_request.place).arg(total) + " " + text;
    }
    m_countdown->setText(text);
}

ScriptAlertAnswer AlertDialog::Ask(const ScriptAlertRequest& alert) {
    AlertDialog dialog(alert);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
    return dialog.Answer();
}

void AlertDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void AlertDialog::Press(ScriptAlertButton button) {
    auto standing = static_cast<StandingDecision>(m_direction->checkedId());
    bool inconsistent =
        (button == ScriptAlertButton::Disable && standing == StandingDecision::AlwaysEnable) ||
        (button == ScriptAlertButton::Enable && standing == StandingDecision::AlwaysDisable);
    if (inconsistent) {
        MessageCatalogue::ShowBox(BoxIcon::Warning, 5168);
        return;
    }
    std::string prefix = m_prefix->text().left(kPrefixRead).toStdString();
    if (standing != StandingDecision::None) {
        EntryProblem problem = NormaliseListEntry(prefix).m_problem;
        if (problem != EntryProblem::None) {
            TheDesktop().ShowBox({kErrorTitle, EntryProblemMessage(problem), BoxIcon::Warning});
            return;
        }
    }
    m_answer.button = button;
    m_answer.standing = standing;
    m_answer.prefix = std::move(prefix);
    m_timer->stop();
    m_tick->stop();
    done(static_cast<int>(button));
}

void AlertDialog::ShowDetail() {
    m_timer->stop();
    m_tick->stop();
    DetailDialog detail(FromCore(m_detail), m_request.detailTimeoutMs, this);
    detail.exec();
    StartTimer();
}

void AlertDialog::TimeOut() {
    // Unanswered: the script is disabled, and nothing is recorded.
    m_answer = ScriptAlertAnswer{m_request.defaultAnswer, StandingDecision::None, {}};
    done(static_cast<int>(m_request.defaultAnswer));
}

DetailDialog::DetailDialog(const QString& detail, int timeoutMs, QWidget* parent)
    : QDialog(parent) {
    setObjectName("AlertDetail");
    setWindowTitle(tr("pexom"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(detail, this);
    text->setObjectName("Edit1058");
    text->setReadOnly(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("Button1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    auto* timer = new QTimer(this);
    timer->setObjectName("DetailTimer");
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
    timer->start(timeoutMs);
}

}  // namespace pexom
