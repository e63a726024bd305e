// Sync groups: the group's cycle (commands, refilling the two halves, ending), track decoding and
// mixing, the sync length and the track position.
#include "audio/ogg_sync_group.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "audio/al_api.h"
#include "audio/audio_state.h"
#include "audio/ogg_channels.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "audio/value_fade.h"
#include "core/clock.h"
#include "core/console.h"

namespace {

// Plays a set of compressed sounds in lock step by mixing them into one stream for one AL source.
// Callers on the main thread leave commands, sounds and gains under the group's lock. Cycle takes
// them, starts or stops playback, and for each buffer the source has finished has DecodeAll decode
// every active track and MixTrack add it to the current half, which then goes back on the queue.
// Start has to come first, and the source and halves may be released only once the loop has ended,
// which Stop sees to. The COggAudio functions at the end reach groups through a table by index.
constexpr size_t kMixingBytes = 32895;  // two halves and room to align them to 128 bytes
constexpr int64_t kCycleMicros = 16000;

// Takes off only the buffers already played, so Cycle can see when the queue of a finished group
// has run empty.
void UnqueueProcessed(uint32_t source)
{
    uint32_t id = 0;
    for (int32_t n = alGetSourceInt(source, AL_BUFFERS_PROCESSED); n > 0; --n) alSourceUnqueueBuffers(source, 1, &id);
}

// AL gives back only processed buffers, so a source that has been playing must be stopped first:
// stopping marks its whole queue processed. Every caller here does so.
void UnqueueEverything(uint32_t source)
{
    uint32_t id = 0;
    for (int32_t n = alGetSourceInt(source, AL_BUFFERS_QUEUED); n > 0; --n) alSourceUnqueueBuffers(source, 1, &id);
}

// Body of the group's thread. The sleep is what the cycle left of its 16 ms: after a cycle of 5 ms
// it is 11 ms, after one of 20 ms there is none. Leave runs on this thread too, before it exits,
// so whoever waits for the thread finds the source empty and the tracks closed.
int64_t RunGroup(Thread* self)
{
    OggSyncGroup* group = static_cast<OggSyncGroup*>(self->userData);
    for (;;) {
        const int64_t began = Timer_GetTime();
        if (group->Cycle()) break;
        const int64_t rest = kCycleMicros - (Timer_GetTime() - began);
        if (rest > 0) Thread_SleepUs(rest);
    }
    group->Leave();
    return 0;
}

}  // namespace

OggSyncGroup::OggSyncGroup() = default;

// Stop returns at once for a group that is not running. Release can follow in either case, because
// it zeroes what it frees and a second call finds nothing left.
OggSyncGroup::~OggSyncGroup()
{
    Stop();
    Release();
}

bool OggSyncGroup::Start(int32_t groupIndex, int32_t capacity, bool byHand)
{
    index = groupIndex;
    // Tracks have no source: they decode into their own halves, which the group mixes into its own.
    for (int32_t i = 0; i < capacity; ++i) {
        auto track = std::make_unique<SOggChannel>();
        track->decode.reset(new uint8_t[2 * OGG_HALF_BYTES]());
        tracks.push_back(std::move(track));
    }
    // A gain of 1 stands until AddTrack or TakeSoundGains writes the sound's own.
    soundGains.assign(static_cast<size_t>(capacity), 1.0f);
    mixing.reset(new uint8_t[kMixingBytes]());
    // Rounds the address up to a multiple of 128. An address 16 past a boundary moves up by 112;
    // the largest move is 127, which is why the block is 2 x 16384 + 127 = 32895 bytes.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(mixing.get()) + 127) & ~static_cast<uintptr_t>(127);
    halves[0] = reinterpret_cast<int16_t*>(at);
    halves[1] = reinterpret_cast<int16_t*>(at + OGG_HALF_BYTES);
    alGenSources(1, &source);
    // The source stays silent until Play sets its gain to 1. With no distance model and no
    // spatialisation, the listener's place has no effect on the mix.
    alSourcef(source, AL_GAIN, 0);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(source, AL_UNSPATIALISED, 1);
    alGenBuffers(2, buffers);
    currentHalf = 0;
    snapshot.assign(static_cast<size_t>(capacity), 0);
    // Set before the thread starts and taken back when that fails, so a later Stop neither waits
    // for a thread that does not exist nor releases twice.
    running = true;
    if (byHand) return true;
    if (thread.Start(RunGroup, this, "Ogg Sync Thread", THREAD_KIND_BELOW_NORMAL)) {
        threadRunning = true;
        return true;
    }
    OutputConsole->Output("Error %d creating ogg thread\n", thread.error);
    running = false;
    Release();
    return false;
}

