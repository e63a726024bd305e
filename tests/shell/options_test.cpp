// The options chunk in both layouts, the language chunk, options.ini, and which source wins.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/clock.h"
#include "data/ini_file.h"
#include "gamedata/gen8.h"
#include "gamedata/lang.h"
#include "gamedata/objt.h"
#include "gamedata/optn.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "gamedata/writer.h"
#include "shell/command_line.h"
#include "shell/game_file.h"
#include "shell/language.h"
#include "shell/options.h"
#include "support/frame_driver.h"
#include "world/collision/collision.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"

namespace options_test {

// A finished game data file held in memory, with a cursor over one of its chunks.
class DataFile {
public:
    // The bytes are copied into the object, so the Writer may go on changing or go out of scope
    // without touching the file under test.
    explicit DataFile(const gamedata::Writer& w) : bytes_(w.Bytes()), image_(bytes_.data(), bytes_.size()) {}

    // Walks the chunks in file order and stops at the first whose name equals the tag. A missing
    // tag records a test failure and hands back a default cursor, so the calling test keeps
    // running. The cursor is made from image_, so keep the DataFile alive while using it.
    GameFileCursor Chunk(const char* tag)
    {
        GameFileChunk c;
        for (GameFileChunkWalk walk(image_); walk.Next(c);) {
            if (std::string_view(c.name) == tag) return GameFileCursor(image_, c);
        }
        ADD_FAILURE() << "no chunk " << tag;
        return {};
    }
    const GameFileImage& Image() const { return image_; }

private:
    // Must stay declared above image_: members are initialised in declaration order, and image_ is
    // built from this vector's pointer and size.
    std::vector<uint8_t> bytes_;
    GameFileImage image_;
};

class OptionsTest : public ::testing::Test {
protected:
    // The options, runner settings and sleep margin are globals shared by the whole test program,
    // so each test has to start from the same known values.
    void SetUp() override
    {
        g_RunnerSettings = RunnerSettings{};
        // The struct is replaced whole because Options_Reset leaves some fields as they are,
        // audioOn and versionMajor among them. Without this line their values would carry over
        // from the test before.
        g_GameOptions = GameOptions{};
        g_bArrayCopyOnWrite = true;
        // 10 is the baseline margin. Tests that expect a refused chunk or an ignored key to have
        // no effect check that it is still 10.
        Timer_SetSleepMargin(10);
        Options_Reset();
    }
    void TearDown() override
    {
        g_bArrayCopyOnWrite = true;
        Timer_SetSleepMargin(10);
        // Without this the recording function would stay installed and be called by later code
        // that applies pre-graphics options.
        Options_SetPreGraphicsInitHook(nullptr);
    }

    // Writes `options` into a file and reads its OPTN chunk back.
    template <class Optn>
    bool Load(const Optn& options, uint32_t headerVersion = 17)
    {
        gamedata::Writer w;
        gamedata::WriteOptn(w, options);
        DataFile file(w);
        // The header version goes straight to the loader and is not written into the file, so a
        // test can pair either layout with any version. The default of 17 is high enough for
        // option W, which needs at least 5.
        const bool ok = Options_Load(file.Chunk("OPTN"), headerVersion);
        // Copied out because the DataFile, and its image with it, is destroyed when this function
        // returns.
        error_ = file.Image().Error();
        return ok;
    }

