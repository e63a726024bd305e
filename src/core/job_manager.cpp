// The job manager: background jobs on a pool of worker threads, with task tokens to wait on.
#include "core/job_manager.h"

#include <sched.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"

JobManager* g_pJobManager = nullptr;

namespace {

constexpr const char* kTag = "Platform\\JobManager";
constexpr int32_t kInitialQueueCapacity = 8;
constexpr int32_t kMaxCandidates = 8;
constexpr int32_t kInitialTokenCapacity = 128;
constexpr int64_t kIdlePollUs = 250;
// Idle workers poll every 250 µs for a while (quick pick-up while jobs keep coming), then sleep until
// a job or a stop request arrives, so that an idle runner does not keep every core ticking.
constexpr int32_t kIdlePollsBeforeWait = 40;

std::atomic<int64_t> g_jobCounter{0};

void DefaultReport(const char* message) { std::fputs(message, stderr); }
std::atomic<JobManagerReportFn> g_reportHook{&DefaultReport};

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_reportHook.load(std::memory_order_acquire)(text);
}

int SystemProcessorCount()
{
    // The processors this process may run on (a container's CPU set counts), else all online ones.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// Uniform worker choice for pools of more than 8 workers (xorshift64*, one state per thread).
int32_t RandomWorker(int32_t workerCount)
{
    thread_local uint64_t state = 0;
    if (state == 0) state = reinterpret_cast<uintptr_t>(&state) ^ 0x9E3779B97F4A7C15ull;
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint32_t r = static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    return static_cast<int32_t>((static_cast<uint64_t>(r) * static_cast<uint32_t>(workerCount)) >> 32);
}

void FreeJob(Job* job)
{
    MemoryManager_Free(job->dependencies);
    MemoryManager_Free(job);
}

bool JobIsReady(JobManager* manager, const Job* job)
{
    if (job->dependencyCount <= 0) return true;
    MutexLock lock(manager->mutex);
    for (int32_t i = 0; i < job->dependencyCount; ++i)
        if (manager->tokens.FindIndex(job->dependencies[i]) >= 0) return false;
    return true;
}

// Takes the first ready job of the worker's ring and runs it. False when none was ready.
bool RunOneJob(JobWorker* worker)
{
    JobManager* manager = worker->manager;
    Job* job = nullptr;
    {
        MutexLock lock(worker->mutex);
        int32_t found = -1;
        for (int32_t i = worker->head; i != worker->tail; i = (i + 1) % worker->capacity) {
            if (JobIsReady(manager, worker->queue[i])) {
                found = i;
                break;
            }
        }
        if (found < 0) return false;
        job = worker->queue[found];
        if (found != worker->head) worker->queue[found] = worker->queue[worker->head];
        worker->queue[worker->head] = nullptr;
        worker->head = (worker->head + 1) % worker->capacity;
        worker->queued.fetch_sub(1, std::memory_order_release);
    }
    worker->currentJob.store(job->id, std::memory_order_release);
    // A job that fails by an exception is reported on the main thread; its token is let go as
    // for any finished job, so that nothing waits for it for good.
    try {
        job->routine(job->argument);
    } catch (...) {
        Thread_RecordCurrentFailure("a background job");
    }
    if (job->token >= 0) manager->ReleaseTaskToken(job->token);
    worker->currentJob.store(-1, std::memory_order_release);
    FreeJob(job);
    return true;
}

int64_t WorkerLoop(Thread* thread)
{
    JobWorker* worker = static_cast<JobWorker*>(thread->userData);
    int32_t idlePolls = 0;
    for (;;) {
        // Read before the checks: a submission or stop after them changes it, so the wait returns.
        const uint32_t seen = worker->wake.load(std::memory_order_acquire);
        if (thread->StopRequested()) return 0;
        if (worker->queued.load(std::memory_order_acquire) > 0) {
            idlePolls = 0;
            worker->state.store(JOB_WORKER_BUSY, std::memory_order_release);
            if (RunOneJob(worker)) continue;
        } else {
            worker->state.store(JOB_WORKER_IDLE, std::memory_order_release);
            if (++idlePolls >= kIdlePollsBeforeWait) {
                worker->wake.wait(seen, std::memory_order_acquire);
                idlePolls = 0;
                continue;
            }
        }
        Thread_SleepUs(kIdlePollUs);
    }
}

void Enqueue(JobWorker* worker, Job* job)
{
    MutexLock lock(worker->mutex);
    const int32_t queued = worker->queued.load(std::memory_order_relaxed);
    if (queued >= worker->capacity - 1) {
        const int32_t oldCapacity = worker->capacity;
        const int32_t capacity = oldCapacity > 0 ? oldCapacity * 2 : 2;
        worker->queue =
            static_cast<Job**>(MemoryManager_Realloc(worker->queue, static_cast<size_t>(capacity) * sizeof(Job*), kTag, __LINE__));
        // A wrapped ring continues past the old end: move its front part there.
        if (worker->tail < worker->head) {
            std::memcpy(worker->queue + oldCapacity, worker->queue, static_cast<size_t>(worker->tail) * sizeof(Job*));
            worker->tail += oldCapacity;
        }
        worker->capacity = capacity;
    }
    worker->queue[worker->tail] = job;
    worker->tail = (worker->tail + 1) % worker->capacity;
    worker->queued.fetch_add(1, std::memory_order_release);
    if (queued + 1 > worker->peakQueued) worker->peakQueued = queued + 1;
    worker->wake.fetch_add(1, std::memory_order_release);
    worker->wake.notify_one();
}

}  // namespace

