// Audio groups: the group table, loading group files on the loader thread, unloading, gains.
#include "audio/audio_group.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_chunk.h"
#include "audio/audio_state.h"
#include "audio/ogg_decoder.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "data/async_events.h"
#include "data/ds_native.h"
#include "data/file_paths.h"

namespace {

// Runs each audio group through its states: a load reads and checks the group's file on the
// calling thread, hands the preparing of its sounds to a loader thread and returns. The tick later
// sees that thread finished, marks the group loaded and posts the event. Unloading only asks the
// voices to stop; the tick frees the file once the group is silent. The records sit in
// g_Audio.groups at their own index, and AudioGroups_AssignSounds must have filled their sound
// lists before a load, which refuses a group without sounds.
constexpr int32_t ASYNC_SAVE_LOAD = 72;

// Copies the bytes out, so `at` needs no alignment; a read past the end gives 0, which Load
// rejects as a chunk size.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

int64_t LoadThreadBody(Thread* self)
{
    const CAudioGroup* g = static_cast<const CAudioGroup*>(self->userData);
    Audio_PrepareGroupSounds(g->index);
    return 0;
}

void Say(int32_t index, const char* what) { OutputConsole->Output("Audio group %d -> %s\n", index, what); }

// Forgets the group's file: its sounds lose their buffers and the bytes that lay in it.
void ReleaseFile(CAudioGroup& g)
{
    // The sounds let go first, because their data pointers lead into fileData; the image goes
    // next, since it was built over the same bytes.
    for (cAudio_Sound* s : g.sounds) {
        OggShelf_Forget(s);
        s->ReleaseBuffer();
        s->waveData = nullptr;
        s->waveSize = 0;
        s->compressedData = nullptr;
        s->compressedSize = 0;
    }
    g.image.reset();
    g.fileData.clear();
    // clear() alone keeps the vector's capacity, so the file's memory would stay allocated.
    g.fileData.shrink_to_fit();
}

}  // namespace

CAudioGroup::CAudioGroup() { ValueFade_Init(gain, 1.0f); }
CAudioGroup::~CAudioGroup()
{
    // The loader thread works on this record through its userData pointer, so the members must
    // outlive it.
    if (loadThread) loadThread->WaitForExit();
}

bool CAudioGroup::Load()
{
    if (index <= 0 || index >= AudioGroups_Count() || soundCount == 0 || state != AUDIO_GROUP_UNLOADED) return false;
    char path[129];
    std::snprintf(path, sizeof path, "audiogroup%d.dat", index);
    std::string bytes;
    if (!LoadSave_ReadBundleFile(path, &bytes)) {
        OutputConsole->Output("Failed to load %s\n", path);
        return false;
    }
    fileData.assign(bytes.begin(), bytes.end());
    const uint32_t size = ReadU32(fileData, 12);
    // The length test comes first: it keeps the tag compare inside the bytes and the subtraction
    // from wrapping below zero. A file of 100 bytes may state a size from 1 to 84.
    if (fileData.size() < 16 || size == 0 || std::memcmp(fileData.data() + 8, "AUDO", 4) != 0 || size > fileData.size() - 16) {
        OutputConsole->Output("Format error loading %s\n", path);
        fileData.clear();
        return false;
    }
    image = std::make_unique<GameFileImage>(fileData.data(), fileData.size());
    // The cursor covers the chunk body only, from byte 16 up to 16 + size; the sum is made in 64
    // bits so that a large size cannot wrap.
    if (!Audio_WAVs(GameFileCursor(*image, "AUDO", 16, 16 + uint64_t{size}), index)) {
        // Offsets that leave the file: the group's sounds keep nothing from it.
        OutputConsole->Output("Format error loading %s\n", path);
        ReleaseFile(*this);
        return false;
    }
    if (state != AUDIO_GROUP_LOADING) {
        state = AUDIO_GROUP_LOADING;
        Say(index, "Loading...");
    }
    // Must be reset before the thread starts, as StepProgress counts up from it.
    soundsPrepared = 0;
    if (!loadThread) loadThread = std::make_unique<Thread>();
    loadThreadStarted = loadThread->Start(LoadThreadBody, this, "Audio group load thread", THREAD_KIND_NORMAL);
    // Without a thread the sounds are prepared here, before Load returns; the group still stays in
    // the loading state until a tick finishes it.
    if (!loadThreadStarted) Audio_PrepareGroupSounds(index);
    return true;
}

void CAudioGroup::StepProgress()
{
    ++soundsPrepared;
    MutexLock l(loadThread ? &loadThread->termMutex : nullptr);
    // Integer division rounds down: with 3 sounds the steps give 33, 66 and 100. The lock pairs
    // with the one in AudioGroups_GetProgress.
    progress = soundCount > 0 ? soundsPrepared * 100 / soundCount : 100;
}

void AudioGroups_Create(int32_t count)
{
    // Dropping the old records first waits for their loader threads and lets the new indices match
    // the table positions.
    AudioGroups_Free();
    for (int32_t i = 0; i < count; ++i) {
        g_Audio.groups.push_back(std::make_unique<CAudioGroup>());
        g_Audio.groups.back()->index = i;
    }
}

