// The audio debug displays on a recording canvas: the AL source table (rows, columns, colours, a
// box per queued buffer) and the sync-group view; what the overlay flags ask for is drawn.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "audio/audio_debug.h"
#include "audio/ogg_channels.h"
#include "audio/ogg_sync_group.h"
#include "support/audio_fixture.h"
#include "support/ogg_fixture.h"

namespace audio_debug_test {

struct Text {
    float x, y;
    uint32_t outline, colour;
    std::string text;
};
struct Rect {
    float x, y, width, height;
    uint32_t colour;
};
// The canvas takes plain functions without a context argument, so what they record has to sit in
// globals. Canvas() empties both lists.
std::vector<Text> g_texts;
std::vector<Rect> g_rects;

// Formats at once, because the arguments are valid only during the call. Text beyond 511
// characters is cut.
int32_t DrawText(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_texts.push_back({x, y, outline, colour, text});
    return 0;
}
void FillRect(float x, float y, float width, float height, uint32_t colour) { g_rects.push_back({x, y, width, height, colour}); }
// Every character 6 wide, as the overlay's font.
int32_t TextWidth(const char* text, int32_t length) { return 6 * static_cast<int32_t>(std::min<size_t>(std::strlen(text), size_t(length))); }

// Building a canvas also discards the previous recording, so pass a new one to each draw and read
// the lists before building the next. The line height of 14 gives the row positions the tests
// expect: 100, 114, 128 and on.
AudioDebugCanvas Canvas()
{
    g_texts.clear();
    g_rects.clear();
    AudioDebugCanvas c;
    c.drawText = DrawText;
    c.fillRect = FillRect;
    c.textWidth = TextWidth;
    c.lineHeight = 14;
    return c;
}

// The texts drawn at height y, left to right as drawn.
std::vector<std::string> Row(float y)
{
    // Exact float comparison works here because the rows lie at small whole numbers.
    std::vector<std::string> out;
    for (const Text& t : g_texts)
        if (t.y == y) out.push_back(t.text);
    return out;
}

class AudioDebugTest : public AudioBuiltinTest {
protected:
    void TearDown() override
    {
        // The setter is global and would outlive the test that installed it, so it is cleared
        // before the base fixture tears down.
        AudioDebug_SetFlagSetter(nullptr);
        AudioBuiltinTest::TearDown();
    }
};

TEST_F(AudioDebugTest, SourceTableRowsColumnsAndQueueBoxes)
{
    // Sound 0 plays on; sound 1 is stopped at once: its voice ends, its source stays stopped. A sync
    // group streams sound 2 through two queued buffers on a source of its own.
    std::vector<std::optional<gamedata::SoundRecord>> records;
    std::vector<std::optional<std::vector<uint8_t>>> entries;
    for (int frames : {48000, 4800}) {
        gamedata::SoundRecord r;
        r.name = frames == 48000 ? "long" : "short";
        r.fileName = r.name + ".wav";
        r.kind = SOUND_KIND_UNCOMPRESSED;
        // Read before the push, so it equals the index of the entry added below; records and
        // entries must grow in step.
        r.audioIndex = static_cast<int32_t>(records.size());
        records.push_back(r);
        entries.push_back(gamedata::WaveImage(std::vector<int16_t>(static_cast<size_t>(frames), 1000), 1, 48000, 16));
    }
    gamedata::SoundRecord stem;
    stem.name = "stem";
    stem.kind = SOUND_KIND_COMPRESSED;
    stem.audioIndex = 2;
    records.push_back(stem);
    entries.push_back(OggFixture_Encode(1, 48000, 48000, "debug_table").bytes);
    LoadRecords(records, entries);
    const int32_t playing = Audio_PlaySound(AudioPlayParams_Plain(0, 1, false));
    const int32_t ended = Audio_PlaySound(AudioPlayParams_Plain(1, 1, false));
    // The sources are noted while both voices exist; the ended one can't be looked up after its
    // release.
    const uint32_t playingSource = Audio_FindVoice(playing)->Source(), endedSource = Audio_FindVoice(ended)->Source();
    COggAudio::RunSyncGroupsByHandForTest(true);
    const int g = static_cast<int>(Call("audio_create_sync_group", {0}));
    Call("audio_play_in_sync_group", {double(g), 2});
    Call("audio_start_sync_group", {double(g)});
    // The group is advanced by this one call, which queues its two buffers; they must be in place
    // before Pump plays 1600 frames.
    COggAudio::GetSyncGroup(g)->Cycle();
    Tick();
    Pump(1600);
    Call("audio_stop_sound", {double(ended)});
    // The stop does not release the voice at once. The test gives it two ticks, and the assert
    // below confirms it is gone before the table is drawn.
    Tick();
    Tick();
    ASSERT_EQ(Audio_FindVoice(ended), nullptr) << "the stopped voice is released";

    AudioDebug_Draw(Canvas());
    ASSERT_GE(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].text, "Audio Debug!");
    EXPECT_EQ(g_texts[0].x, 10);
    EXPECT_EQ(g_texts[0].y, 100);
    EXPECT_EQ(g_texts[1].text, "Active Sources");
    EXPECT_EQ(g_texts[1].y, 114);
    EXPECT_EQ(g_texts[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(g_texts[0].outline, 0x0FF00000u);

    // Three rows: sources never played take none. Columns at 10, 10 + w3 + 10, then w3, w3, w3, w5, 2 w8.
    const float xs[] = {10, 38, 56, 74, 92, 122, 218};
    const std::vector<std::string> voiceRow = Row(128), endedRow = Row(142), groupRow = Row(156);
    ASSERT_EQ(voiceRow.size(), 7u);
    ASSERT_EQ(endedRow.size(), 7u);
    ASSERT_EQ(groupRow.size(), 9u) << "seven columns and the labels of two boxes";
    EXPECT_EQ(Row(170).size(), 0u);
    EXPECT_EQ(voiceRow[0], std::to_string(playingSource));
    EXPECT_NE(voiceRow[1], "-1");
    EXPECT_EQ(voiceRow[4], "65536") << "gain 1";
    // Names are padded to ten characters, so "long.wav" and "none" carry trailing spaces.
    EXPECT_EQ(voiceRow[5], "long.wav  ");
    // The position is eight hexadecimal digits: 1600 is 0x640.
    EXPECT_EQ(voiceRow[6], "00000640") << "1600 frames in";
    EXPECT_EQ(endedRow[0], std::to_string(endedSource));
    EXPECT_EQ(endedRow[1], "-1") << "its voice has ended";
    EXPECT_EQ(endedRow[5], "none      ");
    EXPECT_EQ(groupRow[1], "-1") << "no voice owns the group's source";
    EXPECT_EQ(groupRow[3], "2");
    EXPECT_EQ(groupRow[5], "none      ");
    // Relies on the columns being drawn left to right. The row was asserted to have seven texts,
    // so the index stays inside xs.
    size_t column = 0;
    for (const Text& t : g_texts) {
        if (t.y != 142) continue;
        EXPECT_EQ(t.x, xs[column]) << column;
        EXPECT_EQ(t.colour, 0xFF0000FFu) << "a stopped row";
        ++column;
    }
    for (const Text& t : g_texts) {
        if (t.y == 128) {
            EXPECT_EQ(t.colour, 0xFFFFFFFFu) << "a playing row";
        }
    }

    // The group's two queued buffers: boxes 100 wide, 105 apart, in the row colour, each id at
    // x + 40 in blue, and the position marker inside the current one.
    ASSERT_EQ(g_rects.size(), 3u);
    // The boxes start one w8 column, 48, after the last column at 218. The marker is recorded
    // right after the box it lies in, so it sits between the two boxes in the list.
    EXPECT_EQ(g_rects[0].x, 218 + 48);
    EXPECT_EQ(g_rects[0].y, 156);
    EXPECT_EQ(g_rects[0].width, 100);
    EXPECT_EQ(g_rects[0].height, 14);
    EXPECT_EQ(g_rects[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(g_rects[1].width, 1);
    // 1600 of a buffer's 8192 frames on a box 100 wide is 19.5, so the marker is near 285.5; the
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(g_rects[1].x, 266 + 1600 * 100.0 / 8192, 1);
    EXPECT_EQ(g_rects[2].x, 266 + 105);
    // The group's row is drawn last, so the final two texts are its box labels.
    EXPECT_EQ(g_texts[g_texts.size() - 2].x, 266 + 40);
    EXPECT_EQ(g_texts.back().x, 371 + 40);
    EXPECT_EQ(g_texts.back().colour, 0xFFFF0000u);
}

TEST_F(AudioDebugTest, SyncGroupViewAndTheFlagsTheBuiltinsSet)
{
    // Static, because a lambda that is passed as a plain function can't capture a local. Bit 0x2
    // belongs to neither audio display and must survive each call.
    static int32_t overlayFlags = 0x2;
    // Replaces both display bits together, so a builtin hands over the full pair. That is why
    // choosing group -1 below also clears the 0x10 set by audio_debug: 0x12 becomes 0x2.
    AudioDebug_SetFlagSetter([](int32_t flags) { overlayFlags = (overlayFlags & ~0x30) | flags; });
    Call("audio_debug", {1});
    EXPECT_EQ(overlayFlags, 0x12);
    Call("audio_sync_group_debug", {-1});
    EXPECT_EQ(overlayFlags, 0x2);
    AudioDebug_DrawDisplays(Canvas(), 0x20);
    EXPECT_TRUE(g_texts.empty()) << "group -1 draws nothing";

    // No group 3 exists yet. The flag is set all the same, and the view shrinks to its count line.
    Call("audio_sync_group_debug", {3});
    EXPECT_EQ(overlayFlags, 0x22);
    AudioDebug_DrawDisplays(Canvas(), 0x20);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].text, "Audio Sync Count 0");

    COggAudio::RunSyncGroupsByHandForTest(true);
    const OggFile& ogg = OggFixture_Encode(1, 12000, 48000, "debug_view");
    gamedata::SoundRecord r;
    r.name = "stem";
    r.fileName = "stem.ogg";
    r.kind = SOUND_KIND_COMPRESSED;
    LoadRecords({r}, {ogg.bytes});
    const int g = static_cast<int>(Call("audio_create_sync_group", {1}));
    Call("audio_play_in_sync_group", {double(g), 0});
    Call("audio_play_in_sync_group", {double(g), 0});
    Call("audio_sync_group_debug", {double(g)});
    Call("audio_start_sync_group", {double(g)});
    COggAudio::GetSyncGroup(g)->Cycle();
    AudioDebug_DrawDisplays(Canvas(), 0x20);
    ASSERT_EQ(g_texts.size(), 4u);
    EXPECT_EQ(g_texts[0].text, "Audio Sync Count 1 Debug 0, 2 channels, 0 fails");
    EXPECT_EQ(g_texts[1].text, "2 buffers queued");
    EXPECT_EQ(g_texts[1].y, 128);
    // The cycle has queued two buffers of 8192 frames, more than the 12000-frame stem holds, so
    // reading has wrapped round to 16384 - 12000 = 4384, the number in brackets.
    const std::string line = "Channel 1 : stem.ogg : 12000 bytes 1 channels 48000 hz synclen 12000 (4384)";
    EXPECT_EQ(g_texts[3].text, line);
    EXPECT_EQ(g_texts[2].y, 156);
    EXPECT_EQ(g_texts[3].y, 170);
    EXPECT_EQ(g_texts[3].colour, 0xFF00FF00u) << "playing with gain above 0.01";
    // Unlike in the source table, the marker comes after both boxes here. The boxes are again 105
    // apart, from 10 to 115.
    ASSERT_EQ(g_rects.size(), 3u) << "two buffer boxes and the marker";
    EXPECT_EQ(g_rects[0].x, 10);
    EXPECT_EQ(g_rects[1].x, 115);
    EXPECT_EQ(g_rects[2].colour, 0xFF0000FFu);

    Call("audio_pause_sync_group", {double(g)});
    COggAudio::GetSyncGroup(g)->Cycle();
    // 0x30 asks for both displays in one recording, so the first text belongs to the source table
    // and the last to the sync-group view.
    AudioDebug_DrawDisplays(Canvas(), 0x30);
    EXPECT_EQ(g_texts.front().text, "Audio Debug!") << "both displays, the source table first";
    EXPECT_EQ(g_texts.back().colour, 0xFFFF0000u) << "a paused group's lines";
}

}  // namespace audio_debug_test
