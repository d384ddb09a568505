// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "report/desktop.h"

namespace pexom {

// A question that a thread waits on while the front-end's UI thread asks it. Destroyed
// unanswered, it gives the waiting thread the box's default answer.
class PendingQuestion {
  public:
    explicit PendingQuestion(const BoxRequest& box);
    ~PendingQuestion();
    PendingQuestion(const PendingQuestion&) = delete;
    PendingQuestion& operator=(const PendingQuestion&) = delete;

    // The question as asked; its texts live as long as this record.
    BoxRequest Box() const;
    std::future<BoxAnswer> Future() { return m_answer.get_future(); }
    void Answer(BoxAnswer answer);

  private:
    std::string m_title;
    std::string m_text;
    BoxRequest m_box;
    std::promise<BoxAnswer> m_answer;
    bool m_answered = false;
};

// Hands questions from any thread to the one thread that may read the user's answers, so
// input is never read by two threads. wake tells the UI thread that a question waits; it is
// called from the asking thread and must not block.
class QuestionQueue {
  public:
    explicit QuestionQueue(std::function<void()> wake) : m_wake(std::move(wake)) {}
    ~QuestionQueue() { Close(); }
    QuestionQueue(const QuestionQueue&) = delete;
    QuestionQueue& operator=(const QuestionQueue&) = delete;

    // Queues the question and waits until the UI thread answers it. Never call it from the UI
    // thread itself. Once the queue is closed, the default answer at once.
    BoxAnswer Ask(const BoxRequest& box);
    // For the UI thread: the oldest waiting question, if any.
    std::unique_ptr<PendingQuestion> Take();
    // Nobody will ask any more (the front-end is stopping): every waiting question and every
    // later one takes its default answer.
    void Close();

  private:
    std::function<void()> m_wake;
    std::mutex m_lock;
    std::deque<std::unique_ptr<PendingQuestion>> m_waiting;
    bool m_closed = false;
};

}  // namespace pexom
