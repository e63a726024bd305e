// The game data file reader: both passes over files built by our writer.
#include "shell/game_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/game_file_cursor.h"
#include "core/variable_names.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/optn.h"
#include "gamedata/samples.h"
#include "gamedata/shdr.h"
#include "gamedata/sprt.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "shell/command_line.h"
#include "shell/extension.h"
#include "shell/options.h"
#include "world/instances/instance.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/fake_game.h"
#include "support/game_unload.h"

namespace game_file_test {

using gamedata::Writer;

// Builds the word from its bytes, lowest first, so the result does not depend on the host's byte
// order or on alignment. There is no range check: at + 3 must be below the size of b.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The counterpart of WordAt for the loaded image, so a word can be compared before and after
// loading. The position counts from the start of the file, not from a chunk, and an image must be
// open.
uint32_t ImageWord(uint32_t at)
{
    const uint8_t* p = GameFile_Image()->Data() + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Clearing first gives the same row numbers on every load: show_debug_message is row 0 and
// draw_text row 1. The chain test checks for that 1 in patched bytecode, so adding a name before
// draw_text would break it.
void RegisterTwoBuiltins()
{
    Code_Function_Clear();
    Code_Function_Add("show_debug_message", &Builtin_NoOp, -1, false);
    Code_Function_Add("draw_text", &Builtin_NoOp, 3, false);
}

// A loadable game: a header with room order {0} and one room, then whatever `extra` adds.
std::vector<uint8_t> Game(const std::function<void(Writer&)>& extra = {}, gamedata::Gen8 header = {})
{
    Writer w;
    // The reader rejects an empty room order, so a header without one gets room 0, the one room
    // written below. A test that wants the empty order has to call WriteGen8 itself, because Game
    // would fill it in.
    if (header.roomOrder.empty()) header.roomOrder = {0};
    // The header goes in before the other chunks, since a code chunk ahead of it makes the load
    // fail.
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_start"});
    if (extra) extra(w);
    return w.Bytes();
}

// The loader keeps its results in process-wide state, so the fixture unloads the game after each
// test. Tests call Load and then look at that state through the GameFile functions. A test that
// loads several files in a loop has to free, unload or replace the previous one itself.
class GameFileTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Test_UnloadGame();
        // HeaderDetails sets this global, and left on it would strip the fullscreen flag from
        // headers read by later tests.
        g_RunnerSettings.inAWindow = false;
    }

    // Both passes over `bytes`; false at the first failing step.
    bool Load(std::vector<uint8_t>& bytes, GameFileLoadHooks hooks = {})
    {
        if (!hooks.registerBuiltins) hooks.registerBuiltins = &RegisterTwoBuiltins;
        GameFile_OpenImage(bytes, hooks);
        // The && keeps the second pass from running after a failed first pass, so GameFile_Error
        // still holds the first pass's message.
        return GameFile_ReadFirstPass() && LoadGameData();
    }

    // Collects the errors shown during loads. Take hands the text over and empties it, which lets
    // a loop compare the messages of one load at a time.
    ErrorScope errors{false};
};

// ---- Container and header -------------------------------------------------------------------------

