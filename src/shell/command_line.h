#pragma once
// The runner's command line: one UTF-8 text split into tokens, matched against a fixed list of
// case-sensitive switches, and stored in process-wide settings that the rest of the runner reads.
//
// Tokens: separators are the bytes 1 to 32. A '"' switches quoting on and off and is not part of
// the token; separators inside quotes are kept. Inside quotes, two quotes in a row stand for one
// literal quote, so every byte string has a quoted form (CommandLine_Quote) that reads back as
// itself. A token keeps at most 4,095 bytes (the rest of a longer token is read and dropped).
//
// On Linux the program receives argv; the entry joins it into one text with CommandLine_FromArgv,
// which reads back as exactly argv.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/debug_overlay.h"  // the overlay's flag values

// The tokens of the last parse, in order, switch arguments included; the first one is the program
// path as written. Read by parameter_count and parameter_string.
class ArgumentList {
public:
    static constexpr int kMaxEntries = 100;  // further tokens are parsed but not listed

    int Count() const { return static_cast<int>(entries_.size()); }
    // Token i, or null when i is outside 0..Count()-1.
    const char* At(int i) const;
    void Clear() { entries_.clear(); }
    void Append(std::string_view token);

private:
    std::vector<std::string> entries_;
};

extern ArgumentList& g_ArgumentList;  // a member of the shell's state record

// Vertex-buffer method (-multivb, -novb, options.ini "VertexBufferMethod"); stored only.
enum VertexBufferMethod : int32_t {
    VERTEX_BUFFER_SINGLE = 0,
    VERTEX_BUFFER_MULTIPLE = 1,
    VERTEX_BUFFER_NONE = 2,
};

// Monitor used in wallpaper mode (-monitor).
enum MonitorMode : int32_t {
    MONITOR_MAIN = 0,
    MONITOR_INDEX = 1,
    MONITOR_SPAN = 2,
};

// Settings written by the command line and, for a few of them, by options.ini. A switch given twice
// replaces the earlier value. The sleep margin itself lives with the clock (Timer_SetSleepMargin).
struct RunnerSettings {
    // Game data file: the default "data.win" beside the executable (set by the entry before the
    // parse) or -game. Empty-but-set (-game with no file) means no path to the loader.
    std::optional<std::string> gameFile;
    std::optional<std::string> exitGameFile;  // -exit: the game file to start when this game ends
    std::optional<std::string> minidumpDir;   // -minidumpdir
    std::optional<std::string> dir;           // -dir (stored only)
    std::optional<std::string> qzdebugPath;   // -qzdebugpath (stored only)
    int32_t debugPort = 0;                    // -debugport N: the debugger's server on 127.0.0.1:N
    bool debugWait = false;                   // -debugwait: start-up waits for the debugger
    int32_t debugPing = 0;                    // -debugping N: ping the IDE on 127.0.0.1:N until a debugger logs in

    bool record = false;     // -record
    bool playback = false;   // -playback
    std::string recordFile;  // shared by -record and -playback; the later switch wins

    bool output = false;  // -output: release console lines are also appended to outputFile
    std::string outputFile;
    bool debugOutput = false;  // -debugoutput: the debug console speaks, lines also go to the file
    std::string debugOutputFile;

    bool profileDump = false;  // -profiledump file count
    std::string profileDumpFile;
    int32_t profileDumpFrames = 0;

    bool sleepMarginGiven = false;  // -sleepmargin was given: options.ini does not change it

    int32_t monitorMode = MONITOR_MAIN;
    int32_t monitorIndex = 0;

    int32_t debugOverlayFlags = 0;       // -debug, -audiodebug, options.ini "Debug"
    bool physicsAssertReporter = false;  // -debug, options.ini "Debug": install the physics assertion reporter
    bool trace = false;                  // -trace, options.ini "Trace": interpreter prints script calls
    bool vmTrace = false;                // -vmtrace (debug_event also switches it)
    bool externalCallsOff = false;       // -ext: external library calls return at once
    bool codeExecutionOff = false;       // -oldexec: code entries run nothing
    bool noAudio = false;                // -noaudio
    bool inAWindow = false;              // -inawindow: fullscreen requests read as off
    bool minidumps = false;              // -minidump, -fullminidump, -headless
    bool fullMinidump = false;           // dump type: false small, true full
    bool outputDebugString = false;      // -outputdebugstring
    bool headless = false;               // -headless
    bool networkDebug = false;           // -networkdebug: dump received packets
    bool noDirectInput = false;          // -nodirectinput
    bool wallpaper = false;              // -wallpaper

    int32_t vertexBufferMethod = VERTEX_BUFFER_SINGLE;
    bool vertexBufferMethodGiven = false;  // -multivb or -novb
    bool manualVsync = false;
    bool manualVsyncGiven = false;  // -manualvsync

    // Allowed orientations from options.ini, in the order landscape, landscape flipped, portrait,
    // portrait flipped (os_lock_orientation reads them).
    bool orientations[4] = {true, true, true, true};
};

extern RunnerSettings& g_RunnerSettings;  // a member of the shell's state record

// Parses `text` (UTF-8, may be null) into g_RunnerSettings and g_ArgumentList. Clears the per-run
// flags first (-oldexec, the debug-overlay word, -ext, -record, -playback, -noaudio, -inawindow);
// a null text stops there, otherwise the argument list is emptied and every token is read.
void Runner_ParseCommandLine(const char* text);

// Reads one token of `text` from byte `pos` into `token` (emptied first) and appends it to
// g_ArgumentList. Returns the position of the byte that ended the token (a separator is not
// consumed). At the end of the text, or when only separators remain, nothing is appended and the
// returned position is the end.
size_t CommandLine_NextToken(size_t pos, const char* text, std::string& token);

// A decimal integer as the switches and options read it: optional leading blanks, an optional
// sign, then digits up to the first non-digit; no digits gives 0; saturates at the int32 limits.
int32_t CommandLine_ReadInt(std::string_view text);

// The quoted form of one argument: unchanged when it is non-empty and holds no separator and no
// quote; otherwise in quotes, with each quote doubled.
std::string CommandLine_Quote(std::string_view argument);
// argv[0] .. argv[argc-1] quoted and joined with single spaces.
std::string CommandLine_FromArgv(int argc, const char* const* argv);
