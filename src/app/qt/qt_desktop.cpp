// SPDX-License-Identifier: MIT
#include "app/qt/qt_desktop.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <utility>

#include "app/qt/alert_dialog.h"
#include "app/qt/qt_text.h"

namespace pexom {

namespace {

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::Information;
}

}  // namespace

QtDesktop::QtDesktop()
    : m_uiThread(std::this_thread::get_id()), m_questions([this] {
          QMetaObject::invokeMethod(this, &QtDesktop::AskWaitingQuestions, Qt::QueuedConnection);
      }) {
    qRegisterMetaType<pexom::ShellEvent>("pexom::ShellEvent");
}

QtDesktop::~QtDesktop() {
    m_questions.Close();
}

void QtDesktop::ShowLogLine(std::string_view line) {
    std::lock_guard guard(m_linesLock);
    m_pendingLines.emplace_back(line);
    // One hand-over carries every line that arrives before the UI thread takes them.
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QMetaObject::invokeMethod(this, &QtDesktop::FlushLines, Qt::QueuedConnection);
    }
}

void QtDesktop::FlushLines() {
    QStringList lines;
    {
        std::lock_guard guard(m_linesLock);
        for (const std::string& line : m_pendingLines) {
            lines.push_back(FromCore(line));
        }
        m_pendingLines.clear();
        m_flushScheduled = false;
    }
    if (!lines.isEmpty()) {
        emit LogLines(lines);
    }
}

BoxAnswer QtDesktop::ShowBox(const BoxRequest& box) {
    std::string text(box.text);
    {
        std::lock_guard guard(m_boxLock);
        if (!m_nextAnswers.empty()) {
            BoxAnswer answer = m_nextAnswers.front().value_or(
                box.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel);
            m_nextAnswers.pop_front();
            m_answeredBoxes.push_back({std::string(box.title), text});
            return answer;
        }
        if (m_openBoxTexts.contains(text)) {
            return box.defaultAnswer;
        }
        m_openBoxTexts.insert(text);
    }
    BoxAnswer answer =
        OnUiThread() ? ExecBox(box)
                     : m_questions.Ask<BoxAnswer>([&] { return ExecBox(box); }, box.defaultAnswer);
    std::lock_guard guard(m_boxLock);
    m_openBoxTexts.erase(m_openBoxTexts.find(text));
    return answer;
}

int QtDesktop::OpenBoxes() const {
    std::lock_guard guard(m_boxLock);
    return static_cast<int>(m_openBoxTexts.size());
}

void QtDesktop::AnswerNextBox(BoxAnswer answer) {
    std::lock_guard guard(m_boxLock);
    m_nextAnswers.push_back(answer);
}

void QtDesktop::DismissNextBox() {
    std::lock_guard guard(m_boxLock);
    m_nextAnswers.emplace_back();
}

std::vector<QtDesktop::AnsweredBox> QtDesktop::TakeAnsweredBoxes() {
    std::lock_guard guard(m_boxLock);
    m_nextAnswers.clear();
    return std::exchange(m_answeredBoxes, {});
}

BoxAnswer QtDesktop::ExecBox(const BoxRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), FromCore(request.title), FromCore(request.text),
                    QMessageBox::NoButton, m_owner);
    box.setObjectName("MessageBox");
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (request.buttons == BoxButtons::OkCancel) {
        cancel = box.addButton(QMessageBox::Cancel);
        cancel->setText(tr("Cancel"));  // Qt's own captions are not translated here
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(request.defaultAnswer == BoxAnswer::Cancel && cancel != nullptr ? cancel
                                                                                         : ok);
    box.exec();
    if (cancel != nullptr && box.clickedButton() == cancel) {
        return BoxAnswer::Cancel;
    }
    return box.clickedButton() == ok ? BoxAnswer::Ok : request.defaultAnswer;
}

ScriptAlertAnswer QtDesktop::ShowScriptAlert(const ScriptAlertRequest& alert) {
    if (OnUiThread()) {
        return AlertDialog::Ask(alert);
    }
    ScriptAlertAnswer fallBack{alert.defaultAnswer, StandingDecision::None, {}};
    return m_questions.Ask<ScriptAlertAnswer>([&] { return AlertDialog::Ask(alert); }, fallBack);
}

void QtDesktop::Post(ShellEvent event) {
    QMetaObject::invokeMethod(
        this, [this, event] { emit ShellEventPosted(event); }, Qt::QueuedConnection);
}

void QtDesktop::DropWaitingQuestions() {
    while (auto question = m_questions.Take()) {
        // Destroyed unasked, it gives its asker the fallback answer.
    }
}

void QtDesktop::AskWaitingQuestions() {
    while (auto question = m_questions.Take()) {
        question->Ask();
    }
}

}  // namespace pexom
