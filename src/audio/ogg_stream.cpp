// Ogg stream channels: starting, filling and refilling the two halves, loop points, closing.
#include <algorithm>
#include <cmath>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "audio/voice.h"

SOggChannel::~SOggChannel()
{
    if (buffersGenerated) alDeleteBuffers(2, buffers);
    decoder->Close();
}

void SOggChannel::Init(uint32_t alSource, int32_t id)
{
    source = alSource;
    channelId = id;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersGenerated = true;
    // The decode buffer is made when the channel first decodes (FillBuffer): a worker starts all
    // its channels at once, and most of them never stream.
}

void SOggChannel::Start(OggStreamThread* worker)
{
    const uint32_t s = static_cast<uint32_t>(source);
    state = loop ? OGG_STATE_PLAYING_LOOP : OGG_STATE_PLAYING;
    const vorbis_info* info = ov_info(&decoder->file, -1);
    rate = info ? static_cast<int32_t>(info->rate) : 0;
    channels = info ? info->channels : 0;
    unqueuedCount = 0;
    alGetError();
    alSourcei(s, AL_BUFFER, 0);
    if (const int32_t e = alGetError()) worker->AddError("AL Error %x detaching buffer", e);
    alSourcei(s, AL_LOOPING, 0);
    if (const int32_t e = alGetError()) worker->AddError("AL Error %x set looping to false", e);
    if (startMs > 0) {
        const ogg_int64_t total = ov_time_total(&decoder->file, -1);
        const ogg_int64_t start = std::min<ogg_int64_t>(startMs, total);
        if (start < total) ov_time_seek(&decoder->file, start);
        else ov_raw_seek(&decoder->file, ov_raw_total(&decoder->file, -1));
    }
    nextPosition = ov_pcm_tell(&decoder->file);
    totalSamples = std::max<int64_t>(ov_pcm_total(&decoder->file, -1), 0);
    {
        MutexLock l(worker->lock);
        SetLoopStart(voiceLoopStart);
        SetLoopEnd(voiceLoopEnd);
    }
    currentHalf = 0;
    skipFrames = 0;
    const int64_t first = nextPosition;
    const bool fromStart = startMs <= 0;
    if (fromStart && QueuePrimedBuffers(worker)) return;
    if (!QueueFirstBuffers(worker, loop)) {
        Close(worker);
        worker->EndChannel(*this);
        return;
    }
    if (!fromStart) return;
    // Two full halves without a jump: the next start of this sound on this decoder can send them
    // again as they are.
    MutexLock l(worker->lock);
    const int64_t framesPerHalf = OGG_HALF_BYTES / (channels * 2);
    if (positionMaps.size() != 2 || positionMaps[0].size() != 1 || positionMaps[1].size() != 1 ||
        positionMaps[0][0] != std::pair<int64_t, int64_t>{0, first} || positionMaps[1][0].second != first + framesPerHalf ||
        nextPosition != first + 2 * framesPerHalf)
        return;
    decoder->primed.assign(decode.get(), decode.get() + 2 * OGG_HALF_BYTES);
    decoder->primedStart = first;
    decoder->primedEnds[0] = first + framesPerHalf;
    decoder->primedEnds[1] = nextPosition;
}

bool SOggChannel::QueuePrimedBuffers(OggStreamThread* worker)
{
    const OggDecoder& d = *decoder;
    if (d.primed.size() != 2 * OGG_HALF_BYTES || d.primedStart != nextPosition || (channels != 1 && channels != 2)) return false;
    const int32_t format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    {
        MutexLock l(worker->lock);
        // A looping start jumps back once it reaches the loop's end: the halves hold none.
        const int64_t end = loopEnd > 0 ? loopEnd : totalSamples;
        if (loop && end <= d.primedEnds[1]) return false;
        alBufferData(buffers[0], format, d.primed.data(), static_cast<int32_t>(OGG_HALF_BYTES), rate);
        positionMaps.push_back(OggPositionMap{{0, d.primedStart}});
        alBufferData(buffers[1], format, d.primed.data() + OGG_HALF_BYTES, static_cast<int32_t>(OGG_HALF_BYTES), rate);
        positionMaps.push_back(OggPositionMap{{0, d.primedEnds[0]}});
        nextPosition = d.primedEnds[1];
    }
    skipFrames = d.primedEnds[1] - d.primedStart;
    currentHalf = 0;  // two halves filled
    const uint32_t s = static_cast<uint32_t>(source);
    alSourceQueueBuffers(s, 2, buffers);
    alSourcePlay(s);
    alSourceSetListenerMask(s, listenerMask);
    return true;
}

