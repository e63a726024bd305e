// The Ogg stream workers: commands from the main thread, the workers' passes, polling on the main
// thread when a worker gets no thread, and the tick that ends finished stream voices.
#include "audio/ogg_channels.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>

#include "audio/al_api.h"
#include "audio/audio_state.h"
#include "audio/audio_stream.h"
#include "audio/ogg_stream.h"
#include "audio/ogg_sync_group.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/clock.h"
#include "core/console.h"

namespace {

// Playback requests on the main thread become command bits on a channel, posted under the lock of
// the worker that owns the channel's source slot. The worker's next pass copies and clears those
// bits, then opens, seeks, refills or closes the stream. Passes begin at least 16000 microseconds
// apart, on the worker's thread or from Tick. A channel that ends clears its active flag and
// raises its worker's end count, which leads Tick to release the voice. Init must set the worker
// layout before channels can be found, and Shutdown takes it down again.
constexpr int64_t kPassMicros = 16000;
constexpr size_t kErrorTextMax = 2048;

OggAudioState& Ogg() { return g_Audio.ogg; }

// Places the decoder at the channel's start milliseconds; at the end when they reach past it.
void SeekToStart(SOggChannel& ch)
{
    // Both values are in milliseconds. A start of 5000 in a 3000 ms track is cut to 3000, which is
    // not below the total, so the raw seek to the last byte is taken.
    const ogg_int64_t total = ov_time_total(&ch.decoder->file, -1);
    const ogg_int64_t start = std::min<ogg_int64_t>(ch.startMs, total);
    if (start < total) ov_time_seek(&ch.decoder->file, start);
    else ov_raw_seek(&ch.decoder->file, ov_raw_total(&ch.decoder->file, -1));
}

int64_t ThreadBody(Thread* self)
{
    OggStreamThread* worker = static_cast<OggStreamThread*>(self->userData);
    for (;;) {
        const int64_t began = Timer_GetTime();
        if (worker->Pass()) return 0;
        // The pass's own time counts toward the period: after a pass of 5000 microseconds the
        // thread sleeps 11000, and after one of 20000 it goes straight on.
        const int64_t rest = kPassMicros - (Timer_GetTime() - began);
        if (rest > 0) Thread_SleepUs(rest);
    }
}

// Starts worker w of W with n channels on the source slots w, w + W, w + 2W ...
bool StartWorker(OggStreamThread& worker, int32_t w)
{
    OggAudioState& o = Ogg();
    const int32_t n = o.workerCount > 0 ? o.channelCount / o.workerCount : 0;
    // The worker's highest slot must exist in the source pool. With 4 workers and 8 channels, n is
    // 2 and worker 1 takes slots 1 and 5. Returning before anything is changed lets a later
    // command try again.
    if (n <= 0 || w + o.workerCount * (n - 1) >= g_Audio.sourceCount) return false;
    worker.index = w;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t slot = w + o.workerCount * i;
        auto ch = std::make_unique<SOggChannel>();
        ch->Init(g_Audio.sourceNames.at(static_cast<size_t>(slot)), slot);
        worker.channels.push_back(std::move(ch));
    }
    // Channels and snapshot get their full size before the thread starts, because Pass walks both
    // by the same index from its first run.
    worker.snapshot.assign(static_cast<size_t>(n), 0);
    const bool made = !o.failThreadStarts && worker.thread.Start(ThreadBody, &worker, "OggThread", THREAD_KIND_TIME_CRITICAL);
    if (made) {
        worker.threadRunning = true;
    } else {
        OutputConsole->Output("Error %d creating ogg thread, swapping to main thread polling\n",
                              o.failThreadStarts ? 11 : worker.thread.error);
        // This flag covers the whole layer and stays set until Shutdown; Report also checks
        // threadRunning, so workers that did get a thread are not polled.
        o.polling = true;
    }
    // Set with or without a thread: a polled worker serves its channels just the same, so the
    // caller sees success in both cases.
    worker.started = true;
    return true;
}

