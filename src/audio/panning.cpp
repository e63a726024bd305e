// Source spatialisation and the speaker panning table.
#include "audio/panning.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// Works out the pitch of a source and its gain on each output of a device. BuildPanningTable
// prepares, for the device's format, the speaker gains for every direction around the listener,
// and must have run before a source is spatialised on that device. SpatialiseSource moves the
// source into listener space, applies distance, cone, limits and Doppler, and looks its direction
// up in that table. SpatialiseSourceAgain returns the stored result as long as no input has
// changed.
constexpr float kPi = 3.1415927f;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero rather than dividing by zero. A source at the listener, or one without
// a direction, then gets a cosine of 0 in SpatialiseSource, that is an angle of 90 degrees.
Vec3 Normalise(const Vec3& v)
{
    const float len = std::sqrt(Dot(v, v));
    if (!(len > 0)) return {};
    return {v.x / len, v.y / len, v.z / len};
}
Vec3 FromArray(const float* a) { return {a[0], a[1], a[2]}; }

// The speaker value is also the column of a panning table entry. Angles are 0 ahead, positive to
// the right and negative to the left.
struct SpeakerAngle {
    int32_t speaker;
    float degrees;
};
struct Arrangement {
    int32_t count;             // gain channels N
    SpeakerAngle panOrder[8];  // by rising angle
    int32_t panned;            // entries of panOrder
    int32_t outputs[9];        // the output channel list
};

// The arrangement of a format; null for a format that has none.
const Arrangement* ArrangementOf(int32_t format)
{
    static const Arrangement kMono = {1, {{SPEAKER_FRONT_CENTRE, 0}}, 1, {SPEAKER_FRONT_CENTRE}};
    static const Arrangement kStereo = {
        2, {{SPEAKER_FRONT_LEFT, -90}, {SPEAKER_FRONT_RIGHT, 90}}, 2, {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT}};
    static const Arrangement kQuad = {
        4,
        {{SPEAKER_BACK_LEFT, -135}, {SPEAKER_FRONT_LEFT, -45}, {SPEAKER_FRONT_RIGHT, 45}, {SPEAKER_BACK_RIGHT, 135}},
        4,
        {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}};
    static const Arrangement k51 = {
        6,
        {{SPEAKER_BACK_LEFT, -110},
         {SPEAKER_FRONT_LEFT, -30},
         {SPEAKER_FRONT_CENTRE, 0},
         {SPEAKER_FRONT_RIGHT, 30},
         {SPEAKER_BACK_RIGHT, 110}},
        5,
        {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}};
    static const Arrangement k61 = {7,
                                    {{SPEAKER_SIDE_LEFT, -90},
                                     {SPEAKER_FRONT_LEFT, -30},
                                     {SPEAKER_FRONT_CENTRE, 0},
                                     {SPEAKER_FRONT_RIGHT, 30},
                                     {SPEAKER_SIDE_RIGHT, 90},
                                     {SPEAKER_BACK_CENTRE, 180}},
                                    6,
                                    {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY,
                                     SPEAKER_BACK_CENTRE, SPEAKER_SIDE_LEFT, SPEAKER_SIDE_RIGHT}};
    static const Arrangement k71 = {8,
                                    {{SPEAKER_BACK_LEFT, -150},
                                     {SPEAKER_SIDE_LEFT, -90},
                                     {SPEAKER_FRONT_LEFT, -30},
                                     {SPEAKER_FRONT_CENTRE, 0},
                                     {SPEAKER_FRONT_RIGHT, 30},
                                     {SPEAKER_SIDE_RIGHT, 90},
                                     {SPEAKER_BACK_RIGHT, 150}},
                                    7,
                                    {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY,
                                     SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT, SPEAKER_SIDE_LEFT, SPEAKER_SIDE_RIGHT}};
    // Channel counts without a layout here, such as 3 or 5, give null, and the device then has no
    // gain channels.
    switch (AL_FormatChannels(format)) {
        case 1: return &kMono;
        case 2: return &kStereo;
        case 4: return &kQuad;
        case 6: return &k51;
        case 7: return &k61;
        case 8: return &k71;
        default: return nullptr;
    }
}

