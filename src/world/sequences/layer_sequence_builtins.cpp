// The layer_sequence_ built-ins that make and destroy sequence elements and drive their sequence
// instances (head, direction, speed scale, pause and play, and their queries).
#include <cmath>

#include "anim/sequence.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "script/value_holder.h"
#include "world/layers/layer.h"
#include "world/layers/layer_builtins.h"
#include "world/layers/layer_builtins_internal.h"
#include "world/sequences/sequence_player.h"

using namespace layersys;

namespace {

// A sequence struct, a name or an index: the sequence's index, or -1.
int32_t SequenceFromArgument(int argc, RValue* args, int i)
{
    const RValue* v = &args[i];
    // A struct counts only while the manager still returns that same object for its index. One
    // whose index now leads to another sequence, or to none, gives -1.
    if (RValue_GetKind(v) == KIND_OBJECT) {
        const QZObjectBase* obj = v->obj;
        if (!obj || obj->objectKind != OBJKIND_SEQUENCE) return -1;
        const auto* s = static_cast<const CSequence*>(obj);
        return SequenceManager::GetSequence(s->index) == s ? s->index : -1;
    }
    if (RValue_GetKind(v) == KIND_STRING) return Sequence_FindByName(Arg_GetString(argc, args, i));
    const int32_t index = Arg_GetInt32(argc, args, i);
    return Sequence_Exists(index) ? index : -1;
}

// The element of argument 0 after the preset and the count check, or null.
CLayerSequenceElement* Element(RValue& result, int argc, RValue* args, double preset, int count)
{
    // The preset is written before any check, so whichever step fails, it is left as the
    // built-in's answer. The callers rely on this and simply return on null.
    Layer_Preset(result, preset);
    if (!Layer_CountIs(argc, count, g_pCurrentBuiltinName)) return nullptr;
    return Layer_ElementArg<CLayerSequenceElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_SEQUENCE);
}

// The element's sequence instance, or null.
CSequenceInstance* Instance(RValue& result, int argc, RValue* args, double preset, int count, CLayerSequenceElement** element = nullptr)
{
    CLayerSequenceElement* e = Element(result, argc, args, preset, count);
    // Handed out even when null, and also when the element exists but its instance does not;
    // callers test the returned instance before they use the element.
    if (element) *element = e;
    return e ? SequenceManager::GetInstance(e->instanceIndex) : nullptr;
}

void StructResult(RValue& result, QZObjectBase* obj)
{
    // The result already holds the preset, and whatever it holds is released before the object
    // takes its place.
    RValue_Free(&result);
    RValue_InitObject(&result, obj);
}

}  // namespace

void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 4, "layer_sequence_create")) return;
    CLayerSet* room = Layer_TargetRoom();
    CLayer* layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Error_Report("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    // Layer and sequence are both checked before the element is allocated, so no failure path has
    // a record to hand back. Either failure reports an error and leaves -1.
    const int32_t sequence = SequenceFromArgument(argc, args, 3);
    if (sequence < 0) {
        Error_Report("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* e = CLayerManager::AllocSequenceElement();
    e->x = static_cast<float>(Arg_GetReal(argc, args, 1));
    e->y = static_cast<float>(Arg_GetReal(argc, args, 2));
    e->sequenceIndex = sequence;
    // Replaces the preset with what Layer_AddElement returns for the new element.
    Layer_Preset(result, Layer_AddElement(room, layer, e));
}

void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, "layer_sequence_destroy")) return;
    CLayerSet* room = Layer_TargetRoom();
    if (!room) return;
    const int32_t id = Arg_GetInt32(argc, args, 0);
    // The event is performed while the element is still in the room, since its instance is found
    // through the element. The removal has to stay after it. The built-in's answer is -1 on
    // success too.
    CLayerElement* e = CLayerManager::GetElementFromID(room, id);
    if (e && e->kind == LAYER_ELEMENT_SEQUENCE)
        SequenceManager::PerformInstanceEvent(SequenceManager::GetInstance(static_cast<CLayerSequenceElement*>(e)->instanceIndex), 1, 0);
    CLayerManager::RemoveElement(room, id, true, false);
}

