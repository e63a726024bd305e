// Audio groups: loading a group file on the loader thread with its progress and one Save-Load
// event, refusals and format errors, unloading once the group is silent, and group gains.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio/audio_group.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "gamedata/writer.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"

namespace audio_group_test {

namespace fs = std::filesystem;

class AudioGroupTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        char pattern[] = "/tmp/orv_agrp_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        LoadSave_SetGame((root_ / "data.win").c_str(), "game");
    }
    void TearDown() override
    {
        AudioTest::TearDown();
        Files_Reset();
        fs::remove_all(root_);
    }

    // Four sounds: 0 and 1 in group 0, 2 and 3 in group 2; group 1 has none.
    void LoadGrouped()
    {
        std::vector<TestSound> sounds;
        for (int i = 0; i < 4; ++i) sounds.push_back({"s" + std::to_string(i), std::vector<int16_t>(4800, 4000), 1, 48000, 16, 101, 1, i < 2 ? 0 : 2});
        LoadSounds(sounds, {"audiogroup_default", "empty", "music"});
    }

    // A group file written by our writer: the container header, then an "AUDO" chunk whose entry
    // i is the WAVE image of sound i (entries of other groups empty).
    void WriteGroupFile(int group, const std::vector<int>& sounds)
    {
        std::vector<std::optional<std::vector<uint8_t>>> entries(4);
        for (int i : sounds) entries[static_cast<size_t>(i)] = gamedata::WaveImage(std::vector<int16_t>(4800, 8000), 1, 48000);
        gamedata::Writer w;
        gamedata::WriteAudo(w, entries);
        ASSERT_TRUE(w.Save((root_ / ("audiogroup" + std::to_string(group) + ".dat")).string()));
    }

    std::vector<double> TakeLoadEvents()
    {
        std::vector<double> groups;
        for (const AsyncEvent& e : Async_TakeEvents()) {
            if (e.subtype == 72 && Test_MapString(e.map, "type") == "audiogroup_load") groups.push_back(Test_MapReal(e.map, "group_id"));
            DsMap_Destroy(e.map);
        }
        return groups;
    }

    fs::path root_;
};

TEST_F(AudioGroupTest, LoadsOnTheLoaderThreadPostsOneEventAndUnloadsWhenSilent)
{
    LoadGrouped();
    WriteGroupFile(2, {2, 3});
    ConsoleCapture console(OutputConsole);
    EXPECT_EQ(AudioGroups_GetName(2), std::string("music"));
    EXPECT_EQ(AudioGroups_GetName(7), std::string("<undefined>"));
    EXPECT_EQ(Audio_GetGroupAssets(2), (std::vector<int32_t>{2, 3}));
    EXPECT_FALSE(AudioGroups_IsLoaded(2));
    EXPECT_EQ(Audio_PlaySound(AudioPlayParams_Plain(2, 1, false)), -1);  // not loaded yet

    ASSERT_TRUE(AudioGroups_Load(2));
    EXPECT_FALSE(AudioGroups_Load(2));  // already loading
    CAudioGroup* g = AudioGroups_Get(2);
    for (int i = 0; i < 500 && g->loadThread->IsRunning(); ++i) Thread_SleepMs(2);
    EXPECT_EQ(AudioGroups_GetProgress(2), 100);
    Tick();
    EXPECT_TRUE(AudioGroups_IsLoaded(2));
    EXPECT_EQ(TakeLoadEvents(), std::vector<double>{2});
    Tick();
    EXPECT_TRUE(TakeLoadEvents().empty());  // exactly one event
    EXPECT_NE(console.text().find("Audio group 2 -> Loading...\nAudio group 2 -> Loaded\n"), std::string::npos) << console.text();

    // The loaded sound plays the file's samples.
    const int32_t voice = Audio_PlaySound(AudioPlayParams_Plain(2, 1, true));
    ASSERT_GT(voice, 0);
    Tick();
    EXPECT_NEAR(Pump()[100] * 32768 * std::sqrt(2.0f), 8000, 1);

    // Unloading waits for the voice to go.
    EXPECT_TRUE(AudioGroups_Unload(2));
    EXPECT_FALSE(AudioGroups_Unload(2));
    Tick();
    EXPECT_EQ(g->state, AUDIO_GROUP_UNLOADING);
    for (int i = 0; i < 3; ++i) Tick();  // the deferred stop ends the voice
    EXPECT_EQ(g->state, AUDIO_GROUP_UNLOADED);
    EXPECT_EQ(g_Audio.assets[2]->waveData, nullptr);
    EXPECT_NE(console.text().find("Audio group 2 -> Unloading...\n"), std::string::npos);
    EXPECT_NE(console.text().find("Audio group 2 -> Unloaded\n"), std::string::npos);

    // And loads again.
    ASSERT_TRUE(AudioGroups_Load(2));
    for (int i = 0; i < 500 && g->loadThread->IsRunning(); ++i) Thread_SleepMs(2);
    Tick();
    EXPECT_TRUE(AudioGroups_IsLoaded(2));
    EXPECT_EQ(TakeLoadEvents(), std::vector<double>{2});
}