    // Error text of the latest Load; empty when the loader reported nothing, which can also happen
    // when Load returned false.
    std::string error_;
};

// The first groups of fields get values that differ from the expected reset values, so a passing
// check means Options_Reset wrote them. The last three are changed as well, but are expected to
// keep the change.
TEST_F(OptionsTest, ResetValues)
{
    g_GameOptions.fullscreen = g_GameOptions.pauseWhileInactive = g_GameOptions.optionA = true;
    g_GameOptions.showCursor = g_GameOptions.displayErrors = g_GameOptions.optionJ = false;
    g_GameOptions.optionI = 7;
    g_GameOptions.optionT = 1;
    g_GameOptions.windowColour = 0;
    g_GameOptions.constantNames = {"k"};
    g_GameOptions.audioOn = false;
    g_GameOptions.optionU = true;
    g_GameOptions.versionMajor = 3;
    Options_Reset();
    const GameOptions& o = g_GameOptions;
    EXPECT_FALSE(o.fullscreen || o.pauseWhileInactive || o.optionA || o.everyErrorFatal);
    EXPECT_TRUE(o.showCursor && o.displayErrors && o.optionJ && o.altEnterFullscreen);
    EXPECT_EQ(o.optionI, 100);
    EXPECT_EQ(o.optionT, 0xFF);
    EXPECT_EQ(o.windowColour, 0xFFFFFFFFu);
    EXPECT_TRUE(o.constantNames.empty());
    // not reset
    EXPECT_FALSE(o.audioOn);
    EXPECT_TRUE(o.optionU);
    EXPECT_EQ(o.versionMajor, 3);
}

// Each table row ties one flag bit to the field it must drive through a pointer to member, so one
// loop can check them all. A new flag needs a row here.
TEST_F(OptionsTest, NewLayoutFlags)
{
    struct Bit {
        uint32_t bit;
        bool GameOptions::*field;
    } bits[] = {
        {OPTION_FULLSCREEN, &GameOptions::fullscreen},
        {OPTION_A, &GameOptions::optionA},
        {OPTION_AUDIO, &GameOptions::audioOn},
        {OPTION_B, &GameOptions::optionB},
        {OPTION_SHOW_CURSOR, &GameOptions::showCursor},
        {OPTION_C, &GameOptions::optionC},
        {OPTION_D, &GameOptions::optionD},
        {OPTION_E, &GameOptions::optionE},
        {OPTION_ALT_ENTER_FULLSCREEN, &GameOptions::altEnterFullscreen},
        {OPTION_J, &GameOptions::optionJ},
        {OPTION_K, &GameOptions::optionK},
        {OPTION_L, &GameOptions::optionL},
        {OPTION_M, &GameOptions::optionM},
        {OPTION_N, &GameOptions::optionN},
        {OPTION_PAUSE_WHILE_INACTIVE, &GameOptions::pauseWhileInactive},
        {OPTION_O, &GameOptions::optionO},
        {OPTION_F, &GameOptions::optionF},
        {OPTION_P, &GameOptions::optionP},
        {OPTION_G, &GameOptions::optionG},
        {OPTION_EVERY_ERROR_FATAL, &GameOptions::everyErrorFatal},
        {OPTION_H, &GameOptions::optionH},
        {OPTION_W, &GameOptions::optionW},
        {OPTION_U, &GameOptions::optionU},
        {OPTION_V, &GameOptions::optionV},
        {OPTION_WHOLE_NUMBER_BBOXES, &GameOptions::wholeNumberBBoxes},
        {OPTION_NO_FILE_SANDBOX, &GameOptions::noFileSandbox},
    };
    for (const Bit& b : bits) {
        SCOPED_TRACE(b.bit);
        for (bool on : {true, false}) {
            // Every other bit is the opposite, so a bit read from the wrong place shows.
            gamedata::Optn o;
            // The bit is widened to 64 bits before it is inverted, so the high half is filled with
            // ones too. A bit of value 1 gives 0xFFFFFFFFFFFFFFFE; inverting first would give only
            // 0xFFFFFFFE.
            o.flags = on ? b.bit : ~uint64_t{b.bit};
            ASSERT_TRUE(Load(o));
            EXPECT_EQ(g_GameOptions.*b.field, on);
        }
    }
    // Copy-on-write is kept in a global rather than in GameOptions, so it can't have a row in the
    // table and is checked separately, once on and once off.
    gamedata::Optn o;
    o.flags = OPTION_COPY_ON_WRITE_ARRAYS;
    ASSERT_TRUE(Load(o));
    EXPECT_TRUE(g_bArrayCopyOnWrite);
    o.flags = 0xFFFFFFFF00000000ull;  // the high half is not read
    ASSERT_TRUE(Load(o));
    EXPECT_FALSE(g_bArrayCopyOnWrite);
    EXPECT_FALSE(g_GameOptions.optionU);
}

TEST_F(OptionsTest, NewLayoutValues)
{
    gamedata::Optn o;
    o.marker = INT32_MIN;
    o.optionI = 42;
    o.windowColour = 0x12345678;
    o.optionR = -3;
    o.optionS = 9;
    o.optionX = "extra";
    o.optionT = 5;
    ASSERT_TRUE(Load(o));
    const GameOptions& g = g_GameOptions;
    EXPECT_EQ(g.optionI, 42);
    // Only the low 24 bits of the stored colour survive and the top byte is forced to 0xFF:
    // 0x12345678 becomes 0xFF345678.
    EXPECT_EQ(g.windowColour, 0xFF345678u);
    EXPECT_EQ(g.optionR, -3);
    EXPECT_EQ(g.optionS, 9);
    EXPECT_EQ(g.optionX, "extra");
    // Option T is reduced to 0 or 1 rather than copied: 5 is stored here and 1 comes back.
    EXPECT_EQ(g.optionT, 1);
}

TEST_F(OptionsTest, FullscreenAndOptionWRules)
{
    gamedata::Optn o;
    o.flags = OPTION_FULLSCREEN | OPTION_W;
    // With this setting on, a chunk that asks for fullscreen is overruled, in both layouts.
    g_RunnerSettings.inAWindow = true;
    ASSERT_TRUE(Load(o, 4));
    EXPECT_FALSE(g_GameOptions.fullscreen);
    EXPECT_FALSE(g_GameOptions.optionW);  // header version below 5

    gamedata::OptnOld old;
    // Offsets 0 and 136 are the fullscreen and option W words of the older layout, as listed in
    // the OldLayout test.
    old.At(0) = 1;
    old.At(136) = 1;
    ASSERT_TRUE(Load(old, 4));
    EXPECT_FALSE(g_GameOptions.fullscreen);
    EXPECT_FALSE(g_GameOptions.optionW);

    // The same chunk is loaded again with only the window setting and the header version changed.
    // Both options now come on, so the earlier refusals came from those two inputs and not from
    // the data. 5 is the lowest version that lets option W through.
    g_RunnerSettings.inAWindow = false;
    ASSERT_TRUE(Load(old, 5));
    EXPECT_TRUE(g_GameOptions.fullscreen);
    EXPECT_TRUE(g_GameOptions.optionW);
}

TEST_F(OptionsTest, WrongLayoutVersionIsIgnored)
{
    gamedata::Optn o;
    o.layoutVersion = 3;
    o.flags = OPTION_FULLSCREEN | OPTION_PAUSE_WHILE_INACTIVE;
    o.optionI = 5;
    // The constant would set the margin to 2 if the loader applied constants before checking the
    // layout version.
    o.constants = {{"@@SleepMargin", "2"}};
    EXPECT_FALSE(Load(o));
    // An unknown layout version is refused quietly: Load returns false but leaves no error text,
    // unlike a damaged chunk, whose error names the bad field.
    EXPECT_EQ(error_, "");
    EXPECT_FALSE(g_GameOptions.fullscreen || g_GameOptions.pauseWhileInactive);
    EXPECT_EQ(g_GameOptions.optionI, 100);
    EXPECT_EQ(Timer_GetSleepMargin(), 10);
}

TEST_F(OptionsTest, OldLayout)
{
    gamedata::OptnOld o;
    // Offsets are in bytes and the words are 32 bits wide, so each one is a multiple of four. The
    // gaps, such as 20 and 32, belong to words that hold numbers and are checked further down.
    struct Word {
        uint32_t offset;
        bool GameOptions::*field;
    } flags[] = {
        {0, &GameOptions::fullscreen}, {4, &GameOptions::optionA},           {8, &GameOptions::audioOn},
        {12, &GameOptions::optionB},   {16, &GameOptions::showCursor},       {24, &GameOptions::optionC},
        {28, &GameOptions::optionD},   {52, &GameOptions::optionE},          {60, &GameOptions::altEnterFullscreen},
        {64, &GameOptions::optionJ},   {68, &GameOptions::optionK},          {72, &GameOptions::optionL},
        {76, &GameOptions::optionM},   {80, &GameOptions::optionN},          {88, &GameOptions::pauseWhileInactive},
        {92, &GameOptions::optionO},   {108, &GameOptions::optionF},         {116, &GameOptions::optionP},
        {124, &GameOptions::optionG},  {128, &GameOptions::everyErrorFatal}, {132, &GameOptions::optionH},
        {136, &GameOptions::optionW},
    };
    for (const Word& f : flags) {
        SCOPED_TRACE(f.offset);
        for (bool on : {true, false}) {
            gamedata::OptnOld words;
            // All the other words hold the opposite state, 0 when the flag is on and 7 when it is
            // off, so a flag read from a neighbouring offset gives the wrong answer.
            for (int32_t& w : words.words) w = on ? 0 : 7;
            words.At(f.offset) = on ? 2 : 0;  // any non-zero value is on
            ASSERT_TRUE(Load(words));
            EXPECT_EQ(g_GameOptions.*f.field, on);
        }
    }

    o.At(20) = 55;        // option I
    o.At(32) = 0xABCDEF;  // window colour
    o.At(56) = 4;         // option R
    o.At(84) = 6;         // option S
    o.At(112) = 9;        // option T
    o.optionX = "x";
    // These are set against the expected outcome or the SetUp value before loading. Options U and
    // V must be cleared by the older layout, while the two below and copy-on-write must come
    // through unchanged.
    g_GameOptions.optionU = g_GameOptions.optionV = true;
    g_GameOptions.wholeNumberBBoxes = g_GameOptions.noFileSandbox = true;
    g_bArrayCopyOnWrite = false;
    ASSERT_TRUE(Load(o));
    const GameOptions& g = g_GameOptions;
    EXPECT_EQ(g.optionI, 55);
    EXPECT_EQ(g.windowColour, 0xFFABCDEFu);
    EXPECT_EQ(g.optionR, 4);
    EXPECT_EQ(g.optionS, 6);
    EXPECT_EQ(g.optionT, 1);
    EXPECT_EQ(g.optionX, "x");
    EXPECT_FALSE(g.optionU || g.optionV);
    // untouched by the older layout
    EXPECT_TRUE(g.wholeNumberBBoxes && g.noFileSandbox);
    EXPECT_FALSE(g_bArrayCopyOnWrite);
}

TEST_F(OptionsTest, Constants)
{
    // The colour text takes its base from its prefix: 0x is hexadecimal and a leading 0 is octal,
    // so 0377 is 3*64 + 7*8 + 7 = 255. Negative numbers wrap, giving 0xFFFFFFFE for -2. Numbers
    // that are too large stop at 0xFFFFFFFF; wrapping 99999999999 would give 1215752191 instead.
    // Text without digits gives 0.
    struct Case {
        const char* drawColour;
        uint32_t expected;
    } colours[] = {{"0xFF00FF80", 0xFF00FF80u}, {"4278255488", 0xFF00FF80u},  {"0377", 0xFFu}, {"-1", 0xFFFFFFFFu},
                   {"-2", 0xFFFFFFFEu},         {"99999999999", 0xFFFFFFFFu}, {"blue", 0u},    {"0x", 0u}};
    for (const Case& c : colours) {
        SCOPED_TRACE(c.drawColour);
        for (bool newLayout : {true, false}) {
            std::vector<gamedata::OptnConstant> constants = {{"first", "1"},         {"@@DrawColour", c.drawColour}, {"VersionMajor", "3"},
                                                             {"@@SleepMargin", "4"}, {"VersionMinor", "12b"},        {"last", ""}};
            bool ok;
            if (newLayout) {
                gamedata::Optn o;
                o.constants = constants;
                ok = Load(o);
            } else {
                gamedata::OptnOld o;
                o.constants = constants;
                ok = Load(o);
            }
            ASSERT_TRUE(ok);
            const GameOptions& g = g_GameOptions;
            EXPECT_EQ(g.drawColour, c.expected);
            EXPECT_EQ(g.defaultDrawColour, c.expected);
            EXPECT_EQ(Timer_GetSleepMargin(), 4);
            EXPECT_EQ(g.versionMajor, 3);
            // The number is taken from the leading digits, so "12b" gives 12, while the stored
            // constant keeps its full text.
            EXPECT_EQ(g.versionMinor, 12);
            // The two names starting with @@ are acted on and then left out of the lists.
            // VersionMajor and VersionMinor are both acted on and kept, so four of the six remain,
            // in their original order.
            EXPECT_EQ(g.constantNames, (std::vector<std::string>{"first", "VersionMajor", "VersionMinor", "last"}));
            EXPECT_EQ(g.constantValues, (std::vector<std::string>{"1", "3", "12b", ""}));
            // Puts the baseline back so that the 4 seen in the next pass has to come from that
            // pass's own load.
            Timer_SetSleepMargin(10);
        }
    }
}

TEST_F(OptionsTest, DamagedChunksChangeNothing)
{
    // A constant count far larger than the chunk.
    {
        gamedata::Writer w;
        gamedata::Optn o;
        o.flags = OPTION_FULLSCREEN;
        gamedata::Chunk c = gamedata::WriteOptn(w, o);
        // Overwrites the constant count after the chunk has been written, leaving everything else
        // valid.
        c.PutU32At(60, 0x20000000);
        DataFile file(w);
        EXPECT_FALSE(Options_Load(file.Chunk("OPTN"), 17));
        EXPECT_NE(file.Image().Error().find("constant count"), std::string::npos) << file.Image().Error();
        // The flag word itself is intact and asks for fullscreen. It must still have no effect, so
        // the loader has to check the counts before it applies anything.
        EXPECT_FALSE(g_GameOptions.fullscreen);
    }
    // Chunks cut short at every length.
    gamedata::Writer full;
    gamedata::Optn o;
    o.flags = OPTION_FULLSCREEN;
    o.constants = {{"@@SleepMargin", "1"}};
    gamedata::WriteOptn(full, o);
    const uint32_t size = full.ChunkAt(0).Size();
    // Runs from an empty chunk up to one that lacks only its last four bytes; the full size is
    // left out because that chunk would load.
    for (uint32_t cut = 0; cut < size; cut += 4) {
        gamedata::Writer w;
        gamedata::Chunk c = w.AddChunk("OPTN");
        std::vector<uint8_t> bytes = full.Bytes();
        // The two eights step over the headers in front of that data.
        c.Bytes(bytes.data() + 8 + 8, cut);  // the data of the only chunk, cut
        DataFile file(w);
        EXPECT_FALSE(Options_Load(file.Chunk("OPTN"), 17)) << cut;
        EXPECT_FALSE(g_GameOptions.fullscreen) << cut;
        EXPECT_EQ(Timer_GetSleepMargin(), 10) << cut;
    }
}

// ---- language chunk ----

TEST(Language, ReadsTheTables)
{
    gamedata::Writer w;
    gamedata::Lang lang;
    lang.entryNames = {"title", "start"};
    // The texts of a language follow the order of entryNames, so "Start" is the English text for
    // the entry "start".
    lang.languages = {{"English", "en", {"Orvandel", "Start"}}, {"Chinese", "zh", {"T", "S"}}};
    gamedata::WriteLang(w, lang);
    DataFile file(w);
    ASSERT_TRUE(Language_Load(file.Chunk("LANG")));
    EXPECT_EQ(g_Languages.current, 0);
    EXPECT_EQ(g_Languages.entryNames, (std::vector<std::string>{"title", "start"}));
    ASSERT_EQ(g_Languages.languages.size(), 2u);
    EXPECT_EQ(g_Languages.languages[1].name, "Chinese");
    EXPECT_EQ(g_Languages.languages[1].region, "zh");
    EXPECT_EQ(g_Languages.languages[0].texts, (std::vector<std::string>{"Orvandel", "Start"}));
}

TEST(Language, EmptyOrDamagedChunks)
{
    // A count of zero or below is accepted and simply loads nothing. Counts larger than the data
    // fail: only one language with two texts is written, so asking for three languages runs out of
    // data.
    struct Case {
        int32_t languages, entries;
        bool ok;
    } cases[] = {{0, 2, true}, {1, 0, true}, {-1, 2, true}, {1, -5, true}, {3, 2, false}, {1, 0x40000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.languages << " x " << c.entries);
        gamedata::Writer w;
        gamedata::Lang lang;
        lang.entryNames = {"a", "b"};
        lang.languages = {{"English", "en", {"A", "B"}}};
        // These override the counts in the chunk, while the names and texts written stay those of
        // one language with two entries.
        lang.languageCount = c.languages;
        lang.entryCount = c.entries;
        gamedata::WriteLang(w, lang);
        DataFile file(w);
        // A value no load would leave here, so the -1 below shows that the load cleared the
        // selection, in the accepted cases as well as the failed ones.
        g_Languages.current = 5;
        EXPECT_EQ(Language_Load(file.Chunk("LANG")), c.ok);
        EXPECT_EQ(g_Languages.current, -1);
        EXPECT_TRUE(g_Languages.languages.empty() && g_Languages.entryNames.empty());
        EXPECT_EQ(file.Image().Failed(), !c.ok);
    }
}

// ---- options.ini ----

struct PreGraphicsCall {
    // Held as strings rather than pointers, so the text stays valid after the hook has returned.
    std::string files, function, argument;
};
// Global because the hook is a plain function without a context argument, so it has nowhere else
// to put what it receives. A test clears it before use.
std::vector<PreGraphicsCall> g_calls;

void RecordPreGraphicsCall(const char* files, const char* function, const char* argument)
{
    g_calls.push_back({files, function, argument});
}

TEST_F(OptionsTest, IniWindowsSection)
{
    IniFile ini("[Windows]\nVertexBufferMethod=1\nAlternateSyncMethod=3\nSleepMargin=-4\n");
    Runner_ReadOptionsIni(ini);
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_MULTIPLE);
    EXPECT_TRUE(g_RunnerSettings.manualVsync);
    EXPECT_EQ(Timer_GetSleepMargin(), 0);  // negative reads as 0

