// The shell's one reset: frame loop, start-up, game file, options, languages and settings back to their start.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/command_line.h"
#include "shell/game_file.h"
#include "shell/language.h"
#include "shell/options.h"
#include "shell/run.h"
#include "shell/shell_reset.h"
#include "shell/startup.h"

namespace shell_reset_test {

// The one test here dirties the shell's state through setters and globals, calls Shell_ResetState,
// then reads values back against their start values. The functions in the namespace are do-nothing
// stubs: they give the hook setters something other than null to hold.
void Trace(const char*) {}
void Callback(RunFrameCallbackContext*) {}
bool Active() { return true; }
bool Hidden() { return false; }
void Poll() {}
void PreGraphics(const char*, const char*, const char*) {}
bool Link(CodeLinkRecord*) { return false; }

}  // namespace shell_reset_test
using namespace shell_reset_test;

TEST(ShellReset, ADirtiedShellGoesBackToItsStartValues)
{
    // A reset first as well, so that state left by another test in the same process cannot colour
    // the result.
    Shell_ResetState();
    Run_SetRunning(true);
    Run_SetPaused(true);
    // Frame limiting starts out on, so its dirty value is false, unlike the switches around it.
    Run_SetFrameLimiting(false);
    Run_SetDisplayResetCountdown(3);
    Run_SetCursorFrame(7);
    Run_SetWallpaperMode(true);
    Run_SetWallpaperHiddenTest(Hidden);
    Run_SetDebugPoll(Poll);
    Run_SetFreezeWhenInactive(true);
    Run_SetWindowActiveTest(Active);
    Run_SetStageTrace(Trace);
    Run_SetFrameCallback(Callback);
    Run_SetRollbackStarted(true);
    Runner_SetGameLink(Link);
    g_RunnerSettings.headless = true;
    g_RunnerSettings.gameFile = "elsewhere.win";
    g_ArgumentList.Append("-game");
    g_GameOptions.fullscreen = true;
    Options_SetPreGraphicsInitHook(PreGraphics);
    g_Languages.entryNames.push_back("greeting");
    std::vector<uint8_t> image(64, 0);
    GameFile_OpenImage(image, GameFileLoadHooks{});
    // Without an image held here, the null check after the reset would pass without proving
    // anything.
    ASSERT_NE(GameFile_Image(), nullptr);

    Shell_ResetState();

    EXPECT_FALSE(Run_IsRunning());
    EXPECT_FALSE(Run_IsPaused());
    EXPECT_TRUE(Run_GetFrameLimiting());
    EXPECT_EQ(Run_GetDisplayResetCountdown(), 0);
    EXPECT_EQ(Run_GetCursorFrame(), 0);
    EXPECT_EQ(Run_GetFPS(), 0);
    EXPECT_EQ(Run_GetTargetFrameRate(), 60);
    EXPECT_EQ(Run_GetFrameStart(), 0);
    EXPECT_EQ(Run_GetDeltaTime(), 0);
    EXPECT_FALSE(Run_IsRollbackStarted());
    EXPECT_FALSE(Runner_RestartRequested());
    EXPECT_TRUE(Runner_CommandLine().empty());
    EXPECT_FALSE(g_RunnerSettings.headless);
    EXPECT_FALSE(g_RunnerSettings.gameFile.has_value());
    EXPECT_EQ(g_ArgumentList.Count(), 0);
    EXPECT_FALSE(g_GameOptions.fullscreen);
    // The setter hands back the hook it replaces, so passing null reads the current one:
    // PreGraphics would come back here if it had survived the reset.
    EXPECT_EQ(Options_SetPreGraphicsInitHook(nullptr), nullptr);
    EXPECT_TRUE(g_Languages.entryNames.empty());
    EXPECT_EQ(GameFile_Image(), nullptr);
    EXPECT_FALSE(GameFile_Header().present);
    EXPECT_TRUE(GameFile_Path().empty());
}
