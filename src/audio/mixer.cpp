// The mixer: resampling, gain ramps and bus mixing of the playing sources, and their advance.
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "audio/audio_state.h"
#include "audio/panning.h"
#include "core/console.h"

namespace {

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionOne = 1u << kFractionBits;
constexpr uint32_t kFractionMask = kFractionOne - 1;
// The fastest step: 65536 frames of the buffer per output frame keeps every sum inside 32 bits.
constexpr float kMaxStep = 1073741824.0f;

// One sample of channel c of frame `frame`: 8-bit unsigned (128 silence), 16-bit signed, float.
template <int Channels, int Bytes>
inline float Sample(const uint8_t* data, uint32_t frame, int c)
{
    const uint8_t* p = data + (static_cast<size_t>(frame) * Channels + static_cast<size_t>(c)) * Bytes;
    if constexpr (Bytes == 1) {
        return (static_cast<float>(*p) - 128.0f) * (1.0f / 128.0f);
    } else if constexpr (Bytes == 2) {
        int16_t s;
        std::memcpy(&s, p, 2);
        return static_cast<float>(s) * (1.0f / 32768.0f);
    } else {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORV_MIXER_AVX2 1
// The samples of `table` one lane on: lane k holds sample k + 1 (lane 7 repeats sample 7).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 NextSamples(__m256 table)
{
    return _mm256_permutevar8x32_ps(table, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
}

// Eight frames at positions `lanes` (fractions of a sample from the first sample of `table`; none
// crosses into sample 7): each the sum of its pair of samples, weighted by its fraction. `next` is
// NextSamples(table), made once for every group of eight over the same table.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 InterpolateEight(__m256 table, __m256 next, __m256i lanes)
{
    const __m256i crossed = _mm256_srli_epi32(lanes, kFractionBits);
    const __m256 av = _mm256_permutevar8x32_ps(table, crossed);
    const __m256 bv = _mm256_permutevar8x32_ps(next, crossed);
    const __m256 wv = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(lanes, _mm256_set1_epi32(static_cast<int32_t>(kFractionMask)))),
                                    _mm256_set1_ps(1.0f / kFractionOne));
    return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), wv), av), _mm256_mul_ps(wv, bv));
}

// Four output frames: o[k] += pairs[k] * sides[k].
[[gnu::target("avx2"), gnu::always_inline]] inline void AddScaled(float* o, __m256 pairs, __m256 sides)
{
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(pairs, sides)));
}

// Eight mono frames x into a stereo output o (sixteen floats): each frame times the left and the
// right gain of `sides` added to its two positions, the same products and sums as frame by frame.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddStereoEight(float* o, __m256 x, __m256 sides)
{
    // Each sample twice, in the order of the output's frames.
    AddScaled(o, _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)), sides);
    AddScaled(o + 8, _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)), sides);
}

// How the upsampling puts its frames: stored; added to a stereo output (two floats a frame) times
// the left and the right gain; or, the two gains being equal, times that gain once and the product
// added to both positions (the same products and sums).
enum class Put { Store, Stereo, EvenStereo };

// Eight frames made by the upsampling into `o` as P puts them, with the gains of `sides`.
template <Put P>
[[gnu::target("avx2"), gnu::always_inline]] inline void PutEight(float* o, __m256 x, __m256 sides)
{
    if constexpr (P == Put::Store) {
        _mm256_storeu_ps(o, x);
    } else if constexpr (P == Put::Stereo) {
        AddStereoEight(o, x, sides);
    } else {
        const __m256 y = _mm256_mul_ps(x, sides);
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3))));
        _mm256_storeu_ps(o + 8,
                         _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7))));
    }
}

// `count` steps of eight frames times Groups from position `at` into o (PutEight), each over one
// read of eight samples from the step's first, moving at and o on. The caller makes sure that
// every lane's pair lies among the eight (a lane picks sample 7 at most) and that the eight lie in
// the data.
template <int Groups, Put P>
[[gnu::target("avx2"), gnu::always_inline]] inline void UpsampleGroups(const uint8_t* data, uint32_t step, uint64_t count, uint64_t& at,
                                                                      float*& o, __m256 sides)
{
    constexpr int width = P == Put::Store ? 1 : 2;  // output floats a frame
    const __m256 sampleScale = _mm256_set1_ps(1.0f / 32768.0f);
    const __m256i laneSteps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int32_t>(step)));
    __m256i groupSteps[Groups];
    for (int g = 0; g < Groups; ++g) groupSteps[g] = _mm256_add_epi32(laneSteps, _mm256_set1_epi32(static_cast<int32_t>(8 * g * step)));
    for (; count > 0; --count, o += 8 * Groups * width, at += 8 * Groups * uint64_t{step}) {
        const uint32_t f = static_cast<uint32_t>(at >> kFractionBits), t0 = static_cast<uint32_t>(at & kFractionMask);
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + static_cast<size_t>(f) * 2));
        const __m256 table = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(words)), sampleScale), next = NextSamples(table);
        const __m256i start = _mm256_set1_epi32(static_cast<int32_t>(t0));
        for (int g = 0; g < Groups; ++g)
            PutEight<P>(o + 8 * g * width, InterpolateEight(table, next, _mm256_add_epi32(start, groupSteps[g])), sides);
    }
}

