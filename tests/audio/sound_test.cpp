// Sound assets read from SOND, AUDO and AGRP: kinds, null entries, names, the id space, groups,
// lengths and types.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "support/audio_fixture.h"

namespace sound_test {

using Records = std::vector<std::optional<gamedata::SoundRecord>>;
using Entries = std::vector<std::optional<std::vector<uint8_t>>>;

// Loads hand-made sound records and wave images, then checks the assets built from them and how
// ids lead to those assets. A record's place in the list becomes its sound id, while its audio
// index separately picks the wave image, so several sounds can share one image or name one that
// does not exist. The defaults describe a sound of kind 101 that uses the first image and belongs
// to group 0. Results are read through the lookup functions and from the shared g_Audio tables,
// which a test may also fill or alter directly.
gamedata::SoundRecord Record(const char* name, int32_t kind = 101, int32_t audioIndex = 0, int32_t group = 0)
{
    gamedata::SoundRecord r;
    r.name = name;
    r.kind = kind;
    r.audioIndex = audioIndex;
    r.group = group;
    return r;
}

class SoundTest : public AudioTest {};

TEST_F(SoundTest, KindsSetTheirFlags)
{
    struct Case {
        int32_t kind;
        bool streamed, compressed, decompressOnLoad;
    };
    // Kind 50 behaves like 100. The others outside 100 to 103, negative and large ones included,
    // end up with no flag set, just like 101.
    const Case cases[] = {
        {100, true, true, false},  {101, false, false, false}, {102, false, true, false},
        {103, false, false, true}, {50, true, true, false},    {0, false, false, false},
        {-7, false, false, false}, {104, false, false, false}, {9999, false, false, false},
    };
    Records records;
    for (const Case& c : cases) records.push_back(Record("s", c.kind));
    // There are no wave images at all: the assets and their flags depend on the records alone.
    LoadRecords(records, {});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, cases[i].streamed) << cases[i].kind;
        EXPECT_EQ(s->compressed, cases[i].compressed) << cases[i].kind;
        EXPECT_EQ(s->decompressOnLoad, cases[i].decompressOnLoad) << cases[i].kind;
        // The type follows the streamed flag only, so the compressed kind 102 still gives 0.
        EXPECT_EQ(Audio_GetType(static_cast<int32_t>(i)), cases[i].streamed ? 1 : 0) << cases[i].kind;
    }
}

TEST_F(SoundTest, RecordFieldsNullEntriesAndNames)
{
    gamedata::SoundRecord music = Record("music", 100, 1, 0);
    music.fileName = "music.ogg";
    music.gain = 0.25f;
    // The empty second entry keeps its slot, so music stays at id 2. Both step records share image
    // 0, while music asks for image 1, which is absent.
    LoadRecords({Record("step", 101, 0), std::nullopt, music, Record("step", 101, 0)},
                {gamedata::WaveImage(gamedata::ClickSamples(8), 1, 48000)});
    ASSERT_EQ(g_Audio.assets.size(), 4u);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_FALSE(Audio_SoundExists(1));
    EXPECT_EQ(Audio_GetType(1), -1);
    EXPECT_EQ(Audio_GetAssetName(1), nullptr);
    const cAudio_Sound* m = Audio_GetSound(2);
    EXPECT_EQ(m->fileName, "music.ogg");
    // The gain is a fading value, so it is read through its accessor.
    EXPECT_EQ(ValueFade_Get(m->gain), 0.25f);
    EXPECT_EQ(m->audioIndex, 1);
    EXPECT_EQ(m->waveData, nullptr);  // its AUDO entry does not exist
    // Two assets with one name: the lookup finds the later.
    EXPECT_EQ(Audio_FindSoundByName("step"), 3);
    EXPECT_EQ(Audio_FindSoundByName("music"), 2);
    EXPECT_EQ(Audio_FindSoundByName("nothing"), -1);
    EXPECT_STREQ(Audio_GetSoundName(2), "music");
    EXPECT_STREQ(Audio_GetSoundName(4), "<undefined>");
    EXPECT_STREQ(Audio_GetSoundName(100000), "<undefined>");  // buffer sounds have no name
    EXPECT_STREQ(Audio_GetAssetName(0), "step");
}