    // Only 0, 1 and 2 name a method. The setting is still the one from the first read, so each of
    // these values has to leave it alone.
    for (const char* method : {"7", "-1", "3"}) {  // no change
        Runner_ReadOptionsIni(IniFile(std::string("[Windows]\nVertexBufferMethod=") + method + "\n"));
        EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_MULTIPLE) << method;
    }
    Runner_ReadOptionsIni(IniFile("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=0\nSleepMargin=6\n"));
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_NONE);
    Runner_ReadOptionsIni(IniFile("[Windows]\nVertexBufferMethod=single\n"));  // not a number: 0
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_SINGLE);
    // The file just read has neither of these keys, so both values are still those of the read
    // before it.
    EXPECT_FALSE(g_RunnerSettings.manualVsync);
    EXPECT_EQ(Timer_GetSleepMargin(), 6);

    // Keys of another section are not read.
    Runner_ReadOptionsIni(IniFile("[windows]\nSleepMargin=8\n[DEFAULT]\nSleepMargin=8\n"));
    // Either section would have made this 8. The lower-case heading shows that section names are
    // matched by case.
    EXPECT_EQ(Timer_GetSleepMargin(), 6);
}

TEST_F(OptionsTest, CommandLineBeatsIniAndTheChunkBeatsBoth)
{
    // The command line is parsed before the ini file, and the ini file must then leave alone what
    // it has set. The ini text below contradicts all three switches.
    Runner_ParseCommandLine("p -sleepmargin -2 -novb -manualvsync");
    Runner_ReadOptionsIni(IniFile("[Windows]\nVertexBufferMethod=0\nAlternateSyncMethod=0\nSleepMargin=7\n"));
    EXPECT_EQ(Timer_GetSleepMargin(), -2);  // the command line's negative value stays
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_NONE);
    EXPECT_TRUE(g_RunnerSettings.manualVsync);

    gamedata::Optn o;
    o.constants = {{"@@SleepMargin", "3"}};
    Options_Reset();
    ASSERT_TRUE(Load(o));
    // The chunk's constant is applied when the chunk loads, whatever set the margin before, so 3
    // replaces the command line's -2.
    EXPECT_EQ(Timer_GetSleepMargin(), 3);
}

