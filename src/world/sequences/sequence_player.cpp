// Sequence instances on layer elements: creation and release, the per-step update, message and
// moment dispatch, the sequences' script events, pausing, and the owned instances and emitters.
#include "world/sequences/sequence_player.h"

#include <algorithm>
#include <cmath>

#include "anim/sequence_builtins.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_state.h"
#include "anim/track_eval.h"
#include "anim/track_walk.h"
#include "audio/emitter.h"
#include "audio/sound_properties.h"
#include "audio/voice.h"
#include "core/array.h"
#include "core/clock.h"
#include "core/gc.h"
#include "data/async_events.h"
#include "data/ds_native.h"
#include "fx/particle.h"
#include "gfx/sprite.h"
#include "script/arguments.h"
#include "script/error.h"
#include "script/event_state.h"
#include "script/object_model.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/particles/particle_layer.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

using namespace layersys;

namespace {

// Runs the sequences that layer elements play: it creates an instance per element, moves its
// playhead each step, evaluates its tracks and calls its script events. In the step stage
// UpdateInstances first updates the room's sequence elements, which queues messages and moments,
// and only then dispatches both queues. Track evaluation comes back through installed hooks that
// drive game instances, audio emitters and particle systems. Entries in trackInstances and
// trackAudio are keyed by the path on SequenceTrackStack, so creating and evaluating must push the
// same objects in the same order. The room is fetched anew through this helper, which gives null
// when no room is current.
CLayerSet* CurrentLayers()
{
    CRoom* room = Room_Current();
    return room ? &room->layers : nullptr;
}

// ---- script events --------------------------------------------------------------------------------

const char* EventMember(int32_t type, int32_t subtype, bool instanceEvents)
{
    // Step events have the same members in both modes; instanceEvents only chooses between the two
    // message subtypes and the create, destroy and clean-up trio. A null answer means no such
    // member, and both callers then do nothing.
    if (type == EV_STEP) {
        if (subtype == EV_STEP_NORMAL) return "event_step";
        if (subtype == EV_STEP_BEGIN) return "event_step_begin";
        if (subtype == EV_STEP_END) return "event_step_end";
        return nullptr;
    }
    if (!instanceEvents) {
        if (type == EV_OTHER && subtype == 75) return "event_async_system";
        if (type == EV_OTHER && subtype == 76) return "event_broadcast_message";
        return nullptr;
    }
    if (type == EV_CREATE) return "event_create";
    if (type == EV_DESTROY) return "event_destroy";
    if (type == EV_CLEANUP) return "event_clean_up";
    return nullptr;
}

// Calls a method member with the sequence instance as self (its bound self cleared first).
void CallMethod(RValue* member, CSequenceInstance* self)
{
    CScriptRef* fn = member ? Value_FunctionObject(member) : nullptr;
    if (!fn) return;
    // This clears the binding on the function object itself and nothing here puts it back, so the
    // method stays unbound after the call.
    RValue_Free(&fn->boundSelf);
    RValue result{};
    Method_TryCall(self, &result, member, 0, nullptr);
    RValue_Free(&result);
}

// The method is looked up on the sequence, not on the instance, so instances playing the same
// sequence run the same method and differ only in the self they pass. A sequence that no longer
// resolves makes this a no-op.
void CallSequenceMember(CSequenceInstance* inst, const char* member)
{
    CSequence* s = SequenceManager::GetSequence(inst->sequence);
    if (s) CallMethod(s->FindMemberByName(member), inst);
}

// ---- owned instances and emitters -----------------------------------------------------------------

CInstance* CreateOwned(CSequenceInstance* inst, int32_t object, int32_t layerId)
{
    // A layer id of -1 means no layer is known, and the instance is then made by depth instead.
    // Both calls pass zeros for the place; ApplyToInstance moves the instance when its track is
    // evaluated.
    CInstance* made = layerId == -1 ? Command_CreateAtDepth(object, 0, 0, 0, inst, nullptr)
                                    : Command_CreateOnLayerId(object, 0, 0, layerId, inst, nullptr);
    if (made) GC_WriteBarrier(inst, made);
    return made;
}

// Handles one instance key at the current path in one of two ways. If filterObject matches, the
// path's entry is replaced by the override and nothing is created yet. Otherwise an instance is
// created unless the path already has one, so an override walk also fills in non-matching keys
// that still lack theirs. A filter of -3 matches every key, and -1 matches none because the caller
// skips keys whose object is -1.
void HandleInstanceKey(CSequenceInstance* inst, CInstanceTrackKey* key, int32_t filterObject, int32_t overrideValue, int32_t layerId)
{
    const TrackPath& path = SequenceTrackStack::Path();
    auto found = inst->trackInstances.find(path);
    if (filterObject == -3 || filterObject == key->objectIndex) {
        if (found != inst->trackInstances.end()) {
            // Only an owned instance is destroyed when it is replaced; one that was supplied by id
            // is merely forgotten and lives on.
            const TrackInstanceEntry& e = found->second;
            if (e.owned && e.instanceId >= 0)
                if (CInstance* x = Instance_FindById(e.instanceId)) x->DestroyWithEvents();
            inst->trackInstances.erase(path);
        }
        TrackInstanceEntry e;
        e.key = key;
        // Values below 10000 are taken as an object to create, others as the id of an existing
        // instance. So 12 is kept as overrideObject for a later walk over this path to create,
        // while 100003 is used at once and, being unowned, outlives the sequence instance.
        if (overrideValue < 10000) {
            e.overrideObject = overrideValue;
            e.owned = true;
        } else {
            e.instanceId = overrideValue;
            e.owned = false;
        }
        inst->trackInstances.emplace(path, e);
        return;
    }
    if (found != inst->trackInstances.end()) {
        TrackInstanceEntry& e = found->second;
        // An overridden path gets its instance here, the first time a walk finds the entry without
        // one. Any other existing entry is left as it is, so walking the same tracks twice makes
        // no duplicates; an override of -1 keeps the key empty.
        if (e.overrideObject != -1 && e.instanceId == -1)
            if (CInstance* made = CreateOwned(inst, e.overrideObject, layerId)) e.instanceId = made->id;
        return;
    }
    // A failed creation adds no entry, so a later walk tries the key again.
    if (CInstance* made = CreateOwned(inst, key->objectIndex, layerId)) {
        TrackInstanceEntry e;
        e.key = key;
        e.instanceId = made->id;
        inst->trackInstances.emplace(path, e);
    }
}

// Gives the key at the current path one emitter, kept across walks. When no emitter can be made no
// entry is stored, and EvaluateAudio passes over keys without an entry.
void HandleAudioKey(CSequenceInstance* inst)
{
    const TrackPath& path = SequenceTrackStack::Path();
    if (inst->trackAudio.count(path)) return;
    const int32_t emitter = Audio_CreateEmitter();
    if (!Audio_EmitterExists(emitter)) return;
    TrackAudioEntry e;
    e.emitter = emitter;
    inst->trackAudio.emplace(path, e);
}

// For each keyframe and key of a store (each pushed on the path while it is visited):
// visit(index, keyframe, key).
template <class K, class Visit>
void ForEachKey(IKeyframeStore* store, const Visit& visit)
{
    for (int32_t i = 0; store && i < store->count; ++i) {
        KeyframeBase* k = store->At(i);
        // Keyframe first, then key: the visitors look up entries by the whole path, so this order
        // has to agree with the walk that created them. The pops are done here, so a visitor may
        // return early without unbalancing the stack.
        SequenceTrackStack::Push(k);
        if (k->channels) {
            for (auto& entry : *k->channels) {
                auto* key = static_cast<K*>(entry.value);
                SequenceTrackStack::Push(key);
                visit(i, k, key);
                SequenceTrackStack::Pop();
            }
        }
        SequenceTrackStack::Pop();
    }
}

// The id of the current room's layer element that plays the instance (the cached one first), -1
// when none.
int32_t ElementPlaying(CSequenceInstance* inst)
{
    CLayerSet* room = CurrentLayers();
    if (!room) return -1;
    // Compares the instance index, not the sequence, because several elements may play the same
    // sequence.
    const auto plays = [&](int32_t id) {
        CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        return e && e->kind == LAYER_ELEMENT_SEQUENCE && static_cast<CLayerSequenceElement*>(e)->instanceIndex == inst->index;
    };
    // The cached id is checked again on each call, since the element may have been removed or
    // given another instance, or the room may have changed. A stale id is dropped before the
    // search, so a failed search leaves -1 in the cache.
    if (inst->cachedElementId != -1 && plays(inst->cachedElementId)) return inst->cachedElementId;
    inst->cachedElementId = -1;
    for (int32_t id : room->sequenceElementIds)
        if (plays(id)) return inst->cachedElementId = id;
    return -1;
}

// ---- track evaluations ------------------------------------------------------------------------------

bool SpriteOrigin(int32_t sprite, float* x, float* y)
{
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    // On failure x and y are left untouched, so the caller has to test the result before using
    // them.
    if (!s) return false;
    *x = static_cast<float>(s->xoffset);
    *y = static_cast<float>(s->yoffset);
    return true;
}

// Walks all keys of the track, not only the current one, because voices started under other keys
// must be stopped. The current key's voice is started or restarted as needed, then its emitter
// takes on the node's gain and pitch and the track's position. The node reports -1 for both
// indices when no key is current or the current one has no entry.
void EvaluateAudio(const TrackEvalArgs& a)
{
    TrackEvalNode* n = a.node;
    CSequenceInstance* inst = a.instance;
    n->emitterIndex = n->soundIndex = -1;
    IKeyframeStore* store = a.track->GetEffectiveKeyStore();
    if (!store) return;
    int32_t current = store->GetKeyframeIndexAt(a.head, a.sequence->length);
    // An index of -1 equals no keyframe, so the loop below stops every voice of the track. A voice
    // stopped this way is started again at the head's place once a key becomes current.
    if (inst->finished || inst->paused || !a.track->IsVisible()) current = -1;
    const float gain = (inst->volume * n->gain) * a.sequence->volume;
    const float x = (*a.world)[12], y = (*a.world)[13];
    ForEachKey<CAudioTrackKey>(a.track->GetEffectiveKeyStore(), [&](int32_t i, KeyframeBase* k, CAudioTrackKey* key) {
        auto found = inst->trackAudio.find(SequenceTrackStack::Path());
        if (found == inst->trackAudio.end()) return;
        TrackAudioEntry& e = found->second;
        if (i != current) {
            if (e.voice != -1) Audio_StopSound(e.voice);
            e.voice = -1;
            return;
        }
        // A voice cannot follow a head that turns or jumps back, so it is stopped here and started
        // afresh below. Playing forward and wrapping from 58 to 2 gives (2 - 58) * 1 = -56, which
        // restarts it. A head that has not moved gives 0 and restarts it too.
        if (e.voice != -1 &&
            (static_cast<float>(e.direction) * a.direction <= 0 || (a.head - a.prevHead) * static_cast<float>(e.direction) <= 0)) {
            Audio_StopSound(e.voice);
            e.voice = -1;
        }
        if (e.voice == -1) {
            e.direction = static_cast<int32_t>(a.direction);
            e.voice = Audio_PlaySound(AudioPlayParams_OnEmitter(key->soundIndex, e.emitter, 1.0f, key->playbackMode == 0));
            // Finds how far into the key the head is, in frames, so a sound entered midway does
            // not begin at its start. For a key at frame 10 with length 30 and the head at 25,
            // forward gives 15 and backward gives 30 - 1 + 10 - 25 = 14. At a rate of 60 frames
            // per second the forward offset becomes 15 / 60 = 0.25 seconds.
            const float offset = e.direction > 0 ? a.head - k->frame : std::fmax(0.0f, k->length - 1 + k->frame - a.head);
            const float rate = a.sequence->playbackSpeed * inst->speedScale;
            if (e.voice != -1) Audio_SetTrackPosition(e.voice, rate > 0 ? offset / rate : offset);
            // If the sound could not start, the node still names the emitter, but gain, pitch and
            // position are not set on it. The next evaluation under this key tries again, as the
            // voice is still -1.
            if (e.voice == -1) {
                n->emitterIndex = e.emitter;
                n->soundIndex = -1;
                return;
            }
        }
        if (Audio_EmitterExists(e.emitter)) {
            Audio_SetEmitterGain(e.emitter, gain);
            Audio_SetEmitterPitch(e.emitter, n->pitch);
            Audio_SetEmitterPosition(e.emitter, x, y, 0);
        }
        n->emitterIndex = e.emitter;
        n->soundIndex = e.voice;
    });
}

// Writes a property only when the track evaluates it (m) or the element changed it (d), so values
// that scripts set on the instance survive where the sequence has no say. Angle and scales come
// from EvaluateInstance, already taken out of the world matrix.
void ApplyToInstance(const TrackEvalArgs& a, CInstance* x, float angle, float sx, float sy)
{
    const TrackEvalNode* n = a.node;
    const SequenceElementView& el = *a.element;
    const uint32_t m = n->evaluatedMask, d = el.dirtyMask;
    // The world matrix includes the layer's offset, so a layer that is shifted writes the position
    // even when neither mask asks for it.
    if (((m | d) & 0x4000) || el.layerXOffset != 0 || el.layerYOffset != 0) x->SetPosition((*a.world)[12], (*a.world)[13]);
    if ((m | d) & 0x100) x->SetImageAngle(angle);
    if ((m | d) & 0x8000) {
        x->SetImageXScale(sx);
        x->SetImageYScale(sy);
    }
    const bool white = (el.blend & 0xFFFFFF) == 0xFFFFFF;
    if ((m & 0x400) || !white || el.alpha != 1) {
        uint32_t bytes[3];
        for (int c = 0; c < 3; ++c) {
            float v = n->colormultiply[c];
            // The element's blend scales each channel, lowest byte first, and the product is
            // clamped to 0..1 before it becomes a byte. With a multiplier of 0.5 and a blend byte
            // of 0xFF, 0.5 * 255 = 127.5 is cut to 127. The alpha written below is not clamped,
            // and the node's coloradd is not applied to instances.
            if (!white) v *= static_cast<float>(((el.blend >> (8 * c)) & 0xFF) / 255.0);
            bytes[c] = static_cast<uint32_t>(static_cast<int32_t>(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)) & 0xFF;
        }
        x->image_blend = bytes[2] << 16 | bytes[1] << 8 | bytes[0];
        x->UpdatePlainDrawFlag();
        x->image_alpha = el.alpha * n->colormultiply[3];
        x->UpdatePlainDrawFlag();
    }
    if (m & 0x20000) {
        x->image_speed = n->imagespeed;
        // An explicit image index wins over an image position. The position is used only when the
        // sprite has its own sequence and the position is not negative; otherwise image_index
        // keeps its value.
        if (m & 0x40000) {
            x->image_index = n->imageindex;
        } else if (const CSprite* spr = Sprite_Exists(x->sprite_index) ? Sprite_Get(x->sprite_index) : nullptr;
                   spr && spr->sequence && n->imagePosition >= 0) {
            auto* z = static_cast<CSequence*>(spr->sequence);
            const float base = a.sequence->playbackSpeed;
            // Converts frames of the playing sequence into frames of the sprite's sequence. With
            // type 0, a sprite speed of 15 and a sequence speed of 60 the ratio is 0.25, so
            // position 40 becomes frame 10, which is then wrapped to the sprite sequence's length.
            const float ratio =
                z->playbackSpeedType != 0 ? z->playbackSpeed * static_cast<float>(GameSpeed_GetFPS() / base) : z->playbackSpeed / base;
            float dir = 1;
            const float f = Sequence_LocalWrap(z, n->imagePosition * ratio, &dir);
            if (z->firstTrack && z->firstTrack->type == TRACK_SPRITE_FRAMES) {
                IKeyframeStore* store = z->firstTrack->GetKeyStore();
                const int32_t k = store ? store->GetKeyframeIndexAt(f, z->length) : -1;
                const auto* key = k >= 0 ? static_cast<CSpriteFramesTrackKey*>(store->At(k)->FirstKeyBase()) : nullptr;
                x->image_index = key ? static_cast<float>(key->imageIndex) : -1.0f;
            }
        }
    } else if (m & 0x40000) {
        x->image_index = n->imageindex;
    }
}

// Splits the world matrix into angle and scales, then visits every key's instance: the one under
// the head is shown and given the transform, the others are hidden. In a gap between keys the
// current index is -1 and all of them are hidden. The node's instanceID stays -4 unless an
// instance is shown.
void EvaluateInstance(const TrackEvalArgs& a)
{
    TrackEvalNode* n = a.node;
    n->instanceID = -4;
    IKeyframeStore* store = a.track->GetEffectiveKeyStore();
    if (!store) return;
    const Matrix4& w = *a.world;
    // The sign is flipped while converting to degrees: w[0] = 0 and w[1] = 1 give -90.
    float angle = std::atan2(w[1] + 0.0f, w[0]) * -57.295776f;  // + 0 makes a negative zero positive
    float sx = std::sqrt(w[0] * w[0] + w[1] * w[1]);
    float sy = std::sqrt(w[4] * w[4] + w[5] * w[5]);
    // A negative determinant means one axis is mirrored, which the square roots above have lost.
    // If the angle already agrees with the node's rotation, y is the mirrored axis. Otherwise x
    // is: a plain x scale of -1 yields about -180 against a rotation of 0, and becomes -360, the
    // same as 0, with sx = -1.
    if (w[5] * w[0] - w[4] * w[1] < 0) {
        if (std::fabs(angle - n->rotation) > 0.0001f) {
            angle -= 180;
            sx = -sx;
        } else {
            sy = -sy;
        }
    }
    const int32_t current = store->GetKeyframeIndexAt(a.head, a.sequence->length);
    CSequenceInstance* inst = a.instance;
    ForEachKey<CInstanceTrackKey>(a.track->GetEffectiveKeyStore(), [&](int32_t i, KeyframeBase*, CInstanceTrackKey*) {
        auto found = inst->trackInstances.find(SequenceTrackStack::Path());
        if (found == inst->trackInstances.end() || found->second.instanceId < 0) return;
        CInstance* x = Instance_FindById(found->second.instanceId);
        if (!x) return;
        // Control is taken again at each evaluation. This is how instances released by a pause
        // come back under the sequence after SequenceInstance_Play, which does not touch them
        // itself.
        x->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;
        x->sequence_instance = inst;
        GC_WriteBarrier(x, inst);
        if (i != current) {
            x->instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
            return;
        }
        n->instanceID = x->id;
        x->instanceFlags |= INSTANCE_FLAG_VISIBLE;
        ApplyToInstance(a, x, angle, sx, sy);
    });
}

// Advances the particle system that DrawParticles made for this track. Such systems have automatic
// updating turned off, so they move when the track is evaluated. Before the first draw there is no
// system and nothing happens, and while no key is under the head the system stands still.
void EvaluateParticle(const TrackEvalArgs& a)
{
    IKeyframeStore* store = a.track->GetEffectiveKeyStore();
    const int32_t k = store ? store->GetKeyframeIndexAt(a.head, a.sequence->length) : -1;
    if (k < 0 || !store->At(k)->FirstKeyBase()) return;
    auto found = a.instance->trackParticleSystems.find(a.track->id);
    if (found == a.instance->trackParticleSystems.end() || found->second == -1) return;
    const int32_t sys = found->second;
    if (a.instance->wrappedThisStep) {  // a looping sequence fires its burst emitters again on every wrap
        if (const CParticleSystem* ps = ParticleSystem_Get(sys)) {
            for (int32_t j = 0; j < ps->EmitterCount(); ++j) {
                const CParticleEmitter& em = *ps->emitters[static_cast<size_t>(j)];
                if (em.inUse && em.mode == PARTICLE_MODE_BURST && em.number != 0) ParticleEmitter_Burst(sys, j, em.type, em.number);
            }
        }
    }
    ParticleSystem_Update(sys);
}

// ---- messages ---------------------------------------------------------------------------------------

void Dispatch(std::vector<std::pair<KeyframeBase*, int64_t>>& pending, const char* eventType)
{
    // The size is read on every turn and entries are reached by index, so a handler that makes the
    // list grow does not invalidate the loop.
    for (size_t p = 0; p < pending.size(); ++p) {
        KeyframeBase* keyframe = pending[p].first;
        const auto* key = keyframe ? static_cast<CMessageEventKey*>(keyframe->FirstKeyBase()) : nullptr;
        if (!key) continue;
        const double id = static_cast<double>(pending[p].second);
        for (const std::string& message : key->events) {
            // A reference to the global, not a copy: handlers read the map through it, and the
            // check after them sees whatever value they left. The map has to stay alive through
            // both rounds, first the sequences and then the listed instances, and is destroyed
            // only afterwards. Each message gets a map of its own.
            int32_t& eventData = g_World.builtins.global.eventData;
            eventData = DsMap_CreateWithEntries({{"event_type", 0, eventType}, {"element_id", id}, {"message", 0, message.c_str()}});
            SequenceManager::PerformEvent(CurrentLayers(), EV_OTHER, 76);
            const int64_t stamp = Event_TakeStamp();
            Event_ForEachListed(EV_OTHER, 76, stamp, [](CInstance* inst) { Event_Perform(inst, inst, EV_OTHER, 76); });
            if (eventData >= 0) {
                DsMap_Destroy(eventData);
                eventData = -1;
            }
        }
    }
}

}  // namespace

