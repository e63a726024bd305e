// AL-style sources: generation, parameters, queries, play state, buffer queues and loop points.
#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/al_records.h"

namespace {

// A source call: the context's lock held, and the source of the id (null when stray).
struct SourceCall : ALContextCall {
    // The base is constructed first, so the lock is already held when the id is looked up, and it
    // stays held until the call object ends. The test of *this keeps get() from being used without
    // a context.
    explicit SourceCall(uint32_t id) : source(*this ? get()->FindSource(id) : nullptr) {}
    ALSource* source;
};

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN

// Float fields read through the integer query: truncated, kept inside the int32 range (NaN: 0).
int32_t SaturateToInt(double v)
{
    if (!(v == v)) return 0;
    // The bounds are tested before the cast because converting a value outside the int32 range is
    // undefined. A source's default maximum distance of about 3.4e38 reads as INT32_MAX this way.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A frame count of seconds x frequency, truncated into 0 .. limit.
uint32_t FramesWithin(double frames, uint32_t limit)
{
    // The negated test also sends NaN to 0.
    if (!(frames >= 0)) return 0;
    return frames >= limit ? limit : static_cast<uint32_t>(frames);
}

bool PlayingOrPaused(const ALSource* s) { return s->state == AL_PLAYING || s->state == AL_PAUSED; }

// The float fields both queries answer; null for any other parameter.
const float* SharedFloatField(const ALSource* s, int32_t param)
{
    switch (param) {
        case AL_CONE_INNER_ANGLE: return &s->coneInnerAngle;
        case AL_CONE_OUTER_ANGLE: return &s->coneOuterAngle;
        case AL_REFERENCE_DISTANCE: return &s->referenceDistance;
        case AL_ROLLOFF_FACTOR: return &s->rolloffFactor;
        case AL_MAX_DISTANCE: return &s->maxDistance;
        case AL_DOPPLER_FACTOR: return &s->dopplerFactor;
        default: return nullptr;
    }
}

// The play position in seconds while the source plays or is paused with a buffer; else 0.
double SecondsOffset(const ALSource* s)
{
    // The frequency test keeps the division below defined. With 24000 frames played at 48000 Hz
    // the result is 0.5; the fractional part of the position is not counted.
    if (!PlayingOrPaused(s) || !s->buffer || s->buffer->frequency <= 0) return 0;
    return static_cast<double>(s->samplePosition) / s->buffer->frequency;
}

// The source a query reads, or null: without a context; with no out pointer (AL_INVALID_VALUE);
// for a stray id (AL_INVALID_NAME).
const ALSource* QueriedSource(const SourceCall& c, const void* out)
{
    if (!c) return nullptr;
    // Tested before the id, so a call with both a null pointer and a stray id reports
    // AL_INVALID_VALUE. The setters differ: they ignore a stray id without an error.
    if (!out) {
        c.Fail(AL_INVALID_VALUE);
        return nullptr;
    }
    if (!c.source) c.Fail(AL_INVALID_NAME);
    return c.source;
}

}  // namespace

void alGenSources(int32_t count, uint32_t* ids)
{
    ALContextCall c;
    if (!c || !ids) return;
    for (int32_t i = 0; i < count; ++i) {
        ALSource* s;
        // Deleted records are used again before new ones are made. Such a record keeps its id and
        // the field values it had; only inList is set again.
        if (!c->freeSources.empty()) {
            s = c->freeSources.back();
            c->freeSources.pop_back();
        } else {
            // Each record is allocated on its own, so the plain pointers in sources and
            // freeSources stay good when this vector grows.
            c->sourceRecords.push_back(std::make_unique<ALSource>());
            s = c->sourceRecords.back().get();
            // The size after the push, so ids start at 1 and FindSource can index with id - 1. Id
            // 0 never names a source.
            s->id = static_cast<uint32_t>(c->sourceRecords.size());
        }
        s->inList = true;
        c->sources.push_back(s);
        ids[i] = s->id;
    }
}

void alDeleteSources(int32_t count, const uint32_t* ids)
{
    ALContextCall c;
    if (!c || !ids || count <= 0) return;
    std::vector<ALSource*>& list = c->sources;
    // The source list is walked and the ids searched, not the other way round, so an id given
    // twice frees its source once and an unknown id is ignored.
    auto named = [&](const ALSource* s) { return std::find(ids, ids + count, s->id) != ids + count; };
    for (ALSource* s : list) {
        if (!named(s)) continue;
        s->inList = false;
        c->freeSources.push_back(s);  // the most recently deleted comes back first
    }
    // Done after the loop, which is still walking the list. The remaining sources keep their
    // creation order.
    list.erase(std::remove_if(list.begin(), list.end(), [](const ALSource* s) { return !s->inList; }), list.end());
}

void alSourcef(uint32_t id, int32_t param, float value)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s) return;
    // A refused value leaves the field as it was and sets AL_INVALID_VALUE. NaN fails each of the
    // range tests passed in below.
    auto set = [&](float& field, bool ok) {
        if (ok) field = value;
        else c.Fail(AL_INVALID_VALUE);
    };
    switch (param) {
        case AL_CONE_INNER_ANGLE: return set(s->coneInnerAngle, InRange(value, 0, 360));
        case AL_CONE_OUTER_ANGLE: return set(s->coneOuterAngle, InRange(value, 0, 360));
        case AL_PITCH:
            if (!(value >= 0)) return c.Fail(AL_INVALID_VALUE);
            // Zero is accepted but stored as 0.001, so a pitch set here is never zero.
            s->pitch = std::max(value, 0.001f);
            return;
        // Sets the target only. AL_GAIN read back through alGetSourcef gives currentGain, so it
        // need not show the new value at once.
        case AL_GAIN: return set(s->targetGain, value >= 0);
        case AL_MIN_GAIN: return set(s->minGain, InRange(value, 0, 1));
        case AL_MAX_GAIN: return set(s->maxGain, InRange(value, 0, 1));
        case AL_REFERENCE_DISTANCE: return set(s->referenceDistance, value >= 0);
        case AL_ROLLOFF_FACTOR: return set(s->rolloffFactor, value >= 0);
        case AL_MAX_DISTANCE: return set(s->maxDistance, value >= 0);
        case AL_CONE_OUTER_GAIN: return set(s->coneOuterGain, InRange(value, 0, 1));
        case AL_DOPPLER_FACTOR: return set(s->dopplerFactor, InRange(value, 0, 1));
        case AL_SEC_OFFSET:
        case AL_SAMPLE_OFFSET:
        case AL_BYTE_OFFSET:
            if (!(value >= 0)) return c.Fail(AL_INVALID_VALUE);
            // Without a buffer there is no frequency or length to work with, and the call is
            // ignored without an error; a byte offset is accepted but moves nothing. Otherwise 0.5
            // seconds at 48000 Hz becomes frame 24000, or the buffer's length if that is smaller.
            if (!s->buffer || param == AL_BYTE_OFFSET) return;
            // The whole sample position moves; the fraction stays.
            s->samplePosition = FramesWithin(param == AL_SEC_OFFSET ? double{value} * s->buffer->frequency : value, s->buffer->length);
            return;
        default: c.Fail(AL_INVALID_ENUM);
    }
}

