// The audio chunks as the data file reader hands them over: "SOND", "AUDO" and "AGRP".
#include "audio/audio_chunk.h"

#include <memory>

#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/ogg_decoder.h"
#include "core/console.h"

// Fills the global sound tables from the data file: one function builds the sound records and
// their names, one links the sounds of a group to their bytes in the wave chunk, and one creates
// and names the audio groups. The linking step walks the sounds already loaded and asks how many
// groups exist, so both other loads have to run before it.
bool Audio_Load(GameFileCursor chunk)
{
    DebugConsole->Output("Audio_Load()\n");
    GameFileOffsetList list = chunk.OffsetList();
    std::vector<std::unique_ptr<cAudio_Sound>>& assets = g_Audio.assets;
    OggShelf_Forget(nullptr);
    assets.clear();
    // Each index gets an entry that is null until its record is read, so a sound's position stays
    // its index in the file even when an offset is 0.
    assets.resize(list.Count());
    g_Audio.assetNames.assign(list.Count(), std::string());
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;
        GameFileCursor r = list.RecordInFile(i);
        auto s = std::make_unique<cAudio_Sound>();
        const char* name = r.String();
        const int32_t kind = r.I32();
        r.Skip(4);
        const char* fileName = r.String();
        r.Skip(4);
        const float gain = r.F32();
        r.Skip(4);
        s->group = r.I32();
        s->audioIndex = r.I32();
        s->fileName = fileName ? fileName : "";
        ValueFade_Set(s->gain, gain, 0);
        s->alBuffer = 0;
        s->length = -1;
        s->SetKind(kind);
        g_Audio.assetNames[i] = name ? name : "";
        assets[i] = std::move(s);
    }
    return chunk.Ok();
}

bool Audio_WAVs(GameFileCursor chunk, int32_t group)
{
    DebugConsole->Output("Audio_WAVs()\n");
    GameFileOffsetList list = chunk.OffsetList();
    const bool grouped = AudioGroups_Count() > 0;
    for (const std::unique_ptr<cAudio_Sound>& s : g_Audio.assets) {
        if (!s || !chunk.Ok()) continue;
        // Stored in the sound itself: without groups, a call for group 1 then matches no sound.
        if (!grouped) s->group = 0;
        if (s->group != group) continue;
        // Cleared first, so a sound whose entry is absent or unreadable ends up without data
        // instead of keeping a pointer from an earlier load.
        s->waveData = nullptr;
        s->waveSize = 0;
        if (s->audioIndex < 0 || static_cast<uint32_t>(s->audioIndex) >= list.Count() ||
            list.Offset(static_cast<uint32_t>(s->audioIndex)) == 0) {
            continue;
        }
        GameFileCursor entry = list.RecordInFile(static_cast<uint32_t>(s->audioIndex));
        const uint32_t size = entry.U32();
        const uint8_t* bytes = entry.Bytes(size);
        if (!bytes) continue;
        s->waveData = bytes;
        s->waveSize = size;
    }
    return chunk.Ok();
}

bool AudioGroup_Load(GameFileCursor chunk)
{
    DebugConsole->Output("AudioGroup_Load()\n");
    GameFileOffsetList list = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    if (list.Count() != 0) AudioGroups_Create(static_cast<int32_t>(list.Count()));
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;
        GameFileCursor r = list.RecordInFile(i);
        const char* name = r.String();
        if (CAudioGroup* g = AudioGroups_Get(static_cast<int32_t>(i))) g->SetName(name);
    }
    return chunk.Ok();
}
