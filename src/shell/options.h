#pragma once
// Game options: the options chunk "OPTN" of the game data file and options.ini beside it.
//
// Precedence in a game run: the command line first; then options.ini, read once when the game file
// is found, which does not override the sleep margin, vertex-buffer method or manual vsync when the
// command line gave them; then the second pass over the game data, which resets the game options
// (Options_Reset) and applies "OPTN". The "@@SleepMargin" constant of "OPTN" overrides the sleep
// margin whatever its source.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_file_cursor.h"

class IniFile;

// The option values. "reset" marks the ones Options_Reset sets; the others keep their value from
// one game run to the next. The copy-on-write switch lives with the arrays (g_bArrayCopyOnWrite)
// and the sleep margin with the clock (Timer_SetSleepMargin).
struct GameOptions {
    bool fullscreen = false;                  // reset false; read as false under -inawindow
    bool audioOn = true;                      // audio engine and the audio groups chunk
    bool showCursor = true;                   // reset true
    bool altEnterFullscreen = true;           // reset true
    bool pauseWhileInactive = false;          // reset false
    bool everyErrorFatal = false;             // reset false
    bool wholeNumberBBoxes = false;           // instance bounding-box corners made whole numbers
    bool noFileSandbox = false;               // file names may leave the bundle and the save area
    bool displayErrors = true;                // reset true (-noerrors clears it until the next reset)
    uint32_t windowColour = 0xFFFFFFFF;       // reset 0xFFFFFF; the 24-bit colour with alpha 0xFF
    uint32_t drawColour = 0xFFFFFFFF;         // current draw colour ("@@DrawColour")
    uint32_t defaultDrawColour = 0xFFFFFFFF;  // default draw colour ("@@DrawColour")
    int32_t versionMajor = 0;                 // "VersionMajor" constant
    int32_t versionMinor = 0;                 // "VersionMinor" constant
    // The constants other than "@@SleepMargin" and "@@DrawColour"; reset empty.
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;

    // Options read at their places in the chunk and otherwise unused.
    bool optionA = false, optionB = false, optionC = false, optionD = false;  // reset false
    bool optionE = false, optionF = false, optionG = false, optionH = false;  // reset false
    int32_t optionI = 100;                                                    // reset 100
    bool optionJ = true, optionK = true, optionL = true, optionM = true;      // reset true
    bool optionN = true, optionO = true, optionP = true;                      // reset true
    int32_t optionR = 0, optionS = 0;                                         // reset 0
    int32_t optionT = 0xFF;                                                   // reset 0xFF; 0 or 1 once read
    bool optionU = false, optionV = false, optionW = false;
    std::string optionX;  // a text of the chunk (empty for none)
};

extern GameOptions& g_GameOptions;  // a member of the shell's state record

// Flag bits of the newer options chunk layout (the low 32 bits of its flag word).
enum OptionFlag : uint32_t {
    OPTION_FULLSCREEN = 1u << 0,
    OPTION_A = 1u << 1,
    OPTION_AUDIO = 1u << 2,
    OPTION_B = 1u << 3,
    OPTION_SHOW_CURSOR = 1u << 4,
    OPTION_C = 1u << 5,
    OPTION_D = 1u << 6,
    OPTION_E = 1u << 8,
    OPTION_ALT_ENTER_FULLSCREEN = 1u << 9,
    OPTION_J = 1u << 10,
    OPTION_K = 1u << 11,
    OPTION_L = 1u << 12,
    OPTION_M = 1u << 13,
    OPTION_N = 1u << 14,
    OPTION_PAUSE_WHILE_INACTIVE = 1u << 15,
    OPTION_O = 1u << 16,
    OPTION_F = 1u << 17,
    OPTION_P = 1u << 18,
    OPTION_G = 1u << 20,
    OPTION_EVERY_ERROR_FATAL = 1u << 21,
    OPTION_H = 1u << 22,
    OPTION_W = 1u << 23,  // read only for header version 5 and later
    OPTION_U = 1u << 24,
    OPTION_V = 1u << 25,
    OPTION_WHOLE_NUMBER_BBOXES = 1u << 27,
    OPTION_NO_FILE_SANDBOX = 1u << 28,
    OPTION_COPY_ON_WRITE_ARRAYS = 1u << 29,
};

// Sets the reset values listed in GameOptions; run at the start of every second pass.
void Options_Reset();

// Reads the "OPTN" chunk (the cursor's window is the chunk data). `headerVersion` is the format
// version of the game data header (option W needs 5 or later). Returns false, leaving the options
// as they were, for a newer-layout chunk whose layout version is not 2, and for a chunk that does
// not fit its data (the file image then holds the failure).
bool Options_Load(GameFileCursor chunk, uint32_t headerVersion);

// The extension call that a "PreGraphicsInitFile" key asks for: the key's value (a list of files
// separated by '|'), the function name "PreGraphicsInitialisation" and the argument text.
using PreGraphicsInitHook = void (*)(const char* files, const char* function, const char* argument);
// Installs the routine that makes the call (null: none); returns the previous one.
PreGraphicsInitHook Options_SetPreGraphicsInitHook(PreGraphicsInitHook hook);

// The pre-graphics keys of options.ini: every section's "PreGraphicsInitFile" in file order, then
// "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin" of [Windows], each unless the
// command line gave that setting. Nothing for a null file.
void Runner_ApplyPreGraphicsOptions(const IniFile* ini);
// Runner_ApplyPreGraphicsOptions, then the four orientation keys, "Debug" and "Trace" of [DEFAULT].
void Runner_ReadOptionsIni(const IniFile& ini);

// The options.ini path beside a game file: the path up to its last '/' (else its last '\')
// followed by "/options.ini"; empty when the path has neither.
std::string Options_IniPathBeside(std::string_view gameFile);
// Reads options.ini beside the game file when it is a regular file; true when one was read.
bool Runner_LoadOptionsIniBeside(std::string_view gameFile);
