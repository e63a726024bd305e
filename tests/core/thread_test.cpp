// Thread records: running, stopping, restarting and the thread-local slot.
#include "core/thread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace thread_test {

// Polls until done() holds; the bound only guards against a hang.
template <class F>
bool WaitFor(F done)
{
    // 20000 sleeps of 500 microseconds allow at least ten seconds. The return asks done() once
    // more, so a condition met during the last sleep still counts.
    for (int i = 0; i < 20000 && !done(); ++i) Thread_SleepUs(500);
    return done();
}

// The routine raises entered and the test raises open. seenRecord is a plain pointer, written
// before entered is set, so a thread that has seen entered may read it. The gate must outlive the
// thread.
struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    Thread* seenRecord = nullptr;
};

// Keeps the thread inside its routine until open is set, which gives the test a stretch in which
// the thread is certainly running.
int64_t GatedRoutine(Thread* self)
{
    Gate* gate = static_cast<Gate*>(self->userData);
    gate->seenRecord = self;
    gate->entered = true;
    while (!gate->open) Thread_SleepUs(100);
    return 7;
}

// Ends only once the stop flag is raised, so waiting for it without a stop request would hang.
int64_t UntilStopped(Thread* self)
{
    while (!self->StopRequested()) Thread_SleepUs(100);
    return 0;
}

TEST(Thread, RunsRoutineWithRecordAndStaysRunningUntilItReturns)
{
    Thread t;
    Gate gate;
    ASSERT_TRUE(t.Start(&GatedRoutine, &gate, "test", THREAD_KIND_NORMAL));
    // A successful Start does not show that the routine has begun; entered does.
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.userData, &gate);

    gate.open = true;
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(gate.seenRecord, &t);
    EXPECT_EQ(t.error, 0);
    t.WaitForExit();  // a second wait returns at once
}

TEST(Thread, StopFlagEndsTheRoutine)
{
    Thread t;
    ASSERT_TRUE(t.Start(&UntilStopped, nullptr, "test", THREAD_KIND_NORMAL));
    EXPECT_FALSE(t.StopRequested());
    t.RequestStop();
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
}

TEST(Thread, RecordRestartsOnlyAfterItsThreadEnded)
{
    Thread t;
    Gate gate;
    ASSERT_TRUE(t.Start(&GatedRoutine, &gate, "test", THREAD_KIND_NORMAL));
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    // The record still belongs to a live thread, so a second start is refused with EBUSY and the
    // first thread goes on undisturbed.
    EXPECT_FALSE(t.Start(&GatedRoutine, &gate, "test", THREAD_KIND_NORMAL));
    EXPECT_EQ(t.error, EBUSY);

    gate.open = true;
    // Polls instead of calling WaitForExit, so the restart below works on a record whose ended
    // thread was not waited for.
    ASSERT_TRUE(WaitFor([&] { return !t.IsRunning(); }));
    Gate second;
    // Opened in advance, so the second run returns without being held.
    second.open = true;
    ASSERT_TRUE(t.Start(&GatedRoutine, &second, "test", THREAD_KIND_NORMAL));
    t.WaitForExit();
    EXPECT_EQ(second.seenRecord, &t);
}

TEST(Thread, DestroyingARecordStopsAndJoinsItsThread)
{
    // Declared outside the inner block so that it outlives the record. The routine loops until
    // asked to stop, so the record's destructor must both raise the flag and wait for the store.
    std::atomic<bool> returned{false};
    {
        Thread t;
        t.userData = &returned;
        ASSERT_TRUE(t.Start(
            [](Thread* self) -> int64_t {
                while (!self->StopRequested()) Thread_SleepUs(100);
                static_cast<std::atomic<bool>*>(self->userData)->store(true);
                return 0;
            },
            &returned, "test", THREAD_KIND_NORMAL));
    }
    EXPECT_TRUE(returned.load());
}

TEST(Thread, LocalSlotMarksOnlyTheMainThread)
{
    // The slot's old value is put back at the end, so later tests on this thread find it as it
    // was.
    void* saved = Thread_GetLocalValue();
    ASSERT_TRUE(Thread_AllocLocalSlot());
    Thread_SetLocalValue(reinterpret_cast<void*>(1));
    EXPECT_TRUE(Thread_IsMainThread());

    struct Seen {
        // Starts as true, so the false expected below can only come from the new thread, which
        // never set its own slot.
        std::atomic<bool> mainInThread{true};
    } seen;
    Thread t;
    ASSERT_TRUE(t.Start(
        [](Thread* self) -> int64_t {
            static_cast<Seen*>(self->userData)->mainInThread = Thread_IsMainThread();
            return 0;
        },
        &seen, "test", THREAD_KIND_NORMAL));
    t.WaitForExit();
    EXPECT_FALSE(seen.mainInThread.load());
    EXPECT_TRUE(Thread_IsMainThread());
    Thread_SetLocalValue(saved);
}

struct Scheduling {
    // Starts at a value that is no scheduling policy, so a failed query cannot pass for
    // SCHED_OTHER.
    int policy = -1;
    int nice = 0;
};

