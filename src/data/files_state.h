#pragma once
// The state of the file subsystem in one record with one reset: the roots and permitted paths of
// the file mapping, the binary and text file tables, the current file search, the open ini file,
// the temporary folder and the command-line parameters the shell hands over. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/file_paths.h"
#include "data/ini_file.h"

struct LoadSaveFile;

struct FileAccessEntry {
    std::string path;  // a full path
    bool folder;       // permits every path below it; else exactly this file
};

// Slot 0 of each file table is never handed out.
constexpr int FILE_TABLE_SLOTS = 32;

struct BinaryFileSlot {
    std::string path;  // the mapped path
    int32_t mode = 0;  // 0 read, 1 write, 2 both
    LoadSaveFile* file = nullptr;
    bool open = false;
};

enum TextFileState : int32_t { TEXT_FILE_FREE = 0, TEXT_FILE_READ = 1, TEXT_FILE_WRITE = 2 };
struct TextFileSlot {
    std::string path;
    LoadSaveFile* file = nullptr;
    int32_t state = TEXT_FILE_FREE;
};

struct FileFindList {
    std::vector<std::string> names;
    size_t next = 0;
    bool active = false;
};

// The command-line parameters, as the shell's parameter table holds them.
struct FileParameterSource {
    int (*count)() = nullptr;
    const char* (*at)(int index) = nullptr;  // null outside 0 .. count - 1
};

// The real place of a root (links followed, with its final "/"), resolved from the root as it was
// set: a root that is set again is resolved again.
struct ResolvedRoot {
    std::string root;  // the root this was resolved from
    std::string real;  // "" when it could not be resolved
};

struct FilesState {
    std::string bundleRoot;  // with its final "/", "" when unknown
    std::string saveRoot;
    ResolvedRoot bundleReal, saveReal;
    std::vector<FileAccessEntry> readList;  // newest first
    std::vector<FileAccessEntry> writeList;
    FileSandboxOffQuery sandboxOff = nullptr;

    std::array<BinaryFileSlot, FILE_TABLE_SLOTS> binary;
    std::array<TextFileSlot, FILE_TABLE_SLOTS> text;
    FileFindList find;
    std::unique_ptr<IniFile> ini;  // the one open ini file
    std::string tempFolder;        // without a final "/"
    FileParameterSource parameters;
    uint64_t zipTotalLimit = uint64_t{1} << 30;  // the most one archive unpacks to (zip_extract.h)
};
extern FilesState g_Files;

// Frees every open file without writing it, the search and the ini file, and forgets the roots,
// lists and hooks (tests, a new game).
void Files_Reset();
// Frees the binary and text tables without writing anything (registration clears them).
void Files_ClearTables();
// The shutdown step of the File family: every binary file still open is closed (written files are
// saved); text files are left as they are.
void File_Shutdown();

// The temporary folder, fixed once at start-up (FileM_InitTempDirectory) from the environment.
void FileM_InitTempDirectory();
const std::string& FileM_GetTempDirectory();

// The command-line parameters: the shell installs its table; without one the count is 0.
void Parameter_SetSource(FileParameterSource source);
int Parameter_Count();
// A copy of parameter `index`; false (out untouched) outside 0 .. count - 1.
bool Parameter_Get(std::string* out, int index);
