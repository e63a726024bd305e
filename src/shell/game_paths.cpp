// File lookups of the shell's built-ins: the save area, then the game's folder.
#include "shell/game_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/game_file.h"

namespace {

namespace fs = std::filesystem;

// A relative name that stays inside its folder.
bool StaysInside(const char* name)
{
    if (!name || !*name) return false;
    const fs::path p(name);
    if (p.is_absolute() || p.has_root_name()) return false;
    // Parts are compared whole, so "a..b.txt" passes, while "sub/../x.txt" is refused even though
    // it would resolve inside the folder.
    for (const fs::path& part : p)
        if (part == "..") return false;
    return true;
}

// Joins folder and name as plain text, so the folder must end in '/' or be empty; an empty one
// makes the lookup relative to the working folder.
std::optional<std::string> FindIn(const std::string& folder, const char* name)
{
    if (!StaysInside(name)) return std::nullopt;
    const std::string full = folder + name;
    std::error_code ec;
    // The error_code overload reports a missing or unreachable path as false instead of throwing.
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string GamePaths_SaveArea()
{
    const GameFileHeader& header = GameFile_Header();
    const std::string game = header.gameName.empty() ? "orvandel" : header.gameName;
    // A relative XDG_DATA_HOME is skipped and HOME tried next. With "/data" and a game named
    // "demo" the result is "/data/demo/".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return WithSlash(std::string(data) + "/" + game);
    if (const char* home = std::getenv("HOME"); home && *home) return WithSlash(std::string(home) + "/.local/share/" + game);
    return {};
}

std::string GamePaths_GameFolder()
{
    const std::string& path = GameFile_Path();
    if (path.empty()) return {};
    // A bare "data.win" has an empty parent path, which WithSlash leaves empty rather than turning
    // it into "/".
    return WithSlash(fs::path(path).parent_path().string());
}

std::optional<std::string> GamePaths_FindInSaveArea(const char* name)
{
    const std::string area = GamePaths_SaveArea();
    // Without this test an unknown save area would make FindIn search the working folder.
    return area.empty() ? std::nullopt : FindIn(area, name);
}

std::optional<std::string> GamePaths_FindInGameFolder(const char* name) { return FindIn(GamePaths_GameFolder(), name); }

std::optional<std::string> GamePaths_Find(const char* name)
{
    if (auto p = GamePaths_FindInSaveArea(name)) return p;
    return GamePaths_FindInGameFolder(name);
}

bool GamePaths_ReadFile(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
