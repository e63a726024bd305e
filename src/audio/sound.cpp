// Sound records: the id space, names, lengths and making sounds playable.
#include "audio/sound.h"

#include <memory>
#include <vector>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/ogg_channels.h"
#include "audio/ogg_decoder.h"

namespace {

// Resolves sound ids to records, answers questions about them and turns loaded wave bytes into
// something playable. Every lookup reads the tables in g_Audio. Audio_GetSound handles sound ids
// only, so the name and length queries first pass voice ids through SoundIdOf. SetKind sets the
// flags that Audio_PrepareSound later branches on: it makes an AL buffer, points the record at its
// Ogg bytes, or clears a streamed sound's path. Groups must be assigned before preparation,
// because the group decides which sounds are prepared.
cAudio_Sound* Entry(const std::vector<std::unique_ptr<cAudio_Sound>>& table, int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(index)].get() : nullptr;
}

// A voice id stands for the sound of its voice (-1 when no voice has it).
int32_t SoundIdOf(int32_t id)
{
    if (id < AUDIO_VOICE_ID_BASE) return id;
    const CNoise* voice = Audio_FindVoice(id);
    // The -1 passes through later lookups as an ordinary unknown id, so callers need no separate
    // test for a voice that has ended.
    return voice ? voice->soundId : -1;
}

}  // namespace

cAudio_Sound::cAudio_Sound() { ValueFade_Init(gain, 1.0f); }

// The destructor runs this too, so it may follow an explicit call. The first call leaves alBuffer
// at -1, and the second then deletes nothing.
void cAudio_Sound::Free()
{
    fileName.clear();
    resolvedPath.clear();
    ReleaseBuffer();
    queueVoice = nullptr;
}

void cAudio_Sound::ReleaseBuffer()
{
    if (alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(alBuffer))) {
        const uint32_t id = static_cast<uint32_t>(alBuffer);
        alDeleteBuffers(1, &id);
    }
    alBuffer = -1;
}

void cAudio_Sound::SetKind(int32_t kind)
{
    // Older files: a positive kind is a streamed sound, anything else uncompressed.
    if (kind < SOUND_KIND_STREAMED) kind = kind > 0 ? SOUND_KIND_STREAMED : SOUND_KIND_UNCOMPRESSED;
    // Kind 100 sets both streamed and compressed, so code that tells them apart must test streamed
    // first. Kind 103 sets only decompressOnLoad, so IsCompressed is false and the sound plays
    // from its AL buffer.
    streamed = kind == SOUND_KIND_STREAMED;
    compressed = kind == SOUND_KIND_STREAMED || kind == SOUND_KIND_COMPRESSED;
    decompressOnLoad = kind == SOUND_KIND_DECOMPRESS;
}

cAudio_Sound* Audio_GetSound(int32_t id)
{
    if (id < 0) return nullptr;
    const int32_t index = id % AUDIO_BUFFER_SOUND_BASE;
    // Id 300007 gives table 3, entry 7. An unfiltered voice id such as 400005 would reach the
    // default case and return asset 5.
    switch (id / AUDIO_BUFFER_SOUND_BASE) {
        case 1: return Entry(g_Audio.bufferSounds, index);
        case 2: return Entry(g_Audio.queues, index);
        case 3: {
            cAudio_Sound* s = Entry(g_Audio.streams, index);
            // A stream waiting to be deleted still has its record, but counts as missing here.
            return s && !s->markedForDeletion ? s : nullptr;
        }
        default: return Entry(g_Audio.assets, index);
    }
}

int32_t Audio_FindSoundByName(const char* name)
{
    if (!name) return -1;
    int32_t found = -1;
    for (size_t i = 0; i < g_Audio.assets.size(); ++i) {
        // There is no early exit, so with duplicate names the highest index wins.
        if (g_Audio.assets[i] && g_Audio.assetNames[i] == name) found = static_cast<int32_t>(i);
    }
    return found;
}

const char* Audio_GetAssetName(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(g_Audio.assets.size()) || !g_Audio.assets[static_cast<size_t>(index)]) return nullptr;
    return g_Audio.assetNames[static_cast<size_t>(index)].c_str();
}