TEST_F(GameFileTest, HeaderRoundTripAcrossFormatVersions)
{
    struct Case {
        uint8_t version;
        // Distance from the start of the header's data, after its tag and length, to the room
        // order count. The entries follow the count directly.
        uint32_t roomOrderAt;
    };
    for (Case c : {Case{7, 44}, Case{9, 100}, Case{10, 104}, Case{11, 112}, Case{12, 120}, Case{13, 124}, Case{14, 128}, Case{17, 128}}) {
        SCOPED_TRACE(int(c.version));
        gamedata::Gen8 h;
        h.version = c.version;
        h.gameName = "orvandel";
        h.configName = "";  // absent: read as "Default"
        h.projectName = "Orvandel";
        h.displayName = "Orvandel Game";
        h.gameId = 4242;
        h.guid[3] = 9;
        h.lastInstanceId = 100123;
        h.windowWidth = 800;
        h.windowHeight = 600;
        h.infoFlags = INFO_FULLSCREEN | INFO_DISPLAY_B;
        h.featureMask = 0x5;
        // Room 0 is listed twice, so a repeated room is accepted, and the count of 2 cannot be
        // mistaken for the single entry that Game puts in by default.
        h.roomOrder = {0, 0};
        h.gameSpeed = 30.0f;
        std::vector<uint8_t> bytes = Game({}, h);
        ASSERT_TRUE(Load(bytes)) << GameFile_Error();
        const GameFileHeader& r = GameFile_Header();
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.gameName, "orvandel");
        EXPECT_EQ(r.configName, "Default");
        EXPECT_EQ(r.projectName, "Orvandel");
        EXPECT_EQ(r.gameId, 4242u);
        EXPECT_EQ(r.guid[3], 9);
        EXPECT_EQ(r.lastInstanceId, 100123u);
        EXPECT_EQ(CInstance::NextId(), 100124) << "new instances are numbered after the file's last id";
        EXPECT_EQ(r.roomOrder, (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(r.gameSpeed, 30.0f);
        // Of the versions in the table only 17 reaches this limit; 14 is the last one tested on
        // the old side.
        EXPECT_EQ(r.newCodeFormat, c.version >= 15);
        EXPECT_EQ(r.version2, c.version >= 8);  // the major version lies where older formats keep the room order
        // Version 7 has no window size in its header, so the reader leaves 0 although the writer
        // was given 800.
        EXPECT_EQ(r.windowWidth, c.version >= 8 ? 800u : 0u);
        // INFO_DISPLAY_B means kind 2, but version 7 reads as 3, the same kind a header without
        // display flags gets in HeaderDetails.
        EXPECT_EQ(r.displayKind, c.version >= 8 ? 2 : 3);
        EXPECT_EQ(r.displayName, c.version >= 10 ? "Orvandel Game" : "");
        // A header too old to carry the mask reads as all bits set, not as zero, so versions 7 to
        // 11 expect the complement of 0 here.
        EXPECT_EQ(r.featureMask, c.version >= 12 ? 0x5u : ~uint64_t{0});
        // The offset points at the chunk's data. The 4-byte tag and 4-byte length come before it,
        // so 8 bytes back is the first letter of GEN8.
        EXPECT_EQ(GameFile_Image()->Data()[r.offset - 8], 'G');
        // The room order count (2) and its entries stand where the format version puts them.
        uint32_t count;
        std::memcpy(&count, GameFile_Image()->Data() + r.offset + c.roomOrderAt, 4);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(GameFile_RoomOrderOffset(c.version), c.roomOrderAt);
    }
}

TEST_F(GameFileTest, HeaderDetails)
{
    // Display kinds from the info flags; the display name only for kinds 2 and 3.
    struct Case {
        uint32_t flags;
        int kind;
        bool named;
    };
    // No display flag counts as kind 3, while A and B together make a kind of their own, 4. The
    // caption is written in all five cases, so an empty name shows that the reader dropped it
    // because of the kind.
    for (Case c : {Case{0, 3, true}, Case{INFO_DISPLAY_A, 1, false}, Case{INFO_DISPLAY_B, 2, true}, Case{INFO_DISPLAY_C, 3, true},
                   Case{INFO_DISPLAY_A | INFO_DISPLAY_B, 4, false}}) {
        gamedata::Gen8 h;
        h.infoFlags = c.flags | INFO_EXTENSION;
        h.displayName = "Caption";
        std::vector<uint8_t> bytes = Game({}, h);
        ASSERT_TRUE(Load(bytes)) << GameFile_Error();
        EXPECT_EQ(GameFile_Header().displayKind, c.kind);
        EXPECT_EQ(GameFile_Header().displayName, c.named ? "Caption" : "");
        EXPECT_TRUE(GameFile_Header().extensionFlag);
    }
    // No game speed after the room order: 60. -inawindow clears the fullscreen flag.
    gamedata::Gen8 h;
    h.gameSpeed.reset();
    h.infoFlags = INFO_FULLSCREEN | INFO_RESIZABLE;
    // This must be set before Load, because the flag is applied while the header is read. Only the
    // fullscreen bit goes; INFO_RESIZABLE stays.
    g_RunnerSettings.inAWindow = true;
    std::vector<uint8_t> bytes = Game({}, h);
    ASSERT_TRUE(Load(bytes)) << GameFile_Error();
    EXPECT_EQ(GameFile_Header().gameSpeed, 60.0f);
    EXPECT_EQ(GameFile_Header().infoFlags, uint32_t{INFO_RESIZABLE});
}

TEST_F(GameFileTest, WrongFormSizeReportsAndReadsNoChunk)
{
    int registered = 0;
    // Static, so the hook below can reach the count without a capture. It is pointed at this run's
    // variable each time, because a static would otherwise keep an address from an earlier run.
    static int* counter;
    counter = &registered;
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = [] { ++*counter; };
    std::vector<uint8_t> bytes = Game();
    // The two extra bytes are not added to the FORM size. For a game of 200 bytes the FORM size is
    // 192 and the file is now 202 long, which is why the message expects the file size less 10.
    bytes.push_back(0);
    bytes.push_back(0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Error attempting to load wad file with unexpected size %d szFORM %d\n", int(bytes.size()),
                  int(bytes.size() - 10));
    EXPECT_FALSE(Load(bytes, hooks));
    EXPECT_EQ(GameFile_Error(), expected);
    EXPECT_NE(errors.shown().find("Error attempting to load wad file with unexpected size"), std::string::npos);
    EXPECT_EQ(registered, 0);  // the header was never read
}

TEST_F(GameFileTest, BadDataFilesFailWithOneMessage)
{
    struct Case {
        const char* what;
        // A function rather than ready bytes, so that each file is built inside its own traced
        // step of the loop.
        std::function<std::vector<uint8_t>()> make;
        // A fragment searched for in the error, not the whole text, so some cases leave out the
        // chunk and offset.
        const char* message;
    };
    const Case cases[] = {
        {"no header",
         [] {
             Writer w;
             gamedata::WriteAssetList(w, "ROOM", {"r"});
             return w.Bytes();
         },
         "Bad data file: chunk GEN8 offset 0x8: the file has no header chunk"},
        {"empty room order",
         [] {
             Writer w;
             // The offset 0x90 in the message is 144: 8 bytes of FORM header, 8 of chunk header,
             // then 128 to the room order count.
             gamedata::WriteGen8(w, {});
             return w.Bytes();
         },
         "Bad data file: chunk GEN8 offset 0x90: the room order is empty"},
        {"room order names no room",
         [] {
             gamedata::Gen8 h;
             // Entry 0 is valid, so the error must name entry 1. Its place is 4 bytes of count and
             // 4 of entry 0 after 0x90, which gives 0x98.
             h.roomOrder = {0, 3};
             return Game({}, h);
         },
         "Bad data file: chunk GEN8 offset 0x98: room order entry 1 names room 3, which the rooms chunk does not hold"},
        {"two headers", [] { return Game([](Writer& w) { gamedata::WriteGen8(w, {}); }); }, "a second header chunk"},
        {"not a FORM",
         [] {
             std::vector<uint8_t> b = Game();
             b[0] = 'X';
             return b;
         },
         "Bad data file: chunk FORM offset 0x0: not a FORM container"},
        {"chunk past the end",
         [] {
             std::vector<uint8_t> b = Game();
             // The first chunk's tag takes bytes 8 to 11 and its length bytes 12 to 15, lowest
             // byte first. Byte 15 is therefore the top byte, and 0x7F there makes the length
             // about 2 GB.
             b[15] = 0x7F;  // the header chunk's length, far past the end of the file
             return b;
         },
         "Bad data file: chunk GEN8 offset 0x8: chunk size"},
        {"code before the header",
         [] {
             Writer w;
             gamedata::WriteCode(w, 17, {});
             gamedata::WriteGen8(w, {});
             return w.Bytes();
         },
         "Bad data file: chunk CODE offset 0x8: chunk comes before the header chunk"},
        {"game-end index past the code entries",
         [] {
             return Game([](Writer& w) {
                 gamedata::WriteCode(w, 17, {{"mvl_GlobalScript_a", {0, 0, 0, 0}}});
                 // Index 0 is the one valid entry; index 1 equals the count, the smallest value
                 // that must be refused.
                 gamedata::WriteCodeIndexList(w, "GMEN", {0, 1});
             });
         },
         "code entry index 1 is not below the 1 code entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.make();
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(GameFile_Error().find(c.message), std::string::npos) << GameFile_Error();
        // Compares the complete shown text, so a second message for the same failure would be
        // noticed. Taking it also leaves nothing behind for the next case.
        EXPECT_EQ(errors.Take(), "ERROR!!! :: " + GameFile_Error() + "\n");
    }
}

// Every prefix of a full game (with its FORM size set to match) and every single corrupted word
// fails cleanly or loads: never a crash, never a read outside the image (the sanitizers watch).
TEST_F(GameFileTest, TruncatedAndCorruptedFilesNeverCrash)
{
    std::vector<uint8_t> full = Game([](Writer& w) {
        gamedata::WriteCode(w, 17, {{"mvl_Script_a", std::vector<uint8_t>(16, 0)}});
        gamedata::CodeLayout code = gamedata::WriteCode(w, 17, {{"mvl_Script_b", std::vector<uint8_t>(24, 0)}});
        (void)code;
        gamedata::WriteOptn(w, gamedata::Optn{});
        gamedata::WriteCodeIndexList(w, "GLOB", {0});
        gamedata::WriteFeatures(w, {"a", "b"});
        gamedata::WriteTextures(w, {{0, 0, 4, 4, 0, {1, 2, 3}}});
        std::vector<gamedata::Label> pages;
        // Writing the pages also fills in their labels, which the sprite frames below refer to, so
        // this has to come before the sprite record is built.
        gamedata::WriteTexturePages(w, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}}, &pages);
        gamedata::SpriteRecord sprite;
        sprite.name = "spr", sprite.width = sprite.height = 4, sprite.frames = {pages[0], pages[0]};
        sprite.masks = {std::vector<uint8_t>(4, 0xF0), std::vector<uint8_t>(4, 0x60)};
        sprite.layoutVersion = 3, sprite.nineSlice = gamedata::NineSliceRecord{};
        // The empty second record adds a sprite slot that holds no sprite, so the cut and
        // corrupted files cover that path as well.
        gamedata::WriteSprites(w, {sprite, std::nullopt});
        gamedata::ShaderRecord shader, broken;
        shader.name = "sh", shader.vertex.code = "void main() {}", shader.pixel.code = "void main() {}";
        shader.vertex.buffers = {{"b", 0, 16}}, shader.vertex.uniforms = {{"u", 0, 0, 16, 3, 4, 1, 0}};
        shader.pixel.samplers = {{"s", 0}}, shader.vertex.inputs = {{"POSITION", 0}};
        broken.name = "bad", broken.error = "no";
        gamedata::WriteShaders(w, {shader, broken});
        gamedata::WriteExtensions(w, {{true, "ext", "pkg", "1.0", "", {{"lib.so", "", "", 1, {{"fn", 0, 1, 2, "fn", {2, 2}}}}}, {}}});
    });
    ConsoleCapture errorConsole(ErrorConsole);
    int loaded = 0;
    // The shortest prefix is 8 bytes, just the FORM tag and a size of 0. Steps of 4 cut the file
    // at every word from there up to its full length.
    for (size_t n = 8; n <= full.size(); n += 4) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        // Without a matching size each shorter prefix would be refused by the size check at once,
        // and the chunk readers would never see cut data.
        const uint32_t form = static_cast<uint32_t>(n - 8);
        std::memcpy(cut.data() + 4, &form, 4);
        loaded += Load(cut);
        GameFile_Free();
        errors.Take();
    }
    // Starts after the FORM tag and size, since damage there is caught before the chunks are read.
    for (size_t at = 8; at + 4 <= full.size(); at += 4) {
        std::vector<uint8_t> bad = full;
        // Large enough to lie outside the file as an offset, count or length, and close enough to
        // the 32-bit limit to wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits. Read as a signed number
        // it is -16.
        const uint32_t junk = 0xFFFFFFF0u;
        std::memcpy(bad.data() + at, &junk, 4);
        loaded += Load(bad);
        GameFile_Free();
        errors.Take();
    }
    // Guards the test itself: if every file were refused at an early check, the loops would pass
    // without exercising the later readers.
    EXPECT_GT(loaded, 0);
}

