// The effect framework: parameter tables, the script structs with their members and instances,
// and the two factories.
#include "audio/audio_effect.h"

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "audio/audio_bus.h"
#include "audio/audio_state.h"
#include "core/value_convert.h"
#include "core/variable_names.h"

namespace {

// Defines the parameters of the seven effect types and the script objects that hold their values.
// Creating a struct installs its script members and fills its parameters from the options or the
// defaults; script writes then go through one setter that clamps, stores and forwards the value to
// the live DSP instances. The struct owns those instances, while bus slots merely point at them,
// so destruction empties the slots under the bus lock before deleting anything. Type numbers and
// row numbers index several parallel tables, which must keep the same order.
constexpr AudioEffectParam kBypass = {"bypass", 0, 1, 0, true};

// A row's position is its parameter index, used alike by the struct's values, the accessors and
// the instances: here `mix` is parameter 4. The columns are name, minimum, maximum, default and
// whether the value is floored.
constexpr AudioEffectParam kBitcrusher[] = {kBypass,
                                            {"gain", 0, AUDIO_LARGEST_FLOAT, 1.0f, false},
                                            {"factor", 1, 100, 20, true},
                                            {"resolution", 2, 16, 8, true},
                                            {"mix", 0, 1, 0.8f, false}};
constexpr AudioEffectParam kDelay[] = {kBypass, {"time", 0, 5, 0.2f, false}, {"feedback", 0, 1, 0.5f, false}, {"mix", 0, 1, 0.35f, false}};
constexpr AudioEffectParam kGain[] = {kBypass, {"gain", 0, AUDIO_LARGEST_FLOAT, 0.5f, false}};
constexpr AudioEffectParam kHpf[] = {kBypass, {"cutoff", 10, 20000, 1500, false}, {"q", 1, 100, 1.5f, false}};
constexpr AudioEffectParam kLpf[] = {kBypass, {"cutoff", 10, 20000, 500, false}, {"q", 1, 100, 1.5f, false}};
constexpr AudioEffectParam kReverb[] = {kBypass, {"size", 0, 1, 0.7f, false}, {"damp", 0, 1, 0.1f, false}, {"mix", 0, 1, 0.35f, false}};
constexpr AudioEffectParam kTremolo[] = {
    kBypass, {"rate", 0, 20, 5, false}, {"intensity", 0, 1, 1, false}, {"offset", 0, 1, 0, false}, {"shape", 0, 4, 0, true}};

struct TypeNames {
    const char* className;
    const char* prototypeName;
};
// Indexed by effect type, so the order has to follow the AUDIO_EFFECT_ constants.
constexpr TypeNames kNames[AUDIO_EFFECT_TYPE_COUNT] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype"}, {"DelayEffect", "DelayEffectPrototype"},
    {"GainEffect", "GainEffectPrototype"},             {"HPF2Effect", "HPF2EffectPrototype"},
    {"LPF2Effect", "LPF2EffectPrototype"},             {"Reverb1Effect", "Reverb1EffectPrototype"},
    {"TremoloEffect", "TremoloEffectPrototype"},
};

// The cast is unchecked, so these accessors must be given an AudioEffectStruct as their target.
AudioEffectStruct* Self(QZObjectBase* target) { return static_cast<AudioEffectStruct*>(target); }

void GetType(QZObjectBase* target, RValue* out, int)
{
    out->i32 = Self(target)->type;
    out->flags = 0;
    out->kind = KIND_INT32;
}

void GetBypass(QZObjectBase* target, RValue* out, int)
{
    const std::vector<float>& p = Self(target)->parameters;
    RValue_FromBool(out, !p.empty() && p[0] != 0);
}

void SetBypass(QZObjectBase* target, const RValue* value, int) { Self(target)->SetParameter(0, RValue_ToBool(value) ? 1.0f : 0.0f); }

// The accessor signature carries no row number, so each row gets its own instantiation. A row the
// struct does not have reads as 0.
template <unsigned Row>
void GetRow(QZObjectBase* target, RValue* out, int)
{
    const std::vector<float>& p = Self(target)->parameters;
    RValue_FromReal(out, Row < p.size() ? p[Row] : 0.0);
}

template <unsigned Row>
void SetRow(QZObjectBase* target, const RValue* value, int)
{
    Self(target)->SetParameter(Row, static_cast<float>(RValue_ToReal(value)));
}

