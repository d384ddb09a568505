// SPDX-License-Identifier: MIT
#include "report/question_queue.h"

namespace pexom {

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
    // Destroying them, outside the lock, gives each its fallback.
}

}  // namespace pexom