// ---- Dispatch ---------------------------------------------------------------------------------------

TEST_F(GameFileTest, UnknownChunkIsReportedTheRestLoadsButTheGameDoesNotStart)
{
    std::vector<uint8_t> bytes = Game([](Writer& w) {
        // The number in the expected report is the tag read as a little-endian word: A, B, C, D
        // are 0x41 to 0x44, so 0x44434241, which is 1145258561.
        w.AddChunk("ABCD").U32(1);
        // This tag is recognised but only reported. The stored error further down names ABCD
        // alone.
        w.AddChunk("NINE").U32(1);
        gamedata::Optn o;
        o.windowColour = 0x123456;
        gamedata::WriteOptn(w, o);
        w.AddChunk("EMPT");  // length 0: skipped without a word
    });
    ConsoleCapture errorConsole(ErrorConsole);
    EXPECT_FALSE(Load(bytes));
    EXPECT_EQ(errorConsole.text(), "unknown Chunk ABCD:1145258561\nNine-slice resource type not handled yet\n");
    // Only the low 24 bits are compared, so the test says nothing about the top byte of the
    // colour.
    EXPECT_EQ(g_GameOptions.windowColour & 0xFFFFFF, 0x123456u);  // the chunk after the unknown one was read
    EXPECT_EQ(GameFile_Error(), "unknown Chunk ABCD");
}

