#pragma once
// Audio groups, least form: the groups named by the "AGRP" chunk with their gain fades. Group 0
// (the game data file's own sounds) is always loaded; the loading of group files
// ("audiogroup%d.dat"), their events and progress come with the audio-group issue, so until then
// every other group counts as not loaded and its sounds do not play.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/value_fade.h"

struct CAudioGroup {
    std::string name;
    ValueFade gain;
    bool loaded = false;

    void SetName(const char* text) { name = text ? text : ""; }
};

// `count` group records, index 0 to count - 1 (group 0 loaded).
void AudioGroups_Create(int32_t count);
int32_t AudioGroups_Count();
CAudioGroup* AudioGroups_Get(int32_t group);
// Group 0 always; others once their file has been read.
bool AudioGroups_IsLoaded(int32_t group);
// The current gain of a group; 1 when the group does not exist.
float AudioGroups_GetGain(int32_t group);
// Per tick: advances the group gain fades.
void AudioGroups_Tick();
void AudioGroups_Free();
