// The runner's command line: tokens, switches and the settings they set.
#include "shell/command_line.h"

#include <climits>

#include "core/clock.h"
#include "core/gc.h"
#include "shell/options.h"
#include "shell/shell_state.h"

// Returns null for an index outside the list, so callers can probe without checking the count
// first. The pointer leads into the stored entry and must not be kept past a Clear.
const char* ArgumentList::At(int i) const
{
    if (i < 0 || i >= Count()) return nullptr;
    return entries_[static_cast<size_t>(i)].c_str();
}

// Tokens beyond kMaxEntries are dropped from the list without a report; the parser still acts on
// them as switches.
void ArgumentList::Append(std::string_view token)
{
    if (Count() < kMaxEntries) entries_.emplace_back(token);
}

namespace {

constexpr size_t kMaxTokenBytes = 4095;

// Zero is not a separator, which is what stops the skipping loop in CommandLine_NextToken at the
// terminator. Bytes from 128 up count as token text.
bool IsSeparator(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 1 && b <= 32;
}

// Reads the switches of one command line, token after token.
class SwitchReader {
public:
    explicit SwitchReader(const char* text) : text_(text) {}

    bool AtEnd() const { return text_[pos_] == '\0'; }

    // The next token; the empty string when the text has run out.
    const std::string& Next()
    {
        // The buffer is reused, so the returned reference holds this token only until the next
        // call.
        pos_ = CommandLine_NextToken(pos_, text_, token_);
        return token_;
    }
    int32_t NextInt() { return CommandLine_ReadInt(Next()); }

private:
    const char* text_;
    size_t pos_ = 0;
    std::string token_;
};

// Names match exactly, including case. A switch with an operand takes the next token whatever it
// looks like: "-game -trace" sets the game file to "-trace" and leaves tracing alone.
void Apply(const std::string& sw, SwitchReader& in)
{
    RunnerSettings& s = g_Shell.commandLine.settings;
    if (sw == "-debug") {
        // A game file known already (data.win beside the executable or an earlier -game) wins.
        if (!s.gameFile) {
            s.debugOverlayFlags = DEBUG_OVERLAY_FPS;
            s.physicsAssertReporter = true;
        }
    } else if (sw == "-trace") {
        s.trace = true;
    } else if (sw == "-vmtrace") {
        s.vmTrace = true;
    } else if (sw == "-ext") {
        s.externalCallsOff = true;
    } else if (sw == "-noerrors") {
        g_Shell.options.options.displayErrors = false;
    } else if (sw == "-oldexec") {
        s.codeExecutionOff = true;
    } else if (sw == "-noaudio") {
        s.noAudio = true;
    } else if (sw == "-inawindow") {
        s.inAWindow = true;
    } else if (sw == "-minidump") {
        s.minidumps = true;
        s.fullMinidump = false;
    } else if (sw == "-fullminidump") {
        s.minidumps = true;
        s.fullMinidump = true;
    } else if (sw == "-outputdebugstring") {
        s.outputDebugString = true;
    } else if (sw == "-minidumpdir") {
        s.minidumpDir = in.Next();
    } else if (sw == "-game") {
        s.gameFile = in.Next();
    } else if (sw == "-exit") {
        s.exitGameFile = in.Next();
    } else if (sw == "-dir") {
        s.dir = in.Next();
    } else if (sw == "-debugport") {
        s.debugPort = in.NextInt();
    } else if (sw == "-debugwait") {
        s.debugWait = true;
    } else if (sw == "-debugping") {
        s.debugPing = in.NextInt();
    } else if (sw == "-qzdebugpath") {
        s.qzdebugPath = in.Next();
    } else if (sw == "-record") {
        s.record = true;
        // Shared with -playback, so the later of the two switches decides the file name.
        s.recordFile = in.Next();
    } else if (sw == "-software" || sw == "-intel" || sw == "-vanillaGFX" || sw == "-compresstextures" || sw == "-runTest") {
        // accepted, no effect
    } else if (sw == "-audiodebug") {
        // Added to the flags, so the FPS overlay from an earlier -debug stays on.
        s.debugOverlayFlags |= DEBUG_OVERLAY_AUDIO;
    } else if (sw == "-networkdebug") {
        s.networkDebug = true;
    } else if (sw == "-playback") {
        s.playback = true;
        s.recordFile = in.Next();
    } else if (sw == "-output") {
        s.output = true;
        s.outputFile = in.Next();
    } else if (sw == "-debugoutput") {
        s.debugOutput = true;
        s.debugOutputFile = in.Next();
    } else if (sw == "-headless") {
        s.headless = true;
        s.minidumps = true;
        s.fullMinidump = false;
        GC_SetPerFrame(false);
        GC_SetHeadless(true);
    } else if (sw == "-profiledump") {
        s.profileDump = true;
        // The operands are read in this order: first the file, then the frame count.
        s.profileDumpFile = in.Next();
        s.profileDumpFrames = in.NextInt();
    } else if (sw == "-sleepmargin") {
        Timer_SetSleepMargin(in.NextInt());
        s.sleepMarginGiven = true;
    } else if (sw == "-multivb") {
        s.vertexBufferMethod = VERTEX_BUFFER_MULTIPLE;
        s.vertexBufferMethodGiven = true;
    } else if (sw == "-novb") {
        s.vertexBufferMethod = VERTEX_BUFFER_NONE;
        s.vertexBufferMethodGiven = true;
    } else if (sw == "-manualvsync") {
        s.manualVsync = true;
        s.manualVsyncGiven = true;
    } else if (sw == "-nodirectinput") {
        s.noDirectInput = true;
    } else if (sw == "-wallpaper") {
        s.wallpaper = true;
    } else if (sw == "-monitor") {
        const std::string& which = in.Next();
        if (which == "span") {
            s.monitorMode = MONITOR_SPAN;
        } else if (which == "main") {
            s.monitorMode = MONITOR_MAIN;
        } else {
            s.monitorMode = MONITOR_INDEX;
            // A word that is not a number reads as 0 and so selects index 0.
            s.monitorIndex = CommandLine_ReadInt(which);
        }
    }
    // any other token is ignored
}

}  // namespace