// Mono 16-bit frames at a step of at most 2/7 of a sample (the effects and the music at their own
// rates, well below the device's), on processors with AVX2: sixteen frames lie over at most seven
// samples (twenty-four, at a step of at most 4273/16384, over at most eight) and eight over at
// most four, which are read and scaled once; each lane takes its pair of them by how many samples
// it crossed. Lane by lane the same values and sums as the frame-by-frame rule (products and sums
// of the same floats, never fused). Runs from frame j of m at position `at`, twenty-four or
// sixteen frames at a time while the eight samples read lie below `limit`, then eight at a time
// while the four read do (all of them partners in the run), moving j and at on. The frames are
// put from `o` on as P puts them: stored, or added to the stereo output `o` times the left and the
// right gain as AddMonoToStereo adds them.
template <Put P>
[[gnu::target("avx2")]] void UpsampleWide(const uint8_t* data, uint32_t step, uint32_t limit, uint64_t m, uint64_t& jOut, uint64_t& atOut,
                                          float* o, float left, float right)
{
    // The loops run on copies held in registers: through the references every step would load
    // and store them again (the output may alias them for all the compiler knows).
    uint64_t j = jOut, at = atOut;
    const __m256 sides = _mm256_setr_ps(left, right, left, right, left, right, left, right);
    constexpr int width = P == Put::Store ? 1 : 2;
    // The steps of `frames` frames to take while that many are left and the `samples` samples read
    // at a step lie below `limit`, that is while `at` is below (limit - samples + 1) whole
    // samples; counted up front rather than tested at each step.
    auto stepsOf = [&](uint32_t frames, uint32_t samples) {
        const uint64_t stride = uint64_t{frames} * step;
        const uint64_t bound = limit >= samples ? uint64_t{limit - samples + 1} << kFractionBits : 0;
        if (at >= bound || j + frames > m) return uint64_t{0};
        const uint64_t steps = (m - j) / frames;
        return stride > 0 ? std::min(steps, (bound - at + stride - 1) / stride) : steps;
    };
    // The last lane of twenty-four crosses at most kFractionMask + 23 * step: below seven samples.
    if (kFractionMask + 23 * step < 7 * kFractionOne) {
        const uint64_t steps = stepsOf(24, 8);
        UpsampleGroups<3, P>(data, step, steps, at, o, sides);
        j += 24 * steps;
    } else {
        const uint64_t steps = stepsOf(16, 8);
        UpsampleGroups<2, P>(data, step, steps, at, o, sides);
        j += 16 * steps;
    }
    const __m128 sampleScale = _mm_set1_ps(1.0f / 32768.0f);
    const __m256i laneSteps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int32_t>(step)));
    for (uint64_t k = stepsOf(8, 4); k > 0; --k, j += 8, o += 8 * width, at += 8 * uint64_t{step}) {
        const uint32_t f = static_cast<uint32_t>(at >> kFractionBits), t0 = static_cast<uint32_t>(at & kFractionMask);
        const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + static_cast<size_t>(f) * 2));
        // Lanes only ever pick samples 0 to 3: the upper half is never read.
        const __m256 table = _mm256_castps128_ps256(_mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepi16_epi32(words)), sampleScale));
        const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(t0)), laneSteps);
        PutEight<P>(o, InterpolateEight(table, NextSamples(table), lanes), sides);
    }
    jOut = j, atOut = at;
}

// AddMonoToStereo's sums sixteen, then eight frames at a time with AVX2: each frame's sample
// times the left and the right gain added to its two output positions, the same products and sums
// as frame by frame (never fused). Returns the frames done, a multiple of eight.
[[gnu::target("avx2")]] uint32_t MonoToStereoEight(const float* __restrict in, float* __restrict out, uint32_t count, float left,
                                                   float right)
{
    const __m256 sides = _mm256_setr_ps(left, right, left, right, left, right, left, right);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        float* o = out + static_cast<size_t>(i) * 2;
        AddStereoEight(o, _mm256_loadu_ps(in + i), sides);
        AddStereoEight(o + 16, _mm256_loadu_ps(in + i + 8), sides);
    }
    if (i + 8 <= count) {
        AddStereoEight(out + static_cast<size_t>(i) * 2, _mm256_loadu_ps(in + i), sides);
        i += 8;
    }
    return i;
}

