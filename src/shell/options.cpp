// Game options: the "OPTN" chunk and options.ini beside the data file.
#include "shell/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/array.h"
#include "core/clock.h"
#include "data/ini_file.h"
#include "platform/window/window.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"
#include "world/instances/instance.h"

namespace {

// Replaces whatever the top byte holds: 0x00123456 becomes 0xFF123456. The reset and both chunk
// layouts go through here, so the window colour is opaque whichever set it.
uint32_t WithOpaqueAlpha(uint32_t colour) { return (colour & 0xFFFFFFu) | 0xFF000000u; }

// An unsigned 32-bit number with automatic base (decimal, "0x" hexadecimal, leading-0 octal), an
// optional sign negating it; too large a number gives 0xFFFFFFFF.
uint32_t ReadUnsignedAuto(const char* s)
{
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    // The sign is taken off here so that the range check below sees the magnitude alone.
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    // A digit must follow directly. Empty text, "abc" and "+-5" give 0; strtoull alone would skip
    // further spaces and accept a sign of its own.
    if (!std::isdigit(static_cast<unsigned char>(*s))) return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for a new one.
    errno = 0;
    const unsigned long long v = std::strtoull(s, nullptr, 0);
    if (errno == ERANGE || v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto u = static_cast<uint32_t>(v);
    // Negation wraps modulo 2^32, so "-1" gives 0xFFFFFFFF. The cap above returns first and is not
    // negated.
    return negative ? 0u - u : u;
}

// Both pointers are borrowed from the cursor's data; Options_Load copies the constants it keeps
// into strings.
struct Constant {
    const char* name;
    const char* value;
};

// Reads the constant count and the name/value pairs that follow it.
std::vector<Constant> ReadConstants(GameFileCursor& c)
{
    std::vector<Constant> constants;
    // Remembered so that a bad count is reported at its own position, not after it.
    const uint32_t head = c.Pos();
    const uint32_t count = c.U32();
    if (!c.Ok()) return constants;
    // A pair is two 4-byte references. The product is taken in 64 bits because a count of
    // 0x20000000 would wrap to 0 in 32. Testing before the reserve also keeps a corrupt count from
    // asking for a huge allocation.
    if (uint64_t{count} * 8 > c.Remaining()) {
        c.FailAt(head, "constant count " + std::to_string(count) + " overflows the chunk");
        return constants;
    }
    constants.reserve(count);
    for (uint32_t i = 0; i < count && c.Ok(); ++i) {
        const char* name = c.String();
        const char* value = c.String();
        // A null reference becomes empty text, as Options_Load builds string views from these
        // pointers and a null one would be undefined.
        constants.push_back({name ? name : "", value ? value : ""});
    }
    return constants;
}

// From offset 8 on (the marker and the layout version are read).
void ReadNewLayout(GameFileCursor& c, GameOptions& o, bool& copyOnWrite, uint32_t headerVersion)
{
    // All eight bytes are consumed even so, which puts the cursor at offset 16 for the fields
    // below.
    const uint32_t f = static_cast<uint32_t>(c.U64());  // only the low 32 bits count
    copyOnWrite = f & OPTION_COPY_ON_WRITE_ARRAYS;
    o.fullscreen = (f & OPTION_FULLSCREEN) && !g_Shell.commandLine.settings.inAWindow;
    o.optionA = f & OPTION_A;
    o.audioOn = f & OPTION_AUDIO;
    o.optionB = f & OPTION_B;
    o.showCursor = f & OPTION_SHOW_CURSOR;
    o.optionC = f & OPTION_C;
    o.optionD = f & OPTION_D;
    o.optionE = f & OPTION_E;
    o.altEnterFullscreen = f & OPTION_ALT_ENTER_FULLSCREEN;
    o.optionJ = f & OPTION_J;
    o.optionK = f & OPTION_K;
    o.optionL = f & OPTION_L;
    o.optionM = f & OPTION_M;
    o.optionN = f & OPTION_N;
    o.pauseWhileInactive = f & OPTION_PAUSE_WHILE_INACTIVE;
    o.optionO = f & OPTION_O;
    o.optionF = f & OPTION_F;
    o.optionP = f & OPTION_P;
    o.optionG = f & OPTION_G;
    o.everyErrorFatal = f & OPTION_EVERY_ERROR_FATAL;
    o.optionH = f & OPTION_H;
    // With an older header, option W keeps the value it had before the load.
    if (headerVersion >= 5) o.optionW = f & OPTION_W;
    o.optionU = f & OPTION_U;
    o.optionV = f & OPTION_V;
    o.wholeNumberBBoxes = f & OPTION_WHOLE_NUMBER_BBOXES;
    o.noFileSandbox = f & OPTION_NO_FILE_SANDBOX;

    o.optionI = c.I32();                        // 16
    o.windowColour = WithOpaqueAlpha(c.U32());  // 20
    // Passes over offsets 24 to 35. The fields are read in sequence, so a changed skip would shift
    // each later one and the constants too.
    c.Skip(12);
    o.optionR = c.I32();  // 36
    o.optionS = c.I32();  // 40
    c.Skip(8);
    const char* x = c.String();  // 52
    o.optionX = x ? x : "";
    o.optionT = c.U32() != 0 ? 1 : 0;  // 56
}

// This layout has no word for copy-on-write arrays, whole-number boxes or the file sandbox, so
// those three keep their current values.
void ReadOldLayout(GameFileCursor& c, GameOptions& o, uint32_t headerVersion)
{
    // One 32-bit word per option, from offset 0 to 136; the word at 104 is a string reference.
    int32_t w[35] = {};
    const char* x = nullptr;
    // The 35 words cover 140 bytes and are read in file order. Index 26 (104 / 4) goes to the
    // string, and its slot in w stays 0.
    for (int i = 0; i < 35; ++i) {
        if (i == 104 / 4) {
            x = c.String();
        } else {
            w[i] = c.I32();
        }
    }
    // Takes a byte offset within the chunk, not an index: at(56) is w[14].
    auto at = [&](int offset) { return w[offset / 4]; };
    auto flag = [&](int offset) { return at(offset) != 0; };
    o.fullscreen = flag(0) && !g_Shell.commandLine.settings.inAWindow;
    o.optionA = flag(4);
    o.audioOn = flag(8);
    o.optionB = flag(12);
    o.showCursor = flag(16);
    o.optionI = at(20);
    o.optionC = flag(24);
    o.optionD = flag(28);
    o.windowColour = WithOpaqueAlpha(static_cast<uint32_t>(at(32)));
    o.optionE = flag(52);
    o.optionR = at(56);
    o.altEnterFullscreen = flag(60);
    o.optionJ = flag(64);
    o.optionK = flag(68);
    o.optionL = flag(72);
    o.optionM = flag(76);
    o.optionN = flag(80);
    o.optionS = at(84);
    o.pauseWhileInactive = flag(88);
    o.optionU = false;
    o.optionV = false;
    o.optionO = flag(92);
    o.optionX = x ? x : "";
    o.optionF = flag(108);
    o.optionT = flag(112) ? 1 : 0;
    o.optionP = flag(116);
    o.optionG = flag(124);
    o.everyErrorFatal = flag(128);
    o.optionH = flag(132);
    // The word at 136 is consumed for any header version, so the constants start at 140 either
    // way; only its use depends on the version.
    if (headerVersion >= 5) o.optionW = flag(136);
}

}  // namespace

void Options_Reset()
{
    GameOptions& o = g_Shell.options.options;
    o.fullscreen = false;
    o.showCursor = true;
    o.altEnterFullscreen = true;
    o.pauseWhileInactive = false;
    o.everyErrorFatal = false;
    o.displayErrors = true;
    o.windowColour = WithOpaqueAlpha(0xFFFFFF);
    o.constantNames.clear();
    o.constantValues.clear();
    o.optionA = o.optionB = o.optionC = o.optionD = false;
    o.optionE = o.optionF = o.optionG = o.optionH = false;
    o.optionI = 100;
    o.optionJ = o.optionK = o.optionL = o.optionM = o.optionN = o.optionO = o.optionP = true;
    o.optionR = o.optionS = 0;
    o.optionT = 0xFF;
    // The window is told separately of this switch; Options_Load does so again with the chunk's
    // value.
    Window_SetAltEnterFullscreen(o.altEnterFullscreen);
}

bool Options_Load(GameFileCursor c, uint32_t headerVersion)
{
    // Everything is read into a copy first, so a chunk that does not fit changes nothing.
    GameOptions o = g_Shell.options.options;
    // Starts from the present switch, so a chunk in the old layout writes the same value back.
    bool copyOnWrite = g_bArrayCopyOnWrite;
    const int32_t marker = c.I32();
    // A negative first word marks the newer layout. In the older one this word is already the
    // fullscreen option.
    if (marker < 0) {
        if (c.U32() != 2 || !c.Ok()) return false;
        ReadNewLayout(c, o, copyOnWrite, headerVersion);
    } else {
        // Rewinds so that the word just tested is read again as the first option.
        c.Seek(c.Begin());
        ReadOldLayout(c, o, headerVersion);
    }
    const std::vector<Constant> constants = ReadConstants(c);
    // One check covers the reads of the layout and of the constants. Nothing shared has been
    // changed up to here.
    if (!c.Ok()) return false;

    // Without an "@@SleepMargin" constant the present margin is simply set again.
    int32_t sleepMargin = Timer_GetSleepMargin();
    size_t kept = constants.size();
    for (const Constant& k : constants) {
        const std::string_view name = k.name;
        if (name == "@@SleepMargin") {
            sleepMargin = CommandLine_ReadInt(k.value);
            --kept;
        } else if (name == "@@DrawColour") {
            // Sets the current and the default colour together. If the constant occurs twice, the
            // later one wins.
            o.drawColour = o.defaultDrawColour = ReadUnsignedAuto(k.value);
            --kept;
        }
    }
    o.constantNames.clear();
    o.constantValues.clear();
    o.constantNames.reserve(kept);
    o.constantValues.reserve(kept);
    for (const Constant& k : constants) {
        const std::string_view name = k.name;
        if (name == "@@SleepMargin" || name == "@@DrawColour") continue;
        o.constantNames.emplace_back(name);
        o.constantValues.emplace_back(k.value);
        // The version constants are also kept in the lists, unlike the two "@@" ones. A chunk
        // without them leaves the earlier version numbers in place.
        if (name == "VersionMajor") o.versionMajor = CommandLine_ReadInt(k.value);
        if (name == "VersionMinor") o.versionMinor = CommandLine_ReadInt(k.value);
    }

    g_Shell.options.options = std::move(o);
    // Read back from the shared record, because o has been moved from.
    g_InstanceWholePixelBoxes = g_Shell.options.options.wholeNumberBBoxes;  // the world's flag is the option
    g_bArrayCopyOnWrite = copyOnWrite;
    Timer_SetSleepMargin(sleepMargin);
    Window_SetAltEnterFullscreen(g_Shell.options.options.altEnterFullscreen);
    return true;
}

// ---- options.ini -------------------------------------------------------------------------------

PreGraphicsInitHook Options_SetPreGraphicsInitHook(PreGraphicsInitHook hook)
{
    return std::exchange(g_Shell.options.preGraphicsInitHook, hook);
}

void Runner_ApplyPreGraphicsOptions(const IniFile* ini)
{
    if (!ini) return;
    for (const IniSection& section : ini->Sections()) {
        const IniEntry* file = section.Find("PreGraphicsInitFile");
        // Without a hook the section is passed over, but the [Windows] keys below still apply.
        if (!file || !g_Shell.options.preGraphicsInitHook) continue;
        const IniEntry* arg = section.Find("PreGraphicsInitArg");
        // The hook gets pointers into the ini file's own texts, so it must copy what it wants to
        // keep beyond the file's lifetime.
        g_Shell.options.preGraphicsInitHook(file->value.c_str(), "PreGraphicsInitialisation", arg ? arg->value.c_str() : "");
    }
    RunnerSettings& s = g_Shell.commandLine.settings;
    if (const IniEntry* e = ini->FindKey("Windows", "VertexBufferMethod"); e && !s.vertexBufferMethodGiven) {
        const int32_t method = CommandLine_ReadInt(e->value);
        // Any other number is ignored and the earlier method stays.
        if (method == VERTEX_BUFFER_SINGLE || method == VERTEX_BUFFER_MULTIPLE || method == VERTEX_BUFFER_NONE) {
            s.vertexBufferMethod = method;
        }
    }
    if (const IniEntry* e = ini->FindKey("Windows", "AlternateSyncMethod"); e && !s.manualVsyncGiven) {
        s.manualVsync = CommandLine_ReadInt(e->value) != 0;
    }
    if (const IniEntry* e = ini->FindKey("Windows", "SleepMargin"); e && !s.sleepMarginGiven) {
        // Negative margins are raised to 0, so "-5" sets 0.
        Timer_SetSleepMargin(std::max(CommandLine_ReadInt(e->value), 0));
    }
}

void Runner_ReadOptionsIni(const IniFile& ini)
{
    Runner_ApplyPreGraphicsOptions(&ini);
    RunnerSettings& s = g_Shell.commandLine.settings;
    static const char* const kOrientationKeys[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped"};
    for (int i = 0; i < 4; ++i) {
        const IniEntry* e = ini.FindKey("DEFAULT", kOrientationKeys[i]);
        // A missing key leaves that orientation as it was. "True" and "False" match only in this
        // exact case; other values are read as numbers, "2" counting as true.
        if (!e) continue;
        if (e->value == "True") {
            s.orientations[i] = true;
        } else if (e->value == "False") {
            s.orientations[i] = false;
        } else {
            s.orientations[i] = CommandLine_ReadInt(e->value) != 0;
        }
    }
    // This key can only switch the two settings on; a 0 does not clear them. "Trace" below works
    // both ways.
    if (const IniEntry* e = ini.FindKey("DEFAULT", "Debug"); e && CommandLine_ReadInt(e->value) != 0) {
        s.debugOverlayFlags = DEBUG_OVERLAY_FPS;
        s.physicsAssertReporter = true;
    }
    if (const IniEntry* e = ini.FindKey("DEFAULT", "Trace")) s.trace = CommandLine_ReadInt(e->value) != 0;
}

std::string Options_IniPathBeside(std::string_view gameFile)
{
    size_t sep = gameFile.rfind('/');
    // A backslash counts only when there is no slash at all: "a/b\c.win" gives "a/options.ini".
    if (sep == std::string_view::npos) sep = gameFile.rfind('\\');
    if (sep == std::string_view::npos) return {};
    return std::string(gameFile.substr(0, sep)) + "/options.ini";
}

bool Runner_LoadOptionsIniBeside(std::string_view gameFile)
{
    const std::string path = Options_IniPathBeside(gameFile);
    struct stat st {};
    // A missing file, a directory or a path without a separator ends here, before any setting is
    // touched.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    IniFile ini;
    if (!ini.ReadFile(path)) return false;
    Runner_ReadOptionsIni(ini);
    return true;
}
