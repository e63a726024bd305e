#pragma once
// The audio subsystem's state: one record, g_Audio, with one reset. It holds the AL layer's
// process-wide values, the source pool, the sound, voice and emitter tables, the listener, the bus
// graph and its lock, the groups, the end-of-playback manager and the capture side (back end,
// recording devices, recorders).
//
// Threads: the main thread owns everything here except what the mixer reads: the AL records (under
// the context lock), the bus graph (under the bus lock, which guards the graph pointer too), the
// end-of-playback manager (its own lock) and the AL values (atomic).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "audio/al_records.h"
#include "audio/audio_bus.h"
#include "audio/audio_group.h"
#include "audio/audio_recording.h"
#include "audio/emitter.h"
#include "audio/end_of_playback.h"
#include "audio/listener.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/mutex.h"

class AudioCapture;
class AudioOutput;
struct OggDecoder;
struct OggStreamThread;
struct OggSyncGroup;

// The Ogg stream layer's workers and sync groups (audio/ogg_channels.h), and the shelf of opened
// decoders (audio/ogg_decoder.h).
struct OggAudioState {
    OggAudioState() = default;
    ~OggAudioState();  // where the worker record is complete
    OggAudioState(const OggAudioState&) = delete;
    OggAudioState& operator=(const OggAudioState&) = delete;

    std::vector<std::unique_ptr<OggStreamThread>> workers;
    int32_t workerCount = 4;
    int32_t channelCount = 0;
    bool polling = false;           // some worker has no thread: its passes run in the tick
    bool failThreadStarts = false;  // tests: workers get no thread
    // The sync-group table: a null slot is free; its size is one past the highest slot ever used.
    std::vector<std::unique_ptr<OggSyncGroup>> syncGroups;
    int32_t debugSyncGroup = 0;    // the group the sync-group overlay shows
    bool syncGroupsByHand = false;  // tests: groups get no thread, the test runs their cycles
    // The shelf, most recently shelved first; any thread, under shelfLock (taken with no other lock
    // held inside it).
    std::vector<std::unique_ptr<OggDecoder>> shelf;
    Mutex shelfLock{"OggShelf"};
};

struct AudioState {
    // Settings handed down by the shell before Audio_Init.
    bool noAudio = false;     // -noaudio
    bool audioOption = true;  // the game's audio option; forced off by -noaudio
    bool running = false;     // between Audio_Init and Audio_Shutdown

    ALGlobals al;
    AudioContext* context = nullptr;  // the context alOpenAudio made
    ALCdevice* device = nullptr;      // its output device
    // The output the next start-up opens in place of the machine's (tests: a manual output).
    std::unique_ptr<AudioOutput> outputOverride;
    // The output opened ahead of Audio_Init (Audio_PrepareOutput); kept until Audio_Shutdown joins
    // its thread.
    std::unique_ptr<AL_OutputOpening> opening;

    int32_t sourceCount = 128;
    int32_t voiceLimit = 127;
    std::vector<uint32_t> sourceNames;  // AL name of source i
    int32_t nextVoiceId = AUDIO_VOICE_ID_BASE + 1;
    float defaultMaxDistance = 100000.0f;
    int32_t defaultListenerMask = 1;
    int32_t falloffModel = 0;
    int32_t debugFlags = 0;

    std::unique_ptr<AudioListener> listener;
    Mutex busLock{"Audio Mixer Mutex"};
    std::unique_ptr<AudioBusGraph> busGraph;  // under busLock
    std::vector<AudioBus*> liveBuses;         // every bus object not yet deleted, in or out of the graph; under busLock

    std::vector<std::unique_ptr<cAudio_Sound>> assets;  // null entries for SOND offsets of 0
    std::vector<std::string> assetNames;                // "" for null entries
    std::vector<std::unique_ptr<cAudio_Sound>> bufferSounds;
    std::vector<std::unique_ptr<cAudio_Sound>> queues;
    std::vector<std::unique_ptr<cAudio_Sound>> streams;
    std::vector<std::unique_ptr<CNoise>> voices;
    std::vector<std::unique_ptr<CEmitter>> emitters;
    std::vector<std::unique_ptr<CAudioGroup>> groups;
    EndOfPlaybackManager endOfPlayback;
    OggAudioState ogg;
    // Capture: the back end the capture devices open endpoints on (made at first use from the one
    // given to Audio_UseCapture, else SDL's, else the null one), the capture device list block, the
    // recording-device list (filled by audio_get_recorder_count) and the recorder table.
    std::unique_ptr<AudioCapture> captureOverride;
    std::unique_ptr<AudioCapture> capture;
    std::vector<char> captureList;
    std::vector<std::string> recordingDevices;
    std::vector<std::unique_ptr<SRecordingInfo>> recorders;
    // The shared prototypes of the bus and effect structs (collector roots, made on first use).
    QZObjectBase* busPrototype = nullptr;
    QZObjectBase* effectPrototypes[7] = {};
};
extern AudioState g_Audio;

// Shuts audio down when it runs, then frees every table and puts every value back to its start.
void Audio_ResetState();
// Empties the listener, the groups, the voices (emitters forget theirs), the emitters and the
// sound tables with their names.
void Audio_FreeTables();

// Scoped hold of the bus lock.
class AudioBusLock : public MutexLock {
public:
    AudioBusLock() : MutexLock(g_Audio.busLock) {}
};