const bool g_hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// A mono source going into a stereo output at steady gains (SteadyPair): the upsampling of its
// fetch adds the frames it makes to the output itself, as AddMonoToStereo would, and notes them;
// AddRest then adds the frames the fetch left in the scratch. Every frame gets the same sums.
struct StereoDirect {
    static constexpr int kMaxSpans = 4;  // further runs of the fetch go through the scratch
    float* out;                          // where the fetch's first frame goes in the output
    float left, right;
    struct Span {
        uint32_t first, count;  // frames of the fetch already in the output
    };
    Span spans[kMaxSpans] = {};
    int spanCount = 0;

    // The frames of the fetch's `count` that are not in the output yet, from the scratch.
    void AddRest(const float* scratch, uint32_t count) const;
};

// The buffer that follows b in its queue, when it holds frames of b's format.
inline const ALBuffer* Successor(const ALBuffer* b)
{
    const ALBuffer* next = b->queueNext;
    return next && next->format == b->format && next->length > 0 && next->data ? next : nullptr;
}

// Reads n frames of a source from its position into `out` (source channels interleaved), with
// linear interpolation between each frame and its partner, following loops and the buffer queue
// on copies of the position. Returns the frames produced: n, or the frame at which the data ran
// out (that frame is not counted). With `direct`, frames of a mono source upsampled eight at a time
// go into its stereo output instead (StereoDirect).
template <int Channels, int Bytes>
uint32_t Fetch(const ALSource* s, uint32_t step, uint32_t n, float* out, StereoDirect* direct)
{
    const ALBuffer* b = s->buffer;
    uint32_t cur = s->samplePosition, t = s->positionFraction;
    while (cur >= b->length) {
        const ALBuffer* next = Successor(b);
        if (!next) return 0;
        cur -= b->length;
        b = next;
    }
    const bool looping = s->looping;
    // Below `limit - 1` the partner of a frame is simply the next one in the same buffer.
    auto limitFor = [&](uint32_t at) { return looping && at < b->loopEnd ? b->loopEnd : b->length; };
    uint32_t limit = limitFor(cur);
    // Once cur has reached limit - 1 or passed it (from `previous`): back into the loop when it
    // crossed the loop's end, otherwise on into the following buffers; false when the data ended.
    auto moveOn = [&](uint32_t previous) {
        if (looping && cur >= b->loopEnd && previous < b->loopEnd) {
            const uint32_t span = b->loopEnd - b->loopStart;
            cur = b->loopStart + (span ? (cur - b->loopEnd) % span : 0);
        } else {
            while (cur >= b->length) {
                const ALBuffer* next = Successor(b);
                if (!next) return false;
                cur -= b->length;
                b = next;
            }
        }
        limit = limitFor(cur);
        return true;
    };
    for (uint32_t i = 0; i < n; ++i) {
        if (cur + 1 < limit) {
            // A run of frames whose partners all follow them in the buffer: each frame's place is
            // the start's plus its count of steps, with no test per frame. The same sums as the
            // frame-by-frame path below, so the same samples.
            const uint64_t start = (uint64_t{cur} << kFractionBits) | t;
            const uint64_t end = uint64_t{limit - 1} << kFractionBits;  // from here on the partner may lie elsewhere
            const uint64_t left = n - i;
            const uint64_t m = step == 0 ? left : std::min<uint64_t>(left, (end - start + step - 1) / step);
            const uint8_t* data = b->data;
            float* o = out + static_cast<size_t>(i) * Channels;
            uint64_t at = start, j = 0;
#if defined(__SSE2__)
            if constexpr (Channels == 1 && Bytes == 2) {
                // Four frames at a time: each frame's pair of samples read on its own, the sums
                // (the same as below) side by side.
                const __m128 sampleScale = _mm_set1_ps(1.0f / 32768.0f), fractionScale = _mm_set1_ps(1.0f / kFractionOne);
                const __m128 one = _mm_set1_ps(1.0f);
                // The vectors are built from registers: four lanes written to memory and read back
                // as one would wait for the stores.
                auto frame = [&](uint64_t p, int32_t* x, int32_t* y, int32_t* w) {
                    const uint32_t f = static_cast<uint32_t>(p >> kFractionBits);
                    int16_t s0, s1;
                    std::memcpy(&s0, data + static_cast<size_t>(f) * 2, 2);
                    std::memcpy(&s1, data + static_cast<size_t>(f + 1) * 2, 2);
                    *x = s0, *y = s1, *w = static_cast<int32_t>(p & kFractionMask);
                };
                // Upsampling by a third or more (every effect at its own rate, below the
                // device's): four frames lie over at most three samples, so those three are read
                // once and each lane takes its pair of them by whether it crossed into the next.
                // Lane by lane the same values and sums as the general loop below.
#if defined(ORV_MIXER_AVX2)
                if (g_hasAvx2 && step <= 2 * kFractionOne / 7) {
                    if (direct && direct->spanCount < StereoDirect::kMaxSpans) {
                        // Equal gains (both above 0.001, so no zeros of two signs) take one product a frame.
                        float* into = direct->out + static_cast<size_t>(i) * 2;
                        if (direct->left == direct->right)
                            UpsampleWide<Put::EvenStereo>(data, step, limit, m, j, at, into, direct->left, direct->right);
                        else UpsampleWide<Put::Stereo>(data, step, limit, m, j, at, into, direct->left, direct->right);
                        if (j > 0) direct->spans[direct->spanCount++] = {i, static_cast<uint32_t>(j)};
                    } else {
                        UpsampleWide<Put::Store>(data, step, limit, m, j, at, o, 0, 0);
                    }
                    o += j;  // past the frames made, also those that went into the output
                }
#endif
                if (step <= kFractionOne / 3) {
                    const __m128i laneSteps = _mm_setr_epi32(0, static_cast<int32_t>(step), static_cast<int32_t>(2 * step),
                                                             static_cast<int32_t>(3 * step));
                    const __m128i fractionMask = _mm_set1_epi32(static_cast<int32_t>(kFractionMask));
                    for (; j + 4 <= m; j += 4, o += 4, at += 4 * uint64_t{step}) {
                        const uint32_t f = static_cast<uint32_t>(at >> kFractionBits), t0 = static_cast<uint32_t>(at & kFractionMask);
                        const int16_t* p = reinterpret_cast<const int16_t*>(data) + f;
                        int16_t s0, s1, s2;
                        std::memcpy(&s0, p, 2);
                        std::memcpy(&s1, p + 1, 2);
                        // The third sample is some lane's partner only when the last lane crossed:
                        // otherwise it may lie past the data, and is not read.
                        if (t0 + 3 * step >= kFractionOne) std::memcpy(&s2, p + 2, 2);
                        else s2 = s1;
                        const __m128i lanes = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(t0)), laneSteps);
                        const __m128i crossed = _mm_cmpgt_epi32(lanes, fractionMask);
                        const __m128 first = _mm_set1_ps(static_cast<float>(s0) * (1.0f / 32768.0f));
                        const __m128 second = _mm_set1_ps(static_cast<float>(s1) * (1.0f / 32768.0f));
                        const __m128 third = _mm_set1_ps(static_cast<float>(s2) * (1.0f / 32768.0f));
                        const __m128 take = _mm_castsi128_ps(crossed);
                        const __m128 av = _mm_or_ps(_mm_and_ps(take, second), _mm_andnot_ps(take, first));
                        const __m128 bv = _mm_or_ps(_mm_and_ps(take, third), _mm_andnot_ps(take, second));
                        const __m128 wv = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(lanes, fractionMask)), fractionScale);
                        _mm_storeu_ps(o, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, wv), av), _mm_mul_ps(wv, bv)));
                    }
                }
                for (; j + 4 <= m; j += 4, o += 4, at += 4 * uint64_t{step}) {
                    int32_t x0, x1, x2, x3, y0, y1, y2, y3, w0, w1, w2, w3;
                    frame(at, &x0, &y0, &w0);
                    frame(at + step, &x1, &y1, &w1);
                    frame(at + 2 * uint64_t{step}, &x2, &y2, &w2);
                    frame(at + 3 * uint64_t{step}, &x3, &y3, &w3);
                    const __m128 av = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x0, x1, x2, x3)), sampleScale);
                    const __m128 bv = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(y0, y1, y2, y3)), sampleScale);
                    const __m128 wv = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(w0, w1, w2, w3)), fractionScale);
                    _mm_storeu_ps(o, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, wv), av), _mm_mul_ps(wv, bv)));
                }
            }