// The direction of table entry k, in radians: 0 ahead, pi/2 right, -pi behind, -pi/2 left.
float EntryAngle(int32_t k)
{
    // The inverse of PanTablePosition, which divides a quarter turn by |im| / (|re| + |im|) and
    // not evenly by angle. Entry 64 is atan(64 / 64), 45 degrees, but entry 32 is atan(32 / 96),
    // about 18.4 degrees. The divisor runs from 128 down to 1 and is never zero.
    const float q = static_cast<float>(k % 128), rest = static_cast<float>(128 - k % 128);
    const float a = std::atan(q / rest);
    if (k < 128) return a;
    if (k < 256) return a + kPi / 2;
    if (k < 384) return a - kPi;
    return a - kPi / 2;
}

// Distance attenuation by model (before the gain).
float Attenuation(int32_t model, float dist, float r0, float m, float k)
{
    auto clamp = [&](float x) { return std::fmin(std::fmax(x, r0), m); };
    // With r0 = 1, k = 1 and a distance of 4 this is 1 / (1 + 3) = 0.25. A denominator or
    // reference distance that is not positive gives 1, no attenuation.
    auto inverse = [&](float d) {
        const float w = r0 + k * (d - r0);
        return r0 > 0 && w > 0 ? r0 / w : 1.0f;
    };
    // With r0 = 1, m = 11, k = 1 and a distance of 6 this is 1 - 5 / 10 = 0.5. Distances beyond m
    // count as m.
    auto linear = [&](float d) { return m == r0 ? 1.0f : 1 - k * (std::fmin(d, m) - r0) / (m - r0); };
    auto exponent = [&](float d) { return d > 0 && r0 > 0 ? static_cast<float>(std::pow(double{d} / r0, -double{k})) : 1.0f; };
    // Falls from 1 at r0 to 0 at m, so a faded source is silent at its maximum distance. With r0 =
    // 1, m = 10 and c = 5.5 it is 0.5 to the power 0.55, about 0.68. The callers rule out r0 >= m
    // first, which would divide by zero.
    auto fade = [&](float c) { return std::pow((m - c) / (m - r0), c / m); };
    switch (model) {
        case AL_INVERSE_DISTANCE: return inverse(dist);
        case AL_INVERSE_DISTANCE_CLAMPED: return r0 > m ? 1.0f : inverse(clamp(dist));
        case AL_LINEAR_DISTANCE: return linear(dist);
        case AL_LINEAR_DISTANCE_CLAMPED: return r0 > m ? 1.0f : linear(clamp(dist));
        case AL_EXPONENT_DISTANCE: return exponent(dist);
        case AL_EXPONENT_DISTANCE_CLAMPED: return r0 > m ? 1.0f : exponent(clamp(dist));
        case AL_INVERSE_DISTANCE_FADED: {
            if (r0 >= m || r0 <= 0) return 1.0f;
            const float c = clamp(dist);
            const float w = r0 + k * (c - r0);
            return w <= 0 ? 1.0f : fade(c) * (r0 / w);
        }
        case AL_EXPONENT_DISTANCE_FADED: {
            if (r0 >= m || r0 <= 0) return 1.0f;
            const float c = clamp(dist);
            return fade(c) * std::pow(c / r0, -k);
        }
        default: return 1.0f;
    }
}

// Between the two angles the gain goes linearly from 1 to outerGain: inner 60, outer 120,
// outerGain 0.2 and an angle of 90 give 1 - 0.8 x 30 / 60 = 0.6.
float ConeGain(float angle, float inner, float outer, float outerGain)
{
    if (angle >= inner) return angle <= outer ? 1 + (outerGain - 1) * (angle - inner) / (outer - inner) : outerGain;
    // Reached inside the inner angle. The test matters only when the outer angle is smaller than
    // the inner one; beyond it outerGain still applies.
    return angle > outer ? outerGain : 1.0f;
}

