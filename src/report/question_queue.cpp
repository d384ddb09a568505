// SPDX-License-Identifier: MIT
#include "report/question_queue.h"

namespace pexom {

PendingQuestion::PendingQuestion(const BoxRequest& box)
    : m_title(box.title), m_text(box.text), m_box(box) {
    m_box.title = m_title;
    m_box.text = m_text;
}

PendingQuestion::~PendingQuestion() {
    // A broken promise would throw in the waiting thread.
    if (!m_answered) {
        m_answer.set_value(m_box.defaultAnswer);
    }
}

BoxRequest PendingQuestion::Box() const {
    return m_box;
}

void PendingQuestion::Answer(BoxAnswer answer) {
    if (!m_answered) {
        m_answered = true;
        m_answer.set_value(answer);
    }
}

BoxAnswer QuestionQueue::Ask(const BoxRequest& box) {
    std::future<BoxAnswer> answer;
    {
        std::lock_guard guard(m_lock);
        if (m_closed) {
            return box.defaultAnswer;
        }
        auto question = std::make_unique<PendingQuestion>(box);
        answer = question->Future();
        m_waiting.push_back(std::move(question));
    }
    m_wake();
    return answer.get();
}

std::unique_ptr<PendingQuestion> QuestionQueue::Take() {
    std::lock_guard guard(m_lock);
    if (m_waiting.empty()) {
        return nullptr;
    }
    auto question = std::move(m_waiting.front());
    m_waiting.pop_front();
    return question;
}

void QuestionQueue::Close() {
    std::deque<std::unique_ptr<PendingQuestion>> waiting;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        waiting.swap(m_waiting);
    }
    // Destroying them answers each with its default.
}

}  // namespace pexom