int32_t AudioGroups_Count() { return static_cast<int32_t>(g_Audio.groups.size()); }

CAudioGroup* AudioGroups_Get(int32_t group)
{
    return group >= 0 && group < AudioGroups_Count() ? g_Audio.groups[static_cast<size_t>(group)].get() : nullptr;
}

const char* AudioGroups_GetName(int32_t group)
{
    const CAudioGroup* g = AudioGroups_Get(group);
    return g ? g->name.c_str() : "<undefined>";
}

void AudioGroups_AssignSounds()
{
    for (const std::unique_ptr<CAudioGroup>& g : g_Audio.groups) {
        // Lists are rebuilt from nothing, so a repeated call does not count a sound twice. They
        // hold plain pointers; the asset table keeps ownership.
        g->sounds.clear();
        g->soundCount = 0;
    }
    for (const std::unique_ptr<cAudio_Sound>& s : g_Audio.assets) {
        if (!s) continue;
        if (CAudioGroup* g = AudioGroups_Get(s->group)) {
            g->sounds.push_back(s.get());
            ++g->soundCount;
        }
    }
}

bool AudioGroups_IsLoaded(int32_t group)
{
    if (group == 0) return true;
    const CAudioGroup* g = AudioGroups_Get(group);
    return g && g->state == AUDIO_GROUP_LOADED;
}

int32_t AudioGroups_GetProgress(int32_t group)
{
    if (group == 0) return 100;
    CAudioGroup* g = AudioGroups_Get(group);
    if (!g) return 0;
    // The state decides before the stored progress does, so a number left from an earlier load is
    // not reported for an unloaded group.
    if (g->state == AUDIO_GROUP_LOADED) return 100;
    if (g->state != AUDIO_GROUP_LOADING) return 0;
    MutexLock l(g->loadThread ? &g->loadThread->termMutex : nullptr);
    return g->progress;
}

bool AudioGroups_Load(int32_t group)
{
    CAudioGroup* g = AudioGroups_Get(group);
    return g && g->Load();
}

bool AudioGroups_Unload(int32_t group)
{
    CAudioGroup* g = group >= 1 ? AudioGroups_Get(group) : nullptr;
    if (!g || g->state != AUDIO_GROUP_LOADED) return false;
    // The state changes before the voices are stopped; from here AudioGroups_IsLoaded is false and
    // a second unload is refused.
    g->state = AUDIO_GROUP_UNLOADING;
    Say(group, "Unloading...");
    Audio_StopGroup(group);
    return true;
}

void AudioGroups_Tick()
{
    for (size_t i = 1; i < g_Audio.groups.size(); ++i) {
        CAudioGroup& g = *g_Audio.groups[i];
        const int32_t index = static_cast<int32_t>(i);
        if (g.state == AUDIO_GROUP_UNLOADING) {
            // The stop is deferred, so voices may still be reading the group's bytes; the file is
            // kept until a later tick finds the group silent.
            if (!Audio_GroupIsSilent(index)) continue;
            ReleaseFile(g);
            g.state = AUDIO_GROUP_UNLOADED;
            Say(index, "Unloaded");
        } else if (g.state == AUDIO_GROUP_LOADING) {
            if (!g.loadThread || g.loadThread->IsRunning()) continue;
            g.state = AUDIO_GROUP_LOADED;
            Say(index, "Loaded");
            // Waits only for a thread that really started; the preparing done in Load left nothing
            // to wait for.
            if (g.loadThreadStarted) g.loadThread->WaitForExit();
            const int32_t map = DsMap_CreateWithEntries({{"type", 0, "audiogroup_load"}, {"group_id", static_cast<double>(index)}});
            Async_PostEvent(map, ASYNC_SAVE_LOAD);
        }
    }
    // Unlike the loop above, this one includes group 0, whose gain can fade too.
    for (const std::unique_ptr<CAudioGroup>& g : g_Audio.groups) ValueFade_Update(g->gain);
}

void AudioGroups_SetGain(int32_t group, float gain, int32_t milliseconds)
{
    CAudioGroup* g = AudioGroups_Get(group);
    // Written as `gain > 0` so that a NaN also becomes 0.
    if (g) ValueFade_Set(g->gain, gain > 0 ? gain : 0.0f, milliseconds > 0 ? milliseconds : 0);
}

float AudioGroups_GetGain(int32_t group)
{
    const CAudioGroup* g = AudioGroups_Get(group);
    return g ? ValueFade_Get(g->gain) : 1.0f;
}

std::vector<int32_t> Audio_GetGroupAssets(int32_t group)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < g_Audio.assets.size(); ++i) {
        // Compares each asset's own group number, so the answer does not depend on
        // AudioGroups_AssignSounds having run.
        if (g_Audio.assets[i] && g_Audio.assets[i]->group == group) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

void AudioGroups_Free() { g_Audio.groups.clear(); }
