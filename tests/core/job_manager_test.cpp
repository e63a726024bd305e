// The job manager: worker counts, queue choice, every job run once, sleeping workers.
#include "core/job_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace job_manager_test {

// Polls until done() holds; the bound only guards against a hang.
template <class F>
bool WaitFor(F done)
{
    // Sleeps 500 us between polls, so the wait gives up after roughly ten seconds at the earliest.
    // done() is evaluated once more on return, so a condition met during the last sleep still
    // counts.
    for (int i = 0; i < 20000 && !done(); ++i) Thread_SleepUs(500);
    return done();
}

void Nothing(void*) {}

void Count(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

// Collects the token-misuse reports for one test.
class ReportCapture {
public:
    // s_current is set before the hook is installed, because Hook dereferences it without a check.
    // There is one static slot, so only one capture may exist at a time.
    ReportCapture()
    {
        s_current = this;
        JobManager_SetReportHook(&Hook);
    }
    // Undoes the constructor in reverse: the hook goes first, so no new report finds s_current
    // null.
    ~ReportCapture()
    {
        JobManager_SetReportHook(nullptr);
        s_current = nullptr;
    }
    // Returns a copy made under the lock, since a worker thread may be appending a report at the
    // same moment.
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

private:
    static void Hook(const char* message)
    {
        std::lock_guard<std::mutex> lock(s_current->mutex_);
        s_current->messages_.push_back(message);
    }
    static inline ReportCapture* s_current = nullptr;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Reads the counters one after another without a common lock, so the sum is exact only while no
// job is being submitted or taken.
int32_t TotalQueued(const JobManager& m)
{
    int32_t total = 0;
    for (int32_t i = 0; i < m.workerCount; ++i) total += m.workers[i]->queued.load();
    return total;
}

TEST(JobManager, WorkerCountLeavesTwoProcessorsFree)
{
    // Processors minus two, but at least one worker: 16 gives 14 and 4 gives 2, while 1 and 2
    // would give -1 and 0 and are raised to 1.
    const struct {
        int processors;
        int32_t workers;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {16, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processors);
        JobManager m;
        m.Init(c.processors);
        ASSERT_EQ(m.workerCount, c.workers);
        // Start() has not been called, so these are the values Init leaves behind: state is busy
        // even before a thread runs, and -1 in currentJob means no job.
        for (int32_t i = 0; i < m.workerCount; ++i) {
            const JobWorker* w = m.workers[i];
            EXPECT_EQ(w->index, i);
            EXPECT_EQ(w->capacity, 8);
            EXPECT_EQ(w->queued.load(), 0);
            EXPECT_EQ(w->state.load(), JOB_WORKER_BUSY);
            EXPECT_EQ(w->currentJob.load(), -1);
        }
    }
    // Without an argument the count depends on the machine running the test, so only the lower
    // bound can be checked.
    JobManager system;
    system.Init();
    EXPECT_GE(system.workerCount, 1);
}

TEST(JobManager, SubmitWithoutWorkersFails)
{
    JobManager m;
    EXPECT_EQ(m.SubmitJob(&Nothing, 0, nullptr), -1);
    m.Init(4);
    m.Shutdown();
    EXPECT_EQ(m.SubmitJob(&Nothing, 0, nullptr), -1);
}

TEST(JobManager, SubmitTakesFirstEmptyQueueThenTheShortest)
{
    JobManager m;
    m.Init(5);  // three workers, not started
    const int64_t first = m.SubmitJob(&Nothing, 0, nullptr);
    // With the first submission this makes three jobs for three empty queues, so each queue gets
    // exactly one.
    for (int i = 0; i < 2; ++i) m.SubmitJob(&Nothing, 0, nullptr);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m.workers[i]->queued.load(), 1);

    m.SubmitJob(&Nothing, 0, nullptr);  // all equal: the first candidate
    EXPECT_EQ(m.workers[0]->queued.load(), 2);
    // The queues now hold 2, 1 and 1 jobs; the first of the shortest is worker 1.
    m.SubmitJob(&Nothing, 0, nullptr);
    EXPECT_EQ(m.workers[1]->queued.load(), 2);

    // The sixth submission. Ids are positive and consecutive across all queues, hence first + 5.
    const int64_t last = m.SubmitJob(&Nothing, 0, nullptr);
    EXPECT_GT(first, 0);
    EXPECT_EQ(last, first + 5);
}

TEST(JobManager, LargePoolsSpreadJobsOverEveryWorker)
{
    JobManager m;
    m.Init(16);  // 14 workers: candidates are drawn at random
    for (int i = 0; i < 200; ++i) ASSERT_GE(m.SubmitJob(&Nothing, 0, nullptr), 0);
    EXPECT_EQ(TotalQueued(m), 200);
    for (int32_t i = 0; i < m.workerCount; ++i) EXPECT_GT(m.workers[i]->queued.load(), 0) << "worker " << i;
}

TEST(JobManager, WorkersRunEveryJobOnceAndGoIdle)
{
    JobManager m;
    m.Init(4);
    m.Start();
    constexpr int kJobs = 300;
    // Sized once and never resized, because the jobs keep pointers to the elements.
    std::vector<std::atomic<int>> runs(kJobs);
    for (auto& r : runs) ASSERT_GE(m.SubmitJob(&Count, 0, &r), 0);

    // The run counts are read only after the queues are empty and every worker is idle, so a job
    // still executing is not mistaken for a lost one.
    ASSERT_TRUE(WaitFor([&] { return TotalQueued(m) == 0; }));
    ASSERT_TRUE(WaitFor([&] {
        for (int32_t i = 0; i < m.workerCount; ++i)
            if (m.workers[i]->state.load() != JOB_WORKER_IDLE) return false;
        return true;
    }));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
    for (int32_t i = 0; i < m.workerCount; ++i) EXPECT_EQ(m.workers[i]->currentJob.load(), -1);
}

TEST(JobManager, WorkersThatWentToSleepWakeForNewJobsAndForShutdown)
{
    JobManager m;
    m.Init(4);
    m.Start();
    std::atomic<int> runs{0};
    for (int round = 0; round < 3; ++round) {
        Thread_SleepUs(30000);  // long enough for every idle worker to stop polling and wait
        ASSERT_GE(m.SubmitJob(&Count, 0, &runs), 0);
        ASSERT_TRUE(WaitFor([&] { return runs.load() == round + 1; }));
    }
    // Lets the workers go back to waiting after the last round, so that Shutdown meets sleeping
    // threads and not polling ones.
    Thread_SleepUs(30000);
    m.Shutdown();  // returns only when every waiting worker has woken and ended
    EXPECT_EQ(m.workerCount, 0);
}

// The order in which jobs ran. A worker appends while the test thread reads, so both sides lock
// and Get returns a copy.
struct Ordered {
    std::mutex mutex;
    std::vector<char> order;
    void Add(char c)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(c);
    }
    std::vector<char> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order;
    }
};

