// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/desktop.h"
#include "report/question_queue.h"

namespace pexom {

// The Qt front-end's side of the Desktop port. Constructed on the UI thread. Log lines from
// any thread are queued and shown in order by the UI thread; boxes and alerts of other threads
// are asked on the UI thread while the asker waits.
class QtDesktop final : public QObject, public Desktop {
    Q_OBJECT

  public:
    QtDesktop();
    ~QtDesktop() override;

    void ShowLogLine(std::string_view line) override;
    // While a box with the same text is open (or waits to be), a repeat takes the default
    // answer at once: one bad client must not raise thousands of boxes. Log::Error still
    // puts every repeat into the log.
    BoxAnswer ShowBox(const BoxRequest& box) override;
    ScriptAlertAnswer ShowScriptAlert(const ScriptAlertRequest& alert) override;
    void Post(ShellEvent event) override;

    // The owner of boxes; null before the main window exists and after it is gone.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    // The UI thread will ask no more questions: waiting and later ones take their default.
    void CloseQuestions() { m_questions.Close(); }
    // The questions waiting to be shown take their default answers now (a stopping server's
    // client threads must be able to end); the queue stays open for later ones.
    void DropWaitingQuestions();
    // How many boxes are open now (for the box storm's tests).
    int OpenBoxes() const;

    // The seam for tests that only need a box answered: the next boxes, from any thread, take
    // these answers in order at once, unshown, and are kept for TakeAnsweredBoxes. A box that
    // finds none left is shown as usual.
    void AnswerNextBox(BoxAnswer answer);
    // As AnswerNextBox, with the answer that lets nothing happen: OK for a box with OK alone,
    // Cancel for a question, so that a test never goes ahead on a question it did not answer.
    void DismissNextBox();
    struct AnsweredBox {
        std::string title;
        std::string text;
    };
    // The boxes answered so, oldest first; the answers not used are dropped.
    std::vector<AnsweredBox> TakeAnsweredBoxes();

  signals:
    // On the UI thread, in the order the lines were added.
    void LogLines(const QStringList& lines);
    void ShellEventPosted(pexom::ShellEvent event);

  private:
    void FlushLines();
    void AskWaitingQuestions();
    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }
    BoxAnswer ExecBox(const BoxRequest& box);

    std::thread::id m_uiThread;
    QPointer<QWidget> m_owner;
    std::mutex m_linesLock;
    std::deque<std::string> m_pendingLines;
    bool m_flushScheduled = false;
    mutable std::mutex m_boxLock;
    std::multiset<std::string> m_openBoxTexts;
    std::deque<std::optional<BoxAnswer>> m_nextAnswers;  // none: dismissed
    std::vector<AnsweredBox> m_answeredBoxes;
    QuestionQueue m_questions;
};

}  // namespace pexom