bool SOggChannel::QueueFirstBuffers(OggStreamThread* worker, bool looping)
{
    const uint32_t s = static_cast<uint32_t>(source);
    if (FillBuffer(worker, buffers[0], looping) == 0) return false;
    const bool second = FillBuffer(worker, buffers[1], looping) > 0;
    alSourceQueueBuffers(s, second ? 2 : 1, buffers);
    alSourcePlay(s);
    alSourceSetListenerMask(s, listenerMask);
    return true;
}

uint32_t SOggChannel::FillBuffer(OggStreamThread* worker, uint32_t buffer, bool looping)
{
    if (channels != 1 && channels != 2) return 0;  // the AL layer takes 16-bit mono and stereo
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * 2;
    const uint32_t framesPerHalf = OGG_HALF_BYTES / frameBytes;
    const uint32_t limitBytes = framesPerHalf * frameBytes;
    if (!decode) decode.reset(new uint8_t[2 * OGG_HALF_BYTES]);
    int64_t start, end, storedEnd;
    {
        MutexLock l(worker->lock);
        start = loopStart;
        storedEnd = loopEnd;
        end = loopEnd > 0 ? loopEnd : totalSamples;
    }
    if (skipFrames > 0) {
        // Brings the decoder to nextPosition after a primed start: the same reads of the same
        // samples it made the first time, so it stands exactly where that start left it.
        for (int64_t left = skipFrames * frameBytes; left > 0;) {
            int section = 0;
            const long n = ov_read(&decoder->file, reinterpret_cast<char*>(decode.get()),
                                   static_cast<int>(std::min<int64_t>(left, 2 * OGG_HALF_BYTES)), &section);
            if (n <= 0) break;
            left -= n;
        }
        skipFrames = 0;
    }
    uint8_t* half = decode.get() + static_cast<size_t>(currentHalf) * OGG_HALF_BYTES;
    int64_t pos = nextPosition;
    OggPositionMap map{{0, pos}};
    uint32_t filled = 0;
    bool emptyJump = false;  // the last read found the end and jumped back: a second one in a row has no data to loop
    while (filled < limitBytes) {
        const bool before = pos < end;
        const bool inRange = start <= pos && pos < storedEnd;
        uint32_t want = limitBytes - filled;
        // A looping read never crosses the loop end, also when it starts before the loop start
        // (a loop shorter than a half would otherwise let samples past its end through).
        if (before && looping) {
            const int64_t frames = std::min<int64_t>(framesPerHalf - filled / frameBytes, end - pos);
            want = static_cast<uint32_t>(std::max<int64_t>(frames, 1)) * frameBytes;
        }
        int section = 0;
        const long n = ov_read(&decoder->file, reinterpret_cast<char*>(half + filled), static_cast<int>(want), &section);
        if (n > 0) {
            emptyJump = false;
            filled += static_cast<uint32_t>(n);
            pos = ov_pcm_tell(&decoder->file);
            if (pos >= end && before && looping) {
                const int r = ov_pcm_seek(&decoder->file, start);
                pos = ov_pcm_tell(&decoder->file);
                map.emplace_back(filled / frameBytes, pos);
                if (r != 0) {
                    worker->AddError("ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorText(r));
                    break;
                }
            }
        } else if (n == 0) {
            if (!(looping && inRange)) {
                // A damaged stream runs out before the length it claims, or without its last page.
                if (pos < totalSamples || decoder->file.os.e_o_s == 0)
                    worker->AddError("Ogg stream for %s ended at sample %lld of %lld\n", sound ? sound->fileName.c_str() : "",
                                     static_cast<long long>(pos), static_cast<long long>(totalSamples));
                break;
            }
            if (emptyJump) {
                worker->AddError("Ogg stream for %s has no data in its loop\n", sound ? sound->fileName.c_str() : "");
                break;
            }
            emptyJump = true;
            const int r = ov_pcm_seek(&decoder->file, start);
            pos = ov_pcm_tell(&decoder->file);
            map.emplace_back(filled / frameBytes, pos);
            if (r != 0) {
                worker->AddError("ov_raw_seek returned %d -> %s\n", r, Ogg_ErrorText(r));
                break;
            }
        } else {
            worker->AddError("ov_read returned %ld -> %s\n", n, Ogg_ErrorText(static_cast<int>(n)));
            filled = 0;
            break;
        }
    }
    // A read cut inside a frame (a damaged stream) keeps only whole frames.
    filled -= filled % frameBytes;
    if (filled > 0) {
        MutexLock l(worker->lock);
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, half, static_cast<int32_t>(filled), rate);
        nextPosition = ov_pcm_tell(&decoder->file);
        positionMaps.push_back(std::move(map));
    }
    currentHalf ^= 1;
    return filled;
}

