#pragma once
// The game data file: finding it, reading it into memory once, and the two passes over its chunks.
//
// Start-up calls, in order:
//   GameFile_Open        locate and read the file (and options.ini, the ".qzdebug" side file)
//   GameFile_ReadFirstPass  header, strings, code table, variables, extensions; registers built-ins
//   ... window and graphics start-up ...
//   LoadGameData         second pass: every chunk handed to its owner, then the code link resolved
// or GameFile_Load, which runs all three with a hook between the passes.
//
// Every offset, count and length read from the file is checked before use. A bad file ends the load
// with one message naming the chunk and the file offset (GameFile_Error()); it is shown through the
// runtime error report and the entry returns false: the caller then exits with code 1. Nothing here
// ends the process.
//
// The image stays in memory for the whole game run; readers keep pointers into it (string texts,
// records). The image is not copied after it is read, except a game image embedded in the
// executable, which is copied once because the variables and functions chunks patch the code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/game_load_context.h"
#include "script/code_link.h"  // CodeLinkInitFn

class GameFileImage;

// What start-up hands the loader.
struct GameFileLoadHooks {
    // Fills the compiled game's link record (CodeLink_SetUp); null: no compiled link.
    CodeLinkInitFn codeLink = nullptr;
    // The built-in registration driver; run by the first pass when it reads the header, so that
    // every built-in exists before any name is resolved.
    void (*registerBuiltins)() = nullptr;
    // GameFile_Load only: runs between the passes (window and graphics start-up); false stops the
    // load (the entry then returns false without a message of its own).
    bool (*betweenPasses)() = nullptr;
};

// The header chunk as read ("GEN8"; the first pass also accepts "GEN7" and "GENL").
struct GameFileHeader {
    bool present = false;
    uint32_t offset = 0;  // file offset of the chunk data
    uint32_t size = 0;    // chunk data length
    uint8_t debuggerOff = 1;
    uint8_t version = 0;     // format version
    std::string gameName;    // offset 4
    std::string configName;  // "Default" when absent
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    uint8_t guid[16] = {};
    std::string projectName;
    uint32_t majorVersion = 0;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    uint32_t infoFlags = 0;  // bit 0 cleared under -inawindow
    int32_t displayKind = 3;
    std::string displayName;  // only for version 10 and later and display kinds 2 and 3
    uint64_t featureMask = ~uint64_t{0};
    bool extensionFlag = false;  // info flag 0x10000
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;     // the float after the room order; 60 when the chunk ends before it
    bool newCodeFormat = false;  // format version 15 or later
    bool version2 = false;       // major version 2 or later
};

// Info flag bits of the header.
enum GameFileInfoFlag : uint32_t {
    INFO_FULLSCREEN = 0x0001,
    INFO_KEEP_ASPECT = 0x0010,
    INFO_SHOW_CURSOR = 0x0020,
    INFO_RESIZABLE = 0x0040,
    INFO_DISPLAY_A = 0x0200,
    INFO_DISPLAY_B = 0x0400,
    INFO_DISPLAY_C = 0x0800,
    INFO_ROAMING_SAVE = 0x2000,
    INFO_BORDERLESS = 0x4000,
    INFO_EXTENSION = 0x10000,
};

// One entry of the code chunk. The bytecode range is checked to lie inside the file.
struct GameFileCodeEntry {
    const char* name = nullptr;
    uint32_t length = 0;         // bytecode bytes
    uint16_t localCount = 0;     // version 15 and later
    uint16_t argumentCount = 0;  // low 13 bits of the word
    uint8_t flags = 0;           // its high 3 bits
    uint32_t bytecode = 0;       // file offset of the bytecode
    uint32_t parentOffset = 0;   // version 15 and later; 0 when not a child function
};

// ---- Entries for start-up ------------------------------------------------------------------------

// The whole load: GameFile_Open, GameFile_ReadFirstPass, hooks.betweenPasses, LoadGameData. `path`
// null or empty: the default game file (GameFile_DefaultPath). False on any failure; the message
// has been reported and GameFile_Error() holds it. The caller exits with code 1.
bool GameFile_Load(const char* path, const GameFileLoadHooks& hooks);

// "data.win" beside the executable, when that file exists; empty otherwise.
std::string GameFile_DefaultPath();

// Locates and reads the game file: the compiled link (hooks.codeLink) first, then its embedded
// image, else `path` (null or empty: none; -headless then fails, and without a file dialog so does
// any other run). Reads options.ini and the ".qzdebug" side file beside it. False when no file can be
// read.
bool GameFile_Open(const char* path, const GameFileLoadHooks& hooks);
// Uses a file image already in memory (tests, benchmarks, fuzzing): the loader takes the bytes
// without copying them. The vector must stay alive and unchanged in size until GameFile_Free.
bool GameFile_OpenImage(std::vector<uint8_t>& bytes, const GameFileLoadHooks& hooks);

// The first pass ("Get Resolution"). False for a bad file (wrong FORM size, no header, an empty room
// order, a failed check, a variable that cannot be resolved).
bool GameFile_ReadFirstPass();
// The second pass ("LoadGameData()"). False for a bad file, an unknown chunk (reported, the walk goes
// on, the game does not start) or a function name that cannot be resolved.
bool LoadGameData();

// Forgets the image and every table read from it (game end, restart, tests).
void GameFile_Free();

// ---- What was read --------------------------------------------------------------------------------

// The load failure message ("" when none).
const std::string& GameFile_Error();
const std::string& GameFile_Path();
GameFileImage* GameFile_Image();  // null before GameFile_Open
const GameFileHeader& GameFile_Header();
// What the chunk readers are handed: the header's format facts and the code tables' extent.
GameLoadContext GameFile_LoadContext();
// Offset of the room order list from the start of the header chunk's data, by format version.
uint32_t GameFile_RoomOrderOffset(uint8_t version);

// The string table (chunk "STRG"): count, and text i (null outside 0..count-1 or for reference 0).
uint32_t GameFile_StringCount();
const char* GameFile_String(uint32_t index);

// The code chunk: whether one is present, and its entries.
bool GameFile_HasCode();
const std::vector<GameFileCodeEntry>& GameFile_CodeEntries();

// The variables chunk's largest number of locals of any code entry (0 without the chunk).
int32_t GameFile_VariableLocalCount();

// The global-init ("GLOB") and game-end ("GMEN") lists of code-entry indices, each checked to name a
// code entry.
const std::vector<int32_t>& GameFile_GlobalInitList();
const std::vector<int32_t>& GameFile_GameEndList();

// The feature list ("FEAT"): texts, null for a 0 reference.
const std::vector<const char*>& GameFile_Features();

// The texture table ("TXTR"): one texture page id per entry.
const std::vector<int32_t>& GameFile_Textures();

// The debug side file's tables (DBGI, SCPT, INST); the debug record of a code entry: a count of
// words followed by the words, or null when there is none.
const uint32_t* DebugInfo_GetCodeEntry(int32_t codeIndex, uint32_t* wordCount);
// Takes a debug side file's bytes (a copy) in place of the one read beside the game file: tests and
// fuzzing. A damaged or mis-sized one is ignored, as a file would be.
void GameFile_SetDebugSide(const uint8_t* bytes, size_t size);
// The INST names: the placed instances' creation code names in order (null entries: no name).
const std::vector<const char*>& DebugInfo_InstanceNames();
// The source text of a code entry (its SCPT record), or null.
const char* DebugInfo_GetSourceText(int32_t codeIndex);