TEST_F(AudioGroupTest, RefusalsAndBadFiles)
{
    LoadGrouped();
    ConsoleCapture console(OutputConsole);
    EXPECT_FALSE(AudioGroups_Load(0));
    EXPECT_FALSE(AudioGroups_Load(1));  // no sounds
    EXPECT_FALSE(AudioGroups_Load(3));
    EXPECT_EQ(console.text(), "");
    EXPECT_TRUE(AudioGroups_IsLoaded(0));
    EXPECT_EQ(AudioGroups_GetProgress(0), 100);
    EXPECT_EQ(AudioGroups_GetProgress(2), 0);

    EXPECT_FALSE(AudioGroups_Load(2));
    EXPECT_EQ(console.text(), "Failed to load audiogroup2.dat\n");

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string sizeZero = std::string("FORM\0\0\0\0AUDO", 12) + std::string(4, '\0') + std::string(8, '\1');
    std::string badTag = std::string("FORM\0\0\0\0AUDX\4\0\0\0", 16) + std::string(4, '\0');
    // Four entries; the one of sound 2 points past the end of the file.
    std::string badOffset = std::string("FORM\0\0\0\0AUDO\x14\0\0\0\x04\0\0\0", 20) + std::string(8, '\0') +
                            std::string("\xff\xff\0\0\0\0\0\0", 8);
    const Case cases[] = {{"chunk size 0", sizeZero}, {"wrong tag", badTag}, {"offset outside", badOffset}, {"short", "FORM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(root_ / "audiogroup2.dat", std::ios::binary) << c.bytes;
        ConsoleCapture lines(OutputConsole);
        EXPECT_FALSE(AudioGroups_Load(2));
        EXPECT_NE(lines.text().find("Format error loading audiogroup2.dat\n"), std::string::npos) << lines.text();
        EXPECT_EQ(AudioGroups_Get(2)->state, AUDIO_GROUP_UNLOADED);
    }
}

TEST_F(AudioGroupTest, GroupGainFadesIntoItsVoices)
{
    LoadGrouped();
    AudioGroups_SetGain(0, 0.5f, 1000);
    AudioGroups_SetGain(9, 0.5f, 0);  // no such group: nothing
    EXPECT_EQ(AudioGroups_GetGain(9), 1);
    const int32_t voice = Audio_PlaySound(AudioPlayParams_Plain(0, 1, true));
    AdvanceClock(500000);
    Tick();
    EXPECT_NEAR(AudioGroups_GetGain(0), 0.75f, 1e-4);
    EXPECT_NEAR(Audio_FindVoice(voice)->GetEffectiveGain(), 0.75f, 1e-4);
    AdvanceClock(600000);
    Tick();
    EXPECT_EQ(AudioGroups_GetGain(0), 0.5f);
    AudioGroups_SetGain(0, -3, -5);
    EXPECT_EQ(AudioGroups_GetGain(0), 0);
}

}  // namespace audio_group_test