#endif
            for (; j < m; ++j, at += step, o += Channels) {
                const uint32_t f = static_cast<uint32_t>(at >> kFractionBits);
                const float w = static_cast<float>(static_cast<uint32_t>(at & kFractionMask)) * (1.0f / kFractionOne);
                for (int c = 0; c < Channels; ++c)
                    o[c] = (1 - w) * Sample<Channels, Bytes>(data, f, c) + w * Sample<Channels, Bytes>(data, f + 1, c);
            }
            const uint32_t previous = static_cast<uint32_t>((at - step) >> kFractionBits);
            cur = static_cast<uint32_t>(at >> kFractionBits);
            t = static_cast<uint32_t>(at & kFractionMask);
            i += static_cast<uint32_t>(m) - 1;  // the loop counts the last of them
            if (cur + 1 >= limit && !moveOn(previous)) return i + 1;
            continue;
        }
        const uint8_t* partnerData = b->data;
        uint32_t partner = cur + 1;
        if (partner >= limit) {
            if (looping && partner == b->loopEnd) {
                partner = b->loopStart;
            } else if (partner >= b->length) {
                const ALBuffer* next = Successor(b);
                partnerData = next ? next->data : b->data;
                partner = next ? 0 : cur;
            }
        }
        const float w = static_cast<float>(t) * (1.0f / kFractionOne);
        for (int c = 0; c < Channels; ++c) {
            out[i * Channels + c] =
                (1 - w) * Sample<Channels, Bytes>(b->data, cur, c) + w * Sample<Channels, Bytes>(partnerData, partner, c);
        }
        t += step;
        const uint32_t previous = cur;
        cur += t >> kFractionBits;
        t &= kFractionMask;
        if (cur + 1 < limit) continue;
        if (!moveOn(previous)) return i + 1;  // frame i, the last of the data, is out already
    }
    return n;
}

