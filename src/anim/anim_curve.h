#pragma once
// Animation curves: a named set of channels, each a function from a position in [0, 1] to a value,
// given by control points and an interpolation type (linear, Catmull-Rom or Bezier). Curves come
// from the game data ("ACRV"), embedded in sequence keys and tracks ("MVAnimCurve" records), or
// from scripts. Each channel keeps a list of samples, rebuilt from its points when they change
// (lazily, on the next evaluation), and evaluation interpolates linearly between samples.
//
// Script structs: "AnimationCurve" ("name", "channels"), "AnimationCurveChannel" ("name", "type",
// "iterations", "points"), "CurvePoint" ("posx", "value"); anim/anim_curve_properties.cpp.
//
// The curve table (g_Sequences.curves): a slot holds the curve whose `index` is that slot; curves
// not in the table (embedded in keys) have index -1. While the collector is on, a curve in the
// table is a collector root.
//
// Ownership: with the collector off a curve deletes its channels and a channel its points.
//
// Main thread only; Catmull-Rom sampling uses one shared scratch buffer.
#include <cstdint>
#include <vector>

#include "anim/sequence_object.h"
#include "core/game_file_cursor.h"

enum AnimCurveType : int32_t { ANIMCURVE_LINEAR = 0, ANIMCURVE_CATMULLROM = 1, ANIMCURVE_BEZIER = 2 };

class CCurvePoint : public CSequenceBaseClass {
public:
    float posx = 0;
    float value = 0;
    // Bezier handles, as offsets from the point: towards the previous point, towards the next.
    float inHandleX = 0, inHandleY = 0;
    float outHandleX = 0, outHandleY = 0;
    CCurvePoint();
};

struct CurveSample {
    float x, y;
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    OwnedText name;
    int32_t type = ANIMCURVE_LINEAR;   // 1 Catmull-Rom, 2 Bezier, any other value linear
    int32_t iterations = 16;           // samples per segment
    std::vector<CCurvePoint*> points;  // in the order given; nothing sorts them
    std::vector<CurveSample> samples;  // empty: stale

    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    // When a point changed after the channel's stamp: rebuilds the samples and takes over the
    // largest point stamp.
    void RecomputeStamp() override;

    // The value at x (clamped to [0, 1]). With fewer than two samples: the one sample's value, or 0.
    float Evaluate(float x);
    // Whether the samples must be rebuilt: none yet, or (at most once per change of the counter) a
    // point changed after the channel's stamp.
    bool NeedsRebuild();
    // Rebuilds the samples when they need it; the channel's stamp becomes the latest stamp handed
    // out (the samples are current as of then).
    void RefreshSamples();
    // Samples the points by type, then raises the stamp to the largest point stamp. Catmull-Rom and
    // Bezier channels of fewer than two points say so on the debug console and get no samples.
    void RebuildSamples();
    // Marks the samples stale (type, iterations or points changed).
    void Invalidate() { samples.clear(); }
};

class CAnimCurve : public CSequenceBaseClass {
public:
    int32_t index = -1;
    OwnedText name;
    std::vector<CAnimCurveChannel*> channels;
    bool fromGameData = false;

    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    // Both leave the curve table (and the collector's roots) when the curve is in it, then do what
    // the base does.
    void DetachWeakRefs() override;
    void Free(bool keepSmallMap) override;
    // Raises the stamp to the stamps of the changed channels.
    void RecomputeStamp() override;

    // Appends the samples of channel `channel` (rebuilt first when needed) to `row` as the points
    // (scaleX * x + offset, scaleY * y). Nothing for a channel the curve does not have.
    void AppendChannelSamples(int32_t channel, std::vector<CurveSample>& row, float offset, float scaleX, float scaleY);
};

// ---- the table ------------------------------------------------------------------------------------

// A new curve in the first empty slot (a collector root while the collector is on).
CAnimCurve* AnimCurve_Create();
bool AnimCurve_Exists(int32_t index);
CAnimCurve* AnimCurve_Get(int32_t index);
// The index of the first curve (slot order) named exactly `name`; -1 when none. Curves without a
// name never match.
int32_t AnimCurve_FindByName(const char* name);
// The name; null for an empty slot, an index outside the table, or a curve without a name.
const char* AnimCurve_GetName(int32_t index);
// Whether a slot holds exactly this curve.
bool AnimCurve_Contains(const CAnimCurve* curve);
// A curve in the table leaves it (its slot emptied once), then leaves the collector's roots while
// the collector is on or is deleted while it is off. A curve not in the table is left alone.
void AnimCurve_Destroy(CAnimCurve* curve);
// Takes a curve out of the table (and the roots, while the collector is on) without deleting it;
// false when it was not in the table.
bool AnimCurve_LeaveTable(CAnimCurve* curve);
// The same for a curve a track owns, looked for by address: a curve that already left the table
// may be gone, so it is not read unless the table holds it.
bool AnimCurve_LeaveTableOwned(CAnimCurve* curve);

// ---- the game data ------------------------------------------------------------------------------
// "ACRV": a word not read, a count, one file offset per curve; curve i goes to slot i (curves already
// in the table move to slots past the chunk's). Record: name (string reference), a word not read,
// the channel count, then the channels one after another: name, type, iterations, point count,
// then per point six 32-bit values (posx, value, inHandleX, inHandleY, outHandleX, outHandleY,
// floats copied bit for bit). A malformed chunk fails the load with a message naming the chunk and
// offset.
bool AnimCurve_LoadChunk(GameFileCursor chunk);
// An embedded curve record at the cursor ("MVAnimCurve" content: a word not read, the channel
// count, then channels as above); the cursor moves past it. `inTable`: the curve takes a slot of
// the table, else it stays free-standing (index -1). Null after a failed read.
CAnimCurve* AnimCurve_ReadEmbedded(GameFileCursor& cursor, bool inTable);