// A job function receives a single pointer, so the log and the letter to write travel together.
struct Step {
    Ordered* log;
    char name;
};

void Record(void* p)
{
    Step* s = static_cast<Step*>(p);
    s->log->Add(s->name);
}

TEST(JobManager, WaitingJobStaysQueuedWhileLaterReadyJobsRun)
{
    JobManager m;
    m.Init(1);
    Ordered log;
    Step a{&log, 'A'}, b{&log, 'B'}, c{&log, 'C'};
    const int32_t token = m.NewTaskToken();
    // The -1 means the job holds no token itself; the last two arguments list the tokens it waits
    // for. All three jobs are queued before Start, so the single worker meets A first and has to
    // pass over it.
    m.SubmitJob(&Record, 0, &a, -1, &token, 1);
    m.SubmitJob(&Record, 0, &b);
    m.SubmitJob(&Record, 0, &c);
    m.Start();

    ASSERT_TRUE(WaitFor([&] { return log.Get().size() == 2; }));
    EXPECT_EQ(log.Get(), (std::vector<char>{'B', 'C'}));
    EXPECT_EQ(m.workers[0]->queued.load(), 1);
    Thread_SleepUs(2000);  // several polls: A still waits for its token
    EXPECT_EQ(log.Get().size(), 2u);

    // The count drops from 1 to 0, which is what makes A ready.
    m.ReleaseTaskToken(token);
    ASSERT_TRUE(WaitFor([&] { return log.Get().size() == 3; }));
    EXPECT_EQ(log.Get().back(), 'A');
}