TEST_F(SoundTest, IdsPickTheirTable)
{
    LoadRecords({Record("a"), Record("b")}, {});
    // The table owns the new sounds. The cases below only borrow pointers to them, so no table may
    // be refilled before the checks are done.
    auto fill = [](std::vector<std::unique_ptr<cAudio_Sound>>& table, size_t n) {
        table.clear();
        for (size_t i = 0; i < n; ++i) table.push_back(std::make_unique<cAudio_Sound>());
    };
    fill(g_Audio.bufferSounds, 6);
    fill(g_Audio.queues, 3);
    fill(g_Audio.streams, 2);
    struct Case {
        int32_t id;
        const cAudio_Sound* expected;
    };
    // The id divided by 100000 picks the table and the remainder is the index: 200002 gives
    // quotient 2 and index 2, the third queue. Index 6 is one past the six buffer sounds, so
    // 100006 finds nothing.
    const Case cases[] = {
        {-1, nullptr},
        {1, g_Audio.assets[1].get()},
        {2, nullptr},
        {100005, g_Audio.bufferSounds[5].get()},
        {100006, nullptr},
        {200002, g_Audio.queues[2].get()},
        {300001, g_Audio.streams[1].get()},
        {500001, g_Audio.assets[1].get()},  // a quotient of 4 or more reads the assets
    };
    for (const Case& c : cases) EXPECT_EQ(Audio_GetSound(c.id), c.expected) << c.id;
    // The stream stays in its table, but the lookup hides it from now on.
    g_Audio.streams[1]->markedForDeletion = true;
    EXPECT_EQ(Audio_GetSound(300001), nullptr);
    // These two look at the number range alone: 250000 counts as a queue id although only three
    // queues exist.
    EXPECT_TRUE(Audio_IsQueueId(250000));
    EXPECT_FALSE(Audio_IsQueueId(300000));
    EXPECT_TRUE(Audio_IsStreamId(399999));
    EXPECT_FALSE(Audio_IsStreamId(400000));
}

TEST_F(SoundTest, GroupsDecideWhichAudoGivesWaveData)
{
    const Entries entries = {gamedata::WaveImage(gamedata::ClickSamples(8), 1, 48000),
                             gamedata::WaveImage(gamedata::ClickSamples(8), 1, 48000)};
    // An AGRP chunk with no groups: every sound is in group 0, so this file's AUDO feeds them all.
    LoadRecords({Record("a", 101, 0, 0), Record("b", 101, 1, 3)}, entries, std::vector<std::string>{});
    EXPECT_EQ(Audio_GetSound(1)->group, 0);
    EXPECT_NE(Audio_GetSound(1)->waveData, nullptr);
    EXPECT_GT(Audio_GetSound(1)->alBuffer, 0);

    // With four groups the sound of group 3 waits for its group's file.
    StartAudio();
    // The checks read ids 0 and 1 as the sounds of this second load, so the first load's assets
    // must be gone by now.
    LoadRecords({Record("a", 101, 0, 0), Record("b", 101, 1, 3)}, entries, std::vector<std::string>{"default", "x", "y", "z"});
    EXPECT_EQ(Audio_GetSound(1)->group, 3);
    // Image 1 is present in the entries, yet it is not used, because a sound of another group must
    // not take data from this AUDO.
    EXPECT_EQ(Audio_GetSound(1)->waveData, nullptr);
    EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0);
    EXPECT_NE(Audio_GetSound(0)->waveData, nullptr);
}

TEST_F(SoundTest, LengthsComeFromTheBufferAndAreCached)
{
    // Both good images last half a second: 24000 / 48000 for the mono one, and 22050 samples over
    // 2 channels, so 11025 frames at 22050 Hz, for the stereo one.
    LoadRecords({Record("mono16", 101, 0), Record("stereo8", 101, 1), Record("bad", 101, 2), Record("streamed", 100, 3)},
                {gamedata::WaveImage(gamedata::SilenceSamples(24000), 1, 48000),
                 gamedata::WaveImage(gamedata::SilenceSamples(2 * 11025), 2, 22050, 8),
                 gamedata::WaveImage(gamedata::SilenceSamples(100), 1, 48000, 24), std::nullopt});
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 0.5f);
    // The field is read after the call above, which leaves the computed length in the sound.
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->length, 0.5f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), 0.5f);
    EXPECT_EQ(Audio_GetSoundLength(2), -1);  // a 24-bit image makes no buffer
    EXPECT_EQ(Audio_GetSoundLength(7), -1);
    // A voice id stands for its voice's sound.
    const int32_t voice = Audio_PlaySound(AudioPlayParams_Plain(1, 1, false));
    // A failed start would make the checks on this id meaningless, so the test stops here.
    ASSERT_GT(voice, AUDIO_VOICE_ID_BASE);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(voice), 0.5f);
    EXPECT_STREQ(Audio_GetSoundName(voice), "stereo8");
    EXPECT_TRUE(Audio_SoundExists(voice));
}

TEST_F(SoundTest, NoAudioAnswersNothing)
{
    LoadRecords({Record("a")}, {gamedata::WaveImage(gamedata::ClickSamples(8), 1, 48000)});
    // Set only after a sound with wave data has loaded, so the empty answers come from this flag
    // and not from a missing asset.
    g_Audio.noAudio = true;
    EXPECT_FALSE(Audio_SoundExists(0));
    EXPECT_EQ(Audio_GetType(0), -1);
    EXPECT_EQ(Audio_GetSoundLength(0), -1);
}

}  // namespace sound_test