int64_t RecordScheduling(Thread* self)
{
    Scheduling* s = static_cast<Scheduling*>(self->userData);
    sched_param param{};
    pthread_getschedparam(pthread_self(), &s->policy, &param);
    // On Linux the nice value belongs to the single thread, so it is asked for by thread id, from
    // inside the thread while it still exists.
    s->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return 0;
}

TEST(Thread, PriorityKindsMapOntoScheduling)
{
    const int creatorNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    for (int kind : {0, 1, 2, 7}) {
        SCOPED_TRACE(kind);
        Scheduling s;
        Thread t;
        ASSERT_TRUE(t.Start(&RecordScheduling, &s, "test", kind));
        t.WaitForExit();
        switch (kind) {
            case THREAD_KIND_BELOW_NORMAL:
                EXPECT_EQ(s.policy, SCHED_OTHER);
                // Nice stops at 19, so a creator already there is compared with 18. A creator at 0
                // requires at least 1.
                EXPECT_GT(s.nice, creatorNice < 19 ? creatorNice : 18);
                break;
            case THREAD_KIND_TIME_CRITICAL:
                // Real-time where permitted, else a nice no worse than the creator's.
                if (s.policy != SCHED_FIFO) {
                    // A lower nice value means a higher priority, so "no worse" means no larger.
                    EXPECT_LE(s.nice, creatorNice);
                }
                break;
            default:
                EXPECT_EQ(s.policy, SCHED_OTHER);
                EXPECT_EQ(s.nice, creatorNice);
                break;
        }
    }
}

TEST(Thread, SleepsLastAtLeastTheirTime)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    Thread_SleepMs(3);
    // Only the lower bound is checked, because the scheduler may wake a thread late.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3));
    start = Clock::now();
    Thread_SleepUs(1500);
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(1500));
    Thread_SleepUs(-1);  // nothing to sleep
    Thread_SleepMs(0);
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    Mutex m("test");
    m.Lock();
    m.Lock();
    std::atomic<bool> gotIt{true};
    // The attempt needs another thread: the mutex is recursive, so this one would get it even
    // while holding it.
    std::thread([&] { gotIt = m.TryLock(); }).join();
    EXPECT_FALSE(gotIt.load());
    m.Unlock();
    m.Unlock();
    std::thread([&] {
        gotIt = m.TryLock();
        // A recursive mutex belongs to the thread that locked it, so the same thread must unlock
        // it.
        if (gotIt) m.Unlock();
    }).join();
    EXPECT_TRUE(gotIt.load());
}

TEST(Mutex, ScopedLockReleasesEarlyOrAtScopeEnd)
{
    Mutex m;
    // Tries the mutex from a new thread and gives it back at once, so asking does not change its
    // state. The join makes the plain bool readable here.
    auto freeElsewhere = [&] {
        bool got = false;
        std::thread([&] {
            got = m.TryLock();
            if (got) m.Unlock();
        }).join();
        return got;
    };
    {
        MutexLock lock(m);
        EXPECT_FALSE(freeElsewhere());
        MutexLock_Release(lock);
        EXPECT_TRUE(freeElsewhere());
    }  // the destructor must not unlock a second time
    {
        MutexLock lock(m);
    }
    EXPECT_TRUE(freeElsewhere());
    // A lock may be built on no mutex; releasing and destroying it then do nothing.
    MutexLock none(static_cast<Mutex*>(nullptr));
    none.Release();
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Mutex m("counter");
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                MutexLock lock(m);
                // The counter is a plain int, so only the lock keeps increments from being lost: 4
                // threads times 5000 make 20000.
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
}

TEST(Mutex, InitFillsASlotOnceEvenWhenThreadsRace)
{
    Mutex* slot = nullptr;
    std::vector<Mutex*> got(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so got needs no lock. The index is captured by value
    // because the loop goes on changing it.
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = Mutex::Init(&slot, "Racing"); });
    for (auto& t : threads) t.join();
    ASSERT_NE(slot, nullptr);
    for (Mutex* m : got) EXPECT_EQ(m, slot);
    // A filled slot is returned as it is, with no second mutex.
    EXPECT_EQ(Mutex::Init(&slot, "Racing"), got[0]);

    Mutex::Destroy(&slot);
    EXPECT_EQ(slot, nullptr);
    Mutex::Destroy(&slot);  // an empty slot is left alone
}

int64_t RunsOutOfMemory(Thread*) { throw std::bad_alloc(); }

// An exception that leaves a thread's routine ends that thread only; its line waits, once, for the
// main thread.
TEST(Thread, AnExceptionEndsItsThreadAndIsRecordedForTheMainThread)
{
    std::string text;
    Thread_TakeFailure(&text);  // nothing left from elsewhere
    Thread t;
    ASSERT_TRUE(t.Start(&RunsOutOfMemory, nullptr, "hungry", THREAD_KIND_NORMAL));
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
    // Taking the line also removes it, so the second call below finds nothing. The text carries
    // the name given to Start.
    ASSERT_TRUE(Thread_TakeFailure(&text));
    EXPECT_EQ(text, "Memory allocation failed: out of memory in the thread \"hungry\"");
    EXPECT_FALSE(Thread_TakeFailure(&text));
}

}  // namespace thread_test