void alSourcei(uint32_t id, int32_t param, int32_t value)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s) return;
    switch (param) {
        case AL_SOURCE_RELATIVE:
        case AL_LOOPING:
            if (value != 0 && value != 1) return c.Fail(AL_INVALID_VALUE);
            (param == AL_LOOPING ? s->looping : s->relative) = value == 1;
            return;
        case AL_BUFFER:
            // The current buffer can be changed only before the first play or after a stop; a
            // playing or paused source refuses it.
            if (s->state != AL_STOPPED && s->state != AL_INITIAL) return c.Fail(AL_INVALID_VALUE);
            // A buffer made current this way is not queued; the queue and its counts stay, except
            // that clearing the buffer (or naming none) forgets what was processed.
            s->buffer = c->FindBuffer(static_cast<uint32_t>(value));
            if (!s->buffer) s->buffersProcessed = 0;
            s->samplePosition = 0;
            return;
        case AL_DISTANCE_MODEL: s->distanceModel = value; return;
        case AL_UNSPATIALISED: s->unspatialised = value != 0; return;
        default: c.Fail(AL_INVALID_ENUM);
    }
}

void alSource3f(uint32_t id, int32_t param, float x, float y, float z)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s) return;
    float* v = param == AL_POSITION ? s->position : param == AL_VELOCITY ? s->velocity : param == AL_DIRECTION ? s->direction : nullptr;
    if (!v) return c.Fail(AL_INVALID_ENUM);
    v[0] = x, v[1] = y, v[2] = z;
}