void F_LayerSequenceHeadPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerSequenceElement* e = nullptr;
    CSequenceInstance* inst = Instance(result, argc, args, -1, 2, &e);
    if (!inst) return;
    float p = Arg_GetFloat(argc, args, 1);
    // Written as a negated comparison so that NaN also ends up at 0, not just negative positions.
    if (!(p > 0)) p = 0;
    // The upper limit is the length itself: with length 100, 150 becomes 100 and 40 stays. If the
    // sequence can't be found, only the lower limit holds.
    if (const CSequence* s = SequenceManager::GetSequence(inst->sequence); s && !(s->length > p)) p = s->length;
    // Both heads are set to the same place, so the jump leaves no distance between the previous
    // and the current position. The element is flagged only when one of them really changes.
    if (p != inst->headPosition || p != inst->prevHeadPosition) {
        inst->headPosition = inst->prevHeadPosition = p;
        e->changeFlags |= 0x4000000;
    }
}

void F_LayerSequenceHeadDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* inst = Instance(result, argc, args, -1, 2);
    if (!inst) return;
    // Only the sign counts: -3 stores -1 and 0.5 stores 1. Zero keeps the present direction, and
    // so does a string, which is taken as 0 without being converted.
    const double d = RValue_GetKind(&args[1]) == KIND_STRING ? 0 : Arg_GetReal(argc, args, 1);
    if (d > 0) inst->headDirection = 1;
    else if (d < 0) inst->headDirection = -1;
}

void F_LayerSequenceSpeedScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The scale is stored as given, with no limit on sign or size.
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 2)) inst->speedScale = Arg_GetFloat(argc, args, 1);
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 1)) SequenceInstance_Pause(inst);
}

void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* inst = Instance(result, argc, args, -1, 1);
    if (!inst) return;
    SequenceInstance_Play(inst);
    // An instance that has not finished goes on from where its head stands. A finished one is
    // rewound to the end it plays from, and its finished mark is cleared.
    if (!inst->finished) return;
    if (inst->headDirection < 0) {
        // Playing backwards starts one unit before the length: 59 for a length of 60. If the
        // sequence can't be found the head stays put, but the finished mark is still cleared
        // below.
        if (const CSequence* s = SequenceManager::GetSequence(inst->sequence)) inst->headPosition = inst->prevHeadPosition = s->length - 1;
    } else {
        inst->headPosition = inst->prevHeadPosition = 0;
    }
    inst->finished = false;
}

void F_LayerSequenceGetHeadPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 1)) Layer_Preset(result, inst->headPosition);
}

void F_LayerSequenceGetHeadDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset is 1 here, unlike the -1 of the other queries, because -1 is a real direction. A
    // missing element or instance therefore reads as forwards.
    if (CSequenceInstance* inst = Instance(result, argc, args, 1, 1)) Layer_Preset(result, inst->headDirection);
}

void F_LayerSequenceGetSpeedScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 1)) Layer_Preset(result, inst->speedScale);
}

void F_LayerSequenceIsPaused(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Gives 1 or 0 for an instance that is found and leaves -1 when there is none, so a caller can
    // tell a missing element from one that is not paused.
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 1)) Layer_Preset(result, inst->paused ? 1 : 0);
}

void F_LayerSequenceIsFinished(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 1)) Layer_Preset(result, inst->finished ? 1 : 0);
}

void F_LayerSequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* inst = Instance(result, argc, args, -1, 1);
    // The length belongs to the sequence, not the instance, so -1 remains if the element, its
    // instance or the sequence is missing.
    if (const CSequence* s = inst ? SequenceManager::GetSequence(inst->sequence) : nullptr) Layer_Preset(result, s->length);
}

void F_LayerSequenceGetSequence(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* inst = Instance(result, argc, args, -1, 1);
    // On success the result is the sequence object itself, not its index; on failure it stays the
    // number -1, so the kind of the value tells the two apart.
    if (CSequence* s = inst ? SequenceManager::GetSequence(inst->sequence) : nullptr) StructResult(result, s);
}

void F_LayerSequenceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Gives the live instance object the other built-ins here read and change, or the number -1
    // when the element has none.
    if (CSequenceInstance* inst = Instance(result, argc, args, -1, 1)) StructResult(result, inst);
}
