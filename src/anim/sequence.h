#pragma once
// Sequences (object kind 8, struct "Sequence"): authored animations made of a tree of tracks, with
// their message and moment keyframes and their event functions; sequence instances (kind 9, struct
// "SequenceInstance"), the state of a sequence playing on a layer element; evaluation nodes (kind
// 18, "SequenceEvalNode"), the evaluated state of one track of a playing instance; and the tables
// of sequences and sequence instances (anim/sequence_state.h).
//
// A sequence's script members "event_create", "event_destroy", "event_clean_up", "event_step",
// "event_step_begin", "event_step_end", "event_async_system" and "event_broadcast_message" start as
// the real -1; game preparation sets them to method values of the event functions the game data
// names (Sequence_BindEventFunctions), and scripts may replace them.
//
// Ownership: a sequence owns its two stores and its top-level tracks, a sequence instance its
// evaluation nodes; with the collector off they are deleted with it, else left to the collector.
//
// Main thread only.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "anim/keyframe_store.h"
#include "anim/sequence_object.h"
#include "core/game_file_cursor.h"
#include "core/matrix.h"

class CSequenceBaseTrack;

// Event slots of the event functions (their member names in Sequence_EventMemberName).
enum SequenceEventSlot : int32_t {
    SEQ_EVENT_CREATE = 0,
    SEQ_EVENT_DESTROY = 1,
    SEQ_EVENT_CLEAN_UP = 2,
    SEQ_EVENT_STEP = 3,
    SEQ_EVENT_STEP_BEGIN = 4,
    SEQ_EVENT_STEP_END = 5,
    SEQ_EVENT_ASYNC_SYSTEM = 6,
    SEQ_EVENT_SLOTS = 7,
};
// The member of an event slot ("event_create" .. "event_async_system"); null outside 0 .. 6.
const char* Sequence_EventMemberName(int32_t slot);

enum SequenceLoopMode : int32_t { SEQ_LOOP_ONCE = 0, SEQ_LOOP = 1, SEQ_LOOP_PINGPONG = 2 };

class CSequence : public CSequenceBaseClass {
public:
    int32_t index = 0;
    OwnedText name;
    int32_t loopmode = SEQ_LOOP_ONCE;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;  // 0 frames per second, 1 frames per game frame
    float length = 0;
    float xorigin = 0, yorigin = 0;
    float volume = 1.0f;
    bool fromGameData = false;
    CKeyFrameStore<CMessageEventKey>* messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey>* momentKeyframes;
    CSequenceBaseTrack* firstTrack = nullptr;  // top-level tracks, linked through next / previous
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t eventFunctionCount = 0;
    HashMap eventFunctions{128};  // event slot -> function index, linked at game preparation

    CSequence();
    ~CSequence() override;
    // The two stores and every top-level track.
    bool Mark(uint32_t* markBits, int bitCount) override;

    // Links a track in at the front of the top-level list (the game data's order reversed).
    void PushTrackFront(CSequenceBaseTrack* track);

    // Fills the sequence from a sequence record at the cursor (anim/sequence_reader.cpp): name,
    // loop mode, speed, length, origin, volume, message keyframes, tracks, event functions, moment
    // keyframes. A malformed record fails the cursor (a message naming the chunk and offset); what
    // was read before the fault stays.
    void Load(GameFileCursor record);
};

