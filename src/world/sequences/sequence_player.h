#pragma once
// Sequences playing on the sequence elements of the current room: the elements' sequence
// instances, the per-step sequence stage (advance, evaluate, raise the crossed message keys as
// Broadcast Message events and call the crossed moments), the sequences' own script events, the
// instances and emitters a sequence instance owns, pausing, and release.
//
// Owned instances: every key of an instance track gets one instance of its object (found again by
// the key's track path), made on the first update of the sequence instance on the element's
// layer; the sequence moves, shows, hides and tints it. sequence_instance_override_object may
// replace a key's object or hand in an instance of its own (an id of 10000 or more), which is
// driven but never destroyed by the sequence.
//
// Main thread only.
#include <cstdint>

class CInstance;
class CSequence;
class CSequenceInstance;
class CSequenceBaseTrack;
struct RValue;
namespace layersys {
struct CLayerSet;
struct CLayerSequenceElement;
}  // namespace layersys

// Installs the evaluation hooks (sprites, audio, instance and particle tracks) and the async event
// hook of the sequences. Called by World_InstallHooks.
void SequencePlayer_InstallHooks();

// The layer system's hooks: a new sequence instance for an element (its create event run), -1
// when the element names no sequence; and its release (clean-up event, then its resources).
int32_t SequenceElement_CreateInstance(layersys::CLayerSequenceElement* element);
void SequenceElement_ReleaseInstance(layersys::CLayerSequenceElement* element);

// The stages of a step, called by the frame loop: the sequences' begin-step event; the sequence
// update and their step event (before the instances' Step events); the sprite messages (after
// them); the sequences' end-step event (before the instances' End Step events).
void Sequence_BeginStepStage();
void Sequence_StepStage();
void Sequence_SpriteMessageStage();
void Sequence_EndStepStage();

namespace SequenceManager {
void UpdateInstances(layersys::CLayerSet* room);
// Advances (unless evaluateOnly) and evaluates the element's sequence instance.
void UpdateInstance(layersys::CLayerSequenceElement* element, bool evaluateOnly);
void DispatchSequenceMessages();
void DispatchSpriteMessages();
void ClearSpriteMessages();
// The sequences' script member "event_<name>" of (type, subtype) on every playing instance of the
// room's sequence elements; PerformInstanceEvent for one instance, paused or finished or not.
void PerformEvent(layersys::CLayerSet* room, int32_t type, int32_t subtype);
void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// The owned instances, voices, emitters and particle systems of an instance go; then the instance.
void ReleaseInstanceResources(CSequenceInstance* instance);
}  // namespace SequenceManager

void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);
// Sets or clears in_sequence (and sequence_instance) of every instance the sequence instance drives.
void SequenceInstance_SetInstancesControlled(CSequenceInstance* instance, bool on);
// The creation walk over a track list (filterObject -1: only create; -3 or an object index:
// override those keys with overrideValue, an object below 10000 or an instance id). layerId -1
// creates at depth 0.
void SequenceInstance_CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t filterObject,
                                           int32_t overrideValue, int32_t layerId);
void SequenceInstance_CreateTrackEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);

// sequence_instance_override_object (sequence instance, object, instance or object).
void F_SequenceGetObjects(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SequenceInstanceOverrideObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
