#pragma once
// Thread records with a stop flag, the runner's thread-local slot and sleeps.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/mutex.h"

// Priority kinds of Thread::Start. Other values leave the scheduler's default.
enum ThreadKind : int {
    THREAD_KIND_BELOW_NORMAL = 0,
    THREAD_KIND_NORMAL = 1,
    THREAD_KIND_TIME_CRITICAL = 2,
};

struct Thread {
    using Routine = int64_t (*)(Thread* self);

    Thread() = default;
    // A record must outlive its thread: destroying one whose thread was not waited for asks the
    // thread to stop and waits for it.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs routine(this) on a new thread. userData is for the routine (self->userData); the name
    // (its first 15 bytes; none for null) becomes the system's name of the thread. False when no
    // thread could be made: `error` then holds the code and `running` stays clear. A record whose
    // previous thread still runs is refused (EBUSY).
    bool Start(Routine routine, void* userData, const char* name, int kind);
    // Waits without time-out for the thread to end. Does nothing when no thread was started or it
    // was already waited for.
    void WaitForExit();

    // The stop flag, set by the owner under termMutex and polled by the routine.
    void RequestStop();
    bool StopRequested() const { return stopRequested.load(std::memory_order_acquire) != 0; }
    bool IsRunning() const { return running.load(std::memory_order_acquire) != 0; }

    uint64_t handle = 0;  // native thread handle while the thread is joinable
    int32_t error = 0;    // last error code when creation failed
    std::atomic<uint8_t> stopRequested{0};
    std::atomic<uint8_t> running{0};  // 1 from Start until the routine has returned
    void* userData = nullptr;
    Routine routine = nullptr;
    Mutex termMutex{"TermMutex"};

private:
    static void* Entry(void* record);
    bool joinable_ = false;
    int kind_ = THREAD_KIND_NORMAL;
    char name_[16] = "";  // the system's name, set by the thread itself before its routine runs
};

// The runner's thread-local slot. Start-up stores 1 in it on the main thread; every thread made by
// Thread::Start stores null, so the slot tells the main thread from the others.
bool Thread_AllocLocalSlot();
void Thread_SetLocalValue(void* value);
void* Thread_GetLocalValue();
inline bool Thread_IsMainThread() { return Thread_GetLocalValue() != nullptr; }

// Failures of work on other threads. Work that ends by an exception there (out of memory, most
// often) has no player to tell: the thread's entry and the job workers catch it and record a line,
// and the main loop takes the line and reports it as the runner's error. The first line is kept
// until taken; later ones go to stderr only. Any thread may record.
// Records the exception being handled (call it in a catch block): "Memory allocation failed: out
// of memory in <where>" for std::bad_alloc, "Unexpected failure in <where>: <what>" for other
// standard exceptions, "Unexpected failure in <where>" for the rest.
void Thread_RecordCurrentFailure(const char* where);
// The recorded line, once: true and *text set when one was waiting.
bool Thread_TakeFailure(std::string* text);

void Thread_SleepMs(int milliseconds);
void Thread_SleepUs(int64_t microseconds);