TEST_F(GameFileTest, GameFileLoadRunsBothPassesFromAFile)
{
    // The process id in the name keeps test processes that run at the same time from sharing, and
    // removing, each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv_game_file_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Writer w;
    gamedata::Gen8 h;
    h.roomOrder = {0};
    gamedata::WriteGen8(w, h);
    gamedata::WriteAssetList(w, "ROOM", {"r"});
    ASSERT_TRUE(w.Save((dir / "game.win").string()));
    // A debug side file with one record for code entry 1.
    Writer d;
    // The side file has the game's name with another extension and lies in the same directory.
    // GameFile_Load gets only the path of game.win, so the reader finds this file by itself.
    gamedata::Chunk dbgi = d.AddChunk("DBGI");
    dbgi.U32(2).U32(5).U32(0);  // entry 0 -> record 5 (none), entry 1 -> record 0
    // The label stands for a position not yet known: Offset writes a reference to it, and Bind
    // fixes it at the point where the record begins.
    const gamedata::Label record = d.NewLabel();
    dbgi.U32(1).Offset(record);
    // The record starts with its own length in words, 2, followed by the words 11 and 22. The
    // lookup returns a pointer past the length, so debug[1] is 22.
    dbgi.Bind(record).U32(2).U32(11).U32(22);
    ASSERT_TRUE(d.Save((dir / "game.qzdebug").string()));

    static int between;
    between = 0;
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = &RegisterTwoBuiltins;
    // True on the first call only, so a load that ran the hook twice would be told to stop and
    // would fail.
    hooks.betweenPasses = [] { return ++between == 1; };
    EXPECT_TRUE(GameFile_Load((dir / "game.win").c_str(), hooks)) << GameFile_Error();
    EXPECT_EQ(between, 1);
    EXPECT_EQ(GameFile_Path(), (dir / "game.win").string());
    uint32_t words = 0;
    const uint32_t* debug = DebugInfo_GetCodeEntry(1, &words);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(words, 2u);
    EXPECT_EQ(debug[1], 22u);
    // Two different ways to have no record: entry 0 names record 5 although the file holds one
    // record, and entry 2 lies past the two entries listed. Both give null rather than an error.
    EXPECT_EQ(DebugInfo_GetCodeEntry(0, &words), nullptr);
    EXPECT_EQ(DebugInfo_GetCodeEntry(2, &words), nullptr);

    const std::string missing = (dir / "missing.win").string();
    EXPECT_FALSE(GameFile_Load(missing.c_str(), hooks));
    EXPECT_EQ(GameFile_Error(), "Unable to find game!!: " + missing);
    std::filesystem::remove_all(dir);
}