// The evaluated state of one track of a playing sequence instance: the node tree mirrors the
// evaluated tracks (anim/track_eval.h). `matrix` is the local transform (row vectors, translation
// in the last row); the masks hold bit 1 << p for property id p (anim/track_eval.h).
class TrackEvalNode : public CSequenceBaseClass {
public:
    CSequenceBaseTrack* track = nullptr;
    Matrix4 matrix{};
    float lastHead = -1.0f;
    uint8_t valueFlags = 0;  // 1 x origin and 2 y origin set from outside, 4 image speed, 8 image index
    uint32_t creationMask = 0;
    uint32_t evaluatedMask = 0;
    float posx = 0, posy = 0;
    float rotation = 0;
    float scalex = 1, scaley = 1;
    float colormultiply[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    float coloradd[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1, falloff = 0;
    float imageindex = 0;
    float imagespeed = 1;
    float imagePosition = 0;  // image frames since the parent's key began; -1 none
    // Per track type: graphic, audio, instance and sequence tracks, and text parameters.
    int32_t spriteIndex = 0;
    int32_t emitterIndex = 0, soundIndex = 0;
    int32_t instanceID = 0;
    CSequence* sequence = nullptr;
    int32_t sequenceID = 0;
    float frameSizeX = 0, frameSizeY = 0;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    TrackEvalNode* next = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;

    TrackEvalNode();
    // With the collector off: the child nodes.
    ~TrackEvalNode() override;
    // The track, the next sibling and the first child.
    bool Mark(uint32_t* markBits, int bitCount) override;
};

// The objects that lead from a played sequence to one track key (sequence, tracks, keyframe, key,
// and through sequence tracks their keyframe, key and nested sequence): equal paths hold the same
// objects. Keys reached along two different paths get two instances or emitters.
using TrackPath = std::vector<QZObjectBase*>;
struct TrackPathHash {
    size_t operator()(const TrackPath& path) const;
};
// The instance an instance-track key drives: made by the sequence instance (owned) or handed in by
// an override (not owned); `overrideObject` replaces the key's object (-1 none).
struct TrackInstanceEntry {
    CInstanceTrackKey* key = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceId = -1;
    bool owned = true;
};
// The emitter an audio-track key plays through, its voice (-1 none) and the head direction the
// voice was started with.
struct TrackAudioEntry {
    int32_t voice = -1;
    int32_t direction = 1;
    int32_t emitter = -1;
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    int32_t index = -1;
    TrackEvalNode* activeTracks = nullptr;  // first node, linked through next
    int32_t sequence = -1;
    float headPosition = 0;
    float prevHeadPosition = 0;
    float headDirection = 1;
    float speedScale = 1;
    float volume = 1;
    bool paused = false;
    bool finished = false;
    bool ownedObjectsCreated = false;
    bool wrappedThisStep = false;
    int32_t cachedElementId = -1;
    int32_t nodeCount = 0;  // evaluation nodes made for this instance (bounded, anim/track_eval.h)
    std::unordered_map<TrackPath, TrackInstanceEntry, TrackPathHash> trackInstances;
    std::unordered_map<TrackPath, TrackAudioEntry, TrackPathHash> trackAudio;
    // Track id -> particle system made from the track's current key (-1 none), and the particle
    // asset it was made from (filled by the drawing of the element).
    std::unordered_map<int32_t, int32_t> trackParticleSystems;
    std::unordered_map<int32_t, int32_t> trackParticleKeys;

    CSequenceInstance();
    // With the collector off: every node of activeTracks.
    ~CSequenceInstance() override;
    // The sequence its index names and the first node.
    bool Mark(uint32_t* markBits, int bitCount) override;
};

// Installed by the world: what the instance properties read of the room and of the event being
// run ("elementID": the layer element of the current room that plays the instance, -1 none;
// "event_data": the broadcast message's map, -1 outside one). Null entries answer -1.
struct SequenceInstanceHooks {
    int32_t (*elementId)(CSequenceInstance* instance) = nullptr;
    double (*eventData)() = nullptr;
};
SequenceInstanceHooks& SequenceInstance_Hooks();

namespace SequenceManager {
// A new sequence or sequence instance in the first empty slot of its table (a collector root while
// the collector is on).
CSequence* CreateSequence();
CSequenceInstance* CreateInstance();
// The object in a slot; null for an index outside the table or an empty slot.
CSequence* GetSequence(int32_t index);
CSequenceInstance* GetInstance(int32_t index);
// A sequence in the table leaves it, then leaves the roots (collector on) or is deleted (off).
void DestroySequence(CSequence* sequence);
}  // namespace SequenceManager

bool Sequence_Exists(int32_t index);
// The index of the first sequence (slot order) named exactly `name`; -1 when none. Sequences
// without a name never match.
int32_t Sequence_FindByName(const char* name);
// The name; null when the index names no sequence or the sequence has none.
const char* Sequence_GetName(int32_t index);

// Game end: the sequence and sequence-instance tables are emptied (each object leaves the roots
// while the collector is on, or is deleted while it is off), then the curve table the same way;
// the refused nestings already said on the console are forgotten.
void Sequence_Shutdown();

// ---- the game data (anim/sequence_reader.cpp) ---------------------------------------------------
// "SEQN": a word not read, the sequence count N, N file offsets (0: a sequence left at its
// constructor values); sequence i goes to slot i of the table (sequences already in the table move
// past the chunk's). A malformed chunk (an unknown track model name, an offset outside the file, a
// record running past it, tracks nested deeper than kSequenceTrackDepthLimit) fails the load with a
// message naming the chunk and offset.
bool Sequence_LoadChunk(GameFileCursor chunk);
constexpr int32_t kSequenceTrackDepthLimit = 256;
// A sprite's own sequence: a free-standing sequence (in no table) read from the record at the
// cursor (a malformed record fails the cursor; what was read stays). Installed into the sprite
// reader by the world.
QZObjectBase* Sequence_ReadSpriteSequence(GameFileCursor record);

// Game preparation: each sequence's event functions become method values of its event members,
// and each moment keyframe's first key gets its function as its "event" member (a name that names
// no function leaves -1). Answers true.
bool Sequence_BindEventFunctions();