// ---- hooks ------------------------------------------------------------------------------------------

void SequencePlayer_InstallHooks()
{
    // The evaluators above are wired in only here, so this has to run before any instance is
    // updated.
    SequenceEvalHooks& h = Sequence_EvalHooks();
    h.spriteOrigin = SpriteOrigin;
    h.evaluateAudio = EvaluateAudio;
    h.evaluateInstance = EvaluateInstance;
    h.evaluateParticle = EvaluateParticle;
    SequenceInstanceHooks& properties = SequenceInstance_Hooks();
    properties.elementId = ElementPlaying;
    properties.eventData = []() -> double { return g_World.builtins.global.eventData; };
    // The room is looked up when the event fires, not when the hook is installed. EventMember then
    // lets through only the subtypes it has a name for.
    Async_SetSequenceEventHook([](int32_t subtype) { SequenceManager::PerformEvent(CurrentLayers(), EV_OTHER, subtype); });
}

// Returns the new index, or -1 when the sequence does not exist; storing it in the element is left
// to the caller. The head, speed and element id are set before the create event, because its
// script runs with this instance as self.
int32_t SequenceElement_CreateInstance(CLayerSequenceElement* element)
{
    if (!SequenceManager::GetSequence(element->sequenceIndex)) return -1;
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = element->sequenceIndex;
    inst->headPosition = inst->prevHeadPosition = element->headPosition;
    inst->speedScale = element->speedScale;
    inst->cachedElementId = element->id;
    SequenceManager::PerformInstanceEvent(inst, EV_CREATE, 0);
    return inst->index;
}

