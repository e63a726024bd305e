#pragma once
// Ogg stream channels and the workers that run them. A channel plays one compressed or streamed
// voice on that voice's AL source: it decodes 16 KB at a time into two alternating halves of its
// decode buffer, keeps at most two AL buffers queued on the source, cuts reads at the loop end so
// a loop joins inside one buffer, and keeps for every queued buffer a position map (pairs of frame
// in the buffer, frame of the sound) from which the track position is read.
//
// Channel id = AL source slot s; it belongs to worker s mod W as that worker's channel s / W.
// Every channel of a worker is guarded by that worker's lock ("OggMutex"): commands, pending
// values, the active flag, loop points, position maps and queue changes. Decoding and filling run
// outside it. Lock order: the worker lock before the AL context lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/ogg_decoder.h"
#include "core/mutex.h"
#include "core/thread.h"

class CNoise;
class cAudio_Sound;
struct OggStreamThread;
struct OggSyncGroup;

// Channel states.
constexpr int32_t OGG_STATE_IDLE = 0;
constexpr int32_t OGG_STATE_OPENING = 1;
constexpr int32_t OGG_STATE_OPENED = 2;
constexpr int32_t OGG_STATE_PLAYING = 3;
constexpr int32_t OGG_STATE_PLAYING_LOOP = 4;
constexpr int32_t OGG_STATE_ENDED = 5;

// Command bits; the value 8 alone is stop.
constexpr uint8_t OGG_COMMAND_PLAY = 1;
constexpr uint8_t OGG_COMMAND_LOOP = 2;
constexpr uint8_t OGG_COMMAND_START_PAUSED = 4;
constexpr uint8_t OGG_COMMAND_STOP = 8;
constexpr uint8_t OGG_COMMAND_POSITION = 16;

constexpr uint32_t OGG_HALF_BYTES = 16384;

// One buffer's map: {frame within the buffer, frame of the sound at it}, in increasing order.
using OggPositionMap = std::vector<std::pair<int64_t, int64_t>>;

struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Binds the channel to an AL source and makes its two AL buffers and its decode buffer.
    void Init(uint32_t source, int32_t id);
    // Begins playing a channel whose decoder is open.
    void Start(OggStreamThread* worker);
    // Decodes up to one half into `buffer`; the bytes loaded (0: nothing more to play).
    uint32_t FillBuffer(OggStreamThread* worker, uint32_t buffer, bool loop);
    // Requeues the processed buffers; restarts a source that ran dry; closes at the end.
    void Refill(OggStreamThread* worker, bool loop);
    // Stops the source, drops its queue and maps, shelves or closes the decoder.
    void Close(OggStreamThread* worker);
    // A sync-group track: decodes its next half (wrapping at its length when `loop`) and mixes it
    // into the group's current half, ramping from its last gain to its sound's; the bytes decoded
    // (0: nothing more, or an error, which goes into the group's error text).
    uint32_t DecodeForSync(OggSyncGroup& group, bool loop);
    // Loop points in seconds (ignored until the decoder told its rate) and the loop flag.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoop(bool on);
    // Unqueues every queued buffer of the source and forgets their maps (under the lock).
    void UnqueueAll();
    // Fills and queues the first one or two buffers and plays; false when nothing came.
    bool QueueFirstBuffers(OggStreamThread* worker, bool loop);
    // A start at the decoder's primed position: queues its two primed halves and plays, the
    // decoder left behind by skipFrames; false (nothing done) when the decoder has none for it.
    bool QueuePrimedBuffers(OggStreamThread* worker);

    // Never null; a stream channel's Close shelves an open one over a sound's bytes (OggShelf_Put).
    std::unique_ptr<OggDecoder> decoder = std::make_unique<OggDecoder>();
    int32_t rate = 0, channels = 0;  // the decoder's, once open
    std::unique_ptr<uint8_t[]> decode;  // two halves of OGG_HALF_BYTES, made on first decode
    int32_t currentHalf = 0;
    uint32_t buffers[2] = {0, 0};
    int64_t source = -1;  // AL name, -1 none
    int32_t channelId = -1;
    cAudio_Sound* sound = nullptr;
    CNoise* voice = nullptr;
    int32_t state = OGG_STATE_IDLE;
    bool loop = false;
    int32_t startMs = 0;
    int64_t nextPosition = 0;
    // Frames the decoder still has to read, and drop, to stand at nextPosition: the halves of a
    // primed start went out without being decoded again. They are read before its next half.
    int64_t skipFrames = 0;
    int64_t totalSamples = 0;
    int64_t loopStart = 0, loopEnd = 0;
    std::deque<OggPositionMap> positionMaps;
    bool buffersGenerated = false;
    bool active = false;
    uint8_t command = 0;
    cAudio_Sound* pendingSound = nullptr;
    CNoise* pendingVoice = nullptr;
    uint32_t listenerMask = 1;
    float startPosition = 0;
    int32_t unqueuedCount = 0;
    // The voice's loop points (seconds) as the play command found them, and as the pass took them.
    double pendingLoopStart = 0, pendingLoopEnd = 0;
    double voiceLoopStart = 0, voiceLoopEnd = 0;
    // Sync-group tracks: the sound gain applied at the end of the previous half, the frames
    // decoded (modulo the length in a looping group) and the stream's total frames.
    float gain = 1;
    float nextGain = 1;  // the sound's gain as the group's cycle last took it
    int64_t playPosition = 0;
    int64_t length = 0;
};

// The error text of a worker or a sync group, which the main thread prints later, and the lock
// ("OggMutex") that guards it and the rest of its owner.
struct OggErrorLog {
    // Appends a message (at most 255 characters) to the error text while its 2048 have room.
    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Under the lock: when there is error text, prints "Error (thread index %d): " and the text on
    // the debug console and clears it.
    void PrintErrors(int32_t index);

    std::string errors;
    bool hasError = false;
    Mutex lock{"OggMutex"};
};

struct OggStreamThread : OggErrorLog {
    ~OggStreamThread();
    // One pass over the channels; true when the worker is to stop.
    bool Pass();
    // Main thread: prints and clears the error text; in polling mode runs a pass every 16 ms.
    void Report();
    // The channel is no longer active (its stream ended, stopped or failed): under the lock, and
    // counted in channelsEnded for the main thread's tick, which then releases its voice.
    void EndChannel(SOggChannel& ch);

    int64_t lastPoll = 0;
    bool stopRequest = false;
    bool started = false;
    bool threadRunning = false;  // a thread of its own (not polled)
    std::vector<std::unique_ptr<SOggChannel>> channels;
    int32_t index = 0;
    std::vector<uint8_t> snapshot;
    Thread thread;
    // Channels ended so far, read by the tick without the lock; and the count the tick last
    // looked at (main thread; -1 at first, so the first tick after the start looks at every one).
    std::atomic<uint32_t> channelsEnded{0};
    int64_t endsSeen = -1;
};