// The bits of every input SpatialiseSource reads. The device's panning table, gain channel count
// and channel list follow from its format (BuildPanningTable).
SpatialInputs InputsOf(const ALSource* s, const AudioContext* c, const ALCdevice* d, float gain, bool pan)
{
    // Whatever SpatialiseSource reads has to be listed here; an input left out would let the memo
    // return an old result after that input changed. Comparing bits and not floats makes a NaN
    // equal to itself, while 0 and -0 merely cost one more calculation.
    SpatialInputs in{};
    size_t n = 0;
    auto putWord = [&](uint32_t w) { in.at(n++) = w; };
    auto put = [&](float f) { putWord(std::bit_cast<uint32_t>(f)); };
    // In the order the records hold them, which lets the compiler copy runs of them at once.
    put(s->coneOuterGain), put(s->minGain), put(s->maxGain), put(s->coneInnerAngle), put(s->coneOuterAngle);
    put(s->referenceDistance), put(s->maxDistance), put(s->rolloffFactor);
    for (int i = 0; i < 3; ++i) put(s->position[i]);
    for (int i = 0; i < 3; ++i) put(s->velocity[i]);
    for (int i = 0; i < 3; ++i) put(s->direction[i]);
    put(s->dopplerFactor);
    putWord(static_cast<uint32_t>(s->distanceModel));
    // Three flags share one word: a relative source that is panned gives 1 + 4 = 5.
    putWord((s->relative ? 1u : 0u) | (s->unspatialised ? 2u : 0u) | (pan ? 4u : 0u));
    for (int i = 0; i < 3; ++i) put(c->listenerPosition[i]);
    for (int i = 0; i < 3; ++i) put(c->listenerVelocity[i]);
    for (int i = 0; i < 3; ++i) put(c->listenerUp[i]);
    for (int i = 0; i < 3; ++i) put(c->listenerAt[i]);
    put(c->listenerGain), put(c->dopplerFactor), put(c->dopplerVelocity), put(c->speedOfSound);
    // A pointer may have 64 bits, so it is stored as two words.
    const uint64_t device = reinterpret_cast<uintptr_t>(d);
    putWord(static_cast<uint32_t>(device)), putWord(static_cast<uint32_t>(device >> 32));
    // The same device can change its format, and with it its table, so its address alone is not
    // enough.
    putWord(static_cast<uint32_t>(d->format));
    put(gain);
    if (n != in.size()) std::abort();  // every word written: the memo compares them all
    return in;
}

}  // namespace

// Entries past the format's channels are 0 and carry no meaning of their own; readers stop at
// gainChannels.
void ALCdevice_ChannelMap(ALCdevice* device)
{
    const Arrangement* a = ArrangementOf(device->format);
    for (int i = 0; i < 9; ++i) device->channelList[i] = a && i < a->count ? a->outputs[i] : 0;
}

