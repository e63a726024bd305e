#pragma once
// The sequence chunk "SEQN" of the game data file (all fields 32-bit little-endian; a text is a
// string reference, 0 for none).
//
// SEQN: a word that is not read (written 1), the sequence count, one file offset per sequence (0
// for a sequence left at its defaults), then the records. Sequence record: name, loop mode,
// playback speed (float), speed type, length (float), x origin, y origin (integers), volume
// (float), the message keyframes (count, keyframes), the top-level tracks (count, track records),
// the event functions (count, then per entry the event slot and the function name), the moment
// keyframes (count, keyframes).
// Keyframe: frame (float), length (float), stretch, disabled, channel count, then one channel
// record per channel, each starting with its channel number. Message channel: n, then n texts.
// Moment channel: n (0 or 1), then the function name when n is 1.
// Track record: model name (two characters, then the track kind: "GMGraphicTrack" and the like),
// name, subtype, traits, creation-only, tag count G, owned-curve count U, child count H, then the G
// tags (kind; a link tag adds the target track id), the U owned curves (a text; "MVAnimCurve" is
// followed by an embedded curve, gamedata/acrv.h), the H child tracks, and for tracks with keys the
// keyframe part: padding to a multiple of 4 from the start of the file, the interpolation (real and
// colour tracks), the keyframe count and the keyframes. Channel records by track kind: graphic
// sprite; audio sound, emitter, playback mode; real value (float), curve-embedded, curve index,
// [embedded curve]; colour packed colour, curve-embedded, curve index, [embedded curve]; bool a
// 32-bit word (its low byte is the value); string text; sequence index; sprite frames image index;
// instance object index; text text, wrap, alignment word, font; particle system index.
//
// A sprite's own sequence (gamedata/sprt.h) is a word that is not read (written 1) followed by a
// sequence record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/acrv.h"
#include "gamedata/writer.h"

namespace gamedata {

// One channel record. The fields a track kind does not use are not written.
struct SequenceKeyRecord {
    int32_t channel = 0;
    // graphic: sprite; audio: sound; sequence: sequence; sprite frames: image; instance: object;
    // particle: system; text: font.
    int32_t index = -1;
    int32_t emitter = -1, playbackMode = 0;        // audio
    float value = 0;                               // real
    int32_t colour = -1;                           // colour
    uint32_t boolWord = 0;                         // bool
    std::string text;                              // string value, text key text (empty: reference 0)
    int32_t wrap = 0, alignment = 0;               // text
    int32_t curveIndex = -1;                       // real, colour
    std::optional<AnimCurveRecord> embeddedCurve;  // real, colour
    std::vector<std::string> events;               // message keys (an empty text: reference 0)
    std::string function;                          // moment keys (empty: no name, n = 0)
};

struct SequenceKeyframeRecord {
    float frame = 0, length = 1;
    bool stretch = false, disabled = false;
    std::vector<SequenceKeyRecord> channels;
};

struct SequenceTagRecord {
    int32_t kind = 0;  // 0 link (followed by target), 1 invisible, 2 disable, others: nothing more
    int32_t target = 0;
};

struct SequenceOwnedCurveRecord {
    std::string kind = "MVAnimCurve";  // any other text is written alone
    AnimCurveRecord curve;
};

struct SequenceTrackRecord {
    std::string model = "GMGroupTrack";
    std::string name;
    int32_t subType = 0, traits = 0;
    bool creationOnly = false;
    std::vector<SequenceTagRecord> tags;
    std::vector<SequenceOwnedCurveRecord> ownedCurves;
    std::vector<SequenceTrackRecord> children;
    int32_t interpolation = 0;  // real and colour tracks
    std::vector<SequenceKeyframeRecord> keyframes;
};

struct SequenceEventFunctionRecord {
    int32_t slot = 0;
    std::string function;  // empty: reference 0
};

struct SequenceRecord {
    std::string name;
    int32_t loopmode = 0;
    float playbackSpeed = 60;
    int32_t playbackSpeedType = 0;
    float length = 60;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    std::vector<SequenceKeyframeRecord> messages;
    std::vector<SequenceTrackRecord> tracks;
    std::vector<SequenceEventFunctionRecord> eventFunctions;
    std::vector<SequenceKeyframeRecord> moments;
};

// One entry per sequence index; an empty entry writes offset 0.
Chunk WriteSeqn(Writer& writer, const std::vector<std::optional<SequenceRecord>>& sequences);
// A sequence record at the end of a chunk.
void WriteSequenceRecord(Chunk& chunk, const SequenceRecord& sequence);

}  // namespace gamedata