// Must not run while cycles still run, because they use the source, the tracks and the halves
// without the lock. The source goes before its buffers, since AL refuses to delete a buffer that
// is still queued.
void OggSyncGroup::Release()
{
    if (source != 0) {
        alSourceStop(source);
        UnqueueEverything(source);
        alDeleteSources(1, &source);
        source = 0;
    }
    if (buffers[0] != 0) alDeleteBuffers(2, buffers);
    buffers[0] = buffers[1] = 0;
    tracks.clear();
    trackCount = 0;
    snapshot.clear();
    soundGains.clear();
    mixing.reset();
    halves[0] = halves[1] = nullptr;
}

// Takes the next entry of the fixed pool made by Start. Tracks are not removed one by one; the
// count returns to zero only in Release. A null sound is accepted here with gain 1, but the next
// Play cannot open it and fails the whole group.
int32_t OggSyncGroup::AddTrack(cAudio_Sound* sound)
{
    MutexLock l(lock);
    if (trackCount >= static_cast<int32_t>(tracks.size())) {
        OutputConsole->Output("Warning: Audio sync groups cannot contain more than %d tracks.\n", static_cast<int>(tracks.size()));
        return -1;
    }
    SOggChannel& t = *tracks[static_cast<size_t>(trackCount)];
    t.active = true;
    t.command = OGG_COMMAND_PLAY;
    t.listenerMask = 1;
    t.startPosition = 0;
    t.pendingSound = sound;
    // Play begins its ramp at this value. A sound added at gain 0.25 thus starts at 0.25 and does
    // not slide down from 1.
    soundGains[static_cast<size_t>(trackCount)] = sound ? ValueFade_Get(sound->gain) : 1.0f;
    return trackCount++;
}

void OggSyncGroup::Post(int32_t c)
{
    MutexLock l(lock);
    command = c;
}

int32_t OggSyncGroup::State()
{
    MutexLock l(lock);
    return state;
}

// Copies the gains where the group's side can take them, so that cycles never evaluate a sound's
// fade themselves. Cycle moves them on to nextGain, and DecodeForSync ramps to that.
void OggSyncGroup::TakeSoundGains()
{
    MutexLock l(lock);
    for (int32_t i = 0; i < trackCount; ++i) {
        const cAudio_Sound* s = tracks[static_cast<size_t>(i)]->pendingSound;
        if (s) soundGains[static_cast<size_t>(i)] = ValueFade_Get(s->gain);
    }
}

