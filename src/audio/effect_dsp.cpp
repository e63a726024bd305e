// The DSP of the seven effect types: gain, bitcrusher, tremolo with its table LFO, the two
// second-order filters, the delay and the reverb; and the instance factory.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_bus.h"
#include "audio/audio_effect.h"

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : std::min(v, hi); }
// Lets a constructor take a short parameter list: a missing entry gets its default, and with a
// count of 0 the array is not read at all. Index 0 is the bypass switch in each effect here.
float Param(const float* params, int count, int i, float fallback) { return i < count ? params[i] : fallback; }
// Takes the limits from the effect type's shared parameter table instead of literals, so i must be
// a valid row of that table.
float Row(int32_t type, int i, float v) { return AudioEffect_ClampParameter(AudioEffect_GetParameterTable(type).rows[i], v); }

// ---- gain ----------------------------------------------------------------------------------------

class GainEffect final : public AudioEffect {
public:
    GainEffect() : gain_(kGainSmoothFast) { gain_.Reset(1.0f); }
    GainEffect(const float* p, int n) : gain_(kGainSmoothFast)
    {
        SetBypass(Param(p, n, 0, 0));
        gain_.Reset(Clamp(Param(p, n, 1, 0.5f), 0, AUDIO_LARGEST_FLOAT));
    }
    // Works in two phases: frame by frame while the smoother still moves, then one flat loop with
    // the settled gain. Under bypass the smoother still advances, but the samples are left alone.
    void Process(float* samples, unsigned channels, unsigned frames) override
    {
        unsigned f = 0;
        while (f < frames) {
            // Kept as bits, so the check below asks for exactly the same value and not merely a
            // close one.
            const uint32_t before = std::bit_cast<uint32_t>(gain_.current);
            const float g = gain_.Next();
            if (!bypass) {
                float* frame = samples + static_cast<size_t>(f) * channels;
                for (unsigned c = 0; c < channels; ++c) frame[c] *= g;
            }
            ++f;
            // The smoother gives again the very value it held: every later frame takes that gain.
            if (std::bit_cast<uint32_t>(g) == before) break;
        }
        if (f == frames || bypass) return;
        const float g = gain_.current;
        const size_t end = static_cast<size_t>(frames) * channels;
        // Starts at the first frame the loop above did not scale, so no sample gets the gain
        // twice. If the gain settles on the first frame of a stereo block, f is 1 and this begins
        // at sample 2.
        for (size_t i = static_cast<size_t>(f) * channels; i < end; ++i) samples[i] *= g;
    }
    void SetParameter(unsigned index, float value) override
    {
        // The gain goes through Reset, as in the constructor, whereas the bitcrusher and the
        // tremolo write only the target of their smoothers. AudioEffect_SetGainNow relies on this.
        if (index == 0) SetBypass(value);
        else if (index == 1) gain_.Reset(Clamp(value, 0, AUDIO_LARGEST_FLOAT));
    }
    float Gain() const { return gain_.target; }

private:
    GainSmoother gain_;
};

// ---- bitcrusher ----------------------------------------------------------------------------------