void alGetSourcef(uint32_t id, int32_t param, float* value)
{
    SourceCall c(id);
    const ALSource* s = QueriedSource(c, value);
    if (!s) return;
    // The shared fields are answered first, so the switch below handles only what differs between
    // the float and the integer query.
    if (const float* field = SharedFloatField(s, param)) {
        *value = *field;
        return;
    }
    switch (param) {
        case AL_PITCH: *value = s->pitch; return;
        case AL_MIN_GAIN: *value = s->minGain; return;
        case AL_MAX_GAIN: *value = s->maxGain; return;
        case AL_CONE_OUTER_GAIN: *value = s->coneOuterGain; return;
        case AL_GAIN: *value = s->currentGain; return;  // the mixer's, not the target
        case AL_SEC_OFFSET: *value = static_cast<float>(SecondsOffset(s)); return;
        case AL_SAMPLE_OFFSET: *value = PlayingOrPaused(s) ? static_cast<float>(s->samplePosition) : 0.0f; return;
        case AL_BYTE_OFFSET: *value = 0; return;
        default: c.Fail(AL_INVALID_ENUM);
    }
}

void alGetSourcei(uint32_t id, int32_t param, int32_t* value)
{
    SourceCall c(id);
    const ALSource* s = QueriedSource(c, value);
    if (!s) return;
    // Fractions are cut off here: an angle of 359.9 reads as 359.
    if (const float* field = SharedFloatField(s, param)) {
        *value = SaturateToInt(*field);
        return;
    }
    switch (param) {
        case AL_SEC_OFFSET: *value = SaturateToInt(SecondsOffset(s)); return;
        case AL_SAMPLE_OFFSET: *value = PlayingOrPaused(s) ? SaturateToInt(s->samplePosition) : 0; return;
        case AL_BYTE_OFFSET: *value = 0; return;
        case AL_SOURCE_RELATIVE: *value = s->relative; return;
        case AL_LOOPING: *value = s->looping; return;
        case AL_SOURCE_STATE: *value = s->state; return;
        case AL_BUFFERS_QUEUED: *value = s->buffersQueued; return;
        case AL_BUFFERS_PROCESSED: *value = s->buffersProcessed; return;
        case AL_SOURCE_TYPE: *value = s->sourceType; return;
        case AL_DISTANCE_MODEL: *value = s->distanceModel; return;
        // Tells only whether there is a current buffer; the value is not the buffer's id.
        case AL_BUFFER: *value = s->buffer ? 1 : 0; return;
        default: c.Fail(AL_INVALID_ENUM);
    }
}

int32_t alGetSourceInt(uint32_t id, int32_t param)
{
    // Stays 0 when the query fails, so a caller who must tell that from a real 0 has to look at
    // alGetError.
    int32_t value = 0;
    alGetSourcei(id, param, &value);
    return value;
}

void alSourcePlay(uint32_t id)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s) return;
    s->state = AL_PLAYING;
    // Overwrites any mask the source had, so alSourceSetListenerMask has to be called after the
    // play to have effect.
    s->listenerMask = c->playListenerMask;
    // The tick time and not AL_Now, so sources started between two calls of AL_SetTickTime get the
    // same play time.
    s->playTime = AL_GetTickTime();
    s->justStarted = true;
    s->startFrames = 0;
}

void alSourcePause(uint32_t id)
{
    SourceCall c(id);
    if (c.source) c.source->state = AL_PAUSED;
}

void alSourceStop(uint32_t id)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s) return;
    // Counts the whole queue as processed, which lets alSourceUnqueueBuffers take every buffer out
    // after a stop.
    s->buffersProcessed = s->buffersQueued;
    s->state = AL_STOPPED;
}

