#pragma once
// Track evaluation: each step a playing sequence instance evaluates the track tree of its sequence
// at the head into a tree of evaluation nodes (TrackEvalNode, anim/sequence.h), accumulating world
// matrices and handing each keyed track to its type's evaluation. Parameter tracks (real, colour,
// bool, string) get no node: they write into their parent's node. Graphic and sequence tracks are
// evaluated here; audio, instance and particle tracks by the hooks the world installs, because
// they drive voices, instances and particle systems.
//
// Bounds of one played tree. A nested sequence already on the path to it (a sequence that contains
// itself through its sequence tracks, directly or through others) is not followed, and neither is
// one reached more than kSequenceNestingLimit levels deep. Depth is bounded: the walks go no deeper
// than kSequencePathLimit entries of the track stack (scripts can nest tracks in tracks without
// limit, or make a track its own child), so that they recurse a bounded number of times; the
// children of a track at the limit are left out. Breadth is bounded too: one instance's
// evaluation makes at most kSequenceTreeLimit nodes and visits at most that many tracks in one
// pass, and the walks over a sequence's keys (owned instances, emitters, sequence_get_objects)
// visit at most that many tracks and keys; the rest of the tree is left out. Each refusal says so
// on the output console, once per sequence and kind.
//
// Main thread only; SequenceTrackStack is shared by evaluation, drawing and the creation walks.
#include <cstdint>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "core/matrix.h"
#include "core/value_depth.h"

constexpr int32_t kSequenceNestingLimit = 32;
constexpr int32_t kSequenceTreeLimit = 16384;
constexpr int32_t kSequencePathLimit = VALUE_MAX_DEPTH;

enum class SequenceNestingFault : int32_t { kCycle = 0, kTooLarge = 1, kTooDeep = 2 };
// The console line of a refused nesting, once per sequence and kind (until game end):
// "Sequence \"<name>\" contains itself through its sequence tracks; the inner copy is left out",
// "Sequence \"<name>\" holds more than 16384 nested tracks and keys; the rest are left out" or
// "Sequence \"<name>\" nests its tracks more than 1024 deep; the deeper tracks are left out".
void Sequence_ReportNesting(SequenceNestingFault fault, const CSequence* sequence);

// Property ids (a parameter track's subType) and their bits in the node masks.
enum SequenceProperty : int32_t {
    SEQPROP_NONE = 0,
    SEQPROP_GAIN = 5,
    SEQPROP_PITCH = 6,
    SEQPROP_FALLOFF = 7,
    SEQPROP_ROTATION = 8,
    SEQPROP_BLEND_ADD = 9,
    SEQPROP_BLEND_MULTIPLY = 10,
    SEQPROP_MASK = 12,
    SEQPROP_SUBJECT = 13,
    SEQPROP_POSITION = 14,
    SEQPROP_SCALE = 15,
    SEQPROP_ORIGIN = 16,
    SEQPROP_IMAGE_SPEED = 17,
    SEQPROP_IMAGE_INDEX = 18,
    SEQPROP_FRAME_SIZE = 20,
    SEQPROP_CHARACTER_SPACING = 21,
    SEQPROP_LINE_SPACING = 22,
    SEQPROP_PARAGRAPH_SPACING = 23,
};
constexpr uint32_t SequenceProperty_Bit(int32_t id) { return id >= 0 && id < 32 ? 1u << id : 0u; }

// The property id of a track name (case-insensitive); 0 for none or an unknown name.
int32_t SequenceProperty_FromName(const char* name);

// What the evaluation needs of the layer element being played (filled by the world).
struct SequenceElementView {
    int32_t elementId = -1;
    int32_t layerId = -1;
    uint32_t dirtyMask = 0;  // property bits scripts changed on the element since its last evaluation
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float layerXOffset = 0, layerYOffset = 0;
};

// One type evaluation's arguments.
struct TrackEvalArgs {
    const SequenceElementView* element;
    CSequence* sequence;  // the sequence whose track this is
    CSequenceInstance* instance;
    TrackEvalNode* node;
    const Matrix4* world;
    CSequenceBaseTrack* track;
    float head, prevHead, direction;
};

// Installed by the world: the sprite's origin (false when the sprite does not exist), and the
// second type pass of audio, instance and particle tracks. Null entries do nothing.
struct SequenceEvalHooks {
    bool (*spriteOrigin)(int32_t sprite, float* xOrigin, float* yOrigin) = nullptr;
    void (*evaluateAudio)(const TrackEvalArgs& args) = nullptr;
    void (*evaluateInstance)(const TrackEvalArgs& args) = nullptr;
    void (*evaluateParticle)(const TrackEvalArgs& args) = nullptr;
};
SequenceEvalHooks& Sequence_EvalHooks();

// The path from the played sequence to the object being evaluated: each walk pushes what it
// enters and pops it when it leaves. Pop never goes below empty.
namespace SequenceTrackStack {
void Push(QZObjectBase* obj);
void Pop();
const std::vector<QZObjectBase*>& Path();
bool Contains(const QZObjectBase* obj);
void Clear();
// Whether a walk may go into the children of the track on top of the stack: false (said once for
// the sequence as kTooDeep) when the stack holds kSequencePathLimit entries.
bool RoomBelow(const CSequence* played);
}  // namespace SequenceTrackStack

namespace SequenceManager {
// Evaluates a sibling list of tracks (and their children) into the nodes of `slot` (matched by
// position among the evaluated tracks; created when missing). `world` is the incoming world
// matrix, restored before returning. Parameter values are recomputed only when the head moved
// from the node's last head or `force` is set; world matrices and the second type pass run always.
void EvaluateTrackList(const SequenceElementView& element, CSequence* sequence, CSequenceInstance* instance, TrackEvalNode** slot,
                       TrackEvalNode* parentNode, Matrix4& world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
                       float prevHead, float direction, bool force, int32_t depth = 0);
}  // namespace SequenceManager

// The parameter children of a track written into the node (mask: the properties the parent node
// leaves to this one).
void SequenceTrack_EvaluateParameterTracks(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node, uint32_t mask);
// matrix = matrix x T(-origin) x S(scale) x Rz(rotation) x T(position).
void TrackEvalNode_BuildMatrix(TrackEvalNode* node, float posx, float posy, float scalex, float scaley, float rotation, float xorigin,
                               float yorigin);
// A translation and a scale as matrices (z untouched).
Matrix4 Matrix_Translation(float x, float y);
Matrix4 Matrix_Scale(float x, float y);

// The local wrap of a position into a sequence by its loop mode (item of nested sequences and
// sprite sequences); `direction` is set when ping-pong turns, else left alone.
float Sequence_LocalWrap(const CSequence* sequence, float position, float* direction);
// Wraps into [0, length): length not above 0 gives 0.
float Sequence_WrapFloat(float value, float length);

// The image index of a sprite-frames track at sprite-sequence frame x, interpolated between its
// keys; -1 without a key there.
float SpriteFramesTrack_GetImageIndex(CSequenceSpriteFramesTrack* track, float x);
