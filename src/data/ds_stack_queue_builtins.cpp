// The ds_stack_* and ds_queue_* built-ins.
#include "data/ds_builtins.h"
#include "data/ds_stack_queue.h"
#include "script/builtins.h"

namespace {

using Stacks = DsFamily<CDS_Stack, &DsState::stacks>;
using Queues = DsFamily<CDS_Queue, &DsState::queues>;

// Needs the index and at least one value, so a call with only the index takes the report path too.
// The values go on from left to right, which leaves the last argument on top: pushing 1, 2, 3
// makes the next pop give 3.
void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        DS_ReportNoStructure();
        return;
    }
    if (CDS_Stack* s = Stacks::At(argc, args))
        for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

// Pop fills taken only when it returns true, so taken is read on that path alone and then moved
// into result without a copy. With a bad index or an empty stack, result stays as the caller set
// it.
void F_DsStackPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue taken;
    CDS_Stack* s = Stacks::At(argc, args);
    if (s && s->Pop(&taken)) DS_ResultMove(result, &taken);
}

// Copies where F_DsStackPop moves, because the item stays on the stack and both values must remain
// valid.
void F_DsStackTop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Stack* s = Stacks::At(argc, args);
    if (const RValue* top = s ? s->Top() : nullptr) DS_CopyOut(&result, top);
}

// Arguments join the tail from left to right, so enqueuing 1, 2, 3 makes the next dequeue give 1.
void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;  // only the index: nothing, and nothing said
    if (CDS_Queue* q = Queues::At(argc, args))
        for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

// Same pattern as F_DsStackPop: taken is raw until Dequeue succeeds, and an empty queue leaves
// result alone.
void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue taken;
    CDS_Queue* q = Queues::At(argc, args);
    if (q && q->Dequeue(&taken)) DS_ResultMove(result, &taken);
}

// One body serves both ds_queue_head and ds_queue_tail, with the end chosen at compile time. The
// value is copied and stays queued; with a single value both ends give the same slot.
template <bool kTail>
void F_DsQueueEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* q = Queues::At(argc, args);
    if (const RValue* v = !q ? nullptr : kTail ? q->Tail() : q->Head()) DS_CopyOut(&result, v);
}

}  // namespace

void DsStack_RegisterBuiltins()
{
    Code_Function_Add("ds_stack_create", &Stacks::Create, 0, false);
    Code_Function_Add("ds_stack_destroy", &Stacks::Destroy, 1, false);
    Code_Function_Add("ds_stack_clear", &Stacks::Clear, 1, false);
    Code_Function_Add("ds_stack_copy", &Stacks::Copy, 2, false);
    Code_Function_Add("ds_stack_size", &Stacks::Size, 1, false);
    Code_Function_Add("ds_stack_empty", &Stacks::Empty, 1, false);
    // The count is -1 because the number of values varies; the handler checks argc itself.
    Code_Function_Add("ds_stack_push", &F_DsStackPush, -1, false);
    Code_Function_Add("ds_stack_pop", &F_DsStackPop, 1, false);
    Code_Function_Add("ds_stack_top", &F_DsStackTop, 1, false);
    Code_Function_Add("ds_stack_write", &Stacks::Write, 1, false);
    Code_Function_Add("ds_stack_read", &Stacks::Read, 2, false);
}

void DsQueue_RegisterBuiltins()
{
    Code_Function_Add("ds_queue_create", &Queues::Create, 0, false);
    Code_Function_Add("ds_queue_destroy", &Queues::Destroy, 1, false);
    Code_Function_Add("ds_queue_clear", &Queues::Clear, 1, false);
    Code_Function_Add("ds_queue_copy", &Queues::Copy, 2, false);
    Code_Function_Add("ds_queue_size", &Queues::Size, 1, false);
    Code_Function_Add("ds_queue_empty", &Queues::Empty, 1, false);
    Code_Function_Add("ds_queue_enqueue", &F_DsQueueEnqueue, -1, false);
    Code_Function_Add("ds_queue_dequeue", &F_DsQueueDequeue, 1, false);
    Code_Function_Add("ds_queue_head", &F_DsQueueEnd<false>, 1, false);
    Code_Function_Add("ds_queue_tail", &F_DsQueueEnd<true>, 1, false);
    Code_Function_Add("ds_queue_write", &Queues::Write, 1, false);
    Code_Function_Add("ds_queue_read", &Queues::Read, 2, false);
}
