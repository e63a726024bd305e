#pragma once
// The job manager: background jobs spread over a pool of worker threads, with reference-counted
// task tokens through which a job can wait for other work to finish.
#include <atomic>
#include <cstdint>

#include "core/hash_map.h"
#include "core/mutex.h"
#include "core/thread.h"

using JobRoutine = void (*)(void* argument);

struct Job {
    int64_t id;  // from a process-wide counter, the first job is 1
    JobRoutine routine;
    intptr_t tag;  // kept with the job, not used by the worker
    void* argument;
    int32_t token;          // task token released once the job has run, -1 for none
    int32_t* dependencies;  // own copy of the tokens the job waits for, or null
    int32_t dependencyCount;
};

enum : int32_t {
    JOB_WORKER_BUSY = 1,
    JOB_WORKER_IDLE = 2,
};

class JobManager;

struct JobWorker {
    Thread thread;
    Job** queue = nullptr;  // ring of `capacity` job pointers; one slot always stays free
    int32_t head = 0;
    int32_t tail = 0;
    std::atomic<int32_t> queued{0};
    int32_t capacity = 8;
    int32_t peakQueued = 0;
    int32_t index = 0;
    std::atomic<int32_t> state{JOB_WORKER_BUSY};
    std::atomic<int64_t> currentJob{-1};
    std::atomic<uint32_t> wake{0};  // bumped by every submission and stop request; long-idle workers wait on it
    Mutex mutex{"JobWorker"};       // guards queue, head, tail, capacity and peakQueued
    JobManager* manager = nullptr;
};

class JobManager {
public:
    JobManager() = default;
    ~JobManager() { Shutdown(); }
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Makes max(processors - 2, 1) workers; processors 0 asks the system for its processor count.
    void Init(int processors = 0);
    // Starts one "Job Worker Thread" per worker.
    void Start();
    // Stops and joins the workers, frees every job still queued and drops every token; back to the
    // state before Init.
    void Shutdown();

    // Queues routine(argument) on the least loaded of up to 8 workers. With token >= 0 the job
    // holds a reference to the token until it has run. The job runs only once none of the
    // dependency tokens exists any more. Returns the job id, or -1 when there are no workers.
    int64_t SubmitJob(JobRoutine routine, intptr_t tag, void* argument, int32_t token = -1, const int32_t* dependencies = nullptr,
                      int32_t dependencyCount = 0);

    int32_t NewTaskToken();                    // a new token with reference count 1
    void AcquireTaskToken(int32_t token);      // one more reference
    void ReleaseTaskToken(int32_t token);      // one reference less; the last removes the token
    int32_t TaskTokenRefCount(int32_t token);  // 0 when the token does not exist

    // The main loop's wait: the main thread runs no job slice, so only negatives change (to 0).
    static int64_t AdjustWait(int64_t microseconds) { return microseconds < 0 ? 0 : microseconds; }
    static int32_t WorkerCountFor(int processors) { return processors - 2 > 1 ? processors - 2 : 1; }

    JobWorker** workers = nullptr;
    int32_t workerCount = 0;
    std::atomic<int32_t> nextToken{0};
    TaskTokenMap tokens{128};  // token -> reference count, under `mutex`
    Mutex mutex{"JobManager"};
};

// The process's job manager, made and started by the start-up sequence.
extern JobManager* g_pJobManager;

// Token misuse is reported through this hook (default: the text goes to stderr). The runtime error
// report installs itself here; null restores the default.
using JobManagerReportFn = void (*)(const char* message);
void JobManager_SetReportHook(JobManagerReportFn hook);