// The channel of a voice's source slot and its worker, starting the worker; false when none.
bool ChannelOf(const CNoise* voice, OggStreamThread** worker, SOggChannel** channel)
{
    if (!voice) return false;
    OggStreamThread* w = COggAudio::GetChannelThread(voice->sourceIndex);
    if (!w) return false;
    // The inverse of the slot layout in StartWorker: with 4 workers, slot 5 is channel 1 of worker
    // 1. Slots cut off by Init's rounding give an index past the end and are refused below.
    const size_t i = static_cast<size_t>(voice->sourceIndex / Ogg().workerCount);
    if (i >= w->channels.size()) return false;
    *worker = w;
    *channel = w->channels[i].get();
    return true;
}

}  // namespace

// Defined here, where the worker and sync group types are complete, as the owning pointers need
// that to delete them.
OggAudioState::~OggAudioState() = default;

// ---- workers -------------------------------------------------------------------------------------

OggStreamThread::~OggStreamThread()
{
    // The wait does not ask the thread to stop, so stopRequest must have been set before. Shutdown
    // does both and clears threadRunning, which makes this a no-op after it.
    if (threadRunning) thread.WaitForExit();
    channels.clear();
}

void OggErrorLog::AddError(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    MutexLock l(lock);
    // The text collected between two prints stops at 2047 characters: with 2000 already held, only
    // 47 more are appended. A single message is first cut to 255 by the line buffer.
    const size_t room = kErrorTextMax - 1 - std::min(errors.size(), kErrorTextMax - 1);
    errors.append(line, std::min(room, std::strlen(line)));
    hasError = true;
}

void OggErrorLog::PrintErrors(int32_t index)
{
    MutexLock l(lock);
    if (!hasError) return;
    OutputConsole->Output("Error (thread index %d): ", index);
    // Passed as an argument and not as the format, so a percent sign inside an error text is
    // printed as it is.
    OutputConsole->Output("%s", errors.c_str());
    errors.clear();
    hasError = false;
}

void OggStreamThread::EndChannel(SOggChannel& ch)
{
    MutexLock l(lock);
    ch.active = false;
    // Raised after active is cleared: a tick that sees the new count must also find the channel
    // inactive, or it would note the count and miss the voice.
    channelsEnded.fetch_add(1, std::memory_order_release);
}

