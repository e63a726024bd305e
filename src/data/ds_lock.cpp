// "DsMutex": the primary thread's queueing, the other threads' side and the claim.
#include "data/ds_lock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kBarrierAllowed = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kBarrierAllowed = false;
#else
constexpr bool kBarrierAllowed = true;
#endif
#else
constexpr bool kBarrierAllowed = true;
#endif

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Whether this process may make its running threads pass a barrier; registers it when so (at once
// when it was registered before).
bool RegisterBarrier()
{
    if (!kBarrierAllowed) return false;
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

// Waiting for the primary thread to leave: short spins, then the processor given up, then naps.
void Backoff(int round)
{
    if (round < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    else if (round < 256) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(20));
}

}  // namespace

void DsLock::RegisterBarrierEarly() { RegisterBarrier(); }

void DsLock::PrimaryQueue()
{
    // Another thread holds the mutex or is taking it: step back and queue behind it.
    primaryIn_.store(0, std::memory_order_release);
    shared_.lock();
    primaryShared_ = true;
}

void DsLock::Claim()
{
    int claim = 0;
    if (!claim_.compare_exchange_strong(claim, 1, std::memory_order_acq_rel)) {
        for (int round = 0; claim_.load(std::memory_order_acquire) != 2; ++round) Backoff(round);
        return;
    }
    barrier_ = RegisterBarrier();
    if (barrier_) primary_.store(Self(), std::memory_order_relaxed);
    claim_.store(2, std::memory_order_release);
}

void DsLock::OtherLock()
{
    if (claim_.load(std::memory_order_acquire) != 2) [[unlikely]] {
        Claim();
        if (IsPrimary()) {
            Lock();
            return;
        }
    }
    shared_.lock();
    if (othersDepth_++ > 0 || !barrier_) return;
    othersIn_.store(1, std::memory_order_relaxed);
    // After this barrier either the primary thread's flag is visible here, or the primary thread
    // reads the others' flag as raised when it next takes the lock.
    Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    for (int round = 0; primaryIn_.load(std::memory_order_acquire) != 0; ++round) Backoff(round);
}

void DsLock::OtherUnlock()
{
    if (--othersDepth_ == 0 && barrier_) othersIn_.store(0, std::memory_order_release);
    shared_.unlock();
}