class BitcrusherEffect final : public AudioEffect {
public:
    BitcrusherEffect(const float* p, int n) : gain_(kGainSmoothSlow)
    {
        SetBypass(Param(p, n, 0, 0));
        gain_.Reset(Clamp(Param(p, n, 1, 1), 0, AUDIO_LARGEST_FLOAT));
        // The cast drops the fraction after clamping, so 20.9 gives a factor of 20. The lower
        // limit of 1 also keeps the modulo in Process from dividing by zero.
        factor_ = static_cast<int32_t>(Clamp(Param(p, n, 2, 20), 1, 100));
        resolution_ = static_cast<int32_t>(Clamp(Param(p, n, 3, 8), 2, 16));
        mix_.Reset(Clamp(Param(p, n, 4, 0.8f), 0, 1));
    }
    // Holds one input value for factor_ frames, rounds it to a limited number of levels and blends
    // it with the dry sample. The smoothers advance once per frame, outside the channel loop, so
    // all channels of a frame share the same gain and mix.
    void Process(float* samples, unsigned channels, unsigned frames) override
    {
        // Held values exist for eight channels; further channels pass through unchanged.
        const unsigned n = std::min(channels, 8u);
        for (unsigned f = 0; f < frames; ++f) {
            const float g = gain_.Next();
            const float m = mix_.Next();
            const double levels = std::trunc(std::pow(2.0, resolution_ - 1));
            float* frame = samples + static_cast<size_t>(f) * channels;
            for (unsigned j = 0; j < n; ++j) {
                const float x = frame[j];
                // A new value is taken only when the counter is 0, so with a factor of 20 one
                // frame in 20 is sampled. This also happens under bypass, which keeps the held
                // values current.
                if (counter_ == 0) hold_[j] = Clamp(g * x, -1, 1);
                if (bypass) continue;
                // Positive values get one level fewer, like signed integers: a resolution of 8
                // gives 127 above zero and 128 below. The lowest resolution, 2, still leaves 1, so
                // the division is never by zero. A held 0.3 becomes round(38.1) / 127, about
                // 0.299.
                const float level = static_cast<float>(hold_[j] > 0 ? levels - 1 : levels);
                const float q = std::round(level * hold_[j]) / level;
                // The rounded value replaces the held one. Rounding it again on the following
                // frames gives the same level until the resolution changes.
                hold_[j] = q;
                frame[j] = (1 - m) * x + m * q;
            }
            // One counter serves all channels, so it moves on after the channel loop. If the
            // factor shrinks below the current count, the modulo brings the counter back into
            // range.
            counter_ = (counter_ + 1) % static_cast<uint64_t>(factor_);
        }
    }
    void SetParameter(unsigned index, float value) override
    {
        switch (index) {
            case 0: SetBypass(value); break;
            // Only the target changes, so Next moves towards the new gain over the following
            // frames.
            case 1: gain_.target = Clamp(value, 0, AUDIO_LARGEST_FLOAT); break;
            case 2: factor_ = static_cast<int32_t>(Clamp(value, 1, 100)); break;
            case 3: resolution_ = static_cast<int32_t>(Clamp(value, 2, 16)); break;
            case 4: mix_.Set(Clamp(value, 0, 1)); break;
            default: break;
        }
    }

private:
    GainSmoother gain_;
    int32_t factor_ = 20, resolution_ = 8;
    ParamRamp mix_;
    float hold_[8] = {};
    uint64_t counter_ = 0;
};

// ---- tremolo and its LFO -------------------------------------------------------------------------

constexpr int kTableSize = 512;

// The five shapes' tables, built once for every LFO.
const float* LfoTable(int shape)
{
    // Built on the first call; C++ guarantees that a function's static is initialised once even if
    // several threads arrive together.
    static const std::vector<std::vector<float>> tables = [] {
        std::vector<std::vector<float>> t(5, std::vector<float>(kTableSize));
        for (int i = 0; i < kTableSize; ++i) {
            // The factor is 1/512, so x runs from 0 to 511/512 and one table covers exactly one
            // cycle.
            const float x = static_cast<float>(i) * 0.001953125f;
            t[0][i] = 1 - x;
            t[1][i] = x;
            // The quarter-cycle shift makes the sine start at its lowest point, and the scaling
            // moves it from -1 .. 1 into 0 .. 1, the range of the other shapes too.
            t[2][i] = (std::sin(x * 6.2831855f - 1.5707964f) + 1) * 0.5f;
            t[3][i] = x < 0.5f ? 0.0f : 1.0f;
            t[4][i] = x < 0.5f ? 2 * x : 2 - 2 * x;
        }
        return t;
    }();
    // The shape is not checked here; WavetableLFO::SetShape keeps it within 0 .. 4.
    return tables[static_cast<size_t>(shape)].data();
}