bool OggStreamThread::Pass()
{
    bool stop;
    {
        MutexLock l(lock);
        stop = stopRequest;
        for (size_t i = 0; i < channels.size(); ++i) {
            SOggChannel& ch = *channels[i];
            // Taking the command and clearing it under one lock makes each post count once;
            // whatever is posted later in this pass waits for the next one.
            snapshot[i] = ch.command;
            ch.sound = ch.pendingSound;
            ch.voice = ch.pendingVoice;
            ch.voiceLoopStart = ch.pendingLoopStart;
            ch.voiceLoopEnd = ch.pendingLoopEnd;
            ch.command = 0;
            ch.startMs = static_cast<int32_t>(ch.startPosition * 1000);
        }
    }
    if (stop) {
        MutexLock l(lock);
        for (const std::unique_ptr<SOggChannel>& ch : channels) {
            // A stop request overrides the commands just taken. Channels that are idle already are
            // still marked as ended.
            if (ch->state != OGG_STATE_IDLE) ch->Close(this);
            EndChannel(*ch);
        }
        return true;
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        SOggChannel& ch = *channels[i];
        const uint8_t c = snapshot[i];
        const int32_t s = ch.state;
        if (s == OGG_STATE_OPENING) continue;
        if (s == OGG_STATE_OPENED) {
            ch.Start(this);
            continue;
        }
        // Only an idle channel without a command is skipped. A stop that replaced a play before
        // any pass saw it still goes on to EndChannel, otherwise its voice would stay active.
        if (c == 0 && s == OGG_STATE_IDLE) continue;
        if ((c & OGG_COMMAND_PLAY) || c == OGG_COMMAND_STOP) {
            // A play on a busy channel closes the old stream first, without EndChannel, because
            // the channel stays active for the new sound.
            if (s != OGG_STATE_IDLE) ch.Close(this);
            if (c == OGG_COMMAND_STOP) EndChannel(ch);
        }
        if (c & OGG_COMMAND_PLAY) {
            ch.state = OGG_STATE_OPENING;
            ch.loop = (c & OGG_COMMAND_LOOP) != 0;
            // PlaySound sets the position bit only for a start above zero, so a zero or negative
            // start position begins at 0 here.
            if (!(c & OGG_COMMAND_POSITION)) ch.startMs = 0;
            // The snapshot already replaced ch.sound before the old stream was closed; the decoder
            // is told of the new sound only now, after that Close.
            ch.decoder->sound = ch.sound;
            std::string why;
            bool opened = false;
            // Streamed sounds are opened from their file. Others first try a shelved decoder,
            // which saves opening the data again, and then open from memory. A null sound matches
            // neither open call and ends the channel below.
            if (ch.sound && ch.sound->streamed) {
                opened = Ogg_OpenFile(ch.sound->resolvedPath.c_str(), *ch.decoder, &why);
            } else if (std::unique_ptr<OggDecoder> shelved = OggShelf_Take(ch.sound)) {
                ch.decoder = std::move(shelved);  // the sound played before: its decoder rewound
                opened = true;
            } else if (ch.sound) {
                opened = Ogg_OpenMemory(*ch.decoder, &why);
            }
            if (!why.empty()) AddError("%s", why.c_str());
            if (opened) {
                ch.state = OGG_STATE_OPENED;
                ch.Start(this);
            } else {
                // Nothing to play: the voice ends at the next tick.
                ch.state = OGG_STATE_IDLE;
                EndChannel(ch);
            }
        } else if ((c & OGG_COMMAND_POSITION) && s != OGG_STATE_IDLE) {
            const uint32_t source = static_cast<uint32_t>(ch.source);
            // Read before the stop, which would wipe out the paused state that is restored after
            // the refill.
            const int32_t before = alGetSourceInt(source, AL_SOURCE_STATE);
            // Stopping marks all queued buffers as processed, and OpenAL only lets processed
            // buffers be unqueued.
            alSourceStop(source);
            {
                // GetTrackPosition reads the position maps under this lock, so the queue is
                // emptied under it too.
                MutexLock l(lock);
                ch.UnqueueAll();
            }
            ch.skipFrames = 0;  // the seek places the decoder
            SeekToStart(ch);
            // Asks the decoder where it really landed, so that positions are counted from there
            // and not from the requested time.
            ch.nextPosition = ov_pcm_tell(&ch.decoder->file);
            ch.currentHalf = 0;
            // When nothing can be queued from the new position, the channel is closed and ended so
            // that Tick releases the voice.
            if (!ch.QueueFirstBuffers(this, ch.state == OGG_STATE_PLAYING_LOOP)) {
                ch.Close(this);
                ch.state = OGG_STATE_IDLE;
                EndChannel(ch);
            } else {
                alSourcef(source, AL_SAMPLE_OFFSET, 0);
                if (before == AL_PAUSED) alSourcePause(source);
            }
        }
        // Tests the state afresh and not s, since the branches above may have changed it; a stream
        // that was just started or moved can thus be refilled in the same pass.
        if (ch.state != OGG_STATE_IDLE && ch.state != OGG_STATE_OPENING && ch.state != OGG_STATE_OPENED)
            ch.Refill(this, ch.state == OGG_STATE_PLAYING_LOOP);
    }
    return false;
}