// The file is read straight from the disk in whole units of 4 KB; the image must still be exactly
// the file, whatever its length, and a game of many units must load from it.
TEST_F(GameFileTest, FileImagesOfEveryLengthAreTheFileByteForByte)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv_game_file_len_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "game.win").string();
    // The large games call the sample built-ins by name, so all of those must be registered or the
    // load would fail on an unresolved function. Clearing first keeps the rows from piling up over
    // the loop.
    static const auto registerSample = [] {
        Code_Function_Clear();
        for (int i = 0; i < gamedata::kSampleBuiltinCount; ++i) Code_Function_Add(gamedata::kSampleBuiltins[i], &Builtin_NoOp, -1, false);
    };
    // The sizes are requests to LargeGame apart from the first two: 0 stands for an empty file and
    // 1 for a file cut to exactly 4096 bytes.
    for (const size_t ask : {size_t{0}, size_t{1}, size_t{4096}, size_t{40000}, size_t{300000}}) {
        SCOPED_TRACE(ask);
        std::vector<uint8_t> bytes = ask == 0 ? std::vector<uint8_t>{} : gamedata::LargeGame(ask);
        if (ask == 1) bytes.resize(4096);  // exactly one unit (a cut game: only the image is checked)
        {
            // The inner block closes the stream before the file is opened for reading; otherwise
            // the last bytes could still sit in its buffer.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        GameFileLoadHooks hooks;
        hooks.registerBuiltins = +registerSample;
        // Opens the file without running a pass, so the image can be compared even when the bytes
        // are no loadable game, such as the empty file.
        ASSERT_TRUE(GameFile_Open(path.c_str(), hooks)) << GameFile_Error();
        ASSERT_EQ(GameFile_Image()->Size(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), GameFile_Image()->Data()));
        if (ask > 4096) {
            EXPECT_TRUE(GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
        }
        // TearDown runs once after the whole test, so each round has to unload its own game before
        // the file is written again.
        Test_UnloadGame();
    }
    std::filesystem::remove_all(dir);
}

// ---- Strings, code, variables and functions -----------------------------------------------------

TEST_F(GameFileTest, StringsAndCodeEntries)
{
    std::vector<uint8_t> bytes = Game([](Writer& w) {
        gamedata::CodeEntry a{"mvl_Script_a", {1, 2, 3, 4, 5, 6, 7, 8}, 3, 2, 5, 0};
        // The argument count 0x1FFF has 13 bits set and the flags 7 have three. Both must come
        // back whole, with no bit of one showing up in the other.
        gamedata::CodeEntry b{"mvl_Script_b", {9, 9, 9, 9}, 0, 0x1FFF, 7, 16};
        gamedata::WriteCode(w, 17, {a, b});
    });
    ASSERT_TRUE(Load(bytes)) << GameFile_Error();
    ASSERT_TRUE(GameFile_HasCode());
    const auto& entries = GameFile_CodeEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].name, "mvl_Script_a");
    EXPECT_EQ(entries[0].length, 8u);
    EXPECT_EQ(entries[0].localCount, 3);
    EXPECT_EQ(entries[0].argumentCount, 2);
    EXPECT_EQ(entries[0].flags, 5);
    // The bytecode field is an offset into the image, not a pointer, so adding 7 reaches the last
    // of the entry's 8 bytes.
    EXPECT_EQ(GameFile_Image()->Data()[entries[0].bytecode + 7], 8);
    EXPECT_EQ(entries[1].argumentCount, 0x1FFF);
    EXPECT_EQ(entries[1].flags, 7);
    EXPECT_EQ(entries[1].parentOffset, 16u);
    EXPECT_EQ(ImageWord(entries[1].bytecode), 0x09090909u);
    // The string table: every pooled text, in pool order.
    ASSERT_GE(GameFile_StringCount(), 3u);
    bool found = false;
    for (uint32_t i = 0; i < GameFile_StringCount(); ++i) found |= std::strcmp(GameFile_String(i), "mvl_Script_b") == 0;
    EXPECT_TRUE(found);
    // An index equal to the count is already out of range and gives null.
    EXPECT_EQ(GameFile_String(GameFile_StringCount()), nullptr);
}

// Three occurrences in two code entries: exactly three words change, following the distances kept
// in the words themselves; the bits above the id stay.
TEST_F(GameFileTest, VariableAndFunctionChainsPatchExactlyTheirWords)
{
    // Version 14 also goes through the bytecode conversion, so the chains have to come out right
    // together with it.
    for (uint8_t version : {uint8_t{17}, uint8_t{14}}) {
        SCOPED_TRACE(int(version));
        Writer w;
        gamedata::Gen8 h;
        h.version = version;
        h.roomOrder = {0};
        gamedata::WriteGen8(w, h);
        gamedata::WriteAssetList(w, "ROOM", {"r"});
        std::vector<uint8_t> code(64, 0);
        // The low five bits of 0xA0 are 0 and the top three are not. The conversion of version 14
        // leaves such words alone, so a changed word can only come from patching, and lost top
        // bits would show.
        for (size_t i = 0; i < code.size(); i += 4) code[i + 3] = 0xA0;  // top bits of every word
        gamedata::CodeLayout layout = gamedata::WriteCode(w, version, {{"mvl_Script_a", code}, {"mvl_Script_b", code}});
        // Three variables: an older-format chunk shorter than 32 bytes would only reset the tables.
        gamedata::Vari vari{1, 2, 3, {{"hp", -1, 0, {{0, 0}, {0, 24}, {1, 8}}}, {"score", -5, 0, {{1, 32}}}, {"unused", -1, 0, {}}}};
        gamedata::WriteVari(w, layout, vari);
        gamedata::Func func{{{"draw_text", {{0, 40}, {1, 16}, {1, 48}}}}, {{"mvl_Script_a", {"i", "j"}}}};
        gamedata::WriteFunc(w, layout, func);
        std::vector<uint8_t> before = w.Bytes();
        std::vector<uint8_t> bytes = before;
        ASSERT_TRUE(Load(bytes)) << GameFile_Error();

        const auto& entries = GameFile_CodeEntries();
        const uint32_t a = entries[0].bytecode, b = entries[1].bytecode;
        // In the newer format the patched word of a call is the instruction itself; in the older
        // one it is the word after it. The place 40 is therefore patched at 40 in version 17 and
        // at 44 in version 14.
        const uint32_t funcWord = version >= 15 ? 0 : 4;
        // For variables the patched word follows the instruction in both formats, so place 24
        // becomes 28. The first three belong to hp across both entries, the fourth to score.
        std::vector<uint32_t> varWords{a + 4, a + 28, b + 12, b + 36};
        std::vector<uint32_t> funcWords{a + 40 + funcWord, b + 16 + funcWord, b + 48 + funcWord};
        // Every word outside the chains is as written.
        for (uint32_t at = a; at < b + 64; at += 4) {
            const bool chained = std::count(varWords.begin(), varWords.end(), at) + std::count(funcWords.begin(), funcWords.end(), at);
            if (!chained) {
                EXPECT_EQ(ImageWord(at), WordAt(before, at)) << at;
            }
        }
        for (uint32_t at : varWords) {
            // The upper five bits of the word are kept and the id fills the lower 27, where
            // variable ids start at 100000.
            EXPECT_EQ(ImageWord(at) & 0xF8000000u, 0xA0000000u) << at;
            EXPECT_GE(ImageWord(at) & 0x07FFFFFFu, 100000u) << at;
        }
        // Both code entries must get the same id for hp, while score gets another one.
        EXPECT_EQ(ImageWord(varWords[0]) & 0x07FFFFFF, ImageWord(varWords[2]) & 0x07FFFFFF);
        EXPECT_NE(ImageWord(varWords[0]) & 0x07FFFFFF, ImageWord(varWords[3]) & 0x07FFFFFF);
        // Unlike a variable word, the whole word is compared here: it holds the bare row number
        // with nothing in its upper bits.
        for (uint32_t at : funcWords) EXPECT_EQ(ImageWord(at), 1u) << at;  // draw_text is row 1
        if (version >= 15) {
            const CodeLocals* locals = Code_Variable_FindLocals("mvl_Script_a");
            ASSERT_NE(locals, nullptr);
            EXPECT_EQ(locals->count, 2);
            EXPECT_EQ(GameFile_VariableLocalCount(), 3);
        }
        GameFile_Free();
    }
}