using FetchFn = uint32_t (*)(const ALSource*, uint32_t, uint32_t, float*, StereoDirect*);

FetchFn FetchFor(int channels, int bytes)
{
    if (channels == 1 && bytes == 1) return Fetch<1, 1>;
    if (channels == 1 && bytes == 2) return Fetch<1, 2>;
    if (channels == 1 && bytes == 4) return Fetch<1, 4>;
    if (channels == 2 && bytes == 1) return Fetch<2, 1>;
    if (channels == 2 && bytes == 2) return Fetch<2, 2>;
    if (channels == 2 && bytes == 4) return Fetch<2, 4>;
    return nullptr;
}

// How much of source channel `channel` (0 left, 1 right) of a stereo source reaches a speaker, for
// an output of `outputs` channels.
float StereoFactor(int channel, int outputs, int32_t speaker)
{
    const bool left = channel == 0;
    const int32_t front = left ? SPEAKER_FRONT_LEFT : SPEAKER_FRONT_RIGHT;
    const int32_t back = left ? SPEAKER_BACK_LEFT : SPEAKER_BACK_RIGHT;
    switch (outputs) {
        case 1: return 0.707f;
        case 2: return speaker == front ? 1.0f : 0.0f;
        case 4:
        case 6:
        case 7:
        case 8:
            if (speaker == front || speaker == back) return 1.0f;
            if (outputs >= 6 && speaker == SPEAKER_FRONT_CENTRE) return 0.707f;
            if (outputs == 7 && speaker == SPEAKER_BACK_CENTRE) return 0.707f;
            if (outputs == 8 && speaker == (left ? SPEAKER_SIDE_LEFT : SPEAKER_SIDE_RIGHT)) return 0.5f;
            return 0.0f;
        default: return 0.0f;
    }
}

// The gain step per frame of a ramp from g0 to g1 over `ramp` frames (none without a ramp), and
// whether it moves the gain at all: a step below a float's resolution at 1 leaves the gain steady.
float RampStep(float g0, float g1, uint32_t ramp) { return ramp >= 1 ? (g1 - g0) / static_cast<float>(ramp) : 0.0f; }
bool Moves(float delta) { return std::fabs(delta) > 1.1920929e-7f; }

// Adds `count` frames of one source channel into one output position: the gain moves from g0 to
// g1 over the first `ramp` frames, then stays; a gain of 0.001 or less adds nothing.
void MixChannel(const float* in, int inStride, float* out, int outStride, uint32_t count, float g0, float g1, uint32_t ramp)
{
    const float delta = RampStep(g0, g1, ramp);
    uint32_t i = 0;
    float g = g0;
    if (Moves(delta)) {
        const uint32_t u = std::min(count, ramp);
        for (; i < u; ++i, g += delta) out[i * outStride] += g * in[i * inStride];
        if (u == ramp) g = g1;
    }
    if (!(std::fabs(g) > 0.001f)) return;
    if (inStride == 1 && outStride == 2) {
        for (; i < count; ++i) out[i * 2] += g * in[i];
    } else {
        for (; i < count; ++i) out[i * outStride] += g * in[i * inStride];
    }
}