TEST_F(OptionsTest, IniDefaultSection)
{
    Runner_ReadOptionsIni(
        IniFile("[DEFAULT]\nOrientLandscape=False\nOrientLandscapeFlipped=true\n"
                "OrientPortrait=0\nOrientPortraitFlipped=True\nTrace=1\nDebug=0\n"));
    // A reference, so the checks after the second read see the updated settings.
    const RunnerSettings& s = g_RunnerSettings;
    EXPECT_FALSE(s.orientations[0]);
    EXPECT_FALSE(s.orientations[1]);  // lower-case true is the number 0
    EXPECT_FALSE(s.orientations[2]);
    EXPECT_TRUE(s.orientations[3]);
    EXPECT_TRUE(s.trace);
    EXPECT_EQ(s.debugOverlayFlags, 0);

    // Orientation values are on for "True" with a capital or for a non-zero number, such as the 2
    // here; "False" and 0 are off.
    Runner_ReadOptionsIni(IniFile("[DEFAULT]\nOrientLandscape=2\nDebug=1\nTrace=0\n"));
    EXPECT_TRUE(s.orientations[0]);
    EXPECT_TRUE(s.orientations[3]);  // an absent key leaves its flag alone
    EXPECT_EQ(s.debugOverlayFlags, DEBUG_OVERLAY_FPS);
    EXPECT_TRUE(s.physicsAssertReporter);
    EXPECT_FALSE(s.trace);
}

