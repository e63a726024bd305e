#pragma once
// The walk over every key of one track type in a sequence's track tree: through the keyframes of
// the served tracks, the mask and subject lists of clip masks, the sequences that sequence-track
// keys name and every track's children. The creation of the instances and emitters a sequence
// instance owns and sequence_get_objects share it. While a key is handled, the track stack
// (anim/track_eval.h) holds its path: the played sequence (pushed by the caller), then each track,
// keyframe, key and nested sequence that leads to it, so a key reached along two paths is handled
// twice and found again by either path.
//
// Bounded as anim/track_eval.h says: a nested sequence already on the path or more than
// kSequenceNestingLimit levels deep is not entered, and at most kSequenceTreeLimit tracks and keys
// are visited; a refusal is said on the output console, naming `played`.
//
// Main thread only.
#include <cstdint>
#include <functional>

class CSequence;
class CSequenceBaseTrack;
class CTrackKeyBase;

void SequenceTrack_WalkKeys(const CSequence* played, CSequenceBaseTrack* first, int32_t servedType,
                            const std::function<void(CTrackKeyBase*)>& handle);
