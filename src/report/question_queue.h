// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace pexom {

// A question that a thread waits on while the front-end's UI thread asks it. Destroyed without
// being asked, it gives the waiting thread the question's fallback answer.
class PendingQuestion {
  public:
    PendingQuestion(std::function<void()> ask, std::function<void()> fallBack)
        : m_ask(std::move(ask)), m_fallBack(std::move(fallBack)) {}
    ~PendingQuestion() {
        if (m_fallBack) {
            m_fallBack();
        }
    }
    PendingQuestion(const PendingQuestion&) = delete;
    PendingQuestion& operator=(const PendingQuestion&) = delete;

    // UI thread: asks the user and hands the answer to the waiting thread.
    void Ask() {
        m_fallBack = nullptr;
        m_ask();
    }

  private:
    std::function<void()> m_ask;
    std::function<void()> m_fallBack;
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

    // Queues ask and waits until the UI thread has run it; its answer, or fallBack once the
    // queue is closed. Never call it from the UI thread itself. What ask refers to lives on
    // the caller's stack, which stays while the caller waits.
    template <typename Answer>
    Answer Ask(const std::function<Answer()>& ask, Answer fallBack) {
        std::promise<Answer> answer;
        std::future<Answer> result = answer.get_future();
        {
            std::lock_guard guard(m_lock);
            if (m_closed) {
                return fallBack;
            }
            m_waiting.push_back(std::make_unique<PendingQuestion>(
                [&answer, &ask] { answer.set_value(ask()); },
                [&answer, &fallBack] { answer.set_value(fallBack); }));
        }
        m_wake();
        return result.get();
    }
    // For the UI thread: the oldest waiting question, if any.
    std::unique_ptr<PendingQuestion> Take();
    // Nobody will ask any more (the front-end is stopping): every waiting question and every
    // later one takes its fallback answer.
    void Close();

  private:
    std::function<void()> m_wake;
    std::mutex m_lock;
    std::deque<std::unique_ptr<PendingQuestion>> m_waiting;
    bool m_closed = false;
};

}  // namespace pexom
