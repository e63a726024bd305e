// The struct types of sequences, sequence instances, tracks, keyframes, evaluation nodes and keys.
// Their script properties come with the property families of the sequence built-ins; until then
// the types carry their class and prototype names and no rows. (Curves: anim_curve_properties.cpp.)
#include "anim/sequence_object.h"

namespace SequenceStructs {

// Each type is a single object with static storage, named directly where it is needed: the
// BindProperties methods in sequence_track.cpp pass the same object for each track they bind.
SequenceStructType sequence{"Sequence", "SequencePrototype", nullptr, 0, nullptr};
SequenceStructType sequenceInstance{"SequenceInstance", "SequenceInstancePrototype", nullptr, 0, nullptr};
// The fallback for tracks: CSequenceBaseTrack::BindProperties passes it, so a track class without
// its own override is bound to this type. The next three types each have an overriding
// BindProperties.
SequenceStructType track{"SequenceTrack", "SequenceTrackPrototype", nullptr, 0, nullptr};
SequenceStructType clipMaskTrack{"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", nullptr, 0, nullptr};
SequenceStructType realTrack{"SequenceRealTrack", "SequenceRealTrackPrototype", nullptr, 0, nullptr};
SequenceStructType colourTrack{"SequenceColourTrack", "SequenceColourPrototype", nullptr, 0, nullptr};
// Stands for the keyframe as a whole, which carries frame, length, stretch, disabled and a map
// from channel to key. The keys in that map have the separate data types below.
SequenceStructType keyframe{"SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0, nullptr};
SequenceStructType evalNode{"SequenceEvalNode", "SequenceEvalNodePrototype", nullptr, 0, nullptr};

// The general key type, beside the ones for particular key classes that follow. Moment event keys
// have no type of their own in this list.
SequenceStructType keyData{"SequenceKeyframeData", "SequenceKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType audioKeyData{"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType boolKeyData{"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType colourKeyData{"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType graphicKeyData{"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType instanceKeyData{"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", nullptr, 0, nullptr};
// Message keys hold a list of texts and are read into the sequence's own messageEventKeyframes
// store, not into the store of a track.
SequenceStructType messageKeyData{"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType particleKeyData{"SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType realKeyData{"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType sequenceKeyData{"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType spriteFramesKeyData{"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", nullptr, 0,
                                       nullptr};
SequenceStructType stringKeyData{"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", nullptr, 0, nullptr};
SequenceStructType textKeyData{"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", nullptr, 0, nullptr};

}  // namespace SequenceStructs
