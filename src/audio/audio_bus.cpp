// Audio buses: sample buffers, the script bus with its members and slots, and the bus graph's part
// of a mixing block.
#include "audio/audio_bus.h"

#include <algorithm>

#include "audio/al_api.h"
#include "audio/audio_effect.h"
#include "audio/audio_state.h"
#include "audio/emitter.h"
#include "core/array.h"
#include "core/value_convert.h"
#include "script/error.h"

namespace {

// Mixes sound through script-visible buses, each with a buffer, effect slots and a closing gain
// stage. Script reads and writes reach a bus through the getters and setters of a member table.
// For a mixing block, PrepareBuffers must first size and silence the buffers; ProcessAll then runs
// the buses' effects, sums them into the main bus and adds that to the output. Buses belong to the
// garbage collector while the graph keeps plain pointers to them, so a bus has to be detached
// before it is deleted. AudioBusLock guards the live-bus list, slot changes and detaching.
AudioBus* Self(QZObjectBase* target) { return static_cast<AudioBus*>(target); }

void SetObject(RValue* v, QZObjectBase* o)
{
    v->obj = o;
    v->flags = 0;
    v->kind = KIND_OBJECT;
}

void GetBypass(QZObjectBase* target, RValue* out, int) { RValue_FromBool(out, Self(target)->bypass); }
void SetBypass(QZObjectBase* target, const RValue* value, int) { Self(target)->bypass = RValue_ToBool(value); }
void GetGain(QZObjectBase* target, RValue* out, int) { RValue_FromReal(out, Self(target)->Gain()); }
void SetGain(QZObjectBase* target, const RValue* value, int) { Self(target)->SetGain(static_cast<float>(RValue_ToReal(value))); }

// A whole read builds a new array, so later writes to that array do not reach the bus. Reading one
// empty slot leaves `out` as the caller preset it.
void GetEffects(QZObjectBase* target, RValue* out, int index)
{
    AudioBus* bus = Self(target);
    if (index == ARRAY_INDEX_WHOLE) {
        RValue_SetNewArray(out, nullptr);
        out->arr->Resize(AUDIO_BUS_SLOTS);
        for (int i = 0; i < AUDIO_BUS_SLOTS; ++i) {
            RValue* item = &out->arr->items[i];
            if (AudioEffectStruct* e = bus->slots[i].effect) {
                SetObject(item, e);
                GC_WriteBarrier(out->arr, e);
            } else {
                item->i64 = 0;
                item->flags = 0;
                item->kind = KIND_UNDEFINED;
            }
        }
        return;
    }
    if (index < 0 || index >= AUDIO_BUS_SLOTS) {
        Error_Report("Invalid index %d for array of size %d.", index, AUDIO_BUS_SLOTS);
        return;
    }
    if (AudioEffectStruct* e = bus->slots[index].effect) SetObject(out, e);
}

void SetEffects(QZObjectBase* target, const RValue* value, int index)
{
    if (index == ARRAY_INDEX_WHOLE) {
        Error_Report("Cannot overwrite AudioBus.effects - access elements by index.");
        return;
    }
    if (index < 0 || index >= AUDIO_BUS_SLOTS) {
        Error_Report("Invalid index %d for array of size %d.", index, AUDIO_BUS_SLOTS);
        return;
    }
    const uint32_t kind = RValue_GetKind(value);
    // The objectKind test has to come before the cast, because static_cast would accept a struct
    // of another kind unchecked.
    if (kind == KIND_OBJECT && value->obj && value->obj->objectKind == OBJKIND_AUDIO_EFFECT) {
        Self(target)->SetEffect(index, static_cast<AudioEffectStruct*>(value->obj));
    } else if (kind == KIND_UNDEFINED) {
        Self(target)->SetEffect(index, nullptr);
    } else {
        Error_Report("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    }
}

constexpr QZObjectBase::BuiltinMemberRow kBusMembers[] = {
    {"bypass", GetBypass, SetBypass},
    {"gain", GetGain, SetGain},
    {"effects", GetEffects, SetEffects},
};

// Sources still pointing at a bus that goes away play into `replacement`.
void RepointSources(const AudioBus* bus, AudioBus* replacement)
{
    // Without a current context there are no source records to walk, and the call does nothing.
    ALContextCall c;
    if (!c) return;
    for (const std::unique_ptr<ALSource>& s : c->sourceRecords) {
        if (s && s->bus == bus) s->bus = replacement;
    }
}

}  // namespace

// ---- sample buffers ------------------------------------------------------------------------------

void AudioBuffer::Resize(uint64_t channels, uint64_t frames)
{
    channels = std::max<uint64_t>(channels, 1);
    frames = std::max<uint64_t>(frames, 1);
    // Storage is replaced only when one dimension outgrows its capacity. After 2 x 512, a request
    // for 2 x 256 reuses the 1024 floats, while 4 x 128 reallocates although it needs only 512.
    if (channels > capacityChannels_ || frames > capacityFrames_) {
        data_.assign(channels * frames, 0.0f);
        capacityChannels_ = channels;
        capacityFrames_ = frames;
    }
    channels_ = channels;
    frames_ = frames;
    // Blocks are built by adding samples, so anything left from the previous block would be heard
    // again.
    std::fill_n(data_.begin(), channels * frames, 0.0f);
}

float AudioBuffer::Get(uint64_t channel, uint64_t frame) const
{
    // Samples are interleaved by frame: with 2 channels, channel 1 of frame 3 lies at 1 + 3 * 2 =
    // 7. Reads outside the current size give silence, even where spare capacity exists.
    return channel < channels_ && frame < frames_ ? data_[channel + frame * channels_] : 0.0f;
}

void AudioBuffer::Set(uint64_t channel, uint64_t frame, float value)
{
    if (channel < channels_ && frame < frames_) data_[channel + frame * channels_] = value;
}

// ---- the bus -------------------------------------------------------------------------------------

AudioBus::AudioBus() : QZObjectBase(0, KIND_UNSET), gainStage(AudioEffect_CreateGainStage())
{
    objectKind = OBJKIND_AUDIO_BUS;
    RegisterWithCollector();
    SetupBuiltinPrototype(&g_Audio.busPrototype, "AudioBus", "AudioBusPrototype", kBusMembers,
                          static_cast<int>(std::size(kBusMembers)));
    Audio_AddOwnMembers(this, kBusMembers, static_cast<int>(std::size(kBusMembers)));
    // Audio_Init already holds this lock when it builds the graph and with it the main bus, so the
    // lock must allow the same thread to take it again.
    AudioBusLock lock;
    g_Audio.liveBuses.push_back(this);
}

AudioBus::~AudioBus()
{
    AudioBusLock lock;
    std::vector<AudioBus*>& live = g_Audio.liveBuses;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (Slot& s : slots) {
        // An instance goes back to the effect that created it, so this must happen while the slot
        // still knows its effect.
        if (s.effect && s.instance) s.effect->ReleaseInstance(s.instance);
        s = Slot{};
    }
}

float AudioBus::Gain() const { return AudioEffect_GetGain(gainStage.get()); }

// The stored gain stays within 0 and AUDIO_LARGEST_FLOAT: -0.5 becomes 0 and infinity becomes the
// upper limit.
void AudioBus::SetGain(float gain)
{
    if (!(gain > 0)) gain = 0;  // NaN too
    AudioEffect_SetGainNow(gainStage.get(), std::min(gain, AUDIO_LARGEST_FLOAT));
}

// Each bus slot gets its own instance of the effect. Assigning the effect a slot already holds
// still releases the old instance and creates a new one; nullptr just empties the slot.
void AudioBus::SetEffect(int index, AudioEffectStruct* effect)
{
    if (index < 0 || index >= AUDIO_BUS_SLOTS) return;
    AudioBusLock lock;
    Slot& s = slots[index];
    if (s.effect && s.instance) s.effect->ReleaseInstance(s.instance);
    s.instance = nullptr;
    s.effect = effect;
    if (effect) {
        s.instance = effect->CreateInstance();
        GC_WriteBarrier(this, effect);
    }
}

// Unlike SetEffect, this neither takes the lock nor releases the instances; it only drops the
// pointers, in every slot that holds the effect.
void AudioBus::ForgetEffect(const AudioEffectStruct* effect)
{
    for (Slot& s : slots) {
        if (s.effect == effect) s = Slot{};
    }
}

// Works in place, in slot order, with the gain last so that it scales the effects' output too. The
// sizes should match the buffer's last Resize, as Process receives a bare pointer.
void AudioBus::RunEffects(uint64_t channels, uint64_t frames)
{
    float* data = buffer.Data();
    const unsigned c = static_cast<unsigned>(channels), f = static_cast<unsigned>(frames);
    for (Slot& s : slots) {
        if (s.instance) s.instance->Process(data, c, f);
    }
    gainStage->Process(data, c, f);
}

bool AudioBus::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    // A slot may hold the last reference to an effect, so without this the collector could free
    // one that the bus still runs.
    for (const Slot& s : slots) GC_QueueMark(s.effect, false);
    return true;
}

// Must run before the bus is deleted: the destructor does not touch the graph's table, the
// emitters or the AL sources, which would keep pointing at freed memory. Does nothing once the
// graph is gone.
void AudioBus::Detach()
{
    AudioBusLock lock;
    if (g_Audio.busGraph) g_Audio.busGraph->RemoveBus(this);
}

void AudioBus::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    Detach();
    delete this;
}