// The format must be set beforehand. Each direction is shared by the two speakers on either side
// of it, and every other column of the entry stays 0, including the low frequency one. A format
// without a layout leaves the whole table at zero.
void BuildPanningTable(ALCdevice* device)
{
    const Arrangement* a = ArrangementOf(device->format);
    for (auto& entry : device->panning) {
        for (float& g : entry) g = 0;
    }
    device->gainChannels = a ? a->count : 0;
    if (!a) return ALCdevice_ChannelMap(device);
    float angle[8];
    for (int i = 0; i < a->panned; ++i) angle[i] = a->panOrder[i].degrees * kPi / 180.0f;
    const int last = a->panned - 1;
    for (int32_t k = 0; k < kPanTableSize; ++k) {
        float* entry = device->panning[k];
        // With a single speaker there is no pair to pan between, so every direction gets full
        // gain.
        if (a->panned == 1) {
            entry[a->panOrder[0].speaker] = 1;
            continue;
        }
        const float dir = EntryAngle(k);
        // The search ends at the pair whose arc holds the direction, or at last when the direction
        // lies in the arc behind the listener.
        int i = 0;
        while (i < last && !(angle[i] <= dir && dir < angle[i + 1])) ++i;
        if (i < last) {
            // Stretches the arc to a quarter turn, so the squares of the two gains add up to 1 and
            // loudness stays even across it. Straight ahead in quad is midway between -45 and 45
            // degrees, and both front speakers get 0.707.
            const float t = (dir - angle[i]) * (kPi / 2) / (angle[i + 1] - angle[i]);
            entry[a->panOrder[i].speaker] = std::cos(t);
            entry[a->panOrder[i + 1].speaker] = std::sin(t);
        } else {
            // Between the last speaker and the first, round the back.
            const float d = dir < angle[0] ? dir + 2 * kPi : dir;
            // In stereo, directly behind is -180 degrees, taken as 180. That is 90 past the right
            // speaker on an arc of 180, so t is 45 degrees and both speakers get 0.707.
            const float t = (d - angle[last]) * (kPi / 2) / (angle[0] + 2 * kPi - angle[last]);
            entry[a->panOrder[last].speaker] = std::cos(t);
            entry[a->panOrder[0].speaker] = std::sin(t);
        }
    }
    ALCdevice_ChannelMap(device);
}

// Here re points ahead and im to the right. The result is found for one quarter and then mirrored:
// (1, 1) gives 64, (-1, 1) gives 256 - 64 = 192 and (1, -1) gives 512 - 64 = 448. A zero vector
// counts as ahead.
int32_t PanTablePosition(float re, float im)
{
    const float s = std::fabs(re) + std::fabs(im);
    int32_t p = s > 0 ? static_cast<int32_t>(128 * std::fabs(im) / s + 0.5f) : 0;
    if (re < 0) p = 256 - p;
    if (im < 0) p = 512 - p;
    // A tiny negative im ahead gives 512 - 0 = 512, a full turn, which folds back to entry 0.
    return p % kPanTableSize;
}