TEST_F(GameFileTest, UnresolvedFunctionAndBrokenChainsFail)
{
    // Builds a game with one 32-byte code entry and one function chain, then can overwrite one
    // bytecode word after the chain has been written. UINT32_MAX as the position means that
    // nothing is overwritten.
    auto make = [](const std::string& fn, std::vector<gamedata::CodePlace> places, uint32_t corruptAt, uint32_t corrupt) {
        Writer w;
        gamedata::Gen8 h;
        h.roomOrder = {0};
        gamedata::WriteGen8(w, h);
        gamedata::WriteAssetList(w, "ROOM", {"r"});
        gamedata::CodeLayout layout = gamedata::WriteCode(w, 17, {{"mvl_Script_a", std::vector<uint8_t>(32, 0)}});
        gamedata::WriteFunc(w, layout, {{{fn, places}}, {}});
        if (corruptAt != UINT32_MAX) layout.chunk.PutU32At(layout.bytecodeAt[0] + corruptAt, corrupt);
        return w.Bytes();
    };
    std::vector<uint8_t> bytes = make("no_such_function", {{0, 0}}, UINT32_MAX, 0);
    EXPECT_FALSE(Load(bytes));
    EXPECT_EQ(GameFile_Error(), "Error on load\nUnable to find function no_such_function\n");

    // The word at place 0 should hold the distance to the occurrence at 8. With 0 the walk would
    // stay where it is for ever, so the reader must refuse it.
    bytes = make("draw_text", {{0, 0}, {0, 8}}, 0, 0);  // the first link says "no distance"
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(GameFile_Error().find("occurrence chain of \"draw_text\" does not advance"), std::string::npos);

    // The distance is 1 GB, far beyond this small file, so it has to be checked before the next
    // word is touched.
    bytes = make("draw_text", {{0, 0}, {0, 8}}, 0, 0x40000000);  // the first link jumps out of the file
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(GameFile_Error().find("lies outside the file"), std::string::npos) << GameFile_Error();
}

TEST_F(GameFileTest, ShortVariablesChunkOnlyResetsTheTables)
{
    std::vector<uint8_t> bytes = Game([](Writer& w) {
        gamedata::CodeLayout layout = gamedata::WriteCode(w, 17, {});
        gamedata::WriteVari(w, layout, {5, 5, 5, {}});  // 12 bytes: shorter than 32
    });
    EXPECT_TRUE(Load(bytes)) << GameFile_Error();
    // The chunk holds the number 5 three times, so 0 shows that none of them was taken over.
    EXPECT_EQ(GameFile_VariableLocalCount(), 0);
}