// Indexed by parameter row, so both lists need at least as many entries as the longest table, now
// 5.
constexpr PropertyGetter kRowGetters[] = {GetBypass, GetRow<1>, GetRow<2>, GetRow<3>, GetRow<4>};
constexpr PropertySetter kRowSetters[] = {SetBypass, SetRow<1>, SetRow<2>, SetRow<3>, SetRow<4>};

// The member rows of a type: `type`, then one per parameter row.
const std::vector<QZObjectBase::BuiltinMemberRow>& MemberRows(int32_t type)
{
    // Built on the first request for a type and kept from then on, so the row pointers handed out
    // by the constructor stay valid.
    static std::vector<QZObjectBase::BuiltinMemberRow> rows[AUDIO_EFFECT_TYPE_COUNT];
    std::vector<QZObjectBase::BuiltinMemberRow>& r = rows[type];
    if (r.empty()) {
        // `type` has no setter, and it shifts the others by one: parameter row i is member row i +
        // 1.
        r.push_back({"type", GetType, nullptr});
        const AudioEffectParamTable t = AudioEffect_GetParameterTable(type);
        for (int i = 0; i < t.count; ++i) r.push_back({t.rows[i].name, kRowGetters[i], kRowSetters[i]});
    }
    return r;
}

// The filters' cutoff: at least 10, at most 20000 and half the output rate.
float CutoffClamp(float value)
{
    const float nyquist = static_cast<float>(Audio_GetOutputSampleRate()) * 0.5f;
    if (value < 10) return 10;
    // At an output rate of 22050 the upper bound is 11025; at 44100 it is 20000, since half the
    // rate is 22050. NaN passes through, because no comparison with it succeeds.
    return std::min({value, 20000.0f, nyquist});
}

bool IsFilter(int32_t type) { return type == AUDIO_EFFECT_HPF2 || type == AUDIO_EFFECT_LPF2; }

}  // namespace

AudioEffectParamTable AudioEffect_GetParameterTable(int32_t type)
{
    switch (type) {
        // The counts are written by hand and must change together with the row arrays.
        case AUDIO_EFFECT_BITCRUSHER: return {kBitcrusher, 5};
        case AUDIO_EFFECT_DELAY: return {kDelay, 4};
        case AUDIO_EFFECT_GAIN: return {kGain, 2};
        case AUDIO_EFFECT_HPF2: return {kHpf, 3};
        case AUDIO_EFFECT_LPF2: return {kLpf, 3};
        case AUDIO_EFFECT_REVERB1: return {kReverb, 4};
        case AUDIO_EFFECT_TREMOLO: return {kTremolo, 5};
        default: return {nullptr, 0};
    }
}

float AudioEffect_ClampParameter(const AudioEffectParam& row, float value)
{
    float v = value < row.minimum ? row.minimum : std::min(row.maximum, value);
    // Without this line NaN would turn into the maximum, since std::min returns its first argument
    // when the comparison fails. Otherwise a bitcrusher factor of 150 becomes 100, and 20.9 is
    // floored to 20.
    if (value != value) v = value;  // NaN passes through
    return row.integer ? std::floor(v) : v;
}

// The two weights add up to 1, so the value settles on the target. With kGainSmoothFast the
// coefficient is about 0.974, and some 38 frames cover 63% of a change.
GainSmoother::GainSmoother(float k) : coefficient(std::exp(k)) { oneMinus = 1.0f - coefficient; }

// ---- the script struct ---------------------------------------------------------------------------

AudioEffectStruct::AudioEffectStruct(int32_t effectType, QZObjectBase* options) : QZObjectBase(0, KIND_UNSET), type(effectType)
{
    objectKind = OBJKIND_AUDIO_EFFECT;
    RegisterWithCollector();
    const std::vector<BuiltinMemberRow>& rows = MemberRows(type);
    SetupBuiltinPrototype(&g_Audio.effectPrototypes[type], kNames[type].className, kNames[type].prototypeName, rows.data(),
                          static_cast<int>(rows.size()));
    Audio_AddOwnMembers(this, rows.data(), static_cast<int>(rows.size()));
    const AudioEffectParamTable t = GetParameterTable();
    // Sized before the loop, because SetParameter ignores an index beyond the stored values.
    parameters.assign(static_cast<size_t>(t.count), 0.0f);
    // Options take the same path as later script writes, so they are clamped too; a `bypass`
    // option of 0.5 is floored to 0. No instance exists yet to receive them.
    for (int i = 0; i < t.count; ++i)
        SetParameter(static_cast<unsigned>(i), AudioEffect_ReadOption(options, t.rows[i].name, t.rows[i].defaultValue));
}