// Runs in three steps: take over what the main thread left, obey at most one command, then refill.
// Refilling happens only in the playing state, so a paused group keeps its queue as it is.
bool OggSyncGroup::Cycle()
{
    int32_t c;
    bool leave;
    {
        MutexLock l(lock);
        // The command is taken and cleared in the same locked stretch that takes the sounds, so a
        // play posted after AddTrack sees the new track. A command posted later in the cycle waits
        // for the next one.
        c = command;
        command = SYNC_COMMAND_NONE;
        leave = stopRequest || failed;
        for (int32_t i = 0; i < trackCount; ++i) {
            SOggChannel& t = *tracks[static_cast<size_t>(i)];
            snapshot[static_cast<size_t>(i)] = t.command;
            t.sound = t.pendingSound;
            t.command = 0;
            t.startMs = static_cast<int32_t>(t.startPosition * 1000);
            t.nextGain = soundGains[static_cast<size_t>(i)];
        }
    }
    const int32_t sourceState = alGetSourceInt(source, AL_SOURCE_STATE);
    if (leave) return true;
    switch (c) {
        case SYNC_COMMAND_PLAY:
            // A play command while the source is already playing is ignored; it does not restart
            // the tracks.
            if (sourceState != AL_PLAYING && !Play()) return false;  // failed: the next cycle leaves
            break;
        // Stopping comes before unqueuing so that the whole queue can be taken off. The positions
        // return to zero, while the decoders stay open until the next Play or Leave closes them.
        case SYNC_COMMAND_STOP: {
            alSourceStop(source);
            UnqueueEverything(source);
            MutexLock l(lock);
            for (const std::unique_ptr<SOggChannel>& t : tracks) t->playPosition = 0;
            syncLength = 0;
            state = SYNC_STATE_STOPPED;
            break;
        }
        case SYNC_COMMAND_PAUSE: {
            if (sourceState == AL_PLAYING) alSourcePause(source);
            MutexLock l(lock);
            state = SYNC_STATE_PAUSED;
            break;
        }
        case SYNC_COMMAND_RESUME: {
            if (sourceState == AL_PAUSED) alSourcePlay(source);
            MutexLock l(lock);
            state = SYNC_STATE_PLAYING;
            break;
        }
        default: break;
    }
    if (State() != SYNC_STATE_PLAYING) {
        started = false;
        return false;
    }
    bool anyActive = false;
    {
        MutexLock l(lock);
        for (int32_t i = 0; i < trackCount; ++i) {
            const int32_t s = tracks[static_cast<size_t>(i)]->state;
            // Tracks that ended were set to idle by DecodeAll, so they fall outside this range of
            // states.
            anyActive = anyActive || (s >= OGG_STATE_OPENING && s <= OGG_STATE_PLAYING_LOOP);
        }
    }
    if (!anyActive) {
        // Every track has ended: the group stops once the last queued half has played.
        UnqueueProcessed(source);
        if (alGetSourceInt(source, AL_BUFFERS_QUEUED) == 0) {
            MutexLock l(lock);
            state = SYNC_STATE_STOPPED;
        }
        return false;
    }
    // At most two halves are refilled here, as only two buffers exist. Play left currentHalf at 0
    // to match the buffer that finishes first, and the flip after each refill keeps half and
    // buffer in step.
    for (int32_t n = alGetSourceInt(source, AL_BUFFERS_PROCESSED); n > 0; --n) {
        uint32_t buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        if (buffer == 0) break;
        // MixTrack adds to what is there, so the half has to be silent before the first track. A
        // track that ends partway also leaves silence behind it rather than old samples.
        std::memset(halves[currentHalf], 0, OGG_HALF_BYTES);
        DecodeAll();
        alBufferData(buffer, format, halves[currentHalf], static_cast<int32_t>(OGG_HALF_BYTES), rate);
        alSourceQueueBuffers(source, 1, &buffer);
        currentHalf ^= 1;
    }
    if (alGetSourceInt(source, AL_SOURCE_STATE) != AL_PLAYING) {
        // The source ran dry before the next half came.
        if (started) {
            MutexLock l(lock);
            ++fails;
        }
        started = true;
        alSourcePlay(source);
    }
    return false;
}