// The element lets go of the instance before any script runs, so a clean-up handler can no longer
// reach it through the element. The clean-up event comes before the resources are released, while
// the owned instances and emitters still exist. The instance may be deleted on return.
void SequenceElement_ReleaseInstance(CLayerSequenceElement* element)
{
    CSequenceInstance* inst = SequenceManager::GetInstance(element->instanceIndex);
    element->instanceIndex = -1;
    if (!inst) return;
    SequenceManager::PerformInstanceEvent(inst, EV_CLEANUP, 0);
    SequenceManager::ReleaseInstanceResources(inst);
}

// ---- the stages ---------------------------------------------------------------------------------------

void Sequence_BeginStepStage() { SequenceManager::PerformEvent(CurrentLayers(), EV_STEP, EV_STEP_BEGIN); }

void Sequence_StepStage()
{
    // Updating first lets event_step see this step's head position and evaluated tracks.
    SequenceManager::UpdateInstances(CurrentLayers());
    SequenceManager::PerformEvent(CurrentLayers(), EV_STEP, EV_STEP_NORMAL);
}

void Sequence_SpriteMessageStage()
{
    // Unlike the sequence queues, which are emptied at the start of UpdateInstances, this queue is
    // emptied right after dispatch, so messages can gather in it until this stage.
    SequenceManager::DispatchSpriteMessages();
    SequenceManager::ClearSpriteMessages();
}