void SpatialiseSource(const ALSource* source, const AudioContext* context, const ALCdevice* device, float gain, SpatialResult* result,
                      bool pan)
{
    // 1. Into listener space: x right, y up, z behind.
    Vec3 p = FromArray(source->position), v = FromArray(source->velocity), d = FromArray(source->direction), lv;
    // A relative source is already given in listener space. Its listener velocity stays zero, so
    // the listener's movement does not alter its pitch.
    if (!source->relative) {
        const Vec3 n = Normalise(FromArray(context->listenerAt)), u = Normalise(FromArray(context->listenerUp));
        // Right is forward x up: looking along (0, 0, -1) with up (0, 1, 0) gives (1, 0, 0).
        const Vec3 r = Normalise({n.y * u.z - u.y * n.z, u.x * n.z - n.x * u.z, n.x * u.y - u.x * n.y});
        auto toListener = [&](const Vec3& w) { return Vec3{Dot(r, w), Dot(u, w), -Dot(n, w)}; };
        const Vec3 lp = FromArray(context->listenerPosition);
        // Only the position is moved by the listener's place; direction and velocities are just
        // turned.
        p = toListener({p.x - lp.x, p.y - lp.y, p.z - lp.z});
        d = toListener(d);
        v = toListener(v);
        lv = toListener(FromArray(context->listenerVelocity));
    }

    // 2.-5. Distance, cone and gain limits.
    const float dist = std::sqrt(Dot(p, p));
    const Vec3 toListenerDir = Normalise({-p.x, -p.y, -p.z});
    const Vec3 e = Normalise(d);
    const float r0 = source->referenceDistance;
    const float f = Attenuation(source->distanceModel, dist, r0, source->maxDistance, source->rolloffFactor) * gain;
    // Rounding can push the product slightly past 1, where acos would give NaN.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Dot(toListenerDir, e)));
    const float angle = std::acos(cosine) * 180.0f / kPi;
    const float cone = ConeGain(angle, source->coneInnerAngle, source->coneOuterAngle, source->coneOuterGain);
    // The listener's gain comes after the limits, so it can take the result below minGain: 0.1
    // raised to a minimum of 0.25 and halved by the listener is 0.125. If the limits cross,
    // minGain wins.
    const float total = std::fmax(std::fmin(cone * f, source->maxGain), source->minGain) * context->listenerGain;

    *result = SpatialResult{};
    const int32_t outputs = device->gainChannels;
    // Such a source still has its distance, cone and limits applied, but each output gets the same
    // gain and the pitch is unchanged.
    if (source->unspatialised) {
        result->pitch = 1;
        for (int32_t i = 0; i < outputs; ++i) result->gains[i] = total;
        return;
    }

    // 7. Doppler.
    const float factor = source->dopplerFactor * context->dopplerFactor;
    // Handled apart because the limit below divides by the factor.
    if (factor == 0) {
        result->pitch = 1;
    } else {
        const float speed = context->speedOfSound * context->dopplerVelocity;
        const float limit = speed / factor;
        // Keeps each speed 1 unit short of the one at which the denominator reaches zero. With a
        // speed of 343.3 and factor 1, a source approaching at 400 counts as 342.3.
        auto bound = [&](float x) { return x >= limit ? limit - 1 : x <= -limit ? 1 - limit : x; };
        const float vl = bound(Dot(toListenerDir, lv)), vs = bound(Dot(toListenerDir, v));
        // Both speeds are measured along the line from source to listener, so an approaching
        // source raises the pitch: 34.33 out of 343.3 gives 1 / 0.9, about 1.11.
        result->pitch = (speed - factor * vl) / (speed - factor * vs);
    }

    // 8. Panning: the direction's table entry, and an ambient share that grows as the source
    // comes closer than the reference distance.
    const float len = std::fmax(dist, r0);
    float x = p.x, z = p.z;
    if (len > 0) x /= len, z /= len;
    const float* entry = device->panning[PanTablePosition(-z, x)];
    // The length of the horizontal part, 1 for a level source at or beyond the reference distance.
    // It is 0 for a source straight overhead, which therefore plays evenly from all panned
    // speakers.
    const float directional = std::sqrt(x * x + z * z);
    // In stereo, a source 1 to the right with a reference distance of 2 has a directional share of
    // 0.5, and each speaker gets an ambient 0.5 / 1.414, about 0.35.
    const float ambient = (1 / std::sqrt(static_cast<float>(outputs > 0 ? outputs : 1))) * (1 - directional);
    for (int32_t i = 0; i < outputs; ++i) {
        const int32_t speaker = device->channelList[i];
        // channelList turns an output number into the speaker's table column. The low frequency
        // column holds 0, so that output takes the total gain directly, as do all outputs when
        // panning is off.
        result->gains[i] = speaker == SPEAKER_LOW_FREQUENCY || !pan ? total : (directional * entry[speaker] + ambient) * total;
    }
}

// The memo belongs to the source and holds one result, so using the same source with two devices
// or gains in turn calculates every time. Gathering and comparing the inputs is done on each call.
void SpatialiseSourceAgain(ALSource* source, const AudioContext* context, const ALCdevice* device, float gain, SpatialResult* result,
                           bool pan)
{
    SpatialMemo& memo = source->spatialMemo;
    const SpatialInputs inputs = InputsOf(source, context, device, gain, pan);
    if (!memo.known || memo.inputs != inputs) {
        SpatialiseSource(source, context, device, gain, &memo.result, pan);
        memo.inputs = inputs;
        memo.known = true;
    }
    *result = memo.result;
}
