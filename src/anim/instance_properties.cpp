// The script properties of sequence instances ("SequenceInstance") and evaluation nodes
// ("SequenceEvalNode").
#include <cmath>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_properties_common.h"
#include "anim/track_eval.h"
#include "core/console.h"
#include "core/value_convert.h"
#include "data/ds.h"

using namespace SequenceProps;

// Gives scripts access to sequence instances and to the evaluation nodes of their tracks, through
// two row tables that pair a name with a getter and, where writing is supported, a setter.
// Instance setters clean up the value before storing it. Node setters write the field and then,
// depending on the property, rebuild the local matrix or set bits in evaluatedMask. The hooks kept
// here let other code supply the element id and event data; without a hook those getters give -1.
// The object is created on the first call, so hooks can be set during static initialisation.
SequenceInstanceHooks& SequenceInstance_Hooks()
{
    static SequenceInstanceHooks hooks;
    return hooks;
}

namespace {

CSequenceInstance* Inst(QZObjectBase* o) { return static_cast<CSequenceInstance*>(o); }
TrackEvalNode* Node(QZObjectBase* o) { return static_cast<TrackEvalNode*>(o); }

// Node lists: the nodes from `first` along `next`.
void GetNodes(TrackEvalNode* first, RValue* out, int index)
{
    // Copied into a vector first, because GetArray needs the count and access by position, which a
    // linked list does not offer. A null `first` gives a count of 0.
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* n = first; n; n = n->next) nodes.push_back(n);
    GetArray(out, index, static_cast<int32_t>(nodes.size()), [&](RValue* e, int32_t i) { SetObject(e, nodes[static_cast<size_t>(i)]); });
}

// ---- SequenceInstance ----

void GetSequence(QZObjectBase* o, RValue* out, int index)
{
    if (!Scalar(index)) return;
    // The instance stores an index, so the sequence is looked up on each read. If the lookup finds
    // nothing, the script gets the bare number instead of a struct.
    CSequence* s = SequenceManager::GetSequence(Inst(o)->sequence);
    if (s) SetObject(out, s);
    else RValue_FromReal(out, Inst(o)->sequence);
}
void SetSequence(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    // Stays null in each rejected case; those only write to the console, and the instance then
    // keeps its former sequence.
    CSequence* s = nullptr;
    if (RValue_GetKind(v) == KIND_OBJECT) {
        if (!v->obj) DebugConsole->Output("sequence property - invalid sequence specified\n");
        else if (v->obj->objectKind != OBJKIND_SEQUENCE) DebugConsole->Output("sequence property - specified object is not a sequence\n");
        else s = static_cast<CSequence*>(v->obj);
    } else {
        // A value of another kind is taken as a sequence index and has to name an existing
        // sequence.
        s = SequenceManager::GetSequence(RValue_ToInt32(v));
        if (!s) DebugConsole->Output("sequence property - specified sequence does not exist\n");
    }
    if (!s) return;
    // Only the index is kept, not the pointer.
    Inst(o)->sequence = s->index;
    GC_WriteBarrier(o, s);
    DebugConsole->Output("setting sequence ID %d!!!\n", RValue_GetKind(v) == KIND_OBJECT ? s->index : RValue_ToInt32(v));
}

// Below 0 (or NaN) gives 0; at or beyond the sequence's length gives the length.
void SetHead(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    CSequenceInstance* inst = Inst(o);
    double x = RValue_ToReal(v);
    // Comparisons with NaN are false, so the negated form catches NaN as well as negative numbers;
    // `x < 0` would let NaN through.
    if (!(x >= 0)) x = 0;
    // With a length of 60, writing 75 stores 60. If the instance's sequence is not found there is
    // no upper limit.
    if (CSequence* s = SequenceManager::GetSequence(inst->sequence); s && x >= s->length) x = s->length;
    // Both positions move together, so a jump leaves no distance between the previous head and the
    // current one.
    inst->headPosition = inst->prevHeadPosition = static_cast<float>(x);
}
void SetDirection(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    const double x = RValue_ToReal(v);
    // Only the sign counts: 0.25 stores 1 and -3 stores -1. Zero and NaN match neither branch and
    // leave the direction alone.
    if (x > 0) Inst(o)->headDirection = 1;
    else if (x < 0) Inst(o)->headDirection = -1;
}

