// Splitting the command line into tokens, the argv round trip and the effect of every switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/gc.h"
#include "shell/command_line.h"
#include "shell/options.h"

namespace command_line_test {

using Tokens = std::vector<std::string>;

// Parses `text` from fresh settings and returns the argument list.
Tokens Parse(const char* text)
{
    // The parser clears only some of the settings itself, so without this reset a value such as
    // trace from one test would still be set in the next. State held elsewhere, such as the sleep
    // margin, the collector's flags and g_GameOptions, isn't covered; tests that touch it set it
    // themselves.
    g_RunnerSettings = RunnerSettings{};
    Runner_ParseCommandLine(text);
    Tokens out;
    for (int i = 0; i < g_ArgumentList.Count(); ++i) out.emplace_back(g_ArgumentList.At(i));
    // Copying into strings keeps a result usable after the next parse refills the list. The loop
    // stops at Count(), because At() gives null outside the list and a string can't be built from
    // null.
    return out;
}

// Each row pairs a raw line with the exact tokens expected, so a lost or extra token fails as well
// as a wrong one. The rows with bytes above 127 check that UTF-8 text isn't split, which a signed
// comparison against 32 would do.
TEST(CommandLine, Tokens)
{
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"runner.exe -game data.win", {"runner.exe", "-game", "data.win"}},
        {"runner -game \"C:\\Games\\My Game\\data.win\"", {"runner", "-game", "C:\\Games\\My Game\\data.win"}},
        {"a\"b c\"d", {"ab cd"}},                         // quotes only switch the quoting
        {"  \t lead\r\ntrail  \x01", {"lead", "trail"}},  // bytes 1..32 separate
        {"\"\" x", {"", "x"}},                            // an empty quoted token
        {"p \xC3\xA9t\xC3\xA9 \"d\xC3\xA9j\xC3\xA0 vu\"", {"p", "\xC3\xA9t\xC3\xA9", "d\xC3\xA9j\xC3\xA0 vu"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // a doubled quote inside quotes is a quote
        {"a\"\"b", {"ab"}},                      // outside quotes it opens and closes
        {"\"unterminated tail", {"unterminated tail"}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text), c.tokens);
    }
}

// The returned offset is that of the separator after the token, not of the next token. In "  one
// two" the first call skips offsets 0 and 1, reads 2 to 4 and returns 5; the second skips the
// space at 5, reads 6 to 8 and returns 9, the text's length.
TEST(CommandLine, NextTokenStopsAtTheSeparator)
{
    std::string token;
    const char* text = "  one two";
    // NextToken also appends what it reads to the global list, so leftovers from an earlier parse
    // would spoil the count at the end.
    g_ArgumentList.Clear();
    EXPECT_EQ(CommandLine_NextToken(0, text, token), 5u);
    EXPECT_EQ(token, "one");
    EXPECT_EQ(CommandLine_NextToken(5, text, token), 9u);
    EXPECT_EQ(token, "two");
    EXPECT_EQ(CommandLine_NextToken(9, text, token), 9u);  // at the end: nothing read
    EXPECT_EQ(token, "");
    EXPECT_EQ(CommandLine_NextToken(0, nullptr, token), 0u);
    // Only "one" and "two" were added: the calls at the end of the text and on null append
    // nothing, unlike a quoted empty token, which counts as an argument.
    EXPECT_EQ(g_ArgumentList.Count(), 2);
}

