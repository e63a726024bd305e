#pragma once
// The operating system's folders and environment, as the file layer and the built-ins need them:
// the user data folder under which each game keeps its save area, the temporary folder, the
// process's current folder, the executable's folder and environment variables. Texts are UTF-8.
//
// Back end: platform/os/posix (XDG base directories and the POSIX environment).
#include <string>

// The folder that holds per-user application data: $XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share; "" when neither can be found. No trailing separator; not created here.
std::string OS_GetUserDataFolder();

// The temporary folder: the first absolute one of $TMPDIR, $TEMP and $TMP, else "/tmp". No
// trailing separator.
std::string OS_GetTempFolder();

// The process's current folder, queried afresh; "" when it cannot be read (for example when it
// was deleted).
std::string OS_GetCurrentFolder();

// The folder of the running program's executable (with the files the build puts beside it); ""
// when it cannot be read. No trailing separator.
std::string OS_GetExecutableFolder();

// The value of an environment variable; false (value untouched) when it is not set.
bool OS_GetEnvironmentVariable(const char* name, std::string* value);