// Builds both halves before the source starts: the first in the loop over the tracks, the second
// through DecodeAll. The source thus begins with a full queue, 2 x 4096 frames in stereo.
bool OggSyncGroup::Play()
{
    std::memset(halves[0], 0, OGG_HALF_BYTES);
    std::memset(halves[1], 0, OGG_HALF_BYTES);
    int32_t count;
    {
        MutexLock l(lock);
        for (const std::unique_ptr<SOggChannel>& t : tracks) t->playPosition = 0;
        syncLength = 0;
        currentHalf = 0;
        count = trackCount;
        // Equal start and target gains make the first half flat; without this it would ramp from
        // whatever gain the previous run ended on.
        for (int32_t i = 0; i < count; ++i) tracks[static_cast<size_t>(i)]->gain = tracks[static_cast<size_t>(i)]->nextGain = soundGains[static_cast<size_t>(i)];
    }
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel& t = *tracks[static_cast<size_t>(i)];
        // A decoder a stop left open is closed before the track opens afresh from its start.
        t.decoder->Close();
        // The memory open is passed only the decoder, so the sound has to be on it before the
        // call.
        t.decoder->sound = t.sound;
        const bool opened = t.sound && (t.sound->streamed ? Ogg_OpenFile(t.sound->resolvedPath.c_str(), *t.decoder, nullptr)
                                                           : Ogg_OpenMemory(*t.decoder, nullptr));
        // One track that cannot be opened fails the whole group. Tracks opened before it stay open
        // until Leave closes them.
        if (!opened) {
            AddError("failed to open stream file!");
            MutexLock l(lock);
            failed = true;
            return false;
        }
        {
            MutexLock l(lock);
            t.active = true;
        }
        t.state = loop ? OGG_STATE_PLAYING_LOOP : OGG_STATE_PLAYING;
        const vorbis_info* info = ov_info(&t.decoder->file, -1);
        t.rate = info ? static_cast<int32_t>(info->rate) : 0;
        t.channels = info ? info->channels : 0;
        {
            MutexLock l(lock);
            // ov_pcm_total is negative for a stream whose length it cannot tell. That becomes 0,
            // and DecodeForSync does not loop a track of length 0.
            t.length = std::max<int64_t>(ov_pcm_total(&t.decoder->file, -1), 0);
        }
        t.currentHalf = 0;
        t.unqueuedCount = 0;
        // A track that yields nothing is closed and dropped, and the others play on. This differs
        // from a failed open, which ends the group.
        if (t.DecodeForSync(*this, loop) == 0) {
            t.decoder->Close();
            t.state = OGG_STATE_IDLE;
            MutexLock l(lock);
            t.active = false;
        }
    }
    const SOggChannel* first = count > 0 ? tracks[0].get() : nullptr;
    // The first track decides format and rate for the whole group. MixTrack adds sample to sample
    // without resampling or changing channels, so the tracks of a group need the same rate and
    // channel count.
    format = first && first->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    rate = first ? first->rate : 0;
    UpdateSyncLength();
    alBufferData(buffers[0], format, halves[0], static_cast<int32_t>(OGG_HALF_BYTES), rate);
    currentHalf = 1;
    DecodeAll();
    alBufferData(buffers[1], format, halves[1], static_cast<int32_t>(OGG_HALF_BYTES), rate);
    alSourceQueueBuffers(source, 2, buffers);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcePlay(source);
    // buffers[0] finishes first, so the next half to be refilled is half 0.
    currentHalf = 0;
    MutexLock l(lock);
    state = SYNC_STATE_PLAYING;
    return true;
}

// Called when no more cycles will run: by the thread itself after its loop, or by Stop for a group
// run by hand. Idle tracks are skipped, as they have nothing open.
void OggSyncGroup::Leave()
{
    const int32_t s = alGetSourceInt(source, AL_SOURCE_STATE);
    if (s == AL_PLAYING || s == AL_PAUSED) alSourceStop(source);
    UnqueueEverything(source);
    MutexLock l(lock);
    for (const std::unique_ptr<SOggChannel>& t : tracks) {
        if (t->state == OGG_STATE_IDLE) continue;
        t->decoder->Close();
        t->state = OGG_STATE_IDLE;
        t->unqueuedCount = 0;
        t->active = false;
    }
}

void OggSyncGroup::DecodeAll()
{
    int32_t count;
    {
        MutexLock l(lock);
        count = trackCount;
    }
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel& t = *tracks[static_cast<size_t>(i)];
        {
            MutexLock l(lock);
            if (!t.active) continue;
        }
        ++t.unqueuedCount;  // halves decoded
        // Brings the decoder back to the position the group counts. If a looping track of 8192
        // stereo frames has just filled its second half, playPosition has wrapped to 0 while the
        // decoder stands at 8192, so it seeks to 0 here. When the two agree, no seek is made.
        if (ov_pcm_tell(&t.decoder->file) != t.playPosition && t.playPosition <= t.length) ov_pcm_seek(&t.decoder->file, t.playPosition);
        // Zero means the track has nothing more or failed. Its last, partly filled half came back
        // as more than zero and was mixed, so a track closes one half after its final samples.
        if (t.DecodeForSync(*this, t.state == OGG_STATE_PLAYING_LOOP) == 0) t.state = OGG_STATE_ENDED;
        if (t.state == OGG_STATE_ENDED) {
            t.decoder->Close();
            t.state = OGG_STATE_IDLE;
            t.unqueuedCount = 0;
            MutexLock l(lock);
            t.active = false;
        }
    }
    UpdateSyncLength();
}