void alSourceQueueBuffers(uint32_t id, int32_t count, const uint32_t* buffers)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s || !buffers) return;
    // An id that names no buffer is skipped without an error, and the others are still appended in
    // the order given.
    for (int32_t i = 0; i < count; ++i) {
        ALBuffer* b = c->FindBuffer(buffers[i]);
        // A buffer sits in at most one queue: one already queued is skipped, which keeps the
        // queue's links whole.
        if (!b || b->queued) continue;
        b->queued = true;
        b->queuePrev = s->queueTail;
        b->queueNext = nullptr;
        (s->queueTail ? s->queueTail->queueNext : s->queueHead) = b;
        s->queueTail = b;
        ++s->buffersQueued;
    }
    // Only a source without a current buffer gets one, and it is the head of the queue, which may
    // have been queued by an earlier call.
    if (!s->buffer) s->buffer = s->queueHead;
}

void alSourceUnqueueBuffers(uint32_t id, int32_t count, uint32_t* buffers)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s || count <= 0) return;
    // All or nothing: with 2 buffers processed, a request for 3 fails and removes none.
    // AL_BUFFERS_PROCESSED tells how many may be asked for.
    if (s->buffersProcessed < count || !buffers) return c.Fail(AL_INVALID_VALUE);
    // Takes buffers from the head, oldest first. The second test ends the loop if the queue runs
    // out before count is reached; the rest of the ids are then not written.
    for (int32_t i = 0; i < count && s->queueHead; ++i) {
        ALBuffer* b = s->queueHead;
        s->queueHead = b->queueNext;
        // The new head must not point back to the removed buffer. When the queue is empty the tail
        // is cleared too, since alSourceQueueBuffers decides by the tail whether to link behind it
        // or set the head.
        if (s->queueHead) s->queueHead->queuePrev = nullptr;
        else s->queueTail = nullptr;
        b->queueNext = b->queuePrev = nullptr;
        // From here the buffer can be queued again, on this source or another.
        b->queued = false;
        buffers[i] = b->id;
        --s->buffersQueued;
        --s->buffersProcessed;
        // The source must not keep a buffer it gave back. The next alSourceQueueBuffers picks the
        // head as current again.
        if (s->buffer == b) s->buffer = nullptr;
    }
}

void alSourceLoopSeconds(uint32_t id, int32_t param, double seconds)
{
    SourceCall c(id);
    ALSource* s = c.source;
    if (!s || !s->buffer) return;
    // The loop points belong to the buffer, so the change holds for every source that uses it.
    ALBuffer* b = s->buffer;
    const double frames = std::trunc(seconds * b->frequency);
    if (param == AL_LOOP_END_SECONDS) {
        // Zero stands for the end of the buffer. Because of the truncation, a time shorter than
        // one frame counts as zero too.
        if (frames == 0) {
            b->loopEnd = b->length;
        } else {
            // At least one frame after the loop start, never past the length.
            const uint32_t least = std::min<uint64_t>(b->length, uint64_t{b->loopStart} + 1);
            // With a loop start of 1000, a length of 48000 and 48000 Hz, 0.01 seconds gives frame
            // 480 and is raised to 1001, while 2 seconds gives 96000 and is cut to 48000. A
            // negative time also ends at the least value.
            b->loopEnd = frames >= least ? FramesWithin(frames, b->length) : least;
        }
    } else if (param == AL_LOOP_START_SECONDS) {
        // A loop end of 0 means none was set, so the length stands in for it.
        const uint32_t end = b->loopEnd != 0 ? b->loopEnd : b->length;
        // Keeps the start at least one frame before the end: with the end at 24000, a start of
        // 48000 becomes 23999. An end of 0 or 1 gives 0, which also keeps the unsigned subtraction
        // from wrapping.
        const uint32_t limit = end < 2 ? 0 : end - 1;
        // A negative value counts as larger than any limit.
        b->loopStart = frames >= 0 ? FramesWithin(frames, limit) : limit;
    } else {
        c.Fail(AL_INVALID_ENUM);
    }
}

void alSourceSetBus(uint32_t id, AudioBus* bus)
{
    SourceCall c(id);
    // Only the pointer is stored, so the bus has to last as long as the source refers to it.
    if (c.source) c.source->bus = bus;
}

void alSourceSetListenerMask(uint32_t id, uint32_t mask)
{
    SourceCall c(id);
    // Holds until the next alSourcePlay, which puts the context's play mask in its place.
    if (c.source) c.source->listenerMask = mask;
}

void alSetPlayListenerMask(uint32_t mask)
{
    ALContextCall c;
    // Reaches sources when they are next played; those already playing keep the mask they have.
    if (c) c->playListenerMask = mask;
}