TEST_F(OptionsTest, PreGraphicsInitCallsInFileOrder)
{
    g_calls.clear();
    // Ext2 stands before Ext1 so that file order can be told from sorted order. The section Other
    // has no PreGraphicsInitFile key and must cause no call.
    IniFile ini(
        "[Ext2]\nPreGraphicsInitFile=b.so|c.so\nPreGraphicsInitArg=hello world\n"
        "[Other]\nkey=1\n[Ext1]\nPreGraphicsInitFile=a.so\n");
    Runner_ApplyPreGraphicsOptions(&ini);  // no hook installed: nothing happens
    EXPECT_TRUE(g_calls.empty());
    Options_SetPreGraphicsInitHook(RecordPreGraphicsCall);
    Runner_ApplyPreGraphicsOptions(&ini);
    // A null ini is accepted and adds no calls, so the count below stays at two.
    Runner_ApplyPreGraphicsOptions(nullptr);
    ASSERT_EQ(g_calls.size(), 2u);
    // The list is handed over undivided in a single call; splitting it at the bar is left to the
    // hook.
    EXPECT_EQ(g_calls[0].files, "b.so|c.so");
    EXPECT_EQ(g_calls[0].function, "PreGraphicsInitialisation");
    EXPECT_EQ(g_calls[0].argument, "hello world");
    EXPECT_EQ(g_calls[1].files, "a.so");
    // A missing argument key reaches the hook as an empty string, not as null, which the recorder
    // could not turn into a string.
    EXPECT_EQ(g_calls[1].argument, "");
}