TEST_F(GameFileTest, OldBytecodeIsConvertedInPlace)
{
    Writer w;
    gamedata::Gen8 h;
    h.version = 14;
    h.roomOrder = {0};
    gamedata::WriteGen8(w, h);
    gamedata::WriteAssetList(w, "ROOM", {"r"});
    // Takes the bytes from the top down, as an instruction word is read, and stores them lowest
    // first, as the file keeps them. The low five bits of the top byte are the operation and the
    // upper three must survive the conversion.
    auto word = [](uint8_t top, uint8_t b2, uint8_t b1, uint8_t b0) { return std::vector<uint8_t>{b0, b1, b2, top}; };
    std::vector<uint8_t> code;
    for (auto part : {word(17, 0, 0, 0),                                  // comparison 17 -> 21, kind 1
                      word(0x40 | 5, 0x00, 0, 0),                         // 5 -> 9, operand of type 0: 8 bytes
                      word(0xFF, 0xFF, 0xFF, 0xFF), word(0x1E, 0, 0, 0),  // skipped operand
                      word(0x40 | 31, 0x02, 0, 0),                        // 31 stays, operand of type 2: 4 bytes
                      word(0x17, 0, 0, 0),                                // skipped operand
                      word(0xA0 | 23, 0, 0, 0),                           // 23 -> 22, top bits kept
                      word(0, 0, 0, 0)})
        code.insert(code.end(), part.begin(), part.end());
    gamedata::WriteCode(w, 14, {{"mvl_Script_a", code}});
    std::vector<uint8_t> bytes = w.Bytes();
    ASSERT_TRUE(Load(bytes)) << GameFile_Error();
    const uint32_t at = GameFile_CodeEntries()[0].bytecode;
    // 17 becomes 21, which is 0x15, and the comparison kind 1 moves into the second-lowest byte.
    EXPECT_EQ(ImageWord(at), 0x15000100u);
    EXPECT_EQ(ImageWord(at + 4), 0x49000000u);
    // Operand words must pass through untouched.
    EXPECT_EQ(ImageWord(at + 8), 0xFFFFFFFFu);
    EXPECT_EQ(ImageWord(at + 12), 0x1E000000u);
    EXPECT_EQ(ImageWord(at + 16), 0x5F020000u);
    // This operand looks like operation 23, which would have turned into 22 had the converter not
    // stepped over it.
    EXPECT_EQ(ImageWord(at + 20), 0x17000000u);
    // Here 23 is a real instruction: it becomes 22, and 0xA0 with 22 gives 0xB6.
    EXPECT_EQ(ImageWord(at + 24), 0xB6000000u);
    EXPECT_EQ(ImageWord(at + 28), 0u);

    // An operand that runs past the bytecode is a bad file.
    Writer bad;
    gamedata::WriteGen8(bad, h);
    gamedata::WriteAssetList(bad, "ROOM", {"r"});
    // The entry ends after this 4-byte instruction, but an operand of type 0 needs 8 more bytes.
    gamedata::WriteCode(bad, 14, {{"mvl_Script_a", word(0x40 | 5, 0, 0, 0)}});
    bytes = bad.Bytes();
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(GameFile_Error().find("operand of code entry 0 runs past its bytecode"), std::string::npos);
}

// ---- Lists, textures, extensions and the compiled link ------------------------------------------

