#pragma once
// Track keys: the value one channel of a keyframe holds, one class per track kind (object kind 16).
// A keyframe keeps its keys in a channel map (anim/keyframe_store.h). Each key is bound to its data
// struct when constructed ("SequenceGraphicKeyframeData" and so on).
//
// Real and colour keys may shape their value with an animation curve: the curve embedded in the key
// (one in no table) when `curveEmbedded` is set and there is one, else the curve of the curve table
// at `curveIndex` (-1: none).
#include <cstdint>
#include <vector>

#include "anim/sequence_object.h"

class CAnimCurve;

// The key classes, one number each (the keyframe stores record which class they hold).
enum class SequenceKeyKind : int32_t {
    kAudio,
    kBool,
    kColour,
    kGraphic,
    kInstance,
    kMessageEvent,
    kMomentEvent,
    kParticle,
    kReal,
    kSequence,
    kSpriteFrames,
    kString,
    kText,
};

class CTrackKeyBase : public CSequenceBaseClass {
public:
    int32_t channel = -1;

    CTrackKeyBase();
    // Gives the key its data struct; each key class binds its own.
    virtual void BindProperties();
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kAudio;
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
    CAudioTrackKey();
    void BindProperties() override;
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kBool;
    bool value = false;
    CBoolTrackKey();
    void BindProperties() override;
};

// What real and colour keys share: the curve reference. The embedded curve belongs to the key:
// with the collector off it is deleted with it.
struct TrackKeyCurve {
    bool curveEmbedded = false;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;

    TrackKeyCurve() = default;
    ~TrackKeyCurve();
    TrackKeyCurve(const TrackKeyCurve&) = delete;
    TrackKeyCurve& operator=(const TrackKeyCurve&) = delete;
};

class CColorTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kColour;
    int32_t colour = -1;  // alpha in bits 24-31, red 0-7, green 8-15, blue 16-23
    TrackKeyCurve curve;
    CColorTrackKey();
    void BindProperties() override;
    // The curve table's curve at curveIndex and the embedded curve.
    bool Mark(uint32_t* markBits, int bitCount) override;
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kGraphic;
    int32_t spriteIndex = -1;
    CGraphicTrackKey();
    void BindProperties() override;
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kInstance;
    int32_t objectIndex = -1;
    CInstanceTrackKey();
    void BindProperties() override;
};

class CMessageEventKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kMessageEvent;
    // The message texts, in order (an entry read from a text offset of 0 is empty).
    std::vector<std::string> events;
    CMessageEventKey();
    void BindProperties() override;
};

// A moment key: the script member "event" (the real -1 until game preparation links the function
// named by `functionName` as a method value; the name is released then).
class CMomentEventKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kMomentEvent;
    OwnedText functionName;
    CMomentEventKey();
};

class CParticleTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kParticle;
    int32_t particleSystemIndex = -1;
    CParticleTrackKey();
    void BindProperties() override;
};

class CRealTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kReal;
    float value = 0;
    TrackKeyCurve curve;
    CRealTrackKey();
    void BindProperties() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kSequence;
    int32_t sequenceIndex = -1;
    CSequenceTrackKey();
    void BindProperties() override;
    // The sequence its index names.
    bool Mark(uint32_t* markBits, int bitCount) override;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kSpriteFrames;
    int32_t imageIndex = 0;
    CSpriteFramesTrackKey();
    void BindProperties() override;
};

class CStringTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kString;
    OwnedText value;
    CStringTrackKey();
    void BindProperties() override;
};

class CTextTrackKey : public CTrackKeyBase {
public:
    static constexpr SequenceKeyKind kKind = SequenceKeyKind::kText;
    OwnedText text;
    bool wrap = false;
    int32_t alignment = 0;  // horizontal alignment in the low byte, vertical in the next
    int32_t fontIndex = -1;
    CTextTrackKey();
    void BindProperties() override;
};

// The curve that a real or colour key names in the curve table (null when the index names none).
CAnimCurve* TrackKeyCurve_TableCurve(const TrackKeyCurve& curve);