// Returns the position where the token ended, on a separator or the terminator, to be passed in
// again for the next one. It also records the token in the shared argument list, operands
// included.
size_t CommandLine_NextToken(size_t pos, const char* text, std::string& token)
{
    token.clear();
    if (!text || text[pos] == '\0') return pos;
    while (IsSeparator(text[pos])) ++pos;
    // Trailing separators end here, so they add no empty entry.
    if (text[pos] == '\0') return pos;

    // Quotes only switch this state and may stand inside a token: a"b c"d gives the single token
    // ab cd.
    bool quoted = false;
    for (char c; (c = text[pos]) != '\0'; ++pos) {
        if (c == '"') {
            if (quoted && text[pos + 1] == '"') {
                ++pos;  // a doubled quote inside quotes is one literal quote
            } else {
                quoted = !quoted;
                continue;
            }
        } else if (!quoted && IsSeparator(c)) {
            break;
        }
        // Bytes over the limit are dropped but still scanned, so the rest of a long token does not
        // turn up as a token of its own.
        if (token.size() < kMaxTokenBytes) token.push_back(c);
    }
    // A quoted empty token is recorded too, which keeps later arguments at their index.
    g_Shell.commandLine.arguments.Append(token);
    return pos;
}

// The settings listed here are reset even when the text is null; the argument list is cleared only
// when there is text to parse. Settings not listed keep their earlier values.
void Runner_ParseCommandLine(const char* text)
{
    RunnerSettings& s = g_Shell.commandLine.settings;
    s.codeExecutionOff = false;
    s.debugOverlayFlags = 0;
    s.externalCallsOff = false;
    s.record = false;
    s.playback = false;
    s.noAudio = false;
    s.inAWindow = false;
    if (!text) return;
    g_Shell.commandLine.arguments.Clear();
    SwitchReader in(text);
    while (!in.AtEnd()) {
        // Copied because Apply overwrites the reader's buffer when it fetches an operand.
        const std::string sw = in.Next();
        Apply(sw, in);
    }
}

// Reads leading digits and ignores what follows, so "12abc" gives 12; text without digits gives 0.
int32_t CommandLine_ReadInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that "-2147483648" still comes out exact, while the
        // positive form is lowered to 2147483647 below.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturate, keep reading
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The counterpart of CommandLine_NextToken: an argument a"b becomes "a""b", which reads back as
// a"b.
std::string CommandLine_Quote(std::string_view argument)
{
    // An empty argument needs its quotes, or it would vanish between the separators.
    bool plain = !argument.empty();
    for (char c : argument) {
        if (c == '"' || IsSeparator(c)) plain = false;
    }
    if (plain) return std::string(argument);
    std::string out = "\"";
    for (char c : argument) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    out.push_back('"');
    return out;
}

std::string CommandLine_FromArgv(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text.push_back(' ');
        // A null entry becomes a quoted empty argument, so those after it keep their positions.
        text += CommandLine_Quote(argv[i] ? argv[i] : "");
    }
    return text;
}