// An oscillator that reads one of the shared tables. Its phase is a fraction of a cycle, and Next
// returns the value there before moving on by rate / sample rate: 5 Hz at 48000 Hz takes 9600
// calls per cycle. Both setters recompute the increment, so they may be called in either order.
class WavetableLFO {
public:
    void SetRate(float r)
    {
        rate_ = Clamp(r, 0, 20);
        increment_ = rate_ / static_cast<float>(sampleRate_);
    }
    void SetSampleRate(uint64_t sr)
    {
        sampleRate_ = sr;
        increment_ = rate_ / static_cast<float>(sr);
    }
    void SetPhaseOffset(float o)
    {
        o = Clamp(o, 0, 1);
        // Moves the phase by the change in offset only, so a running oscillator keeps its place:
        // going from 0.25 to 0.5 adds 0.25, and setting the same offset twice does nothing.
        phase_ += o - offset_;
        offset_ = o;
        while (phase_ >= 1) phase_ -= 1;
        while (phase_ < 0) phase_ += 1;
    }
    void SetShape(int s) { shape_ = std::clamp(s, 0, 4); }
    float Next()
    {
        const float* table = LfoTable(shape_);
        // Position in table entries: phase 0.25 gives 128, and a position of 128.5 returns the
        // mean of entries 128 and 129.
        const float p = Clamp(phase_, 0, 1) * kTableSize;
        const int k = static_cast<int>(p);
        const float fr = p - static_cast<float>(k);
        const float a = table[k % kTableSize];
        // The entry after 511 is entry 0, so the last step of a cycle blends into the start of the
        // next.
        const float b = table[(k + 1) % kTableSize];
        phase_ += increment_;
        while (phase_ >= 1) phase_ -= 1;
        return a + (b - a) * fr;
    }
    float Phase() const { return phase_; }

private:
    uint64_t sampleRate_ = 48000;
    int shape_ = 0;
    float rate_ = 1;
    float phase_ = 0;
    float increment_ = 0;
    float offset_ = 0;
};

class TremoloEffect final : public AudioEffect {
public:
    TremoloEffect(const float* p, int n) : intensity_(kGainSmoothSlow)
    {
        SetBypass(Param(p, n, 0, 0));
        for (WavetableLFO& l : lfo_) l.SetRate(Clamp(Param(p, n, 1, 5), 0, 20));
        // Only odd channels are shifted, so in stereo the right channel's oscillator runs ahead of
        // the left one by the offset.
        for (int j = 1; j < 8; j += 2) lfo_[j].SetPhaseOffset(Clamp(Param(p, n, 3, 0), 0, 1));
        for (WavetableLFO& l : lfo_) l.SetShape(static_cast<int>(Clamp(Param(p, n, 4, 0), 0, 4)));
        intensity_.Reset(Clamp(Param(p, n, 2, 1), 0, 1));
        for (WavetableLFO& l : lfo_) l.SetSampleRate(static_cast<uint64_t>(Audio_GetOutputSampleRate()));
    }
    // Each channel has its own oscillator, all at the same rate and shape, and channels past the
    // eighth are left unchanged.
    void Process(float* samples, unsigned channels, unsigned frames) override
    {
        const unsigned n = std::min(channels, 8u);
        for (unsigned f = 0; f < frames; ++f) {
            const float i = intensity_.Next();
            float* frame = samples + static_cast<size_t>(f) * channels;
            for (unsigned j = 0; j < n; ++j) {
                // Advanced under bypass as well, so the modulation goes on from the right phase
                // when the effect is switched back in.
                const float v = lfo_[j].Next();
                // Equals x times (1 - i + v x i): at intensity 0.5 the gain swings between 0.5 and
                // 1, and at 0 the sample is unchanged.
                if (!bypass) frame[j] = (1 - i) * frame[j] + frame[j] * v * i;
            }
        }
    }
    void SetParameter(unsigned index, float value) override
    {
        switch (index) {
            case 0: SetBypass(value); break;
            case 1:
                for (WavetableLFO& l : lfo_) l.SetRate(value);
                break;
            case 2: intensity_.target = Clamp(value, 0, 1); break;
            case 3:
                for (int j = 1; j < 8; j += 2) lfo_[j].SetPhaseOffset(value);
                break;
            case 4:
                // Clamped while still a float, because converting a float outside the int range is
                // undefined; the clamp in SetShape would come too late.
                for (WavetableLFO& l : lfo_) l.SetShape(static_cast<int>(Clamp(value, 0, 4)));
                break;
            default: break;
        }
    }

private:
    GainSmoother intensity_;
    WavetableLFO lfo_[8];
};

// ---- second-order filters ------------------------------------------------------------------------

