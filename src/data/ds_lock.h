#pragma once
// "DsMutex": the recursive lock of the data structures, cheap for the thread that takes it most.
//
// Scripts run on one thread and take the lock around every ds built-in, a map look-up included;
// the asynchronous and network threads take it now and then. An ordinary mutex costs each hold two
// atomic read-modify-write instructions, and such an instruction waits until every earlier memory
// read has completed, so that look-ups made one after another could not overlap their cache misses.
//
// The thread that claims the lock (the one that registers the ds built-ins, which runs the
// scripts), else the first thread that takes it, becomes its primary thread. The primary thread takes it
// with a plain store of its flag and a plain read of the others' flag; every other thread takes an
// ordinary recursive mutex, raises the others' flag, makes every running thread of the process pass
// a full memory barrier (the membarrier system call) and waits until the primary thread's flag is
// clear. Either the primary thread then sees the others' flag and queues on the mutex like the
// others, or its own flag was visible to the other thread before that one read it: never both
// inside. Where the system has no such barrier (or under the thread sanitizer, which cannot see
// it), every thread takes the mutex.
#include <atomic>
#include <mutex>

class DsLock {
public:
    DsLock() = default;
    DsLock(const DsLock&) = delete;
    DsLock& operator=(const DsLock&) = delete;

    void Lock()
    {
        if (IsPrimary()) [[likely]] {
            if (primaryDepth_++ == 0) PrimaryEnter();
            return;
        }
        OtherLock();
    }
    void Unlock()
    {
        if (IsPrimary()) [[likely]] {
            if (--primaryDepth_ == 0) PrimaryLeave();
            return;
        }
        OtherUnlock();
    }
    // Lockable, for std::lock_guard and the like.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    // Makes the calling thread the primary thread, unless a thread already is (or the lock has
    // settled without one). Never while this thread holds the lock.
    void Claim();
    // Registers the process for the system barrier ahead of the first claim. Registering waits for
    // every processor to pass a scheduling point (tens of milliseconds) once the process has a
    // second thread, and is immediate before: the program calls this first thing, while it runs
    // alone. Later registrations then find it done. Any thread, any time; harmless where the
    // system has no such barrier.
    static void RegisterBarrierEarly();

private:
    // The address of a thread-local byte tells the threads apart without a call.
    static const void* Self()
    {
        static thread_local char marker;
        return &marker;
    }
    bool IsPrimary() const { return primary_.load(std::memory_order_relaxed) == Self(); }
    void PrimaryEnter()
    {
        primaryIn_.store(1, std::memory_order_relaxed);
        // The hardware order of the store and the read below is the other threads' barrier's job;
        // the compiler must keep them in this order.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (othersIn_.load(std::memory_order_acquire) == 0) [[likely]]
            return;
        PrimaryQueue();
    }
    void PrimaryLeave()
    {
        if (primaryShared_) [[unlikely]] {
            primaryShared_ = false;
            shared_.unlock();
            return;
        }
        primaryIn_.store(0, std::memory_order_release);
    }
    void PrimaryQueue();
    void OtherLock();
    void OtherUnlock();

    std::atomic<const void*> primary_{nullptr};  // the primary thread's Self(), once it has one
    std::atomic<int> claim_{0};                  // 0 unclaimed, 1 being claimed, 2 settled
    std::atomic<int> primaryIn_{0};              // the primary thread holds the lock without the mutex
    std::atomic<int> othersIn_{0};               // a thread holds the mutex, or has it and waits
    std::recursive_mutex shared_;
    int primaryDepth_ = 0;         // the primary thread's holds (its own)
    bool primaryShared_ = false;   // the primary thread holds the mutex (its own)
    int othersDepth_ = 0;          // holds of the mutex's holder other than the primary (under shared_)
    bool barrier_ = false;         // the system barrier works (set before claim_ settles)
};