TEST_F(GameFileTest, ListsTexturesAndPages)
{
    std::vector<uint8_t> bytes = Game([](Writer& w) {
        gamedata::WriteCode(w, 17, {{"a", {}}, {"b", {}}, {"c", {}}});
        // The descending order matters: the list is expected back as written, not sorted.
        gamedata::WriteCodeIndexList(w, "GLOB", {2, 0});
        gamedata::WriteCodeIndexList(w, "GMEN", {1});
        gamedata::WriteFeatures(w, {"feature_a", ""});
        gamedata::TexturePageEntry page{};
        // In the file a page names its texture by position in the texture list. Loading replaces
        // that with the id from the texture table; position 7 has no texture, so it stays 7.
        page.texture = 1;
        gamedata::TexturePageEntry stray{};
        stray.texture = 7;
        // The pages come before the textures in this file, yet they must still end up with ids
        // that exist only once the textures have been read.
        gamedata::WriteTexturePages(w, {page, stray});
        gamedata::TextureEntry first{1, 0, 16, 8, 3, {0x89, 'P', 'N', 'G'}};
        gamedata::TextureEntry second{0, 5, 64, 32, 0, {}};
        gamedata::WriteTextures(w, {first, second});
    });
    ConsoleCapture errorConsole(ErrorConsole);
    ASSERT_TRUE(Load(bytes)) << GameFile_Error();
    EXPECT_EQ(GameFile_GlobalInitList(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(GameFile_GameEndList(), (std::vector<int32_t>{1}));
    ASSERT_EQ(GameFile_Features().size(), 2u);
    EXPECT_STREQ(GameFile_Features()[0], "feature_a");
    EXPECT_EQ(GameFile_Features()[1], nullptr);
    const auto& textures = GameFile_Textures();
    ASSERT_EQ(textures.size(), 2u);
    const TextureEntry* p0 = GR_Texture_Find(textures[0]);
    const TextureEntry* p1 = GR_Texture_Find(textures[1]);
    ASSERT_TRUE(p0 && p1);
    // Entry 0 carries image bytes: its texture decodes them in place when first drawn.
    ASSERT_NE(p0->texture, nullptr);
    EXPECT_EQ(p0->texture->sourceSize, 4u);
    EXPECT_EQ(p0->texture->source[1], 'P');
    EXPECT_EQ(p0->fileTextureNumber, 0);
    EXPECT_EQ(p0->groupFileNumber, 3) << "offset 20";
    // Entry 1 has none: the row takes its size from the entry and loads it when drawn.
    EXPECT_EQ(p1->texture, nullptr);
    EXPECT_EQ(p1->mipRequest, 5) << "offset 4";
    EXPECT_EQ(p1->width, 64);
    EXPECT_FLOAT_EQ(p1->invTextureHeight, 1.0f / 32);
    EXPECT_EQ(p1->fileTextureNumber, 1);
    // The first page entry now names the texture id of entry 1; the stray one is reported and kept.
    GameFileChunk c;
    // Walks the chunks again to find the page entries, because their new texture numbers are
    // written into the image itself.
    for (GameFileChunkWalk walk(*GameFile_Image()); walk.Next(c);) {
        if (c.tag != GameFile_Tag("TPAG")) continue;
        GameFileCursor cur(*GameFile_Image(), c);
        GameFileOffsetList pages = cur.OffsetList();
        // The texture number is a 16-bit field at offset 20 of a page entry, so both sides are cut
        // to 16 bits before they are compared.
        EXPECT_EQ(ImageWord(pages.Offset(0) + 20) & 0xFFFF, static_cast<uint32_t>(textures[1]) & 0xFFFF);
        EXPECT_EQ(ImageWord(pages.Offset(1) + 20) & 0xFFFF, 7u);
    }
    EXPECT_EQ(errorConsole.text(), "what!!!!\n");
}

TEST_F(GameFileTest, ExtensionsAreReadAndTheirFunctionsFoundById)
{
    std::vector<uint8_t> bytes = Game([](Writer& w) {
        gamedata::ExtensionPackage internal{true, "QozoGames", "internal", "1", "", {{"x.dll", "", "", 1, {{"ifn", 5, 1, 2, "ifn", {}}}}},
                                            {}};
        gamedata::ExtensionPackage pkg{true, "ext", "steamworks", "1.2", "", {}, {{"debug", "VHJ1ZQ==", 0}}};
        // The ids 0 and 2 leave a gap at 1, which must give a table row without a function.
        pkg.files = {{"steam.so", "fin", "init", 1, {{"steam_init", 0, 1, 2, "SteamInit", {1, 2}}, {"steam_name", 2, 1, 1, "Name", {}}}}};
        gamedata::ExtensionPackage none;
        // An absent package still takes up its position, so the one after it is found at index 2.
        none.present = false;
        gamedata::WriteExtensions(w, {internal, none, pkg});
    });
    ASSERT_TRUE(Load(bytes)) << GameFile_Error();
    ASSERT_EQ(Extension_Count(), 3);
    EXPECT_EQ(Extension_Get(1), nullptr);
    EXPECT_EQ(Extension_Find("steamworks"), 2);
    const CExtensionPackage* p = Extension_Get(2);
    EXPECT_EQ(p->version, "1.2");
    ASSERT_EQ(p->options.size(), 1u);
    EXPECT_EQ(p->options[0].value, "VHJ1ZQ==");
    const CExtensionFunction& f = p->files[0].functions[0];
    EXPECT_EQ(f.externalName, "SteamInit");
    EXPECT_EQ(f.argumentCount, 2);
    EXPECT_EQ(f.argumentTypes[0], 1);
    EXPECT_EQ(p->files[0].functions[1].ResultType(), 1);
    EXPECT_EQ(Extension_FindFunctionId("steam_name"), 2);
    // The internal package's id 5 does not count towards the table.
    EXPECT_EQ(Extension_FunctionTableSize(), 3);
    // Compares addresses: the row points at the function record inside the package, not at a copy
    // of it.
    EXPECT_EQ(Extension_FunctionRow(0)->function, &f);
    EXPECT_EQ(Extension_FunctionRow(1)->function, nullptr);
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find("steam_name", &id));
    // Extension functions can also be found by name among the code functions, with their file id
    // added to 500000: 500000 + 2.
    EXPECT_EQ(id, 500002);
}

// The compiled game's link resolves against what the file declares: its scripts, built-ins and
// global-init list.
TEST_F(GameFileTest, CompiledLinkResolvesAgainstTheFile)
{
    std::vector<uint8_t> bytes = Game([](Writer& w) {
        std::vector<gamedata::ScriptRecord> scripts;
        for (int i = 0; i < fake_game::kScriptCount; ++i)
            scripts.push_back({fake_game::kScripts[i].name, fake_game::kScripts[i].codeIndex});
        gamedata::WriteScripts(w, scripts);
        gamedata::WriteCodeIndexList(w, "GLOB", {fake_game::kGlobalInit});
    });
    GameFileLoadHooks hooks;
    // Links the compiled game's records of functions, scripts and variables, which the load then
    // fills with the numbers it assigned.
    hooks.codeLink = &fake_game::CodeLinkRecord_Init;
    hooks.registerBuiltins = &fake_game::RegisterBuiltins;
    ASSERT_TRUE(Load(bytes, hooks)) << GameFile_Error();
    EXPECT_EQ(fake_game::fnFakeAdd.index, 0);
    // A name nobody registered leaves -1 in the compiled record and the load still succeeds, while
    // an unknown name in a function chain makes it fail.
    EXPECT_EQ(fake_game::fnMissing.index, -1);
    EXPECT_EQ(fake_game::idScrDouble.index, 100000 + fake_game::kScriptScrDouble);
    EXPECT_GE(fake_game::varHp.id, 100000);
    EXPECT_EQ(GameFile_GlobalInitList(), (std::vector<int32_t>{fake_game::kGlobalInit}));
    EXPECT_EQ(Script_Count(), fake_game::kScriptCount);
    // The scripts and their global-init list are process-wide, so both are emptied here and later
    // tests start without them.
    Script_SetGlobalInitList(nullptr, 0);
    Script_Free();
}

}  // namespace game_file_test
