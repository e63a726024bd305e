// Thread records with a stop flag, the runner's thread-local slot and sleeps.
#include "core/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "the native handle must fit the record");

namespace {

thread_local void* t_localValue = nullptr;

// Nice steps between below-normal and normal threads.
constexpr int kBelowNormalNice = 5;

void SetOwnNice(int delta)
{
    const id_t tid = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    setpriority(PRIO_PROCESS, tid, std::clamp(current + delta, -20, 19));  // refused without rights
}

// Maps a priority kind onto the calling thread's scheduling. Threads are created with the normal
// time-sharing policy; what the process may not do is left as it is.
void ApplyPriority(int kind)
{
    switch (kind) {
        case THREAD_KIND_BELOW_NORMAL: SetOwnNice(kBelowNormalNice); break;
        case THREAD_KIND_TIME_CRITICAL: {
            // Real-time scheduling where the process is allowed it, else the best nice it may take.
            sched_param param{};
            param.sched_priority = sched_get_priority_min(SCHED_FIFO);
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) SetOwnNice(-kBelowNormalNice);
            break;
        }
        default: break;
    }
}

}  // namespace

Thread::~Thread()
{
    if (!joinable_) return;
    RequestStop();
    WaitForExit();
}

void* Thread::Entry(void* record)
{
    Thread* self = static_cast<Thread*>(record);
    Thread_SetLocalValue(nullptr);  // not the main thread
    // Named here as well, before the routine runs, so that a failure report already finds the name.
    if (self->name_[0]) pthread_setname_np(pthread_self(), self->name_);
    ApplyPriority(self->kind_);
    try {
        self->routine(self);
    } catch (...) {
        char name[16] = "", where[40];
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::snprintf(where, sizeof where, "the thread \"%s\"", name);
        Thread_RecordCurrentFailure(where);
    }
    self->running.store(0, std::memory_order_release);
    return nullptr;
}

bool Thread::Start(Routine routineIn, void* userDataIn, const char* name, int kind)
{
    if (joinable_) {
        if (IsRunning()) {
            error = EBUSY;
            return false;
        }
        WaitForExit();  // collect the previous, finished thread
    }
    userData = userDataIn;
    routine = routineIn;
    kind_ = kind;
    // The system's thread name (what debuggers and process lists show) holds 15 bytes.
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    running.store(1, std::memory_order_release);

    // Start from the normal time-sharing policy whatever the creating thread runs at.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    sched_param param{};
    pthread_attr_setschedparam(&attr, &param);

    pthread_t tid{};
    const int rc = pthread_create(&tid, &attr, &Thread::Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        error = rc;
        running.store(0, std::memory_order_release);
        return false;
    }
    // Named from here too, so that the name is in place once Start returns.
    if (name_[0]) pthread_setname_np(tid, name_);
    handle = static_cast<uint64_t>(tid);
    joinable_ = true;
    return true;
}

void Thread::WaitForExit()
{
    if (!joinable_) return;
    pthread_join(static_cast<pthread_t>(handle), nullptr);
    joinable_ = false;
    handle = 0;
}

void Thread::RequestStop()
{
    MutexLock lock(termMutex);
    stopRequested.store(1, std::memory_order_release);
}

bool Thread_AllocLocalSlot()
{
    // The slot is a thread_local variable: it always exists.
    return true;
}

void Thread_SetLocalValue(void* value) { t_localValue = value; }

namespace {

// The failure line waiting for the main thread.
struct FailureRecord {
    Mutex lock{"ThreadFailure"};
    char text[512] = "";  // a fixed block: recording must not allocate, memory may be gone
    bool waiting = false;
};

// Made when the program starts (recording must not allocate) and never destroyed: threads may
// record while the program exits.
FailureRecord& g_failures = *new FailureRecord;

FailureRecord& Failures() { return g_failures; }

}  // namespace

void Thread_RecordCurrentFailure(const char* where)
{
    char line[512];
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::snprintf(line, sizeof line, "Memory allocation failed: out of memory in %s", where);
    } catch (const std::exception& e) {
        std::snprintf(line, sizeof line, "Unexpected failure in %s: %s", where, e.what());
    } catch (...) {
        std::snprintf(line, sizeof line, "Unexpected failure in %s", where);
    }
    std::fprintf(stderr, "%s\n", line);
    FailureRecord& r = Failures();
    MutexLock hold(r.lock);
    if (r.waiting) return;
    std::memcpy(r.text, line, sizeof line);
    r.waiting = true;
}

bool Thread_TakeFailure(std::string* text)
{
    FailureRecord& r = Failures();
    MutexLock hold(r.lock);
    if (!r.waiting) return false;
    *text = r.text;
    r.waiting = false;
    return true;
}

void* Thread_GetLocalValue() { return t_localValue; }

void Thread_SleepUs(int64_t microseconds)
{
    if (microseconds <= 0) return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(microseconds / 1000000);
    ts.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    // Sleep out the whole time even when a signal interrupts it.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
}

void Thread_SleepMs(int milliseconds) { Thread_SleepUs(static_cast<int64_t>(milliseconds) * 1000); }