void AudioBus::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    Detach();
    delete this;
}

// ---- the graph -----------------------------------------------------------------------------------

AudioBusGraph::AudioBusGraph() : main_(new AudioBus()) { GC_AddRoot(main_); }

AudioBusGraph::~AudioBusGraph()
{
    if (main_) {
        for (CEmitter* e : main_->emitters) e->bus = nullptr;
        main_->emitters.clear();
        GC_RemoveRoot(main_);  // the collector frees it
    }
    // Only the links are cut here; the bus objects themselves are left to the collector.
    for (AudioBus* b : buses_) {
        if (!b) continue;
        for (CEmitter* e : b->emitters) e->bus = nullptr;
        b->emitters.clear();
    }
    buses_.clear();
}

AudioBus* AudioBusGraph::CreateBus()
{
    AudioBus* bus = new AudioBus();
    // RemoveBus leaves a null entry behind, which is reused first: with A, null, C the new bus
    // takes the middle place.
    auto empty = std::find(buses_.begin(), buses_.end(), nullptr);
    if (empty != buses_.end()) *empty = bus;
    else buses_.push_back(bus);
    return bus;
}

void AudioBusGraph::RemoveBus(AudioBus* bus)
{
    if (!bus) return;
    if (bus == main_) {
        for (CEmitter* e : bus->emitters) e->SetBus(nullptr);
        // The main bus has no fallback, so its emitters and sources end up with no bus, and
        // ProcessAll returns early from then on.
        GC_RemoveRoot(main_);
        main_ = nullptr;
        RepointSources(bus, nullptr);
    } else {
        auto it = std::find(buses_.begin(), buses_.end(), bus);
        if (it != buses_.end()) *it = nullptr;
        for (CEmitter* e : bus->emitters) e->SetBus(main_);
        RepointSources(bus, main_);
    }
    bus->emitters.clear();
}