void OggStreamThread::Report()
{
    PrintErrors(index);
    // Only a worker without a thread of its own is polled: two passes never run at once.
    if (!Ogg().polling || threadRunning) return;
    const int64_t now = AL_Now();
    // A poll 10000 microseconds after the last is skipped, so a fast tick does not raise the pass
    // rate. A lastPoll of zero means no poll yet and runs at once.
    if (lastPoll != 0 && now - lastPoll < kPassMicros) return;
    lastPoll = now;
    Pass();
}

// ---- the main thread's side ----------------------------------------------------------------------

void COggAudio::Init(int workers, int sources)
{
    // Must come before the counts change: running workers and their channels are laid out by the
    // old worker count.
    Shutdown();
    OggAudioState& o = Ogg();
    o.workerCount = workers > 0 ? workers : 1;
    // Rounded down so that every worker gets the same number of channels: 10 sources with 4
    // workers give 8 channels.
    o.channelCount = sources - sources % o.workerCount;
    o.workers.clear();
    for (int i = 0; i < o.workerCount; ++i) o.workers.push_back(std::make_unique<OggStreamThread>());
}

OggStreamThread* COggAudio::GetChannelThread(int32_t channelId)
{
    OggAudioState& o = Ogg();
    if (channelId < 0 || o.workers.empty()) return nullptr;
    const int32_t w = channelId % o.workerCount;
    OggStreamThread& worker = *o.workers[static_cast<size_t>(w)];
    // A worker that failed to start keeps started false, so the next request for one of its ids
    // tries again.
    if (!worker.started && !StartWorker(worker, w)) return nullptr;
    return &worker;
}

SOggChannel* COggAudio::FindChannel(int32_t channelId)
{
    OggAudioState& o = Ogg();
    if (channelId < 0 || o.workers.empty()) return nullptr;
    OggStreamThread& worker = *o.workers[static_cast<size_t>(channelId % o.workerCount)];
    const size_t i = static_cast<size_t>(channelId / o.workerCount);
    // Unlike GetChannelThread this never starts a worker, so a mere query has no side effect.
    return worker.started && i < worker.channels.size() ? worker.channels[i].get() : nullptr;
}

namespace {

bool HasFile(const cAudio_Sound* sound)
{
    // Sounds that are not streamed pass without a path, as they are decoded from memory.
    if (!sound->streamed || !sound->resolvedPath.empty()) return true;
    OutputConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
    return false;
}

}  // namespace

int COggAudio::PlayInSyncGroup(cAudio_Sound* sound, int syncGroup)
{
    if (!sound || !HasFile(sound)) return -1;
    OggSyncGroup* group = GetSyncGroup(syncGroup);
    return group ? group->AddTrack(sound) : 0;
}

int COggAudio::PlaySound(cAudio_Sound* sound, CNoise* voice, int syncGroup)
{
    if (syncGroup != -1) return PlayInSyncGroup(sound, syncGroup);
    if (!sound || !voice || !HasFile(sound)) return -1;
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return -1;
    {
        // The whole request is written under one lock, so a pass never sees the play bit with
        // another sound's loop points or start.
        MutexLock l(worker->lock);
        const float start = voice->GetStartPosition();
        // Assigned and not or-ed: a stop or seek still waiting for the previous sound must not
        // reach the new one.
        ch->command = OGG_COMMAND_PLAY;
        if (start > 0) ch->command |= OGG_COMMAND_POSITION;
        if (voice->loop) ch->command |= OGG_COMMAND_LOOP;
        ch->listenerMask = static_cast<uint32_t>(voice->listenerMask);
        ch->startPosition = start;
        ch->pendingSound = sound;
        ch->pendingVoice = voice;
        ch->pendingLoopStart = voice->loopStart;
        ch->pendingLoopEnd = voice->loopEnd;
        // Set at posting time and not when the stream opens, so that Tick does not release the
        // voice while the play is still waiting.
        ch->active = true;
        ch->unqueuedCount = 0;
    }
    for (uint32_t b : ch->buffers) alBufferSetName(b, sound->fileName.c_str());
    return voice->sourceIndex / Ogg().workerCount;
}