// Joining argv into one line and parsing it again must give back the same arguments, including
// empty ones and those holding quotes, control bytes or backslashes. Backslashes are ordinary
// characters here, so one before a quote must not escape it.
TEST(CommandLine, ArgvRoundTrip)
{
    const std::vector<std::vector<std::string>> argvs = {
        {"/usr/bin/orvandel"},
        {"/opt/My Games/orvandel", "-game", "/home/me/My Game/data.win"},
        {"prog", "", "-x", ""},
        {"prog", "quote\"inside", "\"", "\"\"", "both \" and space", "ends with quote\""},
        {"prog", "tab\there", "new\nline", "\x01\x1F", "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93"},
        {"prog", "back\\slash\\", "\\\"", "'single'"},
    };
    for (const auto& args : argvs) {
        std::vector<const char*> argv;
        // These pointers borrow from the strings in `args`, which outlive the call.
        for (const std::string& a : args) argv.push_back(a.c_str());
        const std::string text = CommandLine_FromArgv(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(text);
        EXPECT_EQ(Parse(text.c_str()), args);
    }
    EXPECT_EQ(CommandLine_Quote("plain"), "plain");
    EXPECT_EQ(CommandLine_Quote("two words"), "\"two words\"");
}

TEST(CommandLine, ArgumentListLimits)
{
    std::string text = "prog";
    // This makes 152 tokens: prog, a0 to a149 and -noaudio. The list stops at 100, and with prog
    // at index 0 the last one kept, at index 99, is a98.
    for (int i = 0; i < 150; ++i) text += " a" + std::to_string(i);
    text += " -noaudio";
    Tokens tokens = Parse(text.c_str());
    ASSERT_EQ(tokens.size(), 100u);
    EXPECT_EQ(tokens[99], "a98");
    EXPECT_TRUE(g_RunnerSettings.noAudio);  // tokens past the list are still switches
    EXPECT_EQ(g_ArgumentList.At(100), nullptr);
    EXPECT_EQ(g_ArgumentList.At(-1), nullptr);

    // A path of 5000 characters is cut to 4095, but the whole token must still be consumed. If the
    // cut-off rest were read as another token, the count would be 5 instead of 4.
    const std::string longPath(5000, 'x');
    tokens = Parse(("prog -game " + longPath + " -trace").c_str());
    EXPECT_EQ(*g_RunnerSettings.gameFile, std::string(4095, 'x'));
    EXPECT_TRUE(g_RunnerSettings.trace);
    EXPECT_EQ(tokens.size(), 4u);

    // Three tokens rather than seven show that each parse refills the list instead of adding to
    // it.
    EXPECT_EQ(Parse("runner -game file.win").size(), 3u);
}

TEST(CommandLine, SwitchesWithArguments)
{
    Parse(
        "p -game g.win -exit next.win -minidumpdir dumps -dir d -qzdebugpath q -output out.txt "
        "-debugoutput dbg.txt -profiledump prof.txt 120 -monitor span");
    // The reference names the global itself, so it shows whatever the latest parse left there.
    const RunnerSettings& s = g_RunnerSettings;
    EXPECT_EQ(*s.gameFile, "g.win");
    EXPECT_EQ(*s.exitGameFile, "next.win");
    EXPECT_EQ(*s.minidumpDir, "dumps");
    EXPECT_EQ(*s.dir, "d");
    EXPECT_EQ(*s.qzdebugPath, "q");
    EXPECT_TRUE(s.output);
    EXPECT_EQ(s.outputFile, "out.txt");
    EXPECT_TRUE(s.debugOutput);
    EXPECT_EQ(s.debugOutputFile, "dbg.txt");
    EXPECT_TRUE(s.profileDump);
    EXPECT_EQ(s.profileDumpFile, "prof.txt");
    // The switch takes two arguments, a file and then a number of frames.
    EXPECT_EQ(s.profileDumpFrames, 120);
    EXPECT_EQ(s.monitorMode, MONITOR_SPAN);

    struct Monitor {
        const char* text;
        int32_t mode, index;
    } monitors[] = {{"p -monitor main", MONITOR_MAIN, 0},
                    {"p -monitor 2", MONITOR_INDEX, 2},
                    {"p -monitor two", MONITOR_INDEX, 0},
                    {"p -monitor", MONITOR_INDEX, 0}};
    // Anything but a known word is read as a number, so "two" and a missing argument both end as
    // index 0 with the mode still MONITOR_INDEX.
    for (const Monitor& m : monitors) {
        Parse(m.text);
        EXPECT_EQ(g_RunnerSettings.monitorMode, m.mode) << m.text;
        EXPECT_EQ(g_RunnerSettings.monitorIndex, m.index) << m.text;
    }

    // The later of -record and -playback names the file; both flags stay.
    Parse("p -record rec.bin -playback play.bin");
    EXPECT_TRUE(g_RunnerSettings.record);
    EXPECT_TRUE(g_RunnerSettings.playback);
    EXPECT_EQ(g_RunnerSettings.recordFile, "play.bin");

    // A switch given twice replaces the earlier value; -game at the end gives an empty path.
    Parse("p -game first.win -game second.win");
    EXPECT_EQ(*g_RunnerSettings.gameFile, "second.win");
    Parse("p -game");
    // Stops the test before an empty optional is dereferenced; an empty path and no path are
    // different results.
    ASSERT_TRUE(g_RunnerSettings.gameFile.has_value());
    EXPECT_EQ(*g_RunnerSettings.gameFile, "");
}

TEST(CommandLine, FlagSwitches)
{
    Parse(
        "p -trace -vmtrace -ext -oldexec -noaudio -inawindow -outputdebugstring -networkdebug "
        "-nodirectinput -wallpaper -manualvsync -software -intel -vanillaGFX -compresstextures -runTest");
    const RunnerSettings& s = g_RunnerSettings;
    EXPECT_TRUE(s.trace && s.vmTrace && s.externalCallsOff && s.codeExecutionOff && s.noAudio && s.inAWindow && s.outputDebugString &&
                s.networkDebug && s.noDirectInput && s.wallpaper);
    // The switch stores its value and also the fact that it was given.
    EXPECT_TRUE(s.manualVsync && s.manualVsyncGiven);
    EXPECT_FALSE(s.headless || s.minidumps);

    Parse("p -minidump");
    EXPECT_TRUE(g_RunnerSettings.minidumps);
    EXPECT_FALSE(g_RunnerSettings.fullMinidump);
    Parse("p -fullminidump");
    EXPECT_TRUE(g_RunnerSettings.minidumps && g_RunnerSettings.fullMinidump);

    Parse("p -multivb");
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_MULTIPLE);
    EXPECT_TRUE(g_RunnerSettings.vertexBufferMethodGiven);
    // When both are present the later switch decides the method.
    Parse("p -multivb -novb");
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, VERTEX_BUFFER_NONE);

    // Switches are case-sensitive and unknown tokens are ignored.
    Parse("p -Game x.win -NOAUDIO --noaudio noaudio");
    // -Game isn't recognised, so x.win after it is just another unknown token.
    EXPECT_FALSE(g_RunnerSettings.gameFile.has_value());
    EXPECT_FALSE(g_RunnerSettings.noAudio);
}