class Biquad final : public AudioEffect {
public:
    Biquad(bool highPass, const float* p, int n) : highPass_(highPass)
    {
        SetBypass(Param(p, n, 0, 0));
        cutoff_ = CutoffClamp(Param(p, n, 1, highPass ? 1500.0f : 500.0f));
        Compute();
        q_ = Clamp(Param(p, n, 2, 1.5f), 1, 100);
        Compute();
    }
    // Computes each output from the current input, the last two inputs and the last two outputs of
    // that channel. This history carries over between calls, so consecutive blocks join without a
    // break, and it is updated under bypass too.
    void Process(float* samples, unsigned channels, unsigned frames) override
    {
        const unsigned n = std::min(channels, 8u);
        for (unsigned f = 0; f < frames; ++f) {
            float* frame = samples + static_cast<size_t>(f) * channels;
            for (unsigned j = 0; j < n; ++j) {
                const float x = frame[j];
                const float y = b0_ * x + b1_ * x1_[j] + b2_ * x2_[j] - a1_ * y1_[j] - a2_ * y2_[j];
                // The older values must be moved before the newer ones are overwritten, or both
                // history steps would hold the same sample.
                x2_[j] = x1_[j];
                y2_[j] = y1_[j];
                x1_[j] = x;
                y1_[j] = y;
                if (!bypass) frame[j] = y;
            }
        }
    }
    void SetParameter(unsigned index, float value) override
    {
        if (index == 0) {
            SetBypass(value);
        } else if (index == 1) {
            cutoff_ = CutoffClamp(value);
            Compute();
        } else if (index == 2) {
            // Holding q at 1 or more keeps the division by q_ + q_ in Compute well away from zero.
            q_ = value < 1 ? 1 : std::min(100.0f, value);
            Compute();
        }
    }

private:
    static float CutoffClamp(float value)
    {
        const float nyquist = static_cast<float>(Audio_GetOutputSampleRate()) * 0.5f;
        if (value < 10) return 10;
        // The lowest limit wins: 30000 becomes 20000 at an output rate of 44100 Hz, but 16000 at
        // 32000 Hz, where half the rate is lower.
        return std::min({value, 20000.0f, nyquist});
    }
    // Turns cutoff_ and q_ into the coefficients Process uses, so it must run after each change to
    // either. Dividing by a0 here spares Process a division per sample. For a low-pass at a
    // quarter of the rate with q 1, c is 0 and alpha 0.5, giving b0 = 1/3, b1 = 2/3, a1 = 0 and a2
    // = 1/3.
    void Compute()
    {
        const float rate = static_cast<float>(Audio_GetOutputSampleRate());
        const float w0 = cutoff_ * 6.2831855f / rate;
        const float c = static_cast<float>(std::cos(static_cast<double>(w0)));
        const float s = static_cast<float>(std::sin(static_cast<double>(w0)));
        const float alpha = s / (q_ + q_);
        const float a0 = 1 + alpha;
        a1_ = (c * -2) / a0;
        a2_ = (1 - alpha) / a0;
        // The high-pass b values add up to zero, which removes a constant signal; the low-pass
        // ones add up to 1 + a1 + a2, which passes it at full level.
        if (highPass_) {
            b0_ = (1 + c) * 0.5f / a0;
            b1_ = (-1 - c) / a0;
        } else {
            b0_ = (1 - c) * 0.5f / a0;
            b1_ = (1 - c) / a0;
        }
        b2_ = b0_;
    }

    bool highPass_;
    float cutoff_ = 500, q_ = 1.5f;
    float b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_[8] = {}, x2_[8] = {}, y1_[8] = {}, y2_[8] = {};
};

// ---- delay ---------------------------------------------------------------------------------------

// The delay's ring: an AudioBuffer with a write position per channel.
class DelayLine : public AudioBuffer {
public:
    void Resize(uint64_t channels, uint64_t frames)
    {
        // At least one channel and one frame, so the modulo by the length in DelayEffect::Process
        // never divides by zero.
        channels = std::max<uint64_t>(channels, 1);
        // Positions are set up on the first call only. Their number tells Process how many
        // channels have a delay line.
        if (positions.empty()) positions.assign(channels, 0);
        AudioBuffer::Resize(channels, std::max<uint64_t>(frames, 1));
    }
    std::vector<uint64_t> positions;
    uint64_t sampleRate = 48000;
};

