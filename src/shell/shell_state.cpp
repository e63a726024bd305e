// The shell's state record, the public names of its members, and the one reset of the shell.
#include "shell/shell_state.h"

ShellState g_Shell;

// The public names of record members, for tests and the game.
ArgumentList& g_ArgumentList = g_Shell.commandLine.arguments;
RunnerSettings& g_RunnerSettings = g_Shell.commandLine.settings;
GameOptions& g_GameOptions = g_Shell.options.options;
LanguageTables& g_Languages = g_Shell.languages;

void Shell_ResetState()
{
    // Every member owns what it holds: assigning the start values frees it.
    Wallpaper_Reset();
    g_Shell.gameSave = GameSaveState{};  // a queued buffer goes with the buffer table
    g_Shell.platform = PlatformBuiltinState{};
    g_Shell.run = RunState{};
    g_Shell.runner = RunnerState{};
    g_Shell.gameFileCode = GameFileCodeState{};
    g_Shell.gameFile = GameFileState{};
    External_Reset();
    g_Shell.extensions = ExtensionsState{};
    g_Shell.languages = LanguageTables{};
    g_Shell.options = OptionsState{};
    g_Shell.commandLine = CommandLineState{};
}
