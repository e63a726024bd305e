#pragma once
// Audio groups: the groups named by the "AGRP" chunk. Group 0 travels in the game data file and is
// always loaded; every other group's wave data lives in its own file "audiogroup%d.dat" in the
// game's bundle folder and is read only when a script asks (CAudioGroup::Load). The file's sounds
// are prepared on an "Audio group load thread" (or at once when it cannot start); the first tick
// after the thread ended marks the group loaded and posts one Save-Load event ("type" =
// "audiogroup_load", "group_id"). Unloading waits, tick by tick, until none of the group's sounds
// plays, then releases the sounds and the file.
//
// Group file: 8 bytes not examined, the tag "AUDO", a uint32 chunk size (not 0), then the chunk
// body, whose offsets count from the start of the group file.
//
// States: 0 unloaded -> 1 loading -> 2 loaded -> 3 unloading -> 0. The main thread owns every state
// change; the loader thread writes the progress under the thread record's lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/value_fade.h"
#include "core/thread.h"

class cAudio_Sound;
class GameFileImage;

constexpr int32_t AUDIO_GROUP_UNLOADED = 0;
constexpr int32_t AUDIO_GROUP_LOADING = 1;
constexpr int32_t AUDIO_GROUP_LOADED = 2;
constexpr int32_t AUDIO_GROUP_UNLOADING = 3;

struct CAudioGroup {
    CAudioGroup();
    ~CAudioGroup();

    void SetName(const char* text) { name = text ? text : ""; }
    // Reads the group's file, points its sounds at their wave data and starts preparing them;
    // false (with a console line for a missing or malformed file) when no load started.
    bool Load();
    // One more sound prepared: progress = prepared x 100 / sounds (loader thread).
    void StepProgress();

    int32_t state = AUDIO_GROUP_UNLOADED;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t soundsPrepared = 0;
    int32_t progress = 0;
    bool loadThreadStarted = false;
    std::vector<uint8_t> fileData;
    std::unique_ptr<GameFileImage> image;
    std::string name;
    std::unique_ptr<Thread> loadThread;
    std::vector<cAudio_Sound*> sounds;
    ValueFade gain;
};

// `count` records, index 0 to count - 1, unloaded, gain 1.
void AudioGroups_Create(int32_t count);
int32_t AudioGroups_Count();
CAudioGroup* AudioGroups_Get(int32_t group);
// "<undefined>" without a record.
const char* AudioGroups_GetName(int32_t group);
// Each group's sound list from the asset table, in table order.
void AudioGroups_AssignSounds();
// True for 0 and for a loaded group.
bool AudioGroups_IsLoaded(int32_t group);
// 100 for 0 and loaded groups, the progress while loading, else 0.
int32_t AudioGroups_GetProgress(int32_t group);
// audio_group_load: refuses group 0, groups outside the table, groups without sounds and groups
// that are not unloaded.
bool AudioGroups_Load(int32_t group);
// A loaded group (1 .. count - 1) starts unloading: its voices get a deferred stop.
bool AudioGroups_Unload(int32_t group);
// Per tick: finishes loads (posting their events) and unloads, advances every group's gain fade.
void AudioGroups_Tick();
// The group's gain fade to max(gain, 0) over max(milliseconds, 0).
void AudioGroups_SetGain(int32_t group, float gain, int32_t milliseconds);
// The current gain of a group; 1 when the group does not exist.
float AudioGroups_GetGain(int32_t group);
// The asset indices of a group, in index order.
std::vector<int32_t> Audio_GetGroupAssets(int32_t group);
// Waits for running loads and frees every record (audio shutdown).
void AudioGroups_Free();