class DelayEffect final : public AudioEffect {
public:
    DelayEffect(const float* p, int n)
    {
        SetBypass(Param(p, n, 0, 0));
        time_.Reset(Row(AUDIO_EFFECT_DELAY, 1, Param(p, n, 1, 0.2f)));
        feedback_.Reset(Row(AUDIO_EFFECT_DELAY, 2, Param(p, n, 2, 0.5f)));
        mix_.Reset(Row(AUDIO_EFFECT_DELAY, 3, Param(p, n, 3, 0.35f)));
        line_.sampleRate = static_cast<uint64_t>(Audio_GetOutputSampleRate());
        // Five seconds and one frame: at 48000 Hz that is 240001 frames, which leaves room for a
        // delay of 240000.
        const float frames = std::floor(static_cast<float>(line_.sampleRate) * 5.0f + 1);
        line_.Resize(static_cast<uint64_t>(Audio_GetOutputChannels()), static_cast<uint64_t>(frames));
    }
    void Process(float* samples, unsigned channels, unsigned frames) override
    {
        const uint64_t length = line_.Frames();
        for (unsigned f = 0; f < frames; ++f) {
            const float time = time_.Next();
            const float feedback = feedback_.Next();
            float mix = mix_.Next();
            // Bypass only silences the delayed part. The line is still read and fed, so the echoes
            // are up to date when bypass ends.
            if (bypass) mix = 0;
            float* frame = samples + static_cast<size_t>(f) * channels;
            for (unsigned j = 0; j < channels; ++j) {
                const float x = frame[j];
                // Channels without a line of their own get only the dry share of the mix.
                if (j >= line_.positions.size()) {
                    frame[j] = (1 - mix) * x;
                    continue;
                }
                const float d = static_cast<float>(line_.sampleRate) * time;
                const int64_t D = static_cast<int64_t>(d);
                uint64_t& p = line_.positions[j];
                // Each position marks the frame written last. With p at 100, a delay of 9600
                // frames and a length of 240001, i0 starts at -9500 and wraps to 230501; i1 is the
                // frame before it.
                int64_t i0 = static_cast<int64_t>(p) - D, i1 = i0 - 1;
                while (i0 < 0) i0 += static_cast<int64_t>(length);
                while (i1 < 0) i1 += static_cast<int64_t>(length);
                const float e = line_.Get(j, static_cast<uint64_t>(i0));
                const float g = line_.Get(j, static_cast<uint64_t>(i1));
                // The delay is rarely a whole number of frames, so its fraction blends the two
                // neighbours: 9600.25 takes a quarter of the older one.
                const float y = e + (g - e) * (d - static_cast<float>(D));
                // Moves on before writing and after both reads, so the write replaces the oldest
                // frame and a delay of 0 still returns the previous frame.
                p = (p + 1) % length;
                line_.Set(j, p, feedback * y + x);
                frame[j] = (1 - mix) * x + y * mix;
            }
        }
    }
    void SetParameter(unsigned index, float value) override
    {
        if (index == 0) SetBypass(value);
        else if (index == 1) time_.Set(Row(AUDIO_EFFECT_DELAY, 1, value));
        else if (index == 2) feedback_.Set(Row(AUDIO_EFFECT_DELAY, 2, value));
        else if (index == 3) mix_.Set(Row(AUDIO_EFFECT_DELAY, 3, value));
    }

private:
    ParamRamp time_, feedback_, mix_;
    DelayLine line_;
};

// ---- reverb --------------------------------------------------------------------------------------

struct CombFilter {
    // The ring's size is the delay in samples, and it must not be 0 because Run wraps the position
    // by it.
    explicit CombFilter(size_t n) : ring(n, 0.0f) {}
    float damp1 = 0, damp2 = 1, feedback = 0, store = 0;
    std::vector<float> ring;
    size_t position = 0;
    // Returns what was stored one ring length ago and writes the input plus a damped copy of that
    // output in its place. The store is a one-pole low-pass, so repeats lose treble faster as
    // damp1 grows; at damp1 0 it passes the output as it is.
    float Run(float in)
    {
        const float out = ring[position];
        store = out * damp2 + store * damp1;
        ring[position] = in + store * feedback;
        position = (position + 1) % ring.size();
        return out;
    }
};

struct AllPassFilter {
    explicit AllPassFilter(size_t n) : ring(n, 0.0f) {}
    float feedback = 0.5f;
    std::vector<float> ring;
    size_t position = 0;
    // Smears the signal in time by feeding the delayed value back at half strength and subtracting
    // the input from the output. While the ring is still empty, it returns the input negated.
    float Run(float v)
    {
        const float b = ring[position];
        ring[position] = b * feedback + v;
        position = (position + 1) % ring.size();
        return b - v;
    }
};