void COggAudio::StopChannel(CNoise* voice)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    MutexLock l(worker->lock);
    // Replaces whatever is pending, so a play that no pass has picked up yet will not start.
    ch->command = OGG_COMMAND_STOP;
}

void COggAudio::PauseChannel(CNoise* voice)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    const int32_t state = alGetSourceInt(voice->Source(), AL_SOURCE_STATE);
    if (state == AL_PLAYING) return alSourcePause(voice->Source());
    if (state == AL_PAUSED) return;
    MutexLock l(worker->lock);
    // The source neither plays nor is paused, so the play may still be waiting; without a pending
    // play there is nothing to mark.
    if (ch->command & OGG_COMMAND_PLAY) ch->command |= OGG_COMMAND_START_PAUSED;
}

void COggAudio::ResumeChannel(CNoise* voice)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    const int32_t state = alGetSourceInt(voice->Source(), AL_SOURCE_STATE);
    if (state == AL_PAUSED) {
        alSourcePlay(voice->Source());
        alSourceSetListenerMask(voice->Source(), static_cast<uint32_t>(voice->listenerMask));
        return;
    }
    if (state == AL_PLAYING) return;
    MutexLock l(worker->lock);
    if (ch->command & OGG_COMMAND_PLAY) ch->command &= static_cast<uint8_t>(~OGG_COMMAND_START_PAUSED);
}

void COggAudio::SeekChannel(CNoise* voice, double seconds)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    MutexLock l(worker->lock);
    // Added to the pending bits: together with a waiting play it sets where that play starts,
    // alone it moves a running stream, and on an idle channel it does nothing.
    ch->command |= OGG_COMMAND_POSITION;
    ch->startPosition = static_cast<float>(seconds);
}

void COggAudio::SetChannelLoopStart(CNoise* voice, double seconds)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    MutexLock l(worker->lock);
    // Both copies are needed: every pass overwrites the channel's voice loop start with the
    // pending value, while SetLoopStart acts on the channel now. The loop end works the same way.
    ch->pendingLoopStart = seconds;
    ch->SetLoopStart(seconds);
}

void COggAudio::SetChannelLoopEnd(CNoise* voice, double seconds)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    MutexLock l(worker->lock);
    ch->pendingLoopEnd = seconds;
    ch->SetLoopEnd(seconds);
}

void COggAudio::SetChannelLoop(CNoise* voice, bool loop)
{
    OggStreamThread* worker;
    SOggChannel* ch;
    if (!ChannelOf(voice, &worker, &ch)) return;
    MutexLock l(worker->lock);
    ch->SetLoop(loop);
}