// Fills the track's own half first and mixes afterwards, so the ramp can be spread over the number
// of bytes that really came. The track's half flips on every way out, errors included.
uint32_t SOggChannel::DecodeForSync(OggSyncGroup& group, bool looping)
{
    uint8_t* half = decode.get() + static_cast<size_t>(currentHalf) * OGG_HALF_BYTES;
    uint32_t filled = 0;
    bool wrapped = false;  // the last read found the end and wrapped: a second one in a row has nothing to loop
    while (filled < OGG_HALF_BYTES) {
        int section = 0;
        // ov_read usually returns less than was asked for, hence the loop. Zero is the end of the
        // stream, and a negative value is an error.
        const long n = ov_read(&decoder->file, reinterpret_cast<char*>(half + filled), static_cast<int>(OGG_HALF_BYTES - filled), &section);
        if (n > 0) {
            filled += static_cast<uint32_t>(n);
            wrapped = false;
            continue;
        }
        // An error drops what this half already holds: nothing is mixed, and the 0 returned makes
        // the caller close the track.
        if (n < 0) {
            group.AddError("ov_read returned %d -> %s\n", static_cast<int>(n), Ogg_ErrorText(static_cast<int>(n)));
            currentHalf ^= 1;
            return 0;
        }
        if (!looping || length <= 0 || wrapped) {
            if (filled > 0) break;
            currentHalf ^= 1;
            return 0;
        }
        wrapped = true;
        // At the end the decoder stands at length, and length % length is 0, so the loop goes on
        // from the first frame within the same half.
        const int r = ov_pcm_seek(&decoder->file, ov_pcm_tell(&decoder->file) % length);
        if (r != 0) {
            group.AddError("ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorText(r));
            if (filled > 0) break;
            currentHalf ^= 1;
            return 0;
        }
    }
    const float to = nextGain;
    OggSyncGroup::MixTrack(group.halves[group.currentHalf], reinterpret_cast<const int16_t*>(half), filled, gain, to);
    // The next half starts where this ramp stopped, which keeps gain changes free of steps.
    gain = to;
    const int32_t frameBytes = std::max(channels, 1) * 2;
    playPosition += filled / static_cast<uint32_t>(frameBytes);
    // With a length of 10000 stereo frames, the halves end at 4096, 8192 and 12288 % 10000 = 2288.
    // That is also where the decoder stands after wrapping.
    if (looping && length > 0) playPosition %= length;
    currentHalf ^= 1;
    return filled;
}

// Clamping happens after each track, so the result can depend on track order once the sum clips:
// 30000 + 10000 gives 32767, and a following -10000 gives 22767. The gain moves on with every
// sample, not every frame.
void OggSyncGroup::MixTrack(int16_t* target, const int16_t* source, uint32_t bytes, float from, float to)
{
    // The gain at sample i is from + (to - from) x i / n, taken as i steps of (to - from) / n (a
    // multiplication per sample, not a division). Eight samples at a time where the machine has
    // the vector instructions: the 32-bit sums are packed into 16 bits with saturation, then kept
    // above -32767, which clamps exactly as the sample-by-sample loop does.
    const auto n = static_cast<int32_t>(bytes / 2);
    // From 0.5 to 1.0 over 8192 samples the gain is 0.5 at sample 0 and 0.75 at sample 4096. It
    // stays one step short of 1.0 at the last, and the next half starts at exactly 1.0. The test
    // avoids dividing by zero when there are no samples.
    const float step = n > 0 ? (to - from) / static_cast<float>(n) : 0.0f;
    int32_t i = 0;
#ifdef __SSE2__
    const __m128 vFrom = _mm_set1_ps(from), vStep = _mm_set1_ps(step), eight = _mm_set1_ps(8);
    // Packing saturates to -32768 .. 32767, one lower than the scalar clamp. A sum of -40000 packs
    // to -32768, and the maximum with this value lifts it to -32767.
    const __m128i floor = _mm_set1_epi16(-32767);
    __m128 lowIndex = _mm_setr_ps(0, 1, 2, 3), highIndex = _mm_setr_ps(4, 5, 6, 7);
    for (; i + 8 <= n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        // Sign-extended halves: each 16-bit value in the top of a 32-bit lane, shifted down.
        const __m128 sLow = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
        const __m128 sHigh = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16));
        const __m128 tLow = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(t, t), 16));
        const __m128 tHigh = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(t, t), 16));
        const __m128 gLow = _mm_add_ps(vFrom, _mm_mul_ps(vStep, lowIndex));
        const __m128 gHigh = _mm_add_ps(vFrom, _mm_mul_ps(vStep, highIndex));
        // The conversion truncates toward zero, as the cast in the scalar loop does, so both paths
        // round alike.
        const __m128i vLow = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(gLow, sLow), tLow));
        const __m128i vHigh = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(gHigh, sHigh), tHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_max_epi16(_mm_packs_epi32(vLow, vHigh), floor));
        lowIndex = _mm_add_ps(lowIndex, eight);
        highIndex = _mm_add_ps(highIndex, eight);
    }
