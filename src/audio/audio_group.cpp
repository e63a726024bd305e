// Audio groups, least form: names, gains and the loaded flag of group 0.
#include "audio/audio_group.h"

#include "audio/audio_state.h"

void AudioGroups_Create(int32_t count)
{
    std::vector<CAudioGroup>& groups = g_Audio.groups;
    groups.assign(static_cast<size_t>(count > 0 ? count : 0), CAudioGroup{});
    for (CAudioGroup& g : groups) ValueFade_Init(g.gain, 1.0f);
    if (!groups.empty()) groups[0].loaded = true;
}

int32_t AudioGroups_Count() { return static_cast<int32_t>(g_Audio.groups.size()); }

CAudioGroup* AudioGroups_Get(int32_t group)
{
    return group >= 0 && group < AudioGroups_Count() ? &g_Audio.groups[static_cast<size_t>(group)] : nullptr;
}

bool AudioGroups_IsLoaded(int32_t group)
{
    if (group == 0) return true;
    const CAudioGroup* g = AudioGroups_Get(group);
    return g && g->loaded;
}

float AudioGroups_GetGain(int32_t group)
{
    const CAudioGroup* g = AudioGroups_Get(group);
    return g ? ValueFade_Get(g->gain) : 1.0f;
}

void AudioGroups_Tick()
{
    for (CAudioGroup& g : g_Audio.groups) ValueFade_Update(g.gain);
}

void AudioGroups_Free() { g_Audio.groups.clear(); }