double COggAudio::GetTrackPosition(CNoise* voice, cAudio_Sound* sound)
{
    if (!voice || !sound || voice->stopped) return 0;
    if (sound->sampleRate <= 0) Ogg_EnsureSoundInfo(sound);
    // Looked up first, so that GetChannelThread below is reached only for a worker that is already
    // started.
    SOggChannel* ch = FindChannel(voice->sourceIndex);
    OggStreamThread* worker = ch ? GetChannelThread(voice->sourceIndex) : nullptr;
    if (!ch || !worker || sound->sampleRate <= 0) return 0;
    int32_t offset = 0, processed = 0;
    std::pair<int64_t, int64_t> at{0, 0};
    {
        // The maps are read where they lie: the worker changes them only under this lock.
        MutexLock l(worker->lock);
        const std::deque<OggPositionMap>& maps = ch->positionMaps;
        alGetSourcei(voice->Source(), AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(voice->Source(), AL_BUFFERS_PROCESSED, &processed);
        if (maps.empty()) return 0;
        // Played buffers still in the queue come first, so their count is the index of the map now
        // playing; a count past the end falls back to the last map.
        const OggPositionMap& map =
            processed >= 0 && static_cast<size_t>(processed) < maps.size() ? maps[static_cast<size_t>(processed)] : maps.back();
        for (const auto& pair : map) {
            // Pairs hold a buffer offset and the track frame there, in rising offset order; the
            // last one at or before the offset wins. With pairs (0, 88200) and (1000, 0), offset
            // 1500 gives frame 500, about 0.011 s at 44100 Hz.
            if (pair.first > offset) break;
            at = pair;
        }
    }
    return static_cast<float>(static_cast<double>(at.second + offset - at.first) / sound->sampleRate);
}

void COggAudio::Tick()
{
    OggAudioState& o = Ogg();
    const size_t voiceCount = g_Audio.voices.size();
    for (const std::unique_ptr<OggStreamThread>& worker : o.workers) {
        if (!worker->started) continue;
        worker->Report();
        // A voice is released only once its channel has ended: while no channel of the worker
        // ended since the last look, none of its voices is due.
        const uint32_t ended = worker->channelsEnded.load(std::memory_order_acquire);
        if (static_cast<int64_t>(ended) == worker->endsSeen) continue;
        // Stored before the scan, so a channel that ends during it raises the count again and is
        // looked at on the next tick.
        worker->endsSeen = ended;
        for (const std::unique_ptr<SOggChannel>& ch : worker->channels) {
            // Channels lie in rising slot order, so the first id beyond the voice table ends the
            // scan.
            if (ch->channelId < 0 || static_cast<size_t>(ch->channelId) >= voiceCount) break;
            CNoise* v = g_Audio.voices[static_cast<size_t>(ch->channelId)].get();
            // An Ogg voice (its sound may be a destroyed stream that ids no longer find).
            if (!v->inUse || !v->oggVoice) continue;
            bool active;
            {
                MutexLock l(worker->lock);
                active = ch->active;
            }
            if (active) continue;
            // The stream's real end (its source may have run dry before, while the worker was late).
            g_Audio.endOfPlayback.StreamEnded(v->Source());
            Audio_ReleaseVoice(v);
        }
    }
    // Follows the releases above, because a finished voice may have been the last to use a
    // destroyed stream.
    Audio_FreeDestroyedStreams();
    for (size_t i = 0; i < o.syncGroups.size(); ++i) {
        OggSyncGroup* group = o.syncGroups[i].get();
        // Destroyed groups leave empty slots, which keeps the indices of the other groups valid.
        if (!group) continue;
        group->TakeSoundGains();
        if (group->CheckFailed()) DestroySyncGroup(static_cast<int>(i));
    }
}

void COggAudio::Shutdown()
{
    OggAudioState& o = Ogg();
    for (const std::unique_ptr<OggStreamThread>& worker : o.workers) {
        if (!worker->started) continue;
        {
            MutexLock l(worker->lock);
            // Every started worker sees this at its next pass, closes its channels and returns
            // true, which ends its thread's loop.
            worker->stopRequest = true;
        }
        if (worker->threadRunning) {
            worker->thread.WaitForExit();
            // Keeps the worker's destructor from waiting a second time for a thread that has
            // already ended.
            worker->threadRunning = false;
        } else {
            worker->Pass();  // a polled worker closes its channels here
        }
    }
    o.workers.clear();
    o.polling = false;
    // Runs after all workers have closed their channels, since a decoder shelved later would be
    // left behind.
    OggShelf_Forget(nullptr);  // what the closing channels shelved
    for (std::unique_ptr<OggSyncGroup>& group : o.syncGroups) {
        if (group) group->Stop();
        group.reset();
    }
}

bool COggAudio::PollsOnMainThread() { return Ogg().polling; }

void COggAudio::FailThreadStartsForTest(bool fail) { Ogg().failThreadStarts = fail; }
