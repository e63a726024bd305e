// Buffer sounds and play queues: making them, feeding a queue, handing back its played buffers,
// and freeing both.
#include "audio/buffer_sound.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/console.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "script/error.h"

namespace {

constexpr int32_t ASYNC_AUDIO_PLAYBACK = 74;
// Every format other than this one is treated as 16-bit further down, so a new code needs changes
// in FormatValid, AlFormat and the byte count in Audio_CreateBufferSound.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
constexpr int32_t kChannelsStereo = 1;
constexpr float kQueuePriority = 10;

using SoundTable = std::vector<std::unique_ptr<cAudio_Sound>>;

bool ChannelsValid(int32_t channels) { return channels >= 0 && channels <= 2; }
bool FormatValid(int32_t format) { return format == kFormatU8 || format == kFormatS16; }

// Expects values that FormatValid and ChannelsValid have passed. Only channel code 1 gives a
// stereo layout: format 4 with channels 2 comes out as AL_FORMAT_MONO16, the same as with channels
// 0.
int32_t AlFormat(int32_t format, int32_t channels)
{
    const bool stereo = channels == kChannelsStereo;
    if (format == kFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// Null stands for an id below the base, one past the table's end and an empty slot alike, so
// callers need a single test. With base 100000, id 100003 is slot 3.
cAudio_Sound* Entry(const SoundTable& table, int32_t id, int32_t base)
{
    const int32_t slot = id - base;
    return slot >= 0 && slot < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(slot)].get() : nullptr;
}

// Every voice of the voice table that plays the sound id stops at once.
void StopVoicesOf(int32_t id)
{
    // The walk does not end at the first match, since several voices can play the same sound id.
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        if (v->soundId == id) Audio_StopVoice(v.get(), true);
    }
}

// The queue's voice while it still plays the queue (a voice it lost to another sound, or one the
// pool rebuild took, is none).
CNoise* QueueVoice(const cAudio_Sound* queue, int32_t queueId)
{
    // The stored pointer can outlast the voice's use by the queue, so the voice's current sound id
    // decides whether it still counts.
    CNoise* v = queue->queueVoice;
    return v && v->soundId == queueId ? v : nullptr;
}

// Frees the buffer sound, in slot order, that plays the AL buffer; the buffer it was made from, or
// -1 when none does.
int32_t FreeBufferSoundOf(uint32_t alBuffer)
{
    const SoundTable& table = g_Audio.bufferSounds;
    for (size_t i = 0; i < table.size(); ++i) {
        // Records without an AL buffer hold 0 or less. The sign test runs before the cast, so a -1
        // never turns into a huge unsigned name that could match.
        if (table[i] && table[i]->alBuffer > 0 && static_cast<uint32_t>(table[i]->alBuffer) == alBuffer) {
            // Read before the call below, which destroys the record.
            const int32_t buffer = table[i]->bufferIndex;
            Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(i));
            return buffer;
        }
    }
    return -1;
}

// Takes `count` processed buffers off the source; for each, frees its buffer sound and, when the
// voice plays a play queue, posts the Audio Playback event.
void HandBack(CNoise* voice, int32_t queueId, int32_t count, bool shutdown)
{
    const uint32_t source = voice->Source();
    for (int32_t i = 0; i < count; ++i) {
        // Stays 0 if the unqueue fails. No record matches 0, so the event then carries a buffer_id
        // of -1.
        uint32_t name = 0;
        // The buffer leaves the source before its record is freed, because OpenAL refuses to
        // delete a buffer that is still queued on a source.
        alSourceUnqueueBuffers(source, 1, &name);
        const int32_t buffer = FreeBufferSoundOf(name);
        // The voice's own sound id decides here, not the queueId argument: a voice playing
        // something else still gives up its processed buffers but posts no event.
        if (!Audio_IsQueueId(voice->soundId)) continue;
        const int32_t map = DsMap_CreateWithEntries({{"queue_id", static_cast<double>(queueId)},
                                                     {"buffer_id", static_cast<double>(buffer)},
                                                     {"queue_shutdown", shutdown ? 1.0 : 0.0}});
        Async_PostEvent(map, ASYNC_AUDIO_PLAYBACK);
    }
}

int32_t ProcessedBuffers(const CNoise* voice)
{
    // A failed query leaves the 0 in place, which callers take as nothing to hand back.
    int32_t n = 0;
    alGetSourcei(voice->Source(), AL_BUFFERS_PROCESSED, &n);
    return n;
}

}  // namespace