#endif
    // Takes the samples left over from the blocks of eight, such as 3 out of 1003, or all of them
    // without SSE2.
    for (; i < n; ++i) {
        const float g = from + step * static_cast<float>(i);
        const int32_t v = static_cast<int32_t>(g * static_cast<float>(source[i]) + static_cast<float>(target[i]));
        target[i] = static_cast<int16_t>(std::clamp(v, -32767, 32767));
    }
}

// Takes the lock itself, so Play and DecodeAll call it outside their own locked stretches. A track
// that has ended still counts with its last position and length.
void OggSyncGroup::UpdateSyncLength()
{
    MutexLock l(lock);
    int64_t position = 0, longest = 0;
    for (int32_t i = 0; i < trackCount; ++i) {
        position = std::max(position, tracks[static_cast<size_t>(i)]->playPosition);
        longest = std::max(longest, tracks[static_cast<size_t>(i)]->length);
    }
    syncLength = std::min(position, longest);
}

// syncLength counts the frames decoded, which runs ahead of what is heard. Just after Play in
// stereo it is 8192 with two halves pending, so 8192 + offset - 2 x 4096 leaves the source's
// offset alone.
double OggSyncGroup::TrackPosition()
{
    int32_t r, f;
    int64_t length;
    {
        MutexLock l(lock);
        r = rate;
        f = format;
        length = syncLength;
    }
    const int32_t c = AL_FormatChannels(f);
    if (r <= 0 || c == 0) return -1;
    const int32_t offset = alGetSourceInt(source, AL_SAMPLE_OFFSET);
    const int32_t pending = alGetSourceInt(source, AL_BUFFERS_QUEUED) - alGetSourceInt(source, AL_BUFFERS_PROCESSED);
    // A half holds 16384 bytes, or 8192 samples of 16 bits: 8192 frames in mono, 4096 in stereo.
    const int64_t queued = pending > 0 ? static_cast<int64_t>(pending) * (8192 / c) : 0;
    return static_cast<float>(static_cast<double>(length + offset - queued) / r);
}

// The order matters: request the stop, wait for the loop to end, print its errors, then release
// what it was using. The wait is outside the lock because Cycle and Leave take that lock and could
// otherwise never finish.
void OggSyncGroup::Stop()
{
    if (!running) return;
    {
        MutexLock l(lock);
        stopRequest = true;
    }
    if (threadRunning) {
        thread.WaitForExit();
        threadRunning = false;
    } else {
        Leave();  // a group run by hand leaves here
    }
    {
        MutexLock l(lock);
        if (hasError) {
            OutputConsole->Output("%s", errors.c_str());
            errors.clear();
            hasError = false;
        }
    }
    Release();
    running = false;
}

