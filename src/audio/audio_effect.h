#pragma once
// Audio effects. Each effect exists twice: a script struct (AudioEffectStruct, object kind 25,
// collected) that holds the parameter values, and one DSP instance (AudioEffect) per bus slot
// that uses it, which keeps the signal state and processes a bus buffer in place on the mixer's
// thread under the bus lock. Parameter writes on the struct reach every instance at once; a new
// instance starts from the struct's current values without ramps.
//
// Types: 0 bitcrusher, 1 delay, 2 gain, 3 high-pass, 4 low-pass, 5 reverb, 6 tremolo. Parameter 0
// of every type is `bypass`; the tables below give the others with their ranges and defaults.
// Processing allocates nothing; per-channel state is fixed for up to 8 channels (the delay line
// is allocated once, at construction).
#include <cstdint>
#include <vector>

#include "core/object.h"

constexpr int32_t AUDIO_EFFECT_BITCRUSHER = 0;
constexpr int32_t AUDIO_EFFECT_DELAY = 1;
constexpr int32_t AUDIO_EFFECT_GAIN = 2;
constexpr int32_t AUDIO_EFFECT_HPF2 = 3;
constexpr int32_t AUDIO_EFFECT_LPF2 = 4;
constexpr int32_t AUDIO_EFFECT_REVERB1 = 5;
constexpr int32_t AUDIO_EFFECT_TREMOLO = 6;
constexpr int32_t AUDIO_EFFECT_TYPE_COUNT = 7;

constexpr int32_t OBJKIND_AUDIO_BUS = 24;
constexpr int32_t OBJKIND_AUDIO_EFFECT = 25;

constexpr float AUDIO_LARGEST_FLOAT = 3.4028235e38f;

// One row of a parameter table.
struct AudioEffectParam {
    const char* name;  // also the script member's name
    float minimum, maximum, defaultValue;
    bool integer;
};
struct AudioEffectParamTable {
    const AudioEffectParam* rows;
    int count;
};
// The table of a type (an empty one outside 0..6).
AudioEffectParamTable AudioEffect_GetParameterTable(int32_t type);
// Clamps into the row's range (NaN passes through); floors integer rows.
float AudioEffect_ClampParameter(const AudioEffectParam& row, float value);

// A linear 720-frame ramp towards a target.
struct ParamRamp {
    static constexpr uint64_t kLength = 720;
    float target = 0, current = 0, step = 0;
    uint64_t remaining = 0;

    // Current and target at once, no ramp.
    void Reset(float value)
    {
        target = current = value;
        step = 0;
        remaining = 0;
    }
    void Set(float value)
    {
        target = value;
        remaining = kLength;
        step = (target - current) / static_cast<float>(kLength);
    }
    // The value of the next frame.
    float Next()
    {
        if (remaining > 0) {
            --remaining;
            current += step;
        } else {
            current = target;
            step = 0;
        }
        return current;
    }
};

// A one-pole smoother: each frame current = current x c + target x (1 - c).
struct GainSmoother {
    float target = 0, oneMinus = 0, coefficient = 0, current = 0;

    explicit GainSmoother(float k);  // coefficient = expf(k)
    void Reset(float value) { target = current = value; }
    float Next()
    {
        current = current * coefficient + target * oneMinus;
        return current;
    }
};
constexpr float kGainSmoothFast = -0.026179938f;  // gain effect and bus gain stage
constexpr float kGainSmoothSlow = -0.008726646f;  // bitcrusher and tremolo

// The DSP base.
class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    // Processes interleaved samples in place.
    virtual void Process(float* samples, unsigned channels, unsigned frames) = 0;
    virtual void SetParameter(unsigned index, float value) = 0;
    void SetBypass(float value) { bypass = value != 0; }  // NaN sets it

    bool bypass = false;
};

// A new DSP instance of a type from parameter values (one per table row); null outside 0..6.
AudioEffect* AudioEffect_CreateInstance(int32_t type, const float* params, int count);
// The bus gain stage: a gain effect made without parameters, at 1.
AudioEffect* AudioEffect_CreateGainStage();
// Sets a gain effect's gain at once (the bus `gain` member).
void AudioEffect_SetGainNow(AudioEffect* gainEffect, float gain);
float AudioEffect_GetGain(const AudioEffect* gainEffect);

// The script struct of an effect.
class AudioEffectStruct : public QZObjectBase {
public:
    AudioEffectStruct(int32_t type, QZObjectBase* options);
    ~AudioEffectStruct() override;

    // Clamps, stores and passes the value to every instance (the filters' cutoff keeps its
    // rate-bound clamp and no floor).
    void SetParameter(unsigned index, float value);
    AudioEffectParamTable GetParameterTable() const { return AudioEffect_GetParameterTable(type); }
    // A fresh instance from the current values, kept in the instance list.
    AudioEffect* CreateInstance();
    // Removes and deletes an instance (nothing when it is not listed).
    void ReleaseInstance(AudioEffect* instance);
    void ApplyToInstances(unsigned index, float value);

    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    int32_t type;
    std::vector<float> parameters;
    std::vector<AudioEffect*> instances;

private:
    // Slots that hold this struct forget it (under the bus lock); the instances are deleted.
    void DropInstances();
};

// A new struct of the type with its options (members read as reals through the prototype chain);
// null outside 0..6.
AudioEffectStruct* AudioEffect_CreateStruct(int32_t type, QZObjectBase* options);
// The option's value as a float, or the default when the struct or the member is missing.
float AudioEffect_ReadOption(QZObjectBase* options, const char* name, float defaultValue);
// Gives an object its own native member cells (properties owned by the object, so that their
// accessors receive it whichever object the lookup passes through).
void Audio_AddOwnMembers(QZObjectBase* obj, const QZObjectBase::BuiltinMemberRow* rows, int count);
// Forgets the shared prototypes (audio reset).
void AudioEffect_ResetPrototypes();