// Whether both gains of a mono source into a stereo output move over the block
// (RampMonoToStereo).
bool RampingPair(const float g0[2], const float g1[2], uint32_t ramp)
{
    return Moves(RampStep(g0[0], g1[0], ramp)) && Moves(RampStep(g0[1], g1[1], ramp));
}

// A mono source into both channels of a stereo output while both gains move (RampingPair):
// MixChannel's sums for the two positions in one pass. Over the ramp two frames go at a time, each
// side's gain stepped frame by frame by its own delta as MixChannel steps it; the frames after the
// ramp go to MixChannel at the end gains.
void RampMonoToStereo(const float* __restrict in, float* __restrict out, uint32_t count, const float g0[2], const float g1[2],
                      uint32_t ramp)
{
    // The source's samples and the bus buffer never overlap (scratch and bus buffers are apart).
    const uint32_t u = std::min(count, ramp);
#if defined(__SSE2__)
    const float left = RampStep(g0[0], g1[0], ramp), right = RampStep(g0[1], g1[1], ramp);
    const __m128 steps = _mm_setr_ps(left, right, left, right);
    // The gains of frames i (low half) and i + 1 (high half), left and right.
    const __m128 first = _mm_setr_ps(g0[0], g0[1], 0, 0);
    __m128 g = _mm_movelh_ps(first, _mm_add_ps(first, steps));
    uint32_t i = 0;
    for (; i + 2 <= u; i += 2) {
        const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + i)));
        float* o = out + static_cast<size_t>(i) * 2;
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(g, _mm_unpacklo_ps(x, x))));
        const __m128 next = _mm_add_ps(_mm_movehl_ps(g, g), steps);
        g = _mm_movelh_ps(next, _mm_add_ps(next, steps));
    }
    if (i < u) {
        float* o = out + static_cast<size_t>(i) * 2;
        const __m128 sums = _mm_add_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(o))), _mm_mul_ps(g, _mm_set1_ps(in[i])));
        _mm_store_sd(reinterpret_cast<double*>(o), _mm_castps_pd(sums));
    }
    // Past the ramp (when the block has frames after it) each side stays at its end gain.
    if (u == ramp && u < count) {
        for (int k = 0; k < 2; ++k) MixChannel(in + u, 1, out + static_cast<size_t>(u) * 2 + k, 2, count - u, g1[k], g1[k], 0);
    }
#else
    (void)u;
    for (int k = 0; k < 2; ++k) MixChannel(in, 1, out + k, 2, count, g0[k], g1[k], ramp);
#endif
}

// True when MixChannel would add nothing for any pair of source channel and output position: no
// gain moves over the block and none is heard. Such a source is not read at all.
bool Silent(const SpatialResult& from, const SpatialResult& to, int channels, int outputs, const ALCdevice* device, uint32_t ramp)
{
    for (int j = 0; j < channels; ++j) {
        for (int k = 0; k < outputs; ++k) {
            const float m = channels == 1 ? 1.0f : StereoFactor(j, outputs, device->channelList[k]);
            if (m == 0) continue;
            const float g0 = m * from.gains[k], g1 = m * to.gains[k];
            if (Moves(RampStep(g0, g1, ramp)) || std::fabs(g0) > 0.001f) return false;
        }
    }
    return true;
}

// Whether a mono source goes into both channels of a stereo output in one pass (AddMonoToStereo):
// neither gain moves in this block and both are heard. Otherwise the block needs MixChannel (a
// ramp, or a side that adds nothing).
bool SteadyPair(const float g0[2], const float g1[2], uint32_t ramp)
{
    for (int k = 0; k < 2; ++k) {
        if (Moves(RampStep(g0[k], g1[k], ramp)) || !(std::fabs(g0[k]) > 0.001f)) return false;
    }
    return true;
}

// A mono source into both channels of a stereo output at steady gains (SteadyPair): MixChannel's
// sums for the two positions, in one pass.
void AddMonoToStereo(const float* __restrict in, float* __restrict out, uint32_t count, float left, float right)
{
    // The source's samples and the bus buffer never overlap (scratch and bus buffers are apart).
    uint32_t i = 0;
#if defined(ORV_MIXER_AVX2)
    if (g_hasAvx2) i = MonoToStereoEight(in, out, count, left, right);
#endif
#if defined(__SSE2__)
    // Four frames at a time: the same products and sums, side by side.
    const __m128 sides = _mm_setr_ps(left, right, left, right);
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        float* o = out + static_cast<size_t>(i) * 2;
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_unpacklo_ps(x, x), sides)));
        _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(x, x), sides)));
    }