class Reverb1Effect final : public AudioEffect {
public:
    Reverb1Effect(const float* p, int n)
    {
        static constexpr size_t kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static constexpr size_t kAllPasses[4] = {556, 441, 341, 225};
        // Each round adds filters for two channels: first the plain lengths, then the same lengths
        // plus 23 samples. Process finds channel j's filters at 8 x j and 4 x j, so this push
        // order must stay. Even and odd channels thus get different echo patterns.
        for (int pair = 0; pair < 4; ++pair) {
            for (size_t spread : {size_t{0}, size_t{23}})
                for (size_t len : kCombs) combs_.push_back(std::make_unique<CombFilter>(len + spread));
            for (size_t spread : {size_t{0}, size_t{23}})
                for (size_t len : kAllPasses) allPasses_.push_back(std::make_unique<AllPassFilter>(len + spread));
        }
        SetBypass(Param(p, n, 0, 0));
        // Must come after the loop above, since it writes the feedback into combs that already
        // exist.
        SetParameter(1, Param(p, n, 1, 0.7f));
        SetParameter(2, Param(p, n, 2, 0.1f));
        mix_.Reset(Clamp(Param(p, n, 3, 0.35f), 0, 1));
    }
    void Process(float* samples, unsigned channels, unsigned frames) override
    {
        const unsigned n = std::min(channels, 8u);
        for (unsigned f = 0; f < frames; ++f) {
            float mix = mix_.Next();
            if (bypass) mix = 0;
            float* frame = samples + static_cast<size_t>(f) * channels;
            for (unsigned j = 0; j < n; ++j) {
                const float x = frame[j];
                // Eight combs with feedback close to 1 are summed below and build up level, so
                // their input is scaled far down first.
                const float in = x * 0.015f;
                float sum = 0;
                // The combs run side by side on the same input, while the all-passes further down
                // run one after another on the sum.
                for (size_t k = 0; k < 8; ++k) sum += combs_[8 * j + k]->Run(in);
                float w = sum;
                for (size_t k = 0; k < 4; ++k) w = allPasses_[4 * j + k]->Run(w);
                frame[j] = (1 - mix) * x + w * mix;
            }
        }
    }
    void SetParameter(unsigned index, float value) override
    {
        switch (index) {
            case 0: SetBypass(value); break;
            case 1: {
                // Maps 0 .. 1 to a feedback of 0.7 .. 0.98, so the tail always dies away; the
                // default of 0.7 gives 0.896.
                const float room = Clamp(value, 0, 1) * 0.28f + 0.7f;
                for (auto& c : combs_) c->feedback = Clamp(room, 0, 1);
                break;
            }
            case 2: {
                const float damping = Clamp(value, 0, 1) * 0.4f;
                for (auto& c : combs_) {
                    c->damp1 = Clamp(damping, 0, 1);
                    // The two weights add up to 1, so damping changes the tone of the feedback
                    // without raising its level. The default of 0.1 gives 0.04 and 0.96.
                    c->damp2 = 1 - c->damp1;
                }
                break;
            }
            case 3: mix_.Set(Clamp(value, 0, 1)); break;
            default: break;
        }
    }

private:
    ParamRamp mix_;
    std::vector<std::unique_ptr<CombFilter>> combs_;
    std::vector<std::unique_ptr<AllPassFilter>> allPasses_;
};

}  // namespace

// The caller owns the returned object. An unknown type gives null, and the two filter types share
// one class that differs only in its flag.
AudioEffect* AudioEffect_CreateInstance(int32_t type, const float* params, int count)
{
    switch (type) {
        case AUDIO_EFFECT_BITCRUSHER: return new BitcrusherEffect(params, count);
        case AUDIO_EFFECT_DELAY: return new DelayEffect(params, count);
        case AUDIO_EFFECT_GAIN: return new GainEffect(params, count);
        case AUDIO_EFFECT_HPF2: return new Biquad(true, params, count);
        case AUDIO_EFFECT_LPF2: return new Biquad(false, params, count);
        case AUDIO_EFFECT_REVERB1: return new Reverb1Effect(params, count);
        case AUDIO_EFFECT_TREMOLO: return new TremoloEffect(params, count);
        default: return nullptr;
    }
}

AudioEffect* AudioEffect_CreateGainStage() { return new GainEffect(); }

// Index 1 means gain only for a gain effect, so the pointer must come from
// AudioEffect_CreateGainStage or from the gain type.
void AudioEffect_SetGainNow(AudioEffect* gainEffect, float gain) { gainEffect->SetParameter(1, gain); }

// The cast is unchecked, so any other kind of effect here is undefined behaviour. The result is
// the gain last set, not a value on its way there.
float AudioEffect_GetGain(const AudioEffect* gainEffect) { return static_cast<const GainEffect*>(gainEffect)->Gain(); }