void Sequence_EndStepStage() { SequenceManager::PerformEvent(CurrentLayers(), EV_STEP, EV_STEP_END); }

void SequenceManager::UpdateInstances(CLayerSet* room)
{
    // Emptied before the room check, so messages left from an earlier step are not kept when there
    // is no room.
    g_Sequences.pendingSequenceMessages.clear();
    g_Sequences.pendingMoments.clear();
    if (!room) return;
    const std::vector<int32_t> ids = room->sequenceElementIds;  // handlers may add or remove elements
    for (int32_t id : ids) {
        CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        if (e && e->kind == LAYER_ELEMENT_SEQUENCE) UpdateInstance(static_cast<CLayerSequenceElement*>(e), false);
    }
    DispatchSequenceMessages();
    for (size_t i = 0; i < g_Sequences.pendingMoments.size(); ++i) {
        // The pair is copied, so a moment handler that makes the vector reallocate does not leave
        // these names dangling.
        auto [keyframe, inst] = g_Sequences.pendingMoments[i];
        if (!keyframe || !inst) continue;
        if (CTrackKeyBase* key = keyframe->FirstKeyBase()) CallMethod(key->FindMemberByName("event"), inst);
    }
}

// Brings one instance up to date: creates its owned objects once, moves and wraps the head,
// evaluates the tracks into activeTracks and, when playing, collects messages and moments. With
// evaluateOnly, as Layer_DrawSequence calls it, the head is not advanced and nothing is collected,
// so changes made after the step show up without being played twice.
void SequenceManager::UpdateInstance(CLayerSequenceElement* element, bool evaluateOnly)
{
    CSequenceInstance* inst = GetInstance(element->instanceIndex);
    if (!inst) return;
    // A changed element is always processed. Without a change, only the step call goes on, and
    // only for an unfinished instance that is either playing or still lacks its owned objects. An
    // instance paused from the start is therefore evaluated once, then skipped until something
    // changes.
    if (!(element->changeFlags != 0 || (!evaluateOnly && !inst->finished && (!inst->paused || !inst->ownedObjectsCreated)))) return;
    const double fps = GameSpeed_GetFPS();
    inst->wrappedThisStep = false;
    CLayer* layer = nullptr;
    CLayerManager::GetElementFromID(CurrentLayers(), element->id, &layer);
    if (!inst->ownedObjectsCreated) {
        if (CSequence* s = GetSequence(inst->sequence)) {
            // The sequence is the root of the path here just as it is for the evaluation below;
            // without it the entries created now would not be found then.
            SequenceTrackStack::Push(s);
            SequenceInstance_CreateTrackInstances(inst, s->firstTrack, -1, -1, layer ? layer->id : -1);
            SequenceInstance_CreateTrackEmitters(inst, s->firstTrack);
            SequenceTrackStack::Pop();
        }
        // Set even when the sequence did not resolve, so creation is attempted only once.
        inst->ownedObjectsCreated = true;
    }
    CSequence* s = GetSequence(inst->sequence);
    if (!s) return;
    SequenceTrackStack::Push(s);
    // Done when not playing as well: head and previous head are then equal and the evaluation sees
    // no movement.
    inst->prevHeadPosition = inst->headPosition;
    const bool playing = !evaluateOnly && !inst->paused && !inst->finished;
    if (playing) inst->headPosition = Sequence_AdvanceHead(s, inst->prevHeadPosition, inst->speedScale, inst->headDirection, fps);
    bool finishedNow = false, wrapped = false;
    Sequence_WrapHeadPosition(s, &inst->headPosition, &inst->headDirection, &finishedNow, &wrapped);
    inst->wrappedThisStep = wrapped;

    SequenceElementView view;
    view.elementId = element->id;
    view.layerId = layer ? layer->id : -1;
    view.dirtyMask = element->changeFlags;
    view.blend = element->blend;
    view.alpha = element->alpha;
    view.layerXOffset = layer ? layer->xOffset : 0;
    view.layerYOffset = layer ? layer->yOffset : 0;
    Matrix4 root = Matrix4::Identity();
    const float ex = element->x + view.layerXOffset, ey = element->y + view.layerYOffset;
    if (s->xorigin != 0 || s->yorigin != 0 || ex != 0 || ey != 0 || element->angle != 0 || element->xScale != 1 || element->yScale != 1) {
        // Moves the origin to zero, scales, rotates and only then places the element; translating
        // earlier would swing it round the room's origin. With origin 16, scale 2 and x 100,
        // unrotated and with no layer offset, point 20 lands at (20 - 16) * 2 + 100 = 108.
        root = Matrix_Multiply(Matrix_Translation(-s->xorigin, -s->yorigin), Matrix_Scale(element->xScale, element->yScale));
        root = Matrix_Multiply(root, Matrix_BuildRotationZ(element->angle));
        root = Matrix_Multiply(root, Matrix_Translation(ex, ey));
    }
    EvaluateTrackList(view, s, inst, &inst->activeTracks, nullptr, root, nullptr, s->firstTrack, inst->headPosition, inst->prevHeadPosition,
                      inst->headDirection, false);
    if (playing) {
        SequenceInstance_CollectSequenceMessages(inst, s, element->id, fps);
        SequenceInstance_CollectMoments(inst, s, fps);
    }
    // Must follow the evaluation, which takes control of the instances again and may have just
    // started a voice, since inst->finished still held its old value. Done earlier, both would be
    // undone.
    if (finishedNow) {
        SequenceInstance_SetInstancesControlled(inst, false);
        for (auto& [path, e] : inst->trackAudio) {
            if (e.voice != -1) Audio_StopSound(e.voice);
            e.voice = -1;
        }
    }
    // Overwritten on each run, not latched, so a finished instance can play on once a changed
    // element is evaluated and the wrap no longer reports an end.
    inst->finished = finishedNow;
    // Cleared only after the evaluation has used the mask; left set, every draw would evaluate the
    // element again.
    element->changeFlags = 0;
    SequenceTrackStack::Pop();
}

