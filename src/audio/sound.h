#pragma once
// Sounds: one record per sound the audio core can play. The sound assets come from the game data
// file's "SOND" chunk with their wave data from "AUDO" (audio/audio_chunk.h); three more tables of
// the same record hold the sounds scripts make (buffer sounds, play queues, streams).
//
// Sound ids: below 0 none; otherwise id / 100000 picks the table and id % 100000 the entry:
// 1 buffer sounds, 2 play queues, 3 streams, anything else (0, or 4 and above) the assets. Voice
// ids start above AUDIO_VOICE_ID_BASE; callers test for them before looking up a sound.
#include <cstdint>
#include <string>

#include "audio/value_fade.h"

class CNoise;

constexpr int32_t AUDIO_VOICE_ID_BASE = 400000;
constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;

// SOND kinds.
constexpr int32_t SOUND_KIND_STREAMED = 100;      // Ogg read from its own file while playing
constexpr int32_t SOUND_KIND_UNCOMPRESSED = 101;  // WAVE image in the AUDO entry
constexpr int32_t SOUND_KIND_COMPRESSED = 102;    // Ogg bytes in the AUDO entry, decoded while playing
constexpr int32_t SOUND_KIND_DECOMPRESS = 103;    // Ogg bytes decoded once when prepared

class cAudio_Sound {
public:
    cAudio_Sound();
    ~cAudio_Sound() { Free(); }
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;

    // Frees the names and deletes the AL buffer while the AL layer knows it; clears the queue voice.
    void Free();
    // Deletes the AL buffer while the AL layer knows it; the buffer becomes -1.
    void ReleaseBuffer();
    // Plays through an Ogg channel rather than an AL buffer.
    bool IsCompressed() const { return streamed || compressed; }
    // Sets the three kind flags from a SOND kind value.
    void SetKind(int32_t kind);
    // Starts a started voice's playback: a play queue or an uncompressed sound on the voice's AL
    // source, a compressed one on an Ogg channel. False when the sound cannot play (then the voice
    // leaves its emitter).
    bool Play(CNoise* voice);
    // The loop end when above 0, else the length.
    double GetEffectiveLoopEnd() const { return loopEnd > 0 ? loopEnd : length; }
    // max(x, 0) capped at the effective loop end.
    void SetLoopStart(double seconds);
    // Between the loop start (0 for x <= 0) and the length; 0 stands for the end of the sound.
    void SetLoopEnd(double seconds);

    std::string fileName;  // streamed sounds: the SOND file name
    ValueFade gain;
    float pitch = 1;
    double loopStart = 0;               // seconds, for new voices
    double loopEnd = 0;                 // 0: the end of the sound
    const uint8_t* waveData = nullptr;  // the AUDO entry's bytes (in the loaded file), or none
    uint32_t waveSize = 0;
    int32_t bufferIndex = 0;
    int32_t audioIndex = 0;
    int32_t alBuffer = -1;  // -1 none
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool markedForDeletion = false;
    const uint8_t* compressedData = nullptr;
    uint32_t compressedSize = 0;
    std::string resolvedPath;
    float length = 0;  // seconds; not above 0: not known yet
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0;  // seconds
    int32_t group = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr;
    bool isPlayQueue = false;
};

// The record of a sound id, or null.
cAudio_Sound* Audio_GetSound(int32_t id);
inline bool Audio_IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE; }
inline bool Audio_IsStreamId(int32_t id) { return id >= AUDIO_STREAM_BASE && id < AUDIO_VOICE_ID_BASE; }

// The asset index of the last asset with exactly that name; -1 when none.
int32_t Audio_FindSoundByName(const char* name);
// The name of an asset ("<undefined>" with the audio option off, for other tables and unknown
// ids); a voice id names its voice's sound.
const char* Audio_GetSoundName(int32_t id);
// The name-table entry of an asset index; null when there is none.
const char* Audio_GetAssetName(int32_t index);
// False with -noaudio. A sound id: its record exists. A voice id: the voice is in use, its sound
// exists and is compressed or its AL source is playing or paused.
bool Audio_SoundExists(int32_t id);
// -1 with -noaudio or without a record; 1 streamed, 0 otherwise.
int32_t Audio_GetType(int32_t id);
// Seconds, cached in the record once known; -1 when it cannot be told.
float Audio_GetSoundLength(int32_t id);

// Game preparation (after Audio_Init): every non-null asset prepared with group 0.
void Audio_PrepareSounds();
// The assets of one group, once its file has been read.
void Audio_PrepareGroupSounds(int32_t group);
// Makes a sound playable: an uncompressed one gets an AL buffer over its WAVE image.
void Audio_PrepareSound(cAudio_Sound* sound, int32_t group);