#endif
    for (; i < count; ++i) {
        const float x = in[i];
        out[i * 2] += left * x;
        out[i * 2 + 1] += right * x;
    }
}

void StereoDirect::AddRest(const float* scratch, uint32_t count) const
{
    uint32_t from = 0;
    for (int k = 0; k < spanCount; ++k) {
        AddMonoToStereo(scratch + from, out + static_cast<size_t>(from) * 2, spans[k].first - from, left, right);
        from = spans[k].first + spans[k].count;
    }
    if (count > from) AddMonoToStereo(scratch + from, out + static_cast<size_t>(from) * 2, count - from, left, right);
}

// The final mix into the device's samples: 16-bit clamped and truncated, float copied; other
// widths get nothing.
void Convert(const float* mix, void* out, size_t samples, int bytes)
{
    if (bytes == 4) {
        std::memcpy(out, mix, samples * sizeof(float));
    } else if (bytes == 2) {
        int16_t* dst = static_cast<int16_t*>(out);
        size_t i = 0;
#if defined(__SSE2__)
        // Eight at a time, with the same values: the same product; max then min hold it to the
        // range as the clamp does (a NaN lane, which max turns into the low end, is then cleared to
        // 0 by its own mask); truncation; and a pack whose saturation never acts, every value
        // being inside the range already.
        const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
        auto held = [&](__m128 x) { return _mm_cvttps_epi32(_mm_and_ps(_mm_min_ps(_mm_max_ps(x, low), high), _mm_cmpord_ps(x, x))); };
        for (; i + 8 <= samples; i += 8) {
            const __m128 a = _mm_mul_ps(_mm_loadu_ps(mix + i), scale), b = _mm_mul_ps(_mm_loadu_ps(mix + i + 4), scale);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(held(a), held(b)));
        }
#endif
        for (; i < samples; ++i) {
            const float x = mix[i] * 32768.0f;
            // NaN gives 0; any other value is held to the 16-bit range (plain comparisons: the
            // library's fmin and fmax are calls, made for NaN, which cannot reach them here).
            dst[i] = x == x ? static_cast<int16_t>(std::clamp(x, -32768.0f, 32767.0f)) : 0;
        }
    }
}

}  // namespace

uint32_t Mixer_SourceStep(const ALSource* s, uint32_t deviceFrequency)
{
    const float step =
        s->dopplerPitch * s->pitch * static_cast<float>(s->buffer->frequency) / static_cast<float>(deviceFrequency) * 16384.0f;
    if (!(step > 0)) return 0;
    return step >= kMaxStep ? static_cast<uint32_t>(kMaxStep) : static_cast<uint32_t>(step);
}

