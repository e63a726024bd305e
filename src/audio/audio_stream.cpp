// Streams from Ogg files: creation, destruction and the late freeing of destroyed ones.
#include "audio/audio_stream.h"

#include <memory>

#include "audio/audio_state.h"
#include "audio/ogg_decoder.h"
#include "audio/ogg_stream.h"
#include "audio/ogg_sync_group.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/console.h"
#include "data/file_paths.h"

namespace {

// Whether an active channel of any worker plays (or is about to play) the sound, or a sync group
// holds it as a track (tracks keep their sounds until the group goes).
bool Streaming(const cAudio_Sound* s)
{
    for (const std::unique_ptr<OggStreamThread>& w : g_Audio.ogg.workers) {
        // A worker that has not started is passed over without taking its lock.
        if (!w->started) continue;
        MutexLock l(w->lock);
        for (const std::unique_ptr<SOggChannel>& ch : w->channels) {
            // The pending sound counts as well: a channel that is about to switch to it would
            // otherwise be left with a freed sound.
            if (ch->active && (ch->sound == s || ch->pendingSound == s)) return true;
        }
    }
    for (const std::unique_ptr<OggSyncGroup>& g : g_Audio.ogg.syncGroups) {
        if (!g) continue;
        MutexLock l(g->lock);
        for (int32_t i = 0; i < g->trackCount; ++i) {
            if (g->tracks[static_cast<size_t>(i)]->pendingSound == s) return true;
        }
    }
    return false;
}

}  // namespace

int32_t Audio_CreateStream(const char* name)
{
    if (!name) name = "";
    std::string path;
    // The save folder is asked first, so a file there hides one of the same name in the game
    // folder.
    if (LoadSave_SaveFileExists(name)) path = LoadSave_GetSavePath(name);
    else if (File_ExistsInGameFolder(name)) path = LoadSave_GetBundlePath(name);
    if (path.empty() || path.size() > 2048) {
        OutputConsole->Output("audio_create_stream : could not file file '%s'\n", name);
        return -1;
    }
    std::vector<std::unique_ptr<cAudio_Sound>>& table = g_Audio.streams;
    size_t slot = 0;
    while (slot < table.size() && table[slot]) ++slot;
    if (slot == table.size()) table.emplace_back();
    // Stream ids must stay below AUDIO_VOICE_ID_BASE, where voice ids begin, so that the two
    // ranges do not overlap.
    if (slot >= static_cast<size_t>(AUDIO_VOICE_ID_BASE - AUDIO_STREAM_BASE)) return -1;  // no id left
    auto s = std::make_unique<cAudio_Sound>();
    s->alBuffer = 0;
    s->streamed = true;
    s->compressed = true;
    // Only the path is stored; the file is not opened or checked as Ogg here.
    s->fileName = path;
    s->resolvedPath = path;
    table[slot] = std::move(s);
    // The slot is the id's offset: slot 3 gives AUDIO_STREAM_BASE + 3. The id of a freed stream is
    // handed out again.
    return AUDIO_STREAM_BASE + static_cast<int32_t>(slot);
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (!Audio_IsStreamId(id)) {
        OutputConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    const size_t slot = static_cast<size_t>(id - AUDIO_STREAM_BASE);
    if (slot >= g_Audio.streams.size() || !g_Audio.streams[slot]) return -1;
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        if (v->soundId == id) Audio_StopVoice(v.get(), true);
    }
    // Only marks the sound, since a worker may still be decoding it. The slot stays taken, and its
    // id unused by others, until Audio_FreeDestroyedStreams empties it.
    g_Audio.streams[slot]->markedForDeletion = true;
    return 1;
}

void Audio_FreeDestroyedStreams()
{
    std::vector<std::unique_ptr<cAudio_Sound>>& table = g_Audio.streams;
    for (size_t i = table.size(); i-- > 0;) {
        // The mark is tested before Streaming, so the worker and group locks are taken only for
        // destroyed streams. One still in use is tried again on the next call.
        if (table[i] && table[i]->markedForDeletion && !Streaming(table[i].get())) {
            // The decoder shelf is told by the sound's address, so this has to happen while the
            // sound still exists.
            OggShelf_Forget(table[i].get());
            table[i].reset();
        }
    }
}