void SOggChannel::Refill(OggStreamThread* worker, bool looping)
{
    const uint32_t s = static_cast<uint32_t>(source);
    for (int32_t processed = alGetSourceInt(s, AL_BUFFERS_PROCESSED); processed > 0; --processed) {
        uint32_t buffer = 0;
        {
            MutexLock l(worker->lock);
            alSourceUnqueueBuffers(s, 1, &buffer);
            if (!positionMaps.empty()) positionMaps.pop_front();
        }
        if (buffer == 0) break;
        ++unqueuedCount;
        if (state == OGG_STATE_ENDED) continue;  // nothing more to decode
        if (FillBuffer(worker, buffer, looping) > 0) alSourceQueueBuffers(s, 1, &buffer);
        else state = OGG_STATE_ENDED;
    }
    if (alGetSourceInt(s, AL_SOURCE_STATE) != AL_STOPPED) return;
    if (state == OGG_STATE_ENDED || alGetSourceInt(s, AL_BUFFERS_QUEUED) == 0) {
        // The sound has ended (or nothing is left to play): the voice goes at the next tick.
        Close(worker);
        worker->EndChannel(*this);  // the main thread's tick releases the voice and takes it off its emitter
        return;
    }
    // The source ran dry before new data came.
    alSourcePlay(s);
    alSourceSetListenerMask(s, listenerMask);
}

void SOggChannel::UnqueueAll()
{
    const uint32_t s = static_cast<uint32_t>(source);
    uint32_t ids[2];
    for (int32_t queued = alGetSourceInt(s, AL_BUFFERS_QUEUED); queued > 0; --queued) alSourceUnqueueBuffers(s, 1, ids);
    positionMaps.clear();
}

void SOggChannel::Close(OggStreamThread* worker)
{
    if (state == OGG_STATE_IDLE) return;
    if (source >= 0) {
        alSourceStop(static_cast<uint32_t>(source));
        MutexLock l(worker->lock);
        UnqueueAll();
    }
    OggShelf_Put(decoder);
    skipFrames = 0;
    state = OGG_STATE_IDLE;
    unqueuedCount = 0;
}

void SOggChannel::SetLoopStart(double seconds)
{
    if (rate <= 0) return;
    const int64_t s = static_cast<int64_t>(std::floor(rate * seconds));
    const int64_t end = loopEnd > 0 ? loopEnd : totalSamples;
    loopStart = std::min(std::max<int64_t>(end - 1, 0), std::max<int64_t>(s, 0));
}

void SOggChannel::SetLoopEnd(double seconds)
{
    if (rate <= 0) return;
    int64_t e = static_cast<int64_t>(std::floor(rate * seconds));
    if (e == 0) e = totalSamples;
    loopEnd = std::min(totalSamples, std::max(e, std::min(totalSamples, loopStart + 1)));
}

void SOggChannel::SetLoop(bool on)
{
    loop = on;
    if (state == OGG_STATE_PLAYING || state == OGG_STATE_PLAYING_LOOP) state = on ? OGG_STATE_PLAYING_LOOP : OGG_STATE_PLAYING;
}