// All argument checks come before any state changes. Then a slot is filled, the AL buffer made and
// loaded, and the source buffer's reference count raised last. A failure after the slot is taken
// empties it again, so no half-made sound can be found by id.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length, int32_t channels)
{
    if (!FormatValid(format)) {
        Error_Report("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        OutputConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    if (buffer->type == BUFFER_GROW) {
        OutputConsole->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    const int32_t size = buffer->usedSize;
    if (size == 0) {
        OutputConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    rate = std::clamp(rate, 8000, 48000);
    if (!ChannelsValid(channels)) {
        Error_Report("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    if (int64_t{offset} + length > size) {  // in 64 bits, so that the sum cannot wrap
        OutputConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset, length);
        return -1;
    }
    // With 1000 used bytes and an offset of 200, a length of 0 becomes 800.
    if (length == 0) length = size - offset;

    SoundTable& table = g_Audio.bufferSounds;
    // The first empty slot is taken, so the id of a freed sound can come back for a new one. With
    // no empty slot, the search yields the old size, and growing by 16 makes that slot valid along
    // with 15 spare ones.
    size_t slot = std::find(table.begin(), table.end(), nullptr) - table.begin();
    if (slot == table.size()) table.resize(table.size() + 16);
    table[slot] = std::make_unique<cAudio_Sound>();
    cAudio_Sound* sound = table[slot].get();

    uint32_t name = 0;
    alGenBuffers(1, &name);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != 0) {
        table[slot].reset();
        return -1;
    }
    sound->alBuffer = static_cast<int32_t>(name);  // from here the record deletes it when freed
    alBufferData(name, AlFormat(format, channels), buffer->data + offset, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != 0) {
        table[slot].reset();
        OutputConsole->Output("audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    sound->channels = channels == kChannelsStereo ? 2 : 1;
    sound->bufferIndex = bufferIndex;
    const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
    // Length in seconds, using the clamped rate: 88200 bytes of 16-bit stereo at 44100 Hz are
    // 88200 / (2 x 2) / 44100 = 0.5.
    sound->length = static_cast<float>(static_cast<double>(length) / (bytesPerSample * sound->channels) / rate);
    // Raised only after the last failure exit, so that it pairs with the single DropRef in
    // Audio_FreeBufferSound.
    ++buffer->refCount;
    return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    SoundTable& table = g_Audio.bufferSounds;
    cAudio_Sound* sound = Entry(table, id, AUDIO_BUFFER_SOUND_BASE);
    if (!sound) return 0;
    // Voices stop first, while the record and its AL buffer still exist; the reference on the
    // bytes is dropped only after that.
    StopVoicesOf(id);
    // The record keeps an index and not a pointer, so the buffer is looked up again and skipped if
    // it no longer exists.
    if (IBuffer* buffer = Buffer_Get(sound->bufferIndex)) buffer->DropRef();
    table[static_cast<size_t>(id - AUDIO_BUFFER_SOUND_BASE)].reset();
    return 1;
}

// Makes only a record that remembers format, rate and channels. No voice is taken until
// Audio_QueueBufferSound needs one.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels)
{
    if (!ChannelsValid(channels)) {
        Error_Report("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (!FormatValid(format)) {
        Error_Report("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    SoundTable& table = g_Audio.queues;
    size_t slot = std::find(table.begin(), table.end(), nullptr) - table.begin();
    if (slot == table.size()) table.emplace_back();
    auto queue = std::make_unique<cAudio_Sound>();
    // A queue owns no AL buffer itself; its audio comes from the buffer sounds queued on its
    // voice.
    queue->alBuffer = -1;
    // Not the requested layout, which goes to queueChannels and is passed on to each buffer sound.
    queue->channels = 1;
    queue->length = 0;
    queue->sampleRate = rate;
    queue->queueFormat = format;
    queue->queueChannels = channels;
    queue->queueVoice = nullptr;
    queue->isPlayQueue = true;
    table[slot] = std::move(queue);
    const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
    OutputConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueBufferSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length)
{
    if (!Audio_OptionOn() || !Audio_IsRunning()) return -1;  // no voice can play before start-up
    cAudio_Sound* queue = Entry(g_Audio.queues, queueId, AUDIO_QUEUE_BASE);
    if (!queue) {
        OutputConsole->Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    // The buffer sound is made before a voice is sought, so bad data fails without taking a voice
    // from the pool.
    const int32_t b = Audio_CreateBufferSound(buffer, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    const cAudio_Sound* sound = Audio_GetSound(b);
    if (!sound) {
        OutputConsole->Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", b);
        return -1;
    }
    CNoise* voice = QueueVoice(queue, queueId);
    // Reached for the first buffer, and again whenever the queue has lost its voice to another
    // sound.
    if (!voice) {
        const AudioPlayParams params = AudioPlayParams_Plain(queueId, kQueuePriority, false);
        voice = Audio_AllocateVoice(queueId, kQueuePriority);
        if (!voice) {
            OutputConsole->Output("audio_queue_buffer_sound: Failed to find free voice\n");
            Audio_FreeBufferSound(b);  // nothing holds it: its buffer would stay referenced for good
            return -1;
        }
        voice->Start(params);
        queue->queueVoice = voice;
    }
    const uint32_t name = static_cast<uint32_t>(sound->alBuffer);
    alSourceQueueBuffers(voice->Source(), 1, &name);
    Audio_CheckError("audio_queue_buffer_sound (queueing buffer)");
    // OpenAL does not count the buffers of a looping source as processed, so with looping on none
    // would ever be handed back.
    alSourcei(voice->Source(), AL_LOOPING, 0);
    return voice->voiceId;
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    cAudio_Sound* queue = Entry(g_Audio.queues, queueId, AUDIO_QUEUE_BASE);
    if (!queue) return 0;
    if (CNoise* voice = QueueVoice(queue, queueId)) {
        // Playing and at once stopping the source counts every queued buffer as processed.
        alSourcePlay(voice->Source());
        alSourceStop(voice->Source());
        // Runs before the voice is stopped, because HandBack needs its source and a sound id that
        // still names the queue in order to post the events.
        HandBack(voice, queueId, ProcessedBuffers(voice), true);
        Audio_StopVoice(voice, true);
    }
    // Last, since the queue record is used to find the voice above.
    g_Audio.queues[static_cast<size_t>(queueId - AUDIO_QUEUE_BASE)].reset();
    return 1;
}

void Audio_ReclaimQueueBuffers(CNoise* voice, int32_t queueId, bool shutdown)
{
    // The count is read once, so a buffer that finishes during the hand-back waits for the next
    // call.
    if (voice) HandBack(voice, queueId, ProcessedBuffers(voice), shutdown);
}