// Once Play has set the failed flag nothing here clears it, and the loop has ended for good. Such
// a group has to be destroyed and created again.
bool OggSyncGroup::CheckFailed()
{
    PrintErrors(index);
    MutexLock l(lock);
    return failed;
}

// ---- the group table ---------------------------------------------------------------------------------

namespace {

OggAudioState& Ogg() { return g_Audio.ogg; }

}  // namespace

// Gives null for an index out of range and for the empty slot of a destroyed group. The functions
// below that use a group rely on this to accept any index.
OggSyncGroup* COggAudio::GetSyncGroup(int i)
{
    const std::vector<std::unique_ptr<OggSyncGroup>>& table = Ogg().syncGroups;
    return i >= 0 && static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)].get() : nullptr;
}

// Reuses the first empty slot, so a table of group, empty, group gives index 1. If the thread
// cannot be started, the group still takes its slot, but without tracks, so AddTrack returns -1.
int COggAudio::CreateSyncGroup(bool looping)
{
    OggAudioState& o = Ogg();
    size_t slot = 0;
    while (slot < o.syncGroups.size() && o.syncGroups[slot]) ++slot;
    if (slot == o.syncGroups.size()) o.syncGroups.emplace_back();
    auto group = std::make_unique<OggSyncGroup>();
    group->loop = looping;
    // With 128 channels and 4 workers a group can hold 32 tracks; without workers it can hold
    // none.
    const int32_t capacity = o.workerCount > 0 ? o.channelCount / o.workerCount : 0;
    group->Start(static_cast<int32_t>(slot), capacity, o.syncGroupsByHand);
    o.syncGroups[slot] = std::move(group);
    return static_cast<int>(slot);
}

void COggAudio::DestroySyncGroup(int i)
{
    OggSyncGroup* group = GetSyncGroup(i);
    if (!group) return;
    group->Stop();
    // The slot is emptied but not removed, so the indices of the other groups stay valid.
    Ogg().syncGroups[static_cast<size_t>(i)].reset();
}

void COggAudio::StartSyncGroup(int i)
{
    OggSyncGroup* group = GetSyncGroup(i);
    if (!group) return;
    // The count is tested and the command set under one lock, so Post, which takes the same lock,
    // is not used. A group without tracks is never told to play.
    MutexLock l(group->lock);
    if (group->trackCount > 0) group->command = SYNC_COMMAND_PLAY;
}

void COggAudio::StopSyncGroup(int i)
{
    if (OggSyncGroup* group = GetSyncGroup(i)) group->Post(SYNC_COMMAND_STOP);
}

void COggAudio::PauseSyncGroup(int i)
{
    if (OggSyncGroup* group = GetSyncGroup(i)) group->Post(SYNC_COMMAND_PAUSE);
}

void COggAudio::ResumeSyncGroup(int i)
{
    if (OggSyncGroup* group = GetSyncGroup(i)) group->Post(SYNC_COMMAND_RESUME);
}

bool COggAudio::IsSyncGroupPaused(int i)
{
    OggSyncGroup* group = GetSyncGroup(i);
    return group && group->State() == SYNC_STATE_PAUSED;
}

// A paused group counts as playing. State changes when a cycle obeys the command, so just after a
// start or stop this still reports the old state.
bool COggAudio::IsSyncGroupPlaying(int i)
{
    OggSyncGroup* group = GetSyncGroup(i);
    if (!group) return false;
    const int32_t s = group->State();
    return s == SYNC_STATE_PLAYING || s == SYNC_STATE_PAUSED;
}

double COggAudio::GetSyncGroupTrackPosition(int i)
{
    OggSyncGroup* group = GetSyncGroup(i);
    // A group that is not running has no source to ask, so the position is -1.
    return group && group->running ? group->TrackPosition() : -1;
}

void COggAudio::SetDebugSyncGroup(int i) { Ogg().debugSyncGroup = i; }

// Affects only groups created afterwards; Start reads the setting once.
void COggAudio::RunSyncGroupsByHandForTest(bool byHand) { Ogg().syncGroupsByHand = byHand; }