TEST_F(OptionsTest, IniBesideTheGameFile)
{
    EXPECT_EQ(Options_IniPathBeside("/games/orv/data.win"), "/games/orv/options.ini");
    EXPECT_EQ(Options_IniPathBeside("C:\\games\\data.win"), "C:\\games/options.ini");
    // The path is cut at the last '/', and a backslash counts only if there is no '/'. Here
    // "sub\data.win" is therefore taken as the file name and dropped.
    EXPECT_EQ(Options_IniPathBeside("C:\\games/sub\\data.win"), "C:\\games/options.ini");  // '/' first
    EXPECT_EQ(Options_IniPathBeside("data.win"), "");
    // With no separator there is no folder to look in, so the path is empty and nothing is loaded.
    EXPECT_FALSE(Runner_LoadOptionsIniBeside("data.win"));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "options_test_dir";
    std::filesystem::create_directories(dir);
    const std::string game = (dir / "data.win").string();
    // Clears whatever an interrupted earlier run left behind, be it a file or a folder.
    std::filesystem::remove_all(dir / "options.ini");
    EXPECT_FALSE(Runner_LoadOptionsIniBeside(game));
    std::filesystem::create_directory(dir / "options.ini");  // a folder of that name is not read
    EXPECT_FALSE(Runner_LoadOptionsIniBeside(game));
    std::filesystem::remove(dir / "options.ini");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back. The carriage returns must not become part of the section name
    // or the value.
    std::ofstream(dir / "options.ini") << "[Windows]\r\nSleepMargin=5\r\n";
    EXPECT_TRUE(Runner_LoadOptionsIniBeside(game));
    EXPECT_EQ(Timer_GetSleepMargin(), 5);
    std::filesystem::remove_all(dir);
}

