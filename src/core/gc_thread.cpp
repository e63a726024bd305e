// The collector thread: frees the objects a sweep handed it, off the main thread.
//
// Hand-off: the main thread fills the batch and publishes it by incrementing `batchesRequested`
// (release); the thread sees it (acquire), frees the batch into the release list and the pending
// recycle lists, then increments `batchesDone` (release). The main thread touches the batch, the
// release list and the pending lists only after seeing `batchesDone` reach `batchesRequested`
// (acquire). At most one batch is outstanding.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/thread.h"

GCThreadShared g_GCThread;

namespace {

Thread s_thread;
// The thread sleeps until a batch is published or a stop is requested; both notify under the
// mutex, so a wake-up is never lost between the thread's test and its wait.
std::mutex s_wakeMutex;
std::condition_variable s_wakeCv;

bool BatchPendingOnThread()
{
    return g_GCThread.batchesDone.load(std::memory_order_relaxed) != g_GCThread.batchesRequested.load(std::memory_order_acquire);
}

void Wake()
{
    {
        std::lock_guard<std::mutex> lock(s_wakeMutex);
    }
    s_wakeCv.notify_one();
}

// A thread still running when the process exits (no GC_StopThread) is woken and joined here,
// before the record, the mutex and the condition variable above are destroyed.
struct JoinAtExit {
    ~JoinAtExit()
    {
        if (!g_GCThread.started.load(std::memory_order_acquire)) return;
        s_thread.RequestStop();
        Wake();
        s_thread.WaitForExit();
    }
} s_joinAtExit;

void DeleteParkedArraysOnThread(GCReleaseList& list)
{
    for (size_t i = list.parkedArrays.size(); i-- > 0;) {
        if (!list.parkedArrays[i]) GC_DebugOutput("NULL array found in free list\n");
        else delete list.parkedArrays[i];
    }
    list.parkedArrays.clear();
}

void PushChain(GCReleaseList* list, RValue* cell)
{
    cell->ptr = list->chainFirst;
    list->chainFirst = cell;
    if (!list->chainLast) list->chainLast = cell;
    ++list->chainCount;
}

int64_t CollectorThreadMain(Thread* self)
{
    GCThreadShared& t = g_GCThread;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s_wakeMutex);
            s_wakeCv.wait(lock, [&] { return self->StopRequested() || BatchPendingOnThread(); });
        }
        if (self->StopRequested()) break;  // a stop drains the batches first (GC_StopThread)
        const int64_t t0 = GC_NowMicros();
        if (t.deleteParked) DeleteParkedArraysOnThread(t.releaseList);
        for (uint32_t i = 0; i < t.publishedSize; ++i) GC_DestroyOnGCThread(t.batch[i], &t.releaseList);
        t.collectionTime.store(GC_NowMicros() - t0, std::memory_order_relaxed);
        t.batchesDone.fetch_add(1, std::memory_order_release);
    }
    return 0;
}

}  // namespace

bool GC_ThreadBatchPending()
{
    return g_GCThread.batchesDone.load(std::memory_order_acquire) != g_GCThread.batchesRequested.load(std::memory_order_relaxed);
}

void GC_WaitForThread()
{
    while (GC_ThreadBatchPending()) std::this_thread::yield();
}

void GC_PublishBatch()
{
    GCThreadShared& t = g_GCThread;
    if (t.batch.empty()) {
        t.collectionTime.store(0, std::memory_order_relaxed);
        return;
    }
    t.publishedSize = static_cast<uint32_t>(t.batch.size());
    t.batchesRequested.fetch_add(1, std::memory_order_release);
    Wake();
}

void GC_StartThread()
{
    GCThreadShared& t = g_GCThread;
    if (t.started.load(std::memory_order_acquire) || !g_GC.on) return;
    s_thread.stopRequested.store(0, std::memory_order_release);  // a record may be started again after a stop
    if (s_thread.Start(CollectorThreadMain, nullptr, "GC Thread", THREAD_KIND_NORMAL)) t.started.store(true, std::memory_order_release);
}

void GC_StopThread()
{
    GCThreadShared& t = g_GCThread;
    if (!t.started.load(std::memory_order_acquire)) return;
    GC_DrainThread();
    s_thread.RequestStop();
    Wake();
    s_thread.WaitForExit();
    t.started.store(false, std::memory_order_release);
}

void GC_DrainThread()
{
    GC_WaitForThread();
    GC_ProcessDecRefList();
}

void GC_DeleteParkedArrays()
{
    GC_WaitForThread();
    DeleteParkedArraysOnThread(g_GCThread.releaseList);
}

void GC_DestroyOnGCThread(QZObjectBase* obj, GCReleaseList* releaseList)
{
    const int32_t kind = obj->objectKind;
    obj->FreeToList(false, releaseList);
    // Plain kinds wait on the pending list of their kind until the main thread splices it.
    if (kind == OBJKIND_STRUCT || kind == OBJKIND_ACCESSOR || kind == OBJKIND_PROPERTY) {
        GCPendingList& p = g_GCThread.pending[kind];
        obj->poolPrev = nullptr;
        obj->poolNext = p.head;
        if (p.head) p.head->poolPrev = obj;
        else p.tail = obj;
        p.head = obj;
    }
}

void GC_ProcessDecRefList()
{
    GCThreadShared& t = g_GCThread;
    GC_WaitForThread();
    for (int kind = 0; kind < OBJKIND_COUNT; ++kind) {
        GCPendingList& p = t.pending[kind];
        if (!p.head) continue;
        ObjectRecycle_SpliceFront(kind, p.head, p.tail);
        p.head = p.tail = nullptr;
    }
    GCReleaseList& list = t.releaseList;
    for (size_t i = list.deferred.size(); i-- > 0;) {
        RValue* cell = list.deferred[i];
        switch (cell->kind & KIND_MASK) {
            case KIND_ARRAY:
                // The array itself is left to the collector.
                if (cell->arr) Array_DecRef(cell->arr);
                break;
            case KIND_STRING:
                if (cell->str) RefString_Release(cell->str);
                break;
            default: GC_DebugOutput("Invalid rval found in decref list\n"); break;
        }
        cell->kind = KIND_UNSET;
        cell->flags = 0;
        cell->i64 = 0;
        if (list.deferredReturn[i] == 1) PushChain(&list, cell);
    }
    if (list.chainFirst) RValueCellPool_SpliceRecycled(list.chainFirst, list.chainLast, list.chainCount);
    list.chainFirst = list.chainLast = nullptr;
    list.chainCount = 0;
    list.deferred.clear();
    list.deferredReturn.clear();
    for (void* memory : list.deferredFrees) MemoryManager_Free(memory);
    list.deferredFrees.clear();
    t.batch.clear();
    t.publishedSize = 0;
}

void GCReleaseList_DeferCell(GCReleaseList* list, RValue* cell, bool returnCell)
{
    list->deferred.push_back(cell);
    list->deferredReturn.push_back(returnCell ? 1 : 0);
}

void GCReleaseList_ReturnCell(GCReleaseList* list, RValue* cell) { PushChain(list, cell); }

void GCReleaseList_DeferFree(GCReleaseList* list, void* memory) { list->deferredFrees.push_back(memory); }

void GCReleaseList_ParkArray(GCReleaseList* list, QZObjectBase* array) { list->parkedArrays.push_back(array); }
