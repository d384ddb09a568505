// SPDX-License-Identifier: MIT
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pexom {

namespace {

// Bodies that each wait until all of their round have started: a pool that made one body wait
// for another's thread would never let the round finish.
class Round {
  public:
    explicit Round(int size) : m_size(size) {}

    void Body() {
        std::unique_lock held(m_lock);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait_for(held, std::chrono::seconds(10), [&] { return m_started == m_size; });
        ++m_ended;
        m_changed.notify_all();
    }
    // True when every body ran to its end together with the others.
    bool Finished() {
        std::unique_lock held(m_lock);
        return m_changed.wait_for(held, std::chrono::seconds(10), [&] {
            return m_ended == m_size;
        }) && m_started == m_size;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_size;
    int m_started = 0;
    int m_ended = 0;
};

TEST(PooledThreadTest, EveryBodyRunsAtOnceWhetherItsThreadIsNewOrReused) {
    // The second round finds the first round's threads waiting, and needs more of them.
    for (int size : {20, 45, 3}) {
        // Shared, since a body may still be leaving it when the round has finished.
        auto round = std::make_shared<Round>(size);
        for (int i = 0; i < size; ++i) {
            ASSERT_TRUE(StartPooledThread([round] { round->Body(); }));
        }
        EXPECT_TRUE(round->Finished()) << "round of " << size;
    }
}

}  // namespace

}  // namespace pexom