void SequenceManager::DispatchSequenceMessages() { Dispatch(g_Sequences.pendingSequenceMessages, "sequence event"); }
void SequenceManager::DispatchSpriteMessages() { Dispatch(g_Sequences.pendingSpriteMessages, "sprite event"); }
void SequenceManager::ClearSpriteMessages() { g_Sequences.pendingSpriteMessages.clear(); }

void SequenceManager::PerformEvent(CLayerSet* room, int32_t type, int32_t subtype)
{
    const char* member = EventMember(type, subtype, false);
    if (!member || !room) return;
    // A copy, because the handlers called below may add or remove elements; each id is looked up
    // again and skipped if its element is gone.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (int32_t id : ids) {
        CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        if (!e || e->kind != LAYER_ELEMENT_SEQUENCE) continue;
        CSequenceInstance* inst = GetInstance(static_cast<CLayerSequenceElement*>(e)->instanceIndex);
        if (!inst || inst->paused || inst->finished) continue;
        CallSequenceMember(inst, member);
    }
}

// Has no paused or finished test, unlike PerformEvent, so creation and clean-up events reach such
// instances too.
void SequenceManager::PerformInstanceEvent(CSequenceInstance* inst, int32_t type, int32_t subtype)
{
    const char* member = EventMember(type, subtype, true);
    if (inst && member) CallSequenceMember(inst, member);
}

