// The ds_stack_* and ds_queue_* built-ins.
#include "data/ds_builtins.h"
#include "data/ds_stack_queue.h"
#include "script/builtins.h"

namespace {

// ---- stack -----------------------------------------------------------------------------------------

CDS_Stack* Stack(int argc, RValue* args) { return DS_ArgStructure(g_DS.stacks, argc, args); }

void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { DS_ResultReal(result, g_DS.stacks.Insert(new CDS_Stack)); }
void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DS_DestroyAt(g_DS.stacks, argc, args); }

void F_DsStackClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Stack* s = Stack(argc, args)) s->Clear();
}

void F_DsStackCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Stack* s = Stack(argc, args);
    const CDS_Stack* source = s ? DS_ArgStructure(g_DS.stacks, argc, args, 1) : nullptr;
    if (source) s->Assign(*source);
}

void F_DsStackSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Stack* s = Stack(argc, args)) DS_ResultReal(result, s->Size());
}

void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Stack* s = Stack(argc, args)) DS_ResultReal(result, s->Empty() ? 1.0 : 0.0);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        DS_ReportNoStructure();
        return;
    }
    if (CDS_Stack* s = Stack(argc, args))
        for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue taken;
    CDS_Stack* s = Stack(argc, args);
    if (s && s->Pop(&taken)) DS_ResultMove(result, &taken);
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Stack* s = Stack(argc, args);
    if (const RValue* top = s ? s->Top() : nullptr) DS_CopyOut(&result, top);
}

void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Stack* s = Stack(argc, args)) DS_ResultText(result, s->WriteText());
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Stack* s = Stack(argc, args)) s->ReadText(Arg_GetString(argc, args, 1), DS_ArgLegacy(argc, args));
}

// ---- queue -----------------------------------------------------------------------------------------

CDS_Queue* Queue(int argc, RValue* args) { return DS_ArgStructure(g_DS.queues, argc, args); }

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { DS_ResultReal(result, g_DS.queues.Insert(new CDS_Queue)); }
void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DS_DestroyAt(g_DS.queues, argc, args); }

void F_DsQueueClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Queue* q = Queue(argc, args)) q->Clear();
}

void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* q = Queue(argc, args);
    const CDS_Queue* source = q ? DS_ArgStructure(g_DS.queues, argc, args, 1) : nullptr;
    if (source) q->Assign(*source);
}

void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Queue* q = Queue(argc, args)) DS_ResultReal(result, q->Size());
}

void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Queue* q = Queue(argc, args)) DS_ResultReal(result, q->Empty() ? 1.0 : 0.0);
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;
    if (CDS_Queue* q = Queue(argc, args))
        for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue taken;
    CDS_Queue* q = Queue(argc, args);
    if (q && q->Dequeue(&taken)) DS_ResultMove(result, &taken);
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* q = Queue(argc, args);
    if (const RValue* v = q ? q->Head() : nullptr) DS_CopyOut(&result, v);
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* q = Queue(argc, args);
    if (const RValue* v = q ? q->Tail() : nullptr) DS_CopyOut(&result, v);
}

void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Queue* q = Queue(argc, args)) DS_ResultText(result, q->WriteText());
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Queue* q = Queue(argc, args)) q->ReadText(Arg_GetString(argc, args, 1), DS_ArgLegacy(argc, args));
}

}  // namespace

void DsStack_RegisterBuiltins()
{
    Code_Function_Add("ds_stack_create", &F_DsStackCreate, 0, false);
    Code_Function_Add("ds_stack_destroy", &F_DsStackDestroy, 1, false);
    Code_Function_Add("ds_stack_clear", &F_DsStackClear, 1, false);
    Code_Function_Add("ds_stack_copy", &F_DsStackCopy, 2, false);
    Code_Function_Add("ds_stack_size", &F_DsStackSize, 1, false);
    Code_Function_Add("ds_stack_empty", &F_DsStackEmpty, 1, false);
    Code_Function_Add("ds_stack_push", &F_DsStackPush, -1, false);
    Code_Function_Add("ds_stack_pop", &F_DsStackPop, 1, false);
    Code_Function_Add("ds_stack_top", &F_DsStackTop, 1, false);
    Code_Function_Add("ds_stack_write", &F_DsStackWrite, 1, false);
    Code_Function_Add("ds_stack_read", &F_DsStackRead, 2, false);
}

void DsQueue_RegisterBuiltins()
{
    Code_Function_Add("ds_queue_create", &F_DsQueueCreate, 0, false);
    Code_Function_Add("ds_queue_destroy", &F_DsQueueDestroy, 1, false);
    Code_Function_Add("ds_queue_clear", &F_DsQueueClear, 1, false);
    Code_Function_Add("ds_queue_copy", &F_DsQueueCopy, 2, false);
    Code_Function_Add("ds_queue_size", &F_DsQueueSize, 1, false);
    Code_Function_Add("ds_queue_empty", &F_DsQueueEmpty, 1, false);
    Code_Function_Add("ds_queue_enqueue", &F_DsQueueEnqueue, -1, false);
    Code_Function_Add("ds_queue_dequeue", &F_DsQueueDequeue, 1, false);
    Code_Function_Add("ds_queue_head", &F_DsQueueHead, 1, false);
    Code_Function_Add("ds_queue_tail", &F_DsQueueTail, 1, false);
    Code_Function_Add("ds_queue_write", &F_DsQueueWrite, 1, false);
    Code_Function_Add("ds_queue_read", &F_DsQueueRead, 2, false);
}
