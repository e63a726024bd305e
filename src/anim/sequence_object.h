#pragma once
// The common base of every script object of the sequence subsystem (sequences, sequence instances,
// tracks, keyframe stores, keyframes, keys, animation curves, their channels and points, and
// evaluation nodes), its change stamps, and the struct types through which scripts see them.
//
// Change stamps: every object carries `stamp`, the value the global change counter
// (g_Sequences.changeCounter) had when the object last changed, and `checkedStamp`, the counter
// when `stamp` was last refreshed from the objects below it. A new object takes the counter's
// value and advances it; MarkChanged does the same for an existing one. ChangedSince(s) asks
// whether the object, or anything below it, changed after stamp s: a container (a keyframe store,
// a keyframe, a curve, a channel) takes over the stamps of its changed children at most once per
// change of the counter, so caches that remember a stamp notice edits without comparing contents.
//
// Freeing: objects of this tree are deleted when the collector frees them (they never go onto the
// object base's recycle lists). Whether owners delete what they own when they are deleted depends
// on the collector switch (GC_IsOn): off, an owner deletes its parts; on, it leaves them to the
// collector. Each class states what it owns.
//
// Main thread only, except the destructors and FreeToList, which the collector thread may run.
#include <cstdint>
#include <optional>
#include <string>

#include "core/object.h"

// Object kinds of the subsystem's classes.
constexpr int32_t OBJKIND_SEQUENCE = 8;
constexpr int32_t OBJKIND_SEQUENCE_INSTANCE = 9;
constexpr int32_t OBJKIND_SEQUENCE_TRACK = 10;
constexpr int32_t OBJKIND_ANIMCURVE = 11;
constexpr int32_t OBJKIND_ANIMCURVE_CHANNEL = 12;
constexpr int32_t OBJKIND_ANIMCURVE_POINT = 13;
constexpr int32_t OBJKIND_KEYFRAME_STORE = 14;
constexpr int32_t OBJKIND_KEYFRAME = 15;
constexpr int32_t OBJKIND_TRACK_KEY = 16;
constexpr int32_t OBJKIND_SEQUENCE_EVAL_NODE = 18;

// An owned copy of a text, or none (a text offset of 0 in the game data).
using OwnedText = std::optional<std::string>;
inline const char* OwnedText_Get(const OwnedText& t) { return t ? t->c_str() : nullptr; }
inline OwnedText OwnedText_From(const char* text) { return text ? OwnedText(text) : std::nullopt; }

class CSequenceBaseClass : public QZObjectBase {
public:
    int32_t stamp = 0;
    int32_t checkedStamp = 0;

    // Object kind 0 until the subclass sets its own; registered with the collector; both stamps
    // take the counter's value, which then goes up by one.
    CSequenceBaseClass();
    ~CSequenceBaseClass() override = default;

    // Common freeing: the object's variables are released, then the object is deleted.
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    // Raises `stamp` to the stamps of the changed objects below this one; nothing in the base.
    virtual void RecomputeStamp() {}
    // Refreshes `stamp` (once per change of the counter), then answers s < stamp.
    bool ChangedSince(int32_t s);
    // Gives the object a new stamp; the counter's new value.
    int32_t MarkChanged();
};

// The current value of the change counter.
int32_t Sequence_ChangeCounter();

// A built-in struct type of the subsystem: its class and prototype names and its accessor rows.
// Each type has one shared prototype, made the first time an object of the type is bound and kept
// (a collector root) for the rest of the run.
struct SequenceStructType {
    const char* className;
    const char* prototypeName;
    const QZObjectBase::BuiltinMemberRow* rows;
    int rowCount;
    QZObjectBase* prototype;  // made on first use
};
// Gives the object the type's class name and links it to the type's prototype.
void SequenceStruct_Bind(QZObjectBase* obj, SequenceStructType& type);

// The struct types, with their rows: sequences and tracks (sequence_properties.cpp), keyframes
// (keyframe_properties.cpp), keys (key_properties.cpp), sequence instances and evaluation nodes
// (instance_properties.cpp), curves (anim_curve_properties.cpp).
namespace SequenceStructs {
extern SequenceStructType sequence;          // "Sequence"
extern SequenceStructType sequenceInstance;  // "SequenceInstance"
extern SequenceStructType track;             // "SequenceTrack"
extern SequenceStructType clipMaskTrack;     // "SequenceClipMaskTrack"
extern SequenceStructType realTrack;         // "SequenceRealTrack"
extern SequenceStructType colourTrack;       // "SequenceColourTrack"
extern SequenceStructType keyframe;          // "SequenceKeyframe"
extern SequenceStructType evalNode;          // "SequenceEvalNode"
extern SequenceStructType animCurve;         // "AnimationCurve"
extern SequenceStructType animCurveChannel;  // "AnimationCurveChannel"
extern SequenceStructType curvePoint;        // "CurvePoint"
// Key data structs, one per key class (the moment key shares the plain key's).
extern SequenceStructType keyData;              // "SequenceKeyframeData"
extern SequenceStructType audioKeyData;         // "SequenceAudioKeyframeData"
extern SequenceStructType boolKeyData;          // "SequenceBoolKeyframeData"
extern SequenceStructType colourKeyData;        // "SequenceColourKeyframeData"
extern SequenceStructType graphicKeyData;       // "SequenceGraphicKeyframeData"
extern SequenceStructType instanceKeyData;      // "SequenceInstanceKeyframeData"
extern SequenceStructType messageKeyData;       // "SequenceMessageEventKeyframeData"
extern SequenceStructType particleKeyData;      // "SequenceParticleKeyframeData"
extern SequenceStructType realKeyData;          // "SequenceRealKeyframeData"
extern SequenceStructType sequenceKeyData;      // "SequenceSequenceKeyframeData"
extern SequenceStructType spriteFramesKeyData;  // "SequenceSpriteFramesKeyframeData"
extern SequenceStructType stringKeyData;        // "SequenceStringKeyframeData"
extern SequenceStructType textKeyData;          // "SequenceTextKeyframeData"
}  // namespace SequenceStructs

// Keyframe stores share the struct prototype ("[[Object]]"); their class name.
constexpr const char* kKeyframeStoreClassName = "SequenceKeyframeStore";