void SequenceManager::ReleaseInstanceResources(CSequenceInstance* inst)
{
    if (!inst) return;
    for (auto& [path, e] : inst->trackInstances) {
        if (e.instanceId < 0) continue;
        if (CInstance* x = Instance_FindById(e.instanceId)) {
            // The flags and the back pointer are cleared before the instance is destroyed, so its
            // destroy event no longer sees a sequence in control. Instances that are not owned are
            // only detached and live on.
            x->instanceFlags &= ~(INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN);
            x->sequence_instance = nullptr;
            if (e.owned) x->DestroyWithEvents();
        }
        e.instanceId = -1;
    }
    for (auto& [path, e] : inst->trackAudio) {
        if (!Audio_EmitterExists(e.emitter)) continue;
        if (e.voice != -1) Audio_StopSound(e.voice);
        Audio_FreeEmitter(e.emitter);
        e.voice = e.emitter = -1;
    }
    for (auto& [track, sys] : inst->trackParticleSystems)
        if (sys != -1) ParticleSystem_Destroy(sys);
    inst->trackParticleSystems.clear();
    inst->trackParticleKeys.clear();
    // With the collector on, the collector disposes of the instance. With it off the instance is
    // deleted here, and only if it was still in the table, so callers must not use the pointer
    // afterwards.
    if (g_Sequences.instances.Remove(inst) && !GC_IsOn()) delete inst;
}