TEST(CommandLine, HeadlessSwitchesCollectionOff)
{
    // Turned on first so that finding it off afterwards can only come from -headless.
    GC_SetPerFrame(true);
    Parse("p -fullminidump -headless");
    EXPECT_TRUE(g_RunnerSettings.headless);
    EXPECT_TRUE(g_RunnerSettings.minidumps);
    // -headless keeps minidumps on but takes back the full kind that -fullminidump had asked for
    // earlier on the line.
    EXPECT_FALSE(g_RunnerSettings.fullMinidump);
    EXPECT_FALSE(GC_IsPerFrame());
    // The collector's state lies outside g_RunnerSettings, so it's put back by hand for later
    // tests.
    GC_SetPerFrame(true);
    GC_SetHeadless(false);
}

TEST(CommandLine, DebugOnlyWithoutAKnownGameFile)
{
    Parse("p -debug");
    EXPECT_EQ(g_RunnerSettings.debugOverlayFlags, DEBUG_OVERLAY_FPS);
    EXPECT_TRUE(g_RunnerSettings.physicsAssertReporter);

    // The game file is already known when -debug is reached, so that switch adds nothing and only
    // the audio flag is left.
    Parse("p -game g.win -debug -audiodebug");
    EXPECT_EQ(g_RunnerSettings.debugOverlayFlags, DEBUG_OVERLAY_AUDIO);
    EXPECT_FALSE(g_RunnerSettings.physicsAssertReporter);

    // data.win found beside the executable before the parse
    g_RunnerSettings = RunnerSettings{};
    g_RunnerSettings.gameFile = "/opt/game/data.win";
    // Called directly because Parse would reset the settings and lose the game file set just
    // above.
    Runner_ParseCommandLine("p -debug");
    EXPECT_EQ(g_RunnerSettings.debugOverlayFlags, 0);
}

TEST(CommandLine, EachParseClearsThePerRunFlags)
{
    Parse("p -oldexec -ext -record r -noaudio -inawindow -audiodebug -trace -wallpaper");
    // Goes around Parse, whose reset would clear every field and hide which ones the parser clears
    // itself.
    Runner_ParseCommandLine("p");
    const RunnerSettings& s = g_RunnerSettings;
    EXPECT_FALSE(s.codeExecutionOff || s.externalCallsOff || s.record || s.noAudio || s.inAWindow);
    EXPECT_EQ(s.debugOverlayFlags, 0);
    EXPECT_TRUE(s.trace && s.wallpaper);  // the others stay for the process

    // A null line clears the flags but keeps the argument list; an empty one empties it.
    Runner_ParseCommandLine("p -noaudio");
    Runner_ParseCommandLine(nullptr);
    EXPECT_FALSE(s.noAudio);
    EXPECT_EQ(g_ArgumentList.Count(), 2);
    Runner_ParseCommandLine("");
    EXPECT_EQ(g_ArgumentList.Count(), 0);
}

TEST(CommandLine, NumbersAndTheSleepMargin)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"15", 15},
                 {"-5", -5},
                 {"+7", 7},
                 {"12ms", 12},
                 {"ms", 0},
                 {"", 0},
                 {" 3", 3},
                 {"--1", 0},
                 {"99999999999", INT32_MAX},
                 {"-99999999999", INT32_MIN}};
    // Reading skips a leading space, takes one sign and stops at the first non-digit: "12ms" gives
    // 12, while "--1" gives 0 because the second dash is no digit. Values too large for 32 bits
    // stop at the nearest limit instead of wrapping.
    for (const Case& c : cases) EXPECT_EQ(CommandLine_ReadInt(c.text), c.value) << c.text;

    Timer_SetSleepMargin(10);
    // The argument is taken as a value even though it starts with a dash like a switch.
    Parse("p -sleepmargin -3");
    EXPECT_EQ(Timer_GetSleepMargin(), -3);  // not clamped
    EXPECT_TRUE(g_RunnerSettings.sleepMarginGiven);
    Timer_SetSleepMargin(10);
}

TEST(CommandLine, NoErrorsClearsDisplayErrorsUntilTheOptionsReset)
{
    // Parse doesn't reset g_GameOptions, so the flag is set here to make its clearing visible.
    g_GameOptions.displayErrors = true;
    Parse("p -noerrors");
    EXPECT_FALSE(g_GameOptions.displayErrors);
    Options_Reset();
    EXPECT_TRUE(g_GameOptions.displayErrors);
}

}  // namespace command_line_test