AudioEffectStruct::~AudioEffectStruct() { DropInstances(); }

void AudioEffectStruct::SetParameter(unsigned index, float value)
{
    const AudioEffectParamTable t = GetParameterTable();
    if (index >= static_cast<unsigned>(t.count) || index >= parameters.size()) return;
    // Parameter 1 of both filters is the cutoff, whose upper bound depends on the output rate and
    // so cannot come from the constant table.
    const float stored = IsFilter(type) && index == 1 ? CutoffClamp(value) : AudioEffect_ClampParameter(t.rows[index], value);
    parameters[index] = stored;
    ApplyToInstances(index, stored);
}

AudioEffect* AudioEffectStruct::CreateInstance()
{
    AudioEffect* instance = AudioEffect_CreateInstance(type, parameters.data(), static_cast<int>(parameters.size()));
    // Listing the instance makes this struct its owner and lets later parameter writes reach it.
    if (instance) instances.push_back(instance);
    return instance;
}

void AudioEffectStruct::ReleaseInstance(AudioEffect* instance)
{
    auto it = std::find(instances.begin(), instances.end(), instance);
    // An instance that is not listed is left alone, so releasing the same one again does not
    // delete it twice.
    if (it == instances.end()) return;
    instances.erase(it);
    delete instance;
}

void AudioEffectStruct::ApplyToInstances(unsigned index, float value)
{
    // The value is passed on as it comes; clamping has already happened in SetParameter.
    for (AudioEffect* e : instances) e->SetParameter(index, value);
}

void AudioEffectStruct::DropInstances()
{
    // A struct without instances returns before taking the bus lock.
    if (instances.empty()) return;
    {
        // The lock keeps the mixer out for both steps. Slots are emptied first, since deleting
        // first would leave them pointing at freed instances.
        AudioBusLock lock;
        // Every bus, also those the graph no longer holds (a bus and its effect may be swept
        // together after audio shut down).
        for (AudioBus* bus : g_Audio.liveBuses) bus->ForgetEffect(this);
        for (AudioEffect*& e : instances) {
            delete e;
            e = nullptr;
        }
    }
    instances.clear();
}

void AudioEffectStruct::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    // Runs the destructor, which drops the instances, so the object must not be touched
    // afterwards.
    delete this;
}

void AudioEffectStruct::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

AudioEffectStruct* AudioEffect_CreateStruct(int32_t type, QZObjectBase* options)
{
    // The constructor indexes its tables by type without checking, so the range has to be tested
    // here.
    if (type < 0 || type >= AUDIO_EFFECT_TYPE_COUNT) return nullptr;
    return new AudioEffectStruct(type, options);
}

float AudioEffect_ReadOption(QZObjectBase* options, const char* name, float defaultValue)
{
    if (!options) return defaultValue;
    for (QZObjectBase* o = options; o; o = o->prototype) {
        RValue* v = o->FindMemberByName(name);
        // An unset member does not end the search: if the object's own `gain` is unset and its
        // prototype has 2, the result is 2.
        if (v && RValue_GetKind(v) != KIND_UNSET) return static_cast<float>(RValue_ToReal(v));
    }
    return defaultValue;
}

void Audio_AddOwnMembers(QZObjectBase* obj, const QZObjectBase::BuiltinMemberRow* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        RValue* cell = obj->GetOrAddVarRef(Code_Variable_FindOrAdd(obj, rows[i].name));
        // Releases whatever the cell held, since the fields are then overwritten directly.
        RValue_Destroy(cell);
        QZObjectBase* prop = Property_Create(obj, rows[i].getter, rows[i].setter);
        cell->obj = prop;
        cell->flags = 0;
        cell->kind = KIND_OBJECT;
        // Tells the collector that the object now refers to the new property, because the direct
        // store above does not.
        GC_WriteBarrier(obj, prop);
    }
}

void AudioEffect_ResetPrototypes()
{
    // Out of the roots: the collector frees them once nothing refers to them.
    for (QZObjectBase*& p : g_Audio.effectPrototypes) {
        if (p) GC_RemoveRoot(p);
        // Nulling the pointer means a second reset does not remove the same root again.
        p = nullptr;
    }
    if (g_Audio.busPrototype) GC_RemoveRoot(g_Audio.busPrototype);
    g_Audio.busPrototype = nullptr;
}