void MixBlock(ALCdevice* device, void* out, uint32_t frames, bool pan)
{
    AudioContext* context = alGetCurrentContext();
    if (!context || frames == 0) return;
    AudioBusLock busLock;
    AudioBusGraph* graph = g_Audio.busGraph.get();
    if (!graph || !graph->MainBus()) return;
    MutexLock contextLock(context->lock);

    // The sources to mix, and the widest of their buffers.
    std::vector<ALSource*>& list = device->mixList;
    list.clear();
    int32_t widest = 0;
    for (ALSource* s : context->sources) {
        if (s->state != AL_PLAYING || !s->buffer || !(s->listenerMask & device->listenerMask)) continue;
        list.push_back(s);
        widest = std::max(widest, AL_FormatChannels(s->buffer->format));
    }
    const int32_t outputs = AL_FormatChannels(device->format);
    const int32_t outBytes = AL_FormatBytes(device->format);
    graph->PrepareBuffers(static_cast<uint64_t>(widest), static_cast<uint64_t>(outputs), frames);
    float* scratch = graph->ScratchBuffer().Data();
    const int64_t lastMix = AL_GetLastMixTime();

    for (ALSource* s : list) {
        if (!s->bus) s->bus = graph->MainBus();
        float* target = s->bus->Buffer().Data();
        const ALBuffer* b = s->buffer;
        const int channels = AL_FormatChannels(b->format), bytes = AL_FormatBytes(b->format);

        // A source started during this block's time begins part-way into it.
        uint32_t n = frames;
        s->startFrames = 0;
        if (s->samplePosition == 0 && lastMix > 0) {
            // In floating point: the time since the last mix may be anything the clocks give.
            const double h = std::floor(static_cast<double>(s->playTime - lastMix) * b->frequency / 1000000.0);
            if (h >= 1 && h < frames) {
                n = frames - static_cast<uint32_t>(h);
                s->startFrames = static_cast<int32_t>(n);
                target += static_cast<size_t>(h) * static_cast<size_t>(outputs);
            }
        }

        uint32_t ramp = n;
        SpatialResult gains;
        SpatialiseSourceAgain(s, context, device, s->targetGain, &gains, pan);
        if (s->justStarted) {
            // A new source starts at its gains; later changes ramp over one block.
            s->currentGain = s->targetGain;
            s->lastGains = gains;
            s->justStarted = false;
            ramp = 0;
        }
        s->dopplerPitch = gains.pitch;  // also for a source that cannot be mixed: it still advances

        const FetchFn fetch = FetchFor(channels, bytes);
        if (!fetch) {
            OutputConsole->Output("no mixing function for %d source channels %d source bytes\n", channels, bytes);
            continue;
        }
        const SpatialResult& from = pan ? s->lastGains : gains;
        if (Silent(from, gains, channels, outputs, device, ramp)) {
            s->lastGains = gains;
            s->currentGain = s->targetGain;
            continue;
        }
        const uint32_t step = Mixer_SourceStep(s, device->frequency);
        const float fromPair[2] = {from.gains[0], from.gains[1]}, toPair[2] = {gains.gains[0], gains.gains[1]};
        if (channels == 1 && outputs == 2 && SteadyPair(fromPair, toPair, ramp)) {
            StereoDirect direct{target, fromPair[0], fromPair[1]};
            direct.AddRest(scratch, std::min(fetch(s, step, n, scratch, &direct), n));
            s->lastGains = gains;
            s->currentGain = s->targetGain;
            continue;
        }
        const uint32_t count = std::min(fetch(s, step, n, scratch, nullptr), n);
        if (channels == 1 && outputs == 2 && RampingPair(fromPair, toPair, ramp)) {
            RampMonoToStereo(scratch, target, count, fromPair, toPair, ramp);
        } else {
            for (int j = 0; j < channels; ++j) {
                for (int k = 0; k < outputs; ++k) {
                    const float m = channels == 1 ? 1.0f : StereoFactor(j, outputs, device->channelList[k]);
                    if (m == 0) continue;
                    MixChannel(scratch + j, channels, target + k, outputs, count, m * from.gains[k], m * gains.gains[k], ramp);
                }
            }
        }
        s->lastGains = gains;
        s->currentGain = s->targetGain;
    }

    AudioBuffer& mix = graph->ScratchBuffer();
    mix.Resize(static_cast<uint64_t>(outputs), frames);
    graph->ProcessAll(mix.Data(), static_cast<uint64_t>(outputs), frames);
    Convert(mix.Data(), out, static_cast<size_t>(frames) * static_cast<size_t>(outputs), outBytes);
    AL_SetLastMixTime(AL_Now());
}

void AdvanceSources(ALCdevice* device, uint32_t frames)
{
    AudioContext* context = alGetCurrentContext();
    if (!context) return;
    std::vector<uint32_t>& finished = device->finished;
    finished.clear();
    {
        MutexLock lock(context->lock);
        for (ALSource* s : context->sources) {
            if (s->state != AL_PLAYING || !s->buffer) continue;
            const uint64_t n = s->startFrames > 0 ? static_cast<uint64_t>(s->startFrames) : frames;
            const uint64_t acc = n * Mixer_SourceStep(s, device->frequency) + s->positionFraction;
            const int64_t advance = static_cast<int64_t>(acc >> kFractionBits);
            s->positionFraction = static_cast<uint32_t>(acc & kFractionMask);
            int64_t position = int64_t{s->samplePosition} + advance;
            for (;;) {
                const ALBuffer* b = s->buffer;
                const int64_t loopEnd = b->loopEnd, span = int64_t{b->loopEnd} - b->loopStart;
                const bool crossed = position >= loopEnd && position - advance < loopEnd;
                if (s->looping && crossed && span > 0) {
                    position = (position - loopEnd) % span + b->loopStart;
                    continue;
                }
                if (position < b->length) break;
                if (s->queueHead) {
                    position -= b->length;
                    s->buffer = b->queueNext;
                    ++s->buffersProcessed;
                    if (s->buffer) continue;
                }
                s->state = AL_STOPPED;
                position = 0;
                finished.push_back(s->id);
                break;
            }
            s->samplePosition = static_cast<uint32_t>(position);
        }
    }
    g_Audio.endOfPlayback.SourcesFinished(finished.data(), finished.size());
}