const char* Audio_GetSoundName(int32_t id)
{
    if (!Audio_OptionOn()) return "<undefined>";
    const char* name = Audio_GetAssetName(SoundIdOf(id));
    return name ? name : "<undefined>";
}

bool Audio_SoundExists(int32_t id)
{
    if (g_Audio.noAudio) return false;
    if (id < AUDIO_VOICE_ID_BASE) return Audio_GetSound(id) != nullptr;
    const CNoise* voice = Audio_FindVoice(id);
    return voice && Audio_VoiceIsPlaying(voice);
}

int32_t Audio_GetType(int32_t id)
{
    if (g_Audio.noAudio) return -1;
    const cAudio_Sound* s = Audio_GetSound(id);
    return s ? (s->streamed ? 1 : 0) : -1;
}

float Audio_GetSoundLength(int32_t id)
{
    if (!Audio_OptionOn()) return -1;
    cAudio_Sound* s = Audio_GetSound(SoundIdOf(id));
    if (!s) return -1;
    if (s->length > 0) return s->length;
    if (s->IsCompressed()) {
        Ogg_EnsureSoundInfo(s);
    } else if (s->alBuffer > 0) {
        const uint32_t buffer = static_cast<uint32_t>(s->alBuffer);
        int32_t size = 0, bits = 0, channels = 0, frequency = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        // Fewer than 8 bits would make the divisor below zero after the integer division by 8.
        if (alGetError() != 0 || channels <= 0 || bits < 8 || frequency <= 0) return -1;
        // 176400 bytes in 2 channels of 16 bits give 88200 / 2 = 44100 frames, which is one second
        // at 44100 Hz.
        const uint32_t frames = (static_cast<uint32_t>(size) / static_cast<uint32_t>(channels)) / (static_cast<uint32_t>(bits) / 8);
        s->length = static_cast<float>(frames) / static_cast<float>(frequency);
    }
    return s->length;
}

void Audio_PrepareSound(cAudio_Sound* s, int32_t group)
{
    if (g_Audio.noAudio || !s || !s->waveData) return;
    // Audio_PrepareSounds passes group 0, so sounds of other groups wait for
    // Audio_PrepareGroupSounds.
    if (AudioGroups_Count() > 0 && s->group != group) return;
    if (AudioGroups_Count() == 0) s->group = 0;
    if (s->streamed) {
        s->resolvedPath.clear();  // found again when first played
    } else if (s->decompressOnLoad) {
        // DecompressOgg receives only the record, so the bytes to decode are put there first.
        s->compressedData = s->waveData;
        s->compressedSize = s->waveSize;
        const int buffer = DecompressOgg(s);  // the buffer owns the decoded data
        if (buffer > 0) s->alBuffer = buffer;
    } else if (s->compressed) {
        OggShelf_Forget(s);  // a decoder shelved over the bytes it had before
        s->compressedData = s->waveData;
        s->compressedSize = s->waveSize;
    } else {
        const uint32_t buffer = alBufferFromWaveImage(s->waveData, s->waveSize);
        // A failed image leaves the buffer as it was: such a sound plays nothing.
        if (alGetError() == 0 && buffer != 0) s->alBuffer = static_cast<int32_t>(buffer);
    }
}

void Audio_PrepareSounds()
{
    if (!Audio_OptionOn()) return;
    AudioGroups_AssignSounds();
    for (const std::unique_ptr<cAudio_Sound>& s : g_Audio.assets) {
        if (s) Audio_PrepareSound(s.get(), 0);
    }
}

void Audio_PrepareGroupSounds(int32_t group)
{
    CAudioGroup* g = AudioGroups_Get(group);
    for (const std::unique_ptr<cAudio_Sound>& s : g_Audio.assets) {
        if (!s || s->group != group) continue;
        Audio_PrepareSound(s.get(), group);
        // Steps even for a sound without wave data, so progress counts sounds visited, not sounds
        // made playable.
        if (g) g->StepProgress();
    }
}