void AudioBusGraph::ForgetEffect(const AudioEffectStruct* effect)
{
    if (main_) main_->ForgetEffect(effect);
    for (AudioBus* b : buses_) {
        if (b) b->ForgetEffect(effect);
    }
}

// Resize also clears, so this is needed before every block, even when the sizes have not changed.
void AudioBusGraph::PrepareBuffers(uint64_t scratchChannels, uint64_t busChannels, uint64_t frames)
{
    scratch_.Resize(scratchChannels, frames);
    if (main_) main_->buffer.Resize(busChannels, frames);
    for (AudioBus* b : buses_) {
        if (b) b->buffer.Resize(busChannels, frames);
    }
}

void AudioBusGraph::ProcessAll(float* out, uint64_t channels, uint64_t frames)
{
    if (!main_) return;
    float* mainData = main_->buffer.Data();
    const uint64_t n = std::min(channels * frames, main_->buffer.Channels() * main_->buffer.Frames());
    for (AudioBus* b : buses_) {
        // Bypass skips the gain stage as well as the slots, but the bus's samples are still added
        // to the main bus unprocessed.
        if (!b) continue;
        // A bus without emitters has nothing new to process: its effects and their tails rest.
        if (!b->bypass && !b->emitters.empty()) b->RunEffects(channels, frames);
        const float* in = b->buffer.Data();
        const uint64_t m = std::min(n, b->buffer.Channels() * b->buffer.Frames());
        for (uint64_t i = 0; i < m; ++i) mainData[i] += in[i];
    }
    // The main bus runs last, so its effects and gain apply to the sum of all buses. The result is
    // added to `out`, keeping what was already there.
    if (!main_->bypass) main_->RunEffects(channels, frames);
    for (uint64_t i = 0; i < n; ++i) out[i] += mainData[i];
}

// Moves the emitter so that it leaves its old bus's list before joining the new one, and is never
// listed twice on a bus. A null bus is ignored, so this cannot be used to detach.
void AudioBusGraph::AttachEmitter(CEmitter* emitter, AudioBus* bus)
{
    if (!emitter || !bus || emitter->bus == bus) return;
    if (AudioBus* old = emitter->bus) {
        auto it = std::find(old->emitters.begin(), old->emitters.end(), emitter);
        if (it != old->emitters.end()) old->emitters.erase(it);
    }
    if (std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end()) bus->emitters.push_back(emitter);
    emitter->SetBus(bus);
}

// Gives nullptr while there is no graph, that is before Audio_Init has made one and after
// Audio_Shutdown.
QZObjectBase* Audio_GetMainBusObject()
{
    AudioBusLock lock;
    return g_Audio.busGraph ? g_Audio.busGraph->MainBus() : nullptr;
}