void GetActiveTracks(QZObjectBase* o, RValue* out, int index) { GetNodes(Inst(o)->activeTracks, out, index); }

void GetElementId(QZObjectBase* o, RValue* out, int index)
{
    if (!Scalar(index)) return;
    auto hook = SequenceInstance_Hooks().elementId;
    RValue_FromReal(out, hook ? hook(Inst(o)) : -1);
}
// The value is global and the object is ignored, so every instance reads the same one.
void GetAsyncLoad(QZObjectBase*, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, g_DS.asyncLoad);
}
void GetEventData(QZObjectBase*, RValue* out, int index)
{
    if (!Scalar(index)) return;
    auto hook = SequenceInstance_Hooks().eventData;
    RValue_FromReal(out, hook ? hook() : -1);
}

// Position and direction have setters of their own because the raw number must first be clamped or
// reduced to its sign.
const QZObjectBase::BuiltinMemberRow kInstanceRows[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetField<&CSequenceInstance::headPosition>, SetHead},
    {"headDirection", GetField<&CSequenceInstance::headDirection>, SetDirection},
    {"speedScale", GetField<&CSequenceInstance::speedScale>, SetField<&CSequenceInstance::speedScale>},
    {"volume", GetField<&CSequenceInstance::volume>, SetNotNegative<&CSequenceInstance::volume>},
    {"paused", GetField<&CSequenceInstance::paused>, nullptr},
    {"finished", GetField<&CSequenceInstance::finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

// ---- SequenceEvalNode ----

constexpr uint32_t kMarkMatrix = 0x4000 | 0x100 | 0x8000;
// Bits that SetColour adds to evaluatedMask after a whole colour has been written.
constexpr uint32_t kMarkColourMultiply = 0x400;
constexpr uint32_t kMarkColourAdd = 0x200;

// Gives -1 for a node without a track, so callers can compare types without a null check of their
// own.
int32_t TypeOf(const TrackEvalNode* n) { return n->track ? n->track->type : -1; }

// Transform fields: the local matrix is rebuilt from them (nothing is marked).
template <float TrackEvalNode::*Field>
void SetTransform(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    TrackEvalNode* n = Node(o);
    n->*Field = static_cast<float>(RValue_ToReal(v));
    // Starting from identity leaves no trace of the former matrix, so one written earlier through
    // "matrix" is lost as soon as a transform field is set. All seven fields go into the rebuild,
    // whichever of them changed.
    n->matrix = Matrix4::Identity();
    TrackEvalNode_BuildMatrix(n, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin, n->yorigin);
}

void GetMatrix(QZObjectBase* o, RValue* out, int index)
{
    const Matrix4& m = Node(o)->matrix;
    GetArray(out, index, 16, [&](RValue* e, int32_t i) { RValue_FromReal(e, m[i]); });
}
void SetMatrix(QZObjectBase* o, const RValue* v, int index)
{
    TrackEvalNode* n = Node(o);
    if (index == ARRAY_INDEX_WHOLE) {
        const RefDynamicArrayOfRValue* a = RValue_GetKind(v) == KIND_ARRAY ? v->arr : nullptr;
        // All checks come before the first element is stored, so a wrong array leaves the matrix
        // untouched.
        if (!a || Array_Length(a) != 16 || !a->items) {
            Error_Report("Invalid array passed to matrix property");
            return;
        }
        for (int i = 0; i < 16; ++i) n->matrix[i] = static_cast<float>(RValue_ToReal(&a->items[i]));
    } else {
        // A single element is written in place, with 0 to 15 as the valid range.
        if (index < 0 || index > 15) {
            Error_Report("Trying to access index %d from an array with 16 elements", index);
            return;
        }
        n->matrix[index] = static_cast<float>(RValue_ToReal(v));
    }
    // Reached by whole and single writes alike; the error paths have returned before it.
    n->evaluatedMask |= kMarkMatrix;
}

// Node colours are red, green, blue, alpha; scripts see [alpha, red, green, blue].
constexpr int kScriptToNode[4] = {3, 0, 1, 2};

// The colour is a pointer to a float[4] member, so the multiply and add colours share this body.
// Script index 0 reads c[3], the alpha, and index 1 reads c[0], the red.
template <float (TrackEvalNode::*Colour)[4]>
void GetColour(QZObjectBase* o, RValue* out, int index)
{
    const float* c = Node(o)->*Colour;
    GetArray(out, index, 4, [&](RValue* e, int32_t i) { RValue_FromReal(e, c[kScriptToNode[i]]); });
}
// Accepts one component by index, an array of four, or one packed number. `arrayError` is the
// message for a wrong array, since the template does not know the property's name.
template <float (TrackEvalNode::*Colour)[4], uint32_t Mark>
void SetColour(QZObjectBase* o, const RValue* v, int index, const char* arrayError)
{
    TrackEvalNode* n = Node(o);
    float* c = n->*Colour;
    if (index != ARRAY_INDEX_WHOLE) {
        if (index < 0 || index > 3) {
            Error_Report("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        c[kScriptToNode[index]] = static_cast<float>(RValue_ToReal(v));
        return;
    }
    if (RValue_GetKind(v) == KIND_ARRAY) {
        const RefDynamicArrayOfRValue* a = v->arr;
        // Checked before the loop, so a wrong array changes no component.
        if (!a || Array_Length(a) != 4 || !a->items) {
            Error_Report("%s", arrayError);
            return;
        }
        for (int i = 0; i < 4; ++i) c[kScriptToNode[i]] = static_cast<float>(RValue_ToReal(&a->items[i]));
    } else {
        // Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
        const auto packed = static_cast<uint32_t>(RValue_ToInt32(v));
        // The shifts are in script order. 0x40FF0000 gives alpha 64/255, about 0.251, then red 1,
        // green 0 and blue 0.
        const int shifts[4] = {24, 16, 8, 0};
        for (int i = 0; i < 4; ++i) c[kScriptToNode[i]] = static_cast<float>(((packed >> shifts[i]) & 0xFFu) / 255.0);
    }
    n->evaluatedMask |= Mark;
}
void SetMultiply(QZObjectBase* o, const RValue* v, int index)
{
    SetColour<&TrackEvalNode::colormultiply, kMarkColourMultiply>(o, v, index, "Invalid array passed to colorMultiply property");
}
void SetAdd(QZObjectBase* o, const RValue* v, int index)
{
    SetColour<&TrackEvalNode::coloradd, kMarkColourAdd>(o, v, index, "Invalid array passed to colorAdd property");
}

// Values of one track type: the type's field, or the default on other nodes.
template <int32_t Type, auto Field, int Default>
void GetTyped(QZObjectBase* o, RValue* out, int index)
{
    if (!Scalar(index)) return;
    TrackEvalNode* n = Node(o);
    // Asking a node of the wrong type is no error: "spriteIndex" on an audio node reads -1, and
    // "instanceID" on a node that is not an instance track reads -4.
    RValue_FromReal(out, TypeOf(n) == Type ? static_cast<double>(n->*Field) : Default);
}
// Text-node spacing and frame size: set and marked on text nodes only.
template <float TrackEvalNode::*Field, int32_t Property>
void SetText(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    TrackEvalNode* n = Node(o);
    // On other nodes the write is dropped without a message.
    if (TypeOf(n) != TRACK_TEXT) return;
    n->*Field = static_cast<float>(RValue_ToReal(v));
    // Both frame size rows pass the same property, so writing the width or the height marks the
    // frame size as a whole.
    n->evaluatedMask |= SequenceProperty_Bit(Property);
}

void GetNodeSequence(QZObjectBase* o, RValue* out, int index)
{
    if (!Scalar(index)) return;
    TrackEvalNode* n = Node(o);
    // Nodes of other types pass null, whatever their `sequence` field holds.
    SetObject(out, TypeOf(n) == TRACK_SEQUENCE ? n->sequence : nullptr);
}
void GetTrack(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) SetObject(out, Node(o)->track);
}
void GetParent(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) SetObject(out, Node(o)->parent);
}
// For a node, "activeTracks" is its list of children, linked by `next` like the instance's own
// list.
void GetChildren(QZObjectBase* o, RValue* out, int index) { GetNodes(Node(o)->firstChild, out, index); }

// For floats that do not enter the matrix, so the setter has nothing to rebuild.
#define NODE_FLOAT(name, field)                                                \
    {                                                                          \
        name, GetField<&TrackEvalNode::field>, SetField<&TrackEvalNode::field> \
    }
// For the seven fields that make up the local matrix; use this and not NODE_FLOAT for them, or the
// matrix would keep the old value.
#define NODE_TRANSFORM(name, field)                                                \
    {                                                                              \
        name, GetField<&TrackEvalNode::field>, SetTransform<&TrackEvalNode::field> \
    }
// The getter gives -1 on nodes that are not text, matching the setter, which ignores them.
#define NODE_TEXT(name, field, property)                                                                \
    {                                                                                                   \
        name, GetTyped<TRACK_TEXT, &TrackEvalNode::field, -1>, SetText<&TrackEvalNode::field, property> \
    }

// Both spellings of the colour names lead to the same functions and so to the same field. The
// names are what scripts see, and their capitals are not uniform: "imageindex" stands beside
// "spriteIndex".
const QZObjectBase::BuiltinMemberRow kNodeRows[] = {
    NODE_TRANSFORM("posx", posx),
    NODE_TRANSFORM("posy", posy),
    NODE_TRANSFORM("rotation", rotation),
    NODE_TRANSFORM("scalex", scalex),
    NODE_TRANSFORM("scaley", scaley),
    NODE_TRANSFORM("xorigin", xorigin),
    NODE_TRANSFORM("yorigin", yorigin),
    NODE_FLOAT("gain", gain),
    NODE_FLOAT("pitch", pitch),
    NODE_FLOAT("falloff", falloff),
    NODE_FLOAT("imageindex", imageindex),
    NODE_FLOAT("imagespeed", imagespeed),
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<&TrackEvalNode::colormultiply>, SetMultiply},
    {"colourmultiply", GetColour<&TrackEvalNode::colormultiply>, SetMultiply},
    {"coloradd", GetColour<&TrackEvalNode::coloradd>, SetAdd},
    {"colouradd", GetColour<&TrackEvalNode::coloradd>, SetAdd},
    {"spriteIndex", GetTyped<TRACK_GRAPHIC, &TrackEvalNode::spriteIndex, -1>, nullptr},
    {"emitterIndex", GetTyped<TRACK_AUDIO, &TrackEvalNode::emitterIndex, -1>, nullptr},
    {"soundIndex", GetTyped<TRACK_AUDIO, &TrackEvalNode::soundIndex, -1>, nullptr},
    {"instanceID", GetTyped<TRACK_INSTANCE, &TrackEvalNode::instanceID, -4>, nullptr},
    {"sequenceID", GetTyped<TRACK_SEQUENCE, &TrackEvalNode::sequenceID, -1>, nullptr},
    {"sequence", GetNodeSequence, nullptr},
    NODE_TEXT("frameSizeX", frameSizeX, SEQPROP_FRAME_SIZE),
    NODE_TEXT("frameSizeY", frameSizeY, SEQPROP_FRAME_SIZE),
    NODE_TEXT("characterSpacing", characterSpacing, SEQPROP_CHARACTER_SPACING),
    NODE_TEXT("lineSpacing", lineSpacing, SEQPROP_LINE_SPACING),
    NODE_TEXT("paragraphSpacing", paragraphSpacing, SEQPROP_PARAGRAPH_SPACING),
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};

}  // namespace

namespace SequenceStructs {
SequenceStructType sequenceInstance{"SequenceInstance", "SequenceInstancePrototype", kInstanceRows, RowCount(kInstanceRows), nullptr};
SequenceStructType evalNode{"SequenceEvalNode", "SequenceEvalNodePrototype", kNodeRows, RowCount(kNodeRows), nullptr};
}  // namespace SequenceStructs