struct Gated {
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
};

// Keeps the worker inside the job, so the test can look at the token count and currentJob while
// the job is running.
void WaitAtGate(void* p)
{
    Gated* g = static_cast<Gated*>(p);
    g->started = true;
    while (!g->open) Thread_SleepUs(100);
}

TEST(JobManager, JobHoldsItsTokenUntilItHasRun)
{
    JobManager m;
    m.Init(1);
    m.Start();
    const int32_t token = m.NewTaskToken();
    EXPECT_EQ(m.TaskTokenRefCount(token), 1);

    Gated gate;
    // SubmitJob takes the job's hold before it returns, so the count is 2 at once, whether or not
    // the worker has started the job.
    m.SubmitJob(&WaitAtGate, 0, &gate, token);
    EXPECT_EQ(m.TaskTokenRefCount(token), 2);
    m.ReleaseTaskToken(token);  // the owner lets go; the job still holds it
    ASSERT_TRUE(WaitFor([&] { return gate.started.load(); }));
    EXPECT_EQ(m.TaskTokenRefCount(token), 1);
    EXPECT_GT(m.workers[0]->currentJob.load(), 0);

    gate.open = true;
    // The worker lets go of the token only after the function has returned, so the last step from
    // 1 to 0 has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return m.TaskTokenRefCount(token) == 0; }));
}

void FailsOnDisk(void*) { throw std::runtime_error("disk gone"); }

// A job that ends by an exception leaves its worker running, lets go of its token and leaves its
// failure for the main thread.
TEST(JobManager, AFailingJobIsRecordedAndItsWorkerGoesOn)
{
    std::string text;
    // Takes any failure left over from earlier, so that the one read below comes from this job.
    Thread_TakeFailure(&text);
    JobManager m;
    m.Init(1);
    m.Start();
    const int32_t token = m.NewTaskToken();
    m.SubmitJob(&FailsOnDisk, 0, nullptr, token);
    m.ReleaseTaskToken(token);
    // After the owner's release only the job holds the token, so a count of 0 tells that it has
    // ended. The failure is read right after, so it must be recorded before the token is released.
    ASSERT_TRUE(WaitFor([&] { return m.TaskTokenRefCount(token) == 0; }));
    ASSERT_TRUE(Thread_TakeFailure(&text));
    EXPECT_EQ(text, "Unexpected failure in a background job: disk gone");

    std::atomic<int> runs{0};
    m.SubmitJob(&Count, 0, &runs);
    EXPECT_TRUE(WaitFor([&] { return runs.load() == 1; }));
}

TEST(JobManager, TokenMisuseIsReportedAndChangesNothing)
{
    // Declared before the manager and so destroyed after it: the worker is joined before the hook
    // is removed.
    ReportCapture reports;
    JobManager m;
    m.Init(1);
    const int32_t t0 = m.NewTaskToken();
    const int32_t t1 = m.NewTaskToken();
    EXPECT_EQ(t0, 0);
    EXPECT_EQ(t1, 1);

    m.ReleaseTaskToken(t0);  // count 1: removed
    EXPECT_EQ(m.TaskTokenRefCount(t0), 0);
    m.ReleaseTaskToken(t0);
    m.AcquireTaskToken(5);
    EXPECT_EQ(m.TaskTokenRefCount(5), 0);
    EXPECT_EQ(m.TaskTokenRefCount(t1), 1);

    // A job naming a missing token still runs; its release reports too.
    std::atomic<int> ran{0};
    // Token 9 was never created, so the acquire on submission and the release after the run each
    // add a report, making four. Waiting for the reports also covers the run, since the release
    // comes last.
    m.SubmitJob(&Count, 0, &ran, 9);
    m.Start();
    ASSERT_TRUE(WaitFor([&] { return reports.Messages().size() == 4; }));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{
                                      "JobManager::ReleaseTaskToken() - token 0 doesn't exist\n",
                                      "JobManager::AcquireTaskToken() - token 5 doesn't exist\n",
                                      "JobManager::AcquireTaskToken() - token 9 doesn't exist\n",
                                      "JobManager::ReleaseTaskToken() - token 9 doesn't exist\n",
                                  }));
}