void JobManager_SetReportHook(JobManagerReportFn hook) { g_reportHook.store(hook ? hook : &DefaultReport, std::memory_order_release); }

void JobManager::Init(int processors)
{
    Shutdown();
    workerCount = WorkerCountFor(processors > 0 ? processors : SystemProcessorCount());
    workers = new JobWorker*[workerCount];
    for (int32_t i = 0; i < workerCount; ++i) {
        JobWorker* worker = new JobWorker();
        worker->capacity = kInitialQueueCapacity;
        worker->queue = static_cast<Job**>(MemoryManager_Alloc(kInitialQueueCapacity * sizeof(Job*), kTag, __LINE__, true));
        worker->index = i;
        worker->manager = this;
        workers[i] = worker;
    }
    nextToken.store(0, std::memory_order_relaxed);
    MutexLock lock(mutex);
    tokens.Init(kInitialTokenCapacity);
}

void JobManager::Start()
{
    for (int32_t i = 0; i < workerCount; ++i) workers[i]->thread.Start(&WorkerLoop, workers[i], "Job Worker Thread", THREAD_KIND_NORMAL);
}

void JobManager::Shutdown()
{
    for (int32_t i = 0; i < workerCount; ++i) {
        workers[i]->thread.RequestStop();
        workers[i]->wake.fetch_add(1, std::memory_order_release);
        workers[i]->wake.notify_one();
    }
    for (int32_t i = 0; i < workerCount; ++i) {
        JobWorker* worker = workers[i];
        worker->thread.WaitForExit();
        for (int32_t j = worker->head; j != worker->tail; j = (j + 1) % worker->capacity) FreeJob(worker->queue[j]);
        MemoryManager_Free(worker->queue);
        delete worker;
    }
    delete[] workers;
    workers = nullptr;
    workerCount = 0;
    MutexLock lock(mutex);
    tokens.Free();
}

int64_t JobManager::SubmitJob(JobRoutine routine, intptr_t tag, void* argument, int32_t token, const int32_t* dependencies,
                              int32_t dependencyCount)
{
    if (workerCount <= 0) return -1;

    // The first candidate with an empty queue, else the first with the fewest jobs.
    JobWorker* chosen = nullptr;
    int32_t fewest = 0;
    const int32_t candidates = workerCount < kMaxCandidates ? workerCount : kMaxCandidates;
    for (int32_t c = 0; c < candidates; ++c) {
        JobWorker* worker = workers[workerCount <= kMaxCandidates ? c : RandomWorker(workerCount)];
        const int32_t queued = worker->queued.load(std::memory_order_relaxed);
        if (queued == 0) {
            chosen = worker;
            break;
        }
        if (!chosen || queued < fewest) {
            chosen = worker;
            fewest = queued;
        }
    }

    Job* job = static_cast<Job*>(MemoryManager_Alloc(sizeof(Job), kTag, __LINE__, true));
    job->id = g_jobCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    job->routine = routine;
    job->tag = tag;
    job->argument = argument;
    job->token = -1;
    if (token >= 0) {
        job->token = token;
        AcquireTaskToken(token);
    }
    if (dependencies && dependencyCount > 0) {
        const size_t bytes = static_cast<size_t>(dependencyCount) * sizeof(int32_t);
        job->dependencies = static_cast<int32_t*>(MemoryManager_Alloc(bytes, kTag, 249, false));
        std::memcpy(job->dependencies, dependencies, bytes);
        job->dependencyCount = dependencyCount;
    }
    const int64_t id = job->id;  // the job belongs to the worker once queued
    Enqueue(chosen, job);
    return id;
}

int32_t JobManager::NewTaskToken()
{
    MutexLock lock(mutex);
    int32_t token = nextToken.load(std::memory_order_relaxed);
    if (token < 0) token = 0;
    // Tokens count up to the largest int and then start again at 0.
    nextToken.store(token == INT32_MAX ? 0 : token + 1, std::memory_order_relaxed);
    tokens.Insert(token, 1);
    return token;
}

void JobManager::AcquireTaskToken(int32_t token)
{
    MutexLock lock(mutex);
    TaskTokenMap::Entry* entry = tokens.Find(token);
    if (!entry) {
        Report("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
        return;
    }
    ++entry->value;
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    MutexLock lock(mutex);
    const int32_t index = tokens.FindIndex(token);
    if (index < 0) {
        Report("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
        return;
    }
    const int32_t count = tokens.entries[index].value;
    if (count == 1) tokens.RemoveAt(index);
    else if (count >= 2) tokens.entries[index].value = count - 1;
    else Report("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token, count - 1);
}

int32_t JobManager::TaskTokenRefCount(int32_t token)
{
    MutexLock lock(mutex);
    const TaskTokenMap::Entry* entry = tokens.Find(token);
    return entry ? entry->value : 0;
}
