// "DsMutex": the primary thread and the other threads never hold it at once, whichever thread
// becomes the primary one, with recursive holds on both sides.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "data/ds_lock.h"

namespace ds_lock_test {

TEST(DsLock, PrimaryAndOtherThreadsExcludeEachOther)
{
    constexpr int kOthers = 2, kRounds = 200;
    struct Case {
        const char* what;
        bool mainClaims;  // else the first thread to take the lock, a worker, becomes the primary
    } cases[] = {
        {"the main thread claims the lock", true},
        {"a worker takes it first", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DsLock lock;
        if (c.mainClaims) lock.Claim();
        std::atomic<int> inside{0}, overlaps{0};
        int64_t counter = 0;  // plain: a lost update shows a hold that was not exclusive
        auto hold = [&] {
            lock.Lock();
            lock.Lock();  // recursive
            if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
            const int64_t seen = counter;
            for (int spin = 0; spin < 2000; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);  // a hold worth overlapping
            counter = seen + 1;
            inside.fetch_sub(1);
            lock.Unlock();
            lock.Unlock();
        };
        if (!c.mainClaims) std::thread(hold).join();  // the worker becomes the primary and ends
        // The main thread holds the lock over and over while the others come and go.
        std::atomic<int> running{kOthers};
        std::vector<std::thread> others;
        for (int t = 0; t < kOthers; ++t)
            others.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    hold();
                    std::this_thread::yield();
                }
                running.fetch_sub(1);
            });
        int64_t mine = 0;
        for (; running.load() != 0; ++mine) hold();
        for (std::thread& t : others) t.join();
        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_EQ(counter, int64_t{kOthers} * kRounds + mine + (c.mainClaims ? 0 : 1));
    }
}

}  // namespace ds_lock_test