TEST(JobManager, TokensStartAgainAtZeroAfterTheLargest)
{
    JobManager m;
    m.Init(1);
    // The largest value is still handed out; the next token is 0 and not an overflowed negative
    // number. A negative nextToken also restarts at 0.
    m.nextToken = INT32_MAX;
    EXPECT_EQ(m.NewTaskToken(), INT32_MAX);
    EXPECT_EQ(m.NewTaskToken(), 0);
    m.nextToken = -5;
    EXPECT_EQ(m.NewTaskToken(), 0);
    EXPECT_EQ(m.TaskTokenRefCount(0), 1);
}

TEST(JobManager, ManyLiveTokensKeepTheirOwnCounts)
{
    JobManager m;
    m.Init(1);
    std::vector<int32_t> tokens;
    for (int i = 0; i < 300; ++i) tokens.push_back(m.NewTaskToken());  // past the map's first size
    // Acquiring comes first, so tokens divisible by 6 go 1, 2, 1 and are never removed in between.
    // Token 3 ends at 2, token 2 at 0 and token 1 stays at 1.
    for (int i = 0; i < 300; i += 3) m.AcquireTaskToken(tokens[i]);
    for (int i = 0; i < 300; i += 2) m.ReleaseTaskToken(tokens[i]);
    for (int i = 0; i < 300; ++i) {
        const int32_t want = 1 + (i % 3 == 0) - (i % 2 == 0);
        ASSERT_EQ(m.TaskTokenRefCount(tokens[i]), want) << "token " << i;
    }
}

TEST(JobManager, QueueGrowsAcrossTheWrapWithoutLosingJobs)
{
    JobManager m;
    m.Init(1);
    m.Start();
    JobWorker* w = m.workers[0];
    std::atomic<int> warmup{0};
    // Five jobs fit the initial ring of 8 and move its head without making it grow.
    for (int i = 0; i < 5; ++i) m.SubmitJob(&Count, 0, &warmup);
    ASSERT_TRUE(WaitFor([&] { return warmup.load() == 5; }));

    // The ring's head is now at 5; jobs that wait on a token pile up across the end.
    const int32_t token = m.NewTaskToken();
    constexpr int kJobs = 20;
    std::vector<std::atomic<int>> runs(kJobs);
    for (auto& r : runs) m.SubmitJob(&Count, 0, &r, -1, &token, 1);
    {
        // capacity and peakQueued are plain fields, unlike the atomic queued, so they are read
        // under the worker's mutex. Twenty waiting jobs double the ring from 8 to 16 and then 32.
        MutexLock lock(w->mutex);
        EXPECT_EQ(w->capacity, 32);
        EXPECT_EQ(w->peakQueued, kJobs);
    }
    EXPECT_EQ(w->queued.load(), kJobs);

    m.ReleaseTaskToken(token);
    ASSERT_TRUE(WaitFor([&] { return w->queued.load() == 0; }));
    // The queue can be empty while the last job taken from it is still running, so currentJob is
    // awaited too.
    ASSERT_TRUE(WaitFor([&] { return w->currentJob.load() == -1; }));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
}

TEST(JobManager, ShutdownStopsWorkersAndDropsWaitingJobs)
{
    // Lives outside the block, so it outlasts the manager and its workers.
    std::atomic<int> ran{0};
    {
        JobManager m;
        m.Init(4);
        m.Start();
        const int32_t token = m.NewTaskToken();
        // This token is never released, so none of the ten jobs can become ready; only the job
        // submitted next raises ran, to 1.
        for (int i = 0; i < 10; ++i) m.SubmitJob(&Count, 0, &ran, -1, &token, 1);
        m.SubmitJob(&Count, 0, &ran);
        ASSERT_TRUE(WaitFor([&] { return ran.load() == 1; }));
    }  // never-ready jobs are freed, workers joined
    EXPECT_EQ(ran.load(), 1);
}

TEST(JobManager, AdjustWaitNeverGoesBelowZero)
{
    EXPECT_EQ(JobManager::AdjustWait(-5), 0);
    EXPECT_EQ(JobManager::AdjustWait(0), 0);
    EXPECT_EQ(JobManager::AdjustWait(16666), 16666);
}

}  // namespace job_manager_test
