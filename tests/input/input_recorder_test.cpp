// The input recorder: a recording's header and blocks for each set of flags, playing it back over a
// fresh input state step by step, the random generator carried in the header, the end of a
// recording with its System event, and the refusals and damaged recordings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/buffer.h"
#include "data/ds_native.h"
#include "input/input_recorder.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/random.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/files_fixture.h"
#include "support/input_tables.h"

namespace input_recorder_test {

namespace {

// Records scripted input, saves it as a compressed file, plays it back over a fresh input state
// and compares the input tables step by step. The inflated bytes are also checked directly: a
// header of four-byte values and a name, then one block per step, sized by the flags. Recorder,
// input state, random generator and the list of posted events are global, so FreshInput separates
// a recording from its playback. Loading has to come before starting, because a player started
// with nothing loaded runs but finds no frames. The later tests cover refused calls, damaged files
// and which folder is read first.
constexpr int32_t kA = 65, kB = 66;
// The header of a recording with an empty name: 22 values and the name's 0 byte.
constexpr size_t kHeaderBytes = 22 * 4 + 1;

std::vector<std::string> g_events;  // "type/subtype" of every System event posted

// Stands in for the game's event poster. It reads the type out of the map and then destroys the
// map, since nothing else here would. An entry looks like "ReplayPlaybackStopped/75".
void CapturePoster(int32_t map, int32_t subtype)
{
    g_events.push_back(Test_MapString(map, "type") + "/" + std::to_string(subtype));
    DsMap_Destroy(map);
}

// The bytes inflated, or "<bad>".
std::string Inflate(std::string bytes)
{
    IBuffer packed(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
    // The bytes came in with the constructor and not through writes, so the used size is set by
    // hand to cover them.
    packed.usedSize = packed.size;
    int32_t n = 0;
    uint8_t* block = packed.Decompress(&n);
    if (!block) return "<bad>";
    std::string out(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
    // The caller has to free the block, and does so once the string holds its own copy.
    MemoryManager_Free(block);
    return out;
}

// The reverse of Inflate. It packs altered recordings again, so that they get past decompression
// and are judged by their contents.
std::string Deflate(std::string bytes)
{
    IBuffer plain(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
    plain.usedSize = plain.size;
    int32_t n = 0;
    uint8_t* block = plain.Compress(0, plain.size, &n);
    std::string out(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
    MemoryManager_Free(block);
    return out;
}

// Reads the four-byte value at a value index, not a byte offset: index 20 covers bytes 80 to 83.
// There is no range check, so the caller must know that the text is long enough. The copy avoids
// reading an integer through a char pointer.
int32_t ValueAt(const std::string& bytes, size_t index)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

// Six steps of keys, typing, device 0's buttons and wheel, and touches of devices 3 and 9, written
// into the message copy as the window would.
const std::vector<std::function<void()>> kScript = {
    [] {
        IO_OnKeyDown(kA, false);
        IO_OnMouseMove(10, 20);
        IO_OnMouseDown(1, 10, 20);
    },
    [] {
        IO_OnChar('h');
        IO_OnKeyDown(kB, false);
        IO_OnTouch(3, true, 50, 60);
    },
    [] {
        IO_OnKeyUp(kA);
        IO_OnWheelUp();
        IO_OnMouseUp(1, 12, 22);
        IO_OnTouchMove(3, 55, 65);
    },
    [] {
        // Key 65 goes down and up within one step, so this block must carry a press and a release
        // of a key that is not held at the end.
        IO_OnKeyDown(kA, false);
        IO_OnKeyUp(kA);
        IO_OnMouseDown(2, 12, 22);
        IO_OnTouch(3, false, 55, 65);
    },
    [] {
        IO_OnKeyUp(kB);
        IO_OnWheelDown();
        IO_OnMouseUp(2, 12, 22);
        // Device 9 is the last of the ten devices. It is not let go, so the empty step that
        // follows still has a held button to play back.
        IO_OnTouch(9, true, 7, 8);
    },
    [] {},
};

class InputRecorderTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        g_events.clear();
        FreshInput();
    }
    void TearDown() override
    {
        // Undoes the global changes of a test. The poster is a function of this file, so leaving
        // it set would send later events into g_events, and a seeded generator would carry over
        // into other tests.
        IO_ResetState();
        IO_SetAsyncPoster(nullptr);
        Random_Reset();
        FilesTest::TearDown();
    }
    // A new input state after its first step, as a new run has it.
    static void FreshInput()
    {
        // Events still queued would be folded in by the update below and would make the state
        // differ from one run to the next.
        Window_ClearEvents();
        IO_ResetState();
        IO_SetAsyncPoster(CapturePoster);
        IO_Init();
        // This update syncs the message copy with the step. Left out, the sync would fall on the
        // first scripted step and drop its input.
        IO_Update();
    }
    // Records the script's steps with the flags into a file of the save area; the tables of each step.
    std::vector<InputTables> Record(int32_t flags, const char* name)
    {
        std::vector<InputTables> steps;
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can't be used in a function
        // that returns a value.
        EXPECT_TRUE(IO_StartRecording(flags));
        for (const auto& step : kScript) {
            step();
            IO_Update();
            // Taken after the update, so that entry i is the state which played frame i has to
            // reproduce.
            steps.push_back(Input_TakeTables());
        }
        EXPECT_TRUE(IO_SaveRecording(name));
        return steps;
    }
    std::string Saved(const char* name) const { return Inflate(Get(Save() / name)); }
};

TEST_F(InputRecorderTest, EachFlagSetPlaysBackTheTablesItCarries)
{
    struct Case {
        int32_t flags;
        int32_t mice;  // devices recorded
        bool keyboard;
    };
    // Flag 1 carries device 0, flag 2 the ten devices and flag 4 the keyboard. Flags 3 record no
    // more than 2, since device 0 is one of the ten. Flags 7 carry everything.
    for (const Case c : {Case{1, 1, false}, Case{2, 10, false}, Case{3, 10, false}, Case{4, 0, true}, Case{7, 10, true}}) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        FreshInput();
        const std::vector<InputTables> recorded = Record(c.flags, "run.rec");
        const std::string bytes = Saved("run.rec");
        // A device takes 21 values and the keyboard 773, at 4 bytes a value. Flags 1 therefore
        // give 84 bytes a step, flags 4 give 3092, and flags 7 give 4 * (210 + 773) = 3932.
        const size_t block = 4 * (21 * static_cast<size_t>(c.mice) + (c.keyboard ? 773 : 0));
        ASSERT_EQ(bytes.size(), kHeaderBytes + recorded.size() * block);
        EXPECT_EQ(ValueAt(bytes, 21), c.flags);
        EXPECT_EQ(ValueAt(bytes, 20), static_cast<int32_t>(recorded.size()));  // the frame count

        FreshInput();
        // The tables of an untouched state, taken before playback. What the flags leave out must
        // stay like this while the rest is played.
        const InputTables idle = Input_TakeTables();
        ConsoleCapture debug(DebugConsole);
        IO_PlayInputRecording("run.rec");
        EXPECT_EQ(debug.text(), "Found input playback of 6 frames \n");
        for (size_t i = 0; i < recorded.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            IO_Update();
            const InputTables played = Input_TakeTables();
            EXPECT_EQ(played.keyboard, c.keyboard ? recorded[i].keyboard : idle.keyboard);
            for (int32_t d = 0; d < kIOMouseDevices; ++d)
                EXPECT_EQ(played.mice[d], d < c.mice ? recorded[i].mice[d] : idle.mice[d]) << "device " << d;
        }
        // After the sixth frame the player still counts as running and has posted nothing. The end
        // is noticed by the next update, which finds no further block.
        EXPECT_TRUE(IO_IsPlayingBack());
        EXPECT_TRUE(g_events.empty());
        IO_Update();
        EXPECT_FALSE(IO_IsPlayingBack());
        EXPECT_EQ(g_events, std::vector<std::string>{"ReplayPlaybackStopped/75"});
        // FreshInput does not empty this list, so the event would otherwise be counted again for
        // the next flag set.
        g_events.clear();
    }
}

TEST_F(InputRecorderTest, FlagsZeroRecordsTheHeaderAndTheRandomStateAndEndsAtOnce)
{
    Random_SetSeed(77);
    // Taking a word moves the generator on from its freshly seeded state, so the header has to
    // carry the position and the words and not just the seed 77.
    Random_NextWord();
    RandomState recordedRandom;
    Random_GetState(&recordedRandom);
    ASSERT_TRUE(IO_StartRecording(0));
    // With flags 0 these steps write no blocks, yet they are counted: the file ends after its
    // header while the frame count reads 3.
    for (int i = 0; i < 3; ++i) IO_Update();
    ASSERT_TRUE(IO_SaveRecording("zero.rec"));
    EXPECT_FALSE(IO_IsRecording());

    const std::string bytes = Saved("zero.rec");
    ASSERT_EQ(bytes.size(), kHeaderBytes);
    // The order of the values is fixed: the version at 0, the seed at 1, the generator's index at
    // 2, its 16 words at 3 to 18, then reserved, frames and flags at 19 to 21.
    EXPECT_EQ(ValueAt(bytes, 0), 20817);
    EXPECT_EQ(ValueAt(bytes, 1), 77);
    EXPECT_EQ(ValueAt(bytes, 2), static_cast<int32_t>(recordedRandom.index));
    for (size_t w = 0; w < 16; ++w) EXPECT_EQ(static_cast<uint32_t>(ValueAt(bytes, 3 + w)), recordedRandom.words[w]);
    EXPECT_EQ(ValueAt(bytes, 19), 0);  // reserved
    EXPECT_EQ(ValueAt(bytes, 20), 3);  // frames
    EXPECT_EQ(ValueAt(bytes, 21), 0);  // flags
    EXPECT_EQ(bytes.back(), '\0');     // the empty name

    // Another seed, so that the match after the load can come from the header alone.
    Random_SetSeed(5);
    ConsoleCapture debug(DebugConsole);
    // The load by itself restores the generator, before playback is started.
    ASSERT_TRUE(IO_LoadInputPlayback("zero.rec"));
    RandomState loaded;
    Random_GetState(&loaded);
    EXPECT_EQ(std::memcmp(&loaded, &recordedRandom, sizeof loaded), 0);
    ASSERT_TRUE(IO_StartPlayback());
    IO_Update();
    // The end is found by position and not by frame count. The header takes 22 * 4 + 1 = 89 bytes
    // and nothing follows, so the first update stops there although 3 frames were announced.
    EXPECT_EQ(debug.text(), "Found input playback of 3 frames \nEnding playback as we have reached the end of the buffer 89\n");
    EXPECT_FALSE(IO_IsPlayingBack());
    EXPECT_EQ(g_events, std::vector<std::string>{"ReplayPlaybackStopped/75"});
}

TEST_F(InputRecorderTest, ARecordingCountsOnlyItsOwnFrames)
{
    ASSERT_TRUE(IO_StartRecording(1));
    for (int i = 0; i < 5; ++i) IO_Update();
    ASSERT_TRUE(IO_SaveRecording("first.rec"));
    // The second recording follows in the same run without a fresh state. Its count must begin
    // again at 0 and reach 2, not go on from 5 to 7.
    ASSERT_TRUE(IO_StartRecording(1));
    for (int i = 0; i < 2; ++i) IO_Update();
    ASSERT_TRUE(IO_SaveRecording("second.rec"));
    EXPECT_EQ(ValueAt(Saved("first.rec"), 20), 5);
    EXPECT_EQ(ValueAt(Saved("second.rec"), 20), 2);
    EXPECT_EQ(Saved("second.rec").size(), kHeaderBytes + 2 * 84);
}

// A row prepares a state, makes one call that is refused and then names the exact line printed and
// the state afterwards.
TEST_F(InputRecorderTest, RefusalsPrintTheirLineAndChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> call;
        std::string line;
        bool recording, playing;  // afterwards
    };
    const auto recording = [] { IO_StartRecording(4); };
    // Starting is accepted even without a load, which gives the rows below a playing state without
    // the need for a file.
    const auto playing = [] { IO_StartPlayback(); };  // nothing loaded
    const auto none = [] {};
    const std::vector<Case> cases = {
        {"record while recording", recording, [] { IO_StartRecording(1); }, "Input already recording, can't record\n", true, false},
        {"play while recording", recording, [] { IO_StartPlayback(); }, "Input already recording, can't playback\n", true, false},
        {"play a frame while recording", recording, [] { IO_PlaybackFrame(); }, "Recording, can't playback frame\n", true, false},
        {"record while playing", playing, [] { IO_StartRecording(4); }, "Input already playing back, can't record\n", false, true},
        {"play while playing", playing, [] { IO_StartPlayback(); }, "Input already playing back\n", false, true},
        {"record a frame, idle", none, [] { IO_RecordFrame(); }, "Not recording, can't record frame\n", false, false},
        {"save, idle", none, [] { IO_SaveRecording("x.rec"); }, "Unable to find RecordBuffer, can't save recording\n", false, false},
        {"load a missing file", none, [] { IO_LoadInputPlayback("missing.rec"); },
         "Unable to load file unable to playback input missing.rec\n", false, false},
        // After a failed load the player still starts, and says so each step until a load.
        {"steps with nothing loaded", playing, [] { IO_Update(), IO_Update(); },
         "Unable to find PlayBuffer, can't playback frame\nUnable to find PlayBuffer, can't playback frame\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder and player states are global, so without this a row would begin in the
        // state the row before it left.
        FreshInput();
        c.setUp();
        // Starts after the preparation, so the line compared comes from the refused call alone.
        ConsoleCapture debug(DebugConsole);
        c.call();
        EXPECT_EQ(debug.text(), c.line);
        EXPECT_EQ(IO_IsRecording(), c.recording);
        EXPECT_EQ(IO_IsPlayingBack(), c.playing);
    }
}

TEST_F(InputRecorderTest, ARecordingThatCannotBeWrittenIsKeptForAnotherSave)
{
    ASSERT_TRUE(IO_StartRecording(4));
    IO_Update();
    ConsoleCapture errors(OutputConsole);
    EXPECT_FALSE(IO_SaveRecording("../../outside.rec"));  // leads out of the save area
    EXPECT_NE(errors.text().find("not allowing file operation"), std::string::npos) << errors.text();
    // The failed save has ended the recording but kept its buffer. That buffer blocks a new
    // recording until a save succeeds, which is what the next steps show.
    EXPECT_FALSE(IO_IsRecording());
    ConsoleCapture debug(DebugConsole);
    EXPECT_FALSE(IO_StartRecording(4));
    EXPECT_EQ(debug.text(), "Record buffer already set, can't record\n");
    ASSERT_TRUE(IO_SaveRecording("kept.rec"));
    // One step of keyboard data: 773 values of 4 bytes make 3092.
    EXPECT_EQ(Saved("kept.rec").size(), kHeaderBytes + 3092);
}

TEST_F(InputRecorderTest, DamagedRecordingsAreNotPlayed)
{
    Random_SetSeed(3);
    ASSERT_TRUE(IO_StartRecording(4));
    IO_Update();
    ASSERT_TRUE(IO_SaveRecording("good.rec"));
    std::string plain = Saved("good.rec");
    std::string older = plain;
    const int32_t oldVersion = 20816;
    // The version is the first value of the file, so overwriting the first 4 bytes is enough to
    // make the recording one version too old.
    std::memcpy(older.data(), &oldVersion, 4);
    Put(Bundle() / "older.rec", Deflate(older));
    // 40 bytes hold ten of the 22 header values, so the header breaks off in the middle.
    Put(Bundle() / "short.rec", Deflate(plain.substr(0, 40)));
    std::string unnamed = plain.substr(0, kHeaderBytes - 1) + "abc";  // the name has no 0 byte
    Put(Bundle() / "unnamed.rec", Deflate(unnamed));
    // Stored as plain text and not packed, so this file fails at decompression, before a header is
    // looked at.
    Put(Bundle() / "junk.rec", "this is no zlib stream");

    struct Case {
        const char* file;
        std::string line;
    };
    for (const Case& c : {Case{"older.rec", "Version mismatch in input playback 20816 to 20817 \n"},
                          Case{"short.rec", "Input playback is cut short before its header ends\n"},
                          Case{"unnamed.rec", "Input playback is cut short before its header ends\n"},
                          Case{"junk.rec", "Unable to load file unable to playback input junk.rec\n"}}) {
        SCOPED_TRACE(c.file);
        FreshInput();
        // The recording was made with seed 3. Had a refused header been applied, the seed would
        // read 3 below and not 11.
        Random_SetSeed(11);
        ConsoleCapture debug(DebugConsole);
        IO_PlayInputRecording(c.file);
        EXPECT_NE(debug.text().find(c.line), std::string::npos) << debug.text();
        EXPECT_EQ(g_Random.state.seed, 11u);  // the generator is left alone
        // The player was started on what the load left: it ends (or finds nothing) at its first step.
        EXPECT_TRUE(IO_IsPlayingBack());
        // Drops the lines of the load, so that the comparisons below see the first step alone.
        debug.Clear();
        IO_Update();
        // junk.rec leaves no play buffer at all, so the step reports that. The other three files
        // leave a buffer at position 0, and playback ends there at once.
        if (std::string(c.file) == "junk.rec") {
            EXPECT_EQ(debug.text(), "Unable to find PlayBuffer, can't playback frame\n");
        } else {
            EXPECT_EQ(debug.text(), "Ending playback as we have reached the end of the buffer 0\n");
            EXPECT_FALSE(IO_IsPlayingBack());
        }
    }
}

TEST_F(InputRecorderTest, TheGamesFolderIsReadBeforeTheSaveArea)
{
    ASSERT_TRUE(IO_StartRecording(4));
    IO_Update();
    ASSERT_TRUE(IO_SaveRecording("both.rec"));
    // Saved before a single update, so this recording has 0 frames, while both.rec in the save
    // area has 1.
    ASSERT_TRUE(IO_StartRecording(0));
    ASSERT_TRUE(IO_SaveRecording("header.rec"));
    Put(Bundle() / "both.rec", Get(Save() / "header.rec"));
    ConsoleCapture debug(DebugConsole);
    ASSERT_TRUE(IO_LoadInputPlayback("both.rec"));
    // The two files share a name and differ in their frame count, so 0 shows that the copy in the
    // bundle was read.
    EXPECT_EQ(debug.text(), "Found input playback of 0 frames \n");
}

}  // namespace

}  // namespace input_recorder_test