// ---- pausing ---------------------------------------------------------------------------------------

void SequenceInstance_Pause(CSequenceInstance* inst)
{
    if (inst->paused) return;
    inst->paused = true;
    for (auto& [path, e] : inst->trackAudio)
        if (e.voice != -1 && !Audio_IsPaused(e.voice)) Audio_PauseSound(e.voice);
    SequenceInstance_SetInstancesControlled(inst, false);
}

// Resumes only voices that are actually paused. The driven instances are not touched here; the
// next evaluation takes them back.
void SequenceInstance_Play(CSequenceInstance* inst)
{
    if (!inst->paused) return;
    inst->paused = false;
    for (auto& [path, e] : inst->trackAudio)
        if (e.voice != -1 && Audio_IsPaused(e.voice)) Audio_ResumeSound(e.voice);
}

// Switches only the in-sequence flag and the back pointer. The sequence-driven flag and the
// visibility stay as the last evaluation left them; the driven flag is cleared in
// ReleaseInstanceResources.
void SequenceInstance_SetInstancesControlled(CSequenceInstance* inst, bool on)
{
    for (auto& [path, e] : inst->trackInstances) {
        CInstance* x = e.instanceId >= 0 ? Instance_FindById(e.instanceId) : nullptr;
        if (!x) continue;
        if (on) x->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE;
        else x->instanceFlags &= ~INSTANCE_FLAG_IN_SEQUENCE;
        x->sequence_instance = on ? inst : nullptr;
        if (on) GC_WriteBarrier(x, inst);
    }
}