// The options chunk's whole-number bounding-box flag reaches the world: a 16 x 16 sprite with box
// (0, 0, 15, 15) and origin (8, 8) placed at (100, 50) has its box in whole pixels with the flag,
// and reaching the far edges without it.
TEST(WholeNumberBoundingBoxes, TheOptionReachesTheInstancesBoxes)
{
    Instance_UseSpriteTable();  // boxes read the sprite table, as start-up connects them
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        FrameDriver d;
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::Optn options;
        // The flag is the only input that differs between the two passes, so any difference in the
        // box comes from it.
        options.flags = whole ? uint64_t{OPTION_WHOLE_NUMBER_BBOXES} : 0;
        gamedata::WriteOptn(w, options);
        gamedata::PixelPages pages;
        gamedata::SpriteRecord sprite = pages.Sprite(w, "spr_box", {gamedata::SolidImage(16, 16, 0xFFFFFFFF)}, 8, 8);
        sprite.bboxLeft = sprite.bboxTop = 0;
        sprite.bboxRight = sprite.bboxBottom = 15;
        gamedata::WriteSprites(w, {sprite});
        gamedata::ObjectRecord object;
        object.name = "o_box";
        object.sprite = 0;
        gamedata::WriteObjt(w, header.version, {object});
        gamedata::RoomRecord room;
        room.name = "r_box";
        room.width = 200;
        room.height = 100;
        gamedata::RoomLayerRecord layer;
        layer.name = "Instances";
        layer.id = 1;
        layer.type = 2;
        // The layer refers to the instance by id, so this must match the id of the placed record
        // below; the lookup after the start uses it too.
        layer.instances = {100001};
        gamedata::RoomInstanceRecord placed;
        placed.x = 100, placed.y = 50, placed.object = 0, placed.id = 100001;
        room.instances = {placed};
        room.layers = {layer};
        gamedata::WriteRoom(w, {room});
        pages.Write(w);
        std::vector<uint8_t> image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image)) << GameFile_Error();
        d.Start();
        CInstance* box = Instance_FindById(100001);
        ASSERT_NE(box, nullptr);
        box->ComputeBoundingBox(false);
        // Position minus origin plus the sprite's box edge: 100 - 8 + 0 = 92 across and 50 - 8 + 0
        // = 42 down, the same in both modes.
        EXPECT_EQ(box->bbox_left, 92);
        EXPECT_EQ(box->bbox_top, 42);
        // In whole pixels the right edge is the last covered pixel, 100 - 8 + 15 = 107. Without
        // the flag it is the far side of that pixel, 108. The bottom follows the same way with 57
        // and 58.
        EXPECT_EQ(box->bbox_right, whole ? 107 : 108);
        EXPECT_EQ(box->bbox_bottom, whole ? 57 : 58);
    }
    // The last pass turned this global on, and the sprite lookup was connected at the top; both
    // are undone so that later tests don't inherit them.
    g_InstanceWholePixelBoxes = false;
    Instance_SetSpriteLookup(nullptr);
}

}  // namespace options_test