// The caller must already have pushed the sequence, and whatever leads to first, on
// SequenceTrackStack, because HandleInstanceKey files entries under the full path. Keys without an
// object are skipped.
void SequenceInstance_CreateTrackInstances(CSequenceInstance* inst, CSequenceBaseTrack* first, int32_t filterObject, int32_t overrideValue,
                                           int32_t layerId)
{
    SequenceTrack_WalkKeys(SequenceManager::GetSequence(inst->sequence), first, TRACK_INSTANCE, [&](CTrackKeyBase* base) {
        auto* key = static_cast<CInstanceTrackKey*>(base);
        if (key->objectIndex != -1) HandleInstanceKey(inst, key, filterObject, overrideValue, layerId);
    });
}

void SequenceInstance_CreateTrackEmitters(CSequenceInstance* inst, CSequenceBaseTrack* first)
{
    SequenceTrack_WalkKeys(SequenceManager::GetSequence(inst->sequence), first, TRACK_AUDIO, [&](CTrackKeyBase* base) {
        if (static_cast<CAudioTrackKey*>(base)->soundIndex != -1) HandleAudioKey(inst);
    });
}

// ---- sequence_get_objects and sequence_instance_override_object ---------------------------------------

// The object indices of the instance-track keys met by the creation walk, each once, in the order
// first met.
void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A wrong call or an unknown sequence leaves -1, whereas a sequence without objects gives an
    // empty array, so scripts can tell the two apart.
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("sequence_get_objects() - wrong number of arguments");
        return;
    }
    CSequence* s = Resource_SequenceFromArgument(&args[0]);
    if (!s) return;
    std::vector<int32_t> objects;
    SequenceTrackStack::Push(s);
    SequenceTrack_WalkKeys(s, s->firstTrack, TRACK_INSTANCE, [&](CTrackKeyBase* base) {
        const int32_t object = static_cast<CInstanceTrackKey*>(base)->objectIndex;
        if (object != -1 && std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
    });
    SequenceTrackStack::Pop();
    RValue_SetNewArray(&result, g_pCurrentSelf);
    result.arr->Resize(static_cast<int32_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) RValue_FromReal(&result.arr->items[i], objects[i]);
}

// Argument 1 picks the object to replace and argument 2 is the replacement, an object or an
// instance id. The result is -1 on every path, so it does not tell success from failure.
void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 3) {
        Error_Report("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    QZObjectBase* obj = RValue_GetKind(&args[0]) == KIND_OBJECT ? args[0].obj : nullptr;
    if (!obj || obj->objectKind != OBJKIND_SEQUENCE_INSTANCE) {
        Error_Report("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* inst = static_cast<CSequenceInstance*>(obj);
    CSequence* s = SequenceManager::GetSequence(inst->sequence);
    if (!s) return;
    SequenceTrackStack::Push(s);
    // Passing -1 as the layer means that keys which do not match and still lack an instance get
    // one by depth, not on the element's layer.
    SequenceInstance_CreateTrackInstances(inst, s->firstTrack, Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), -1);
    SequenceTrackStack::Pop();
}
