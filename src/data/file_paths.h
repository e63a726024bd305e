#pragma once
// Where game files live, and the whole-file primitives every file user goes through.
//
// Two roots: the bundle, the folder of the game data file, and the save area, the folder
// $XDG_DATA_HOME/<game name> (else ~/.local/share/<game name>), created on the first write. Every
// name a script passes to a file built-in, and every game file a runner module reads or writes on
// the game's behalf, is mapped to a full path in one of them: reads look in the save area first and
// in the bundle second, writes always go to the save area.
//
// A name is first made a full path: "\" counts as "/" (scripts written for other systems use it),
// a relative name is taken from the current folder, and "." and ".." are folded. Then:
// - into the bundle: a path inside the bundle or the save area is kept; a path inside the current
//   folder is re-rooted into the bundle (bundle + the part after the current folder); otherwise it
//   is kept only when the file sandbox is off or the path is on the read list, else refused.
// - into the save area: a path inside the save area is kept; a path inside the bundle, else inside
//   the current folder, is re-rooted into the save area; otherwise it is kept only when the sandbox
//   is off or the path is on the write list, else refused. A listed path that was re-rooted prints
//   "Warning! Save location - redirected to: '%s'\n" on the debug console.
// Roots match on whole folder names ("/a/game" does not contain "/a/gamex"). A path that was kept
// or re-rooted must still lie inside the bundle or the save area once symbolic links are followed;
// one that leads out is refused. The real places of the roots themselves are taken when the roots
// are set (again whenever they are set again). A refusal gives the empty path and prints "Error! not
// allowing file operation with filename '%s'.\n" on the output console; callers treat the empty path
// as a file that does not exist. Nothing is refused while the game's "no file sandbox" option is on,
// and paths the user chose (the permitted lists) are used as they are.
//
// Permitted paths: two lists (read and write), filled by the file dialogs and the extension
// interface. A folder entry permits the folder and every path below it (case-sensitive); a file
// entry permits exactly that path, compared without regard to case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files/files.h"

// ---- roots ---------------------------------------------------------------------------------------
// Start-up: the roots of a game. The bundle is the data file's folder; the save area is the user
// data folder followed by the game name, in which "/" and "\" become "_". An empty game name, the
// names "." and "..", or no user data folder leave the save area unknown (every save mapping is
// then refused); an empty path leaves the bundle unknown.
void LoadSave_SetGame(const char* gameFilePath, const char* gameName);
// The roots with their final "/", or "" when unknown.
const std::string& LoadSave_BundleRoot();
const std::string& LoadSave_SaveRoot();
// The game's "no file sandbox" option, asked at every mapping; unset: the sandbox is on.
using FileSandboxOffQuery = bool (*)();
void LoadSave_SetSandboxOffQuery(FileSandboxOffQuery query);

// ---- permitted paths -----------------------------------------------------------------------------
enum class FileAccessList { kRead, kWrite };
// Puts a path (made a full path as above) in front of a list.
void FileAccess_AddPath(FileAccessList list, const char* path, bool folder);
// Whether an entry permits the full path.
bool FileAccess_IsListed(FileAccessList list, const std::string& path);
// The same with folder entries only.
bool FileAccess_IsUnderListedFolder(FileAccessList list, const std::string& path);

// ---- mapping -------------------------------------------------------------------------------------
// The full path of a name: "\" as "/", absolute against the current folder, "." and ".." folded,
// no trailing "/" (except for the root); "" for a null or empty name.
std::string LoadSave_FullPath(const char* name);
// The bundle and save-area paths of a name; "" for a null name (and for an empty one in the save
// area) and for a refused one.
std::string LoadSave_GetBundlePath(const char* name);
std::string LoadSave_GetSavePath(const char* name);

// ---- whole files ---------------------------------------------------------------------------------
// Reads a full path whole; false when it cannot be opened (bytes then empty).
bool LoadSave_ReadWholeFile(const std::string& path, std::string* bytes);
// Maps the name and reads it whole.
bool LoadSave_ReadBundleFile(const char* name, std::string* bytes);
bool LoadSave_ReadSaveFile(const char* name, std::string* bytes);
// Whether the full path names something that is not a folder.
bool LoadSave_FileExists(const std::string& path);
bool File_ExistsInGameFolder(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// The path a read of the name opens: the save area's file when it exists, else the bundle's when
// that exists, else "".
std::string LoadSave_FindReadPath(const char* name);
// Maps the name into the save area, creates its folders and replaces the file with the bytes
// atomically (a temporary file renamed over it), so that a failed write keeps the old file. False
// when the name is refused or the write fails; a failed write prints "Unable to write file '%s':
// %s\n" on the error console.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, size_t count);
// The same for a file written a piece at a time: Open maps the name and makes the folders (false
// for a refused name), Write appends, Commit puts the file in place whole. Until a successful
// Commit the old file stays; a failed write prints the same line as LoadSave_WriteSaveFile.
class SaveFileWriter {
public:
    bool Open(const char* name);
    bool Write(const void* bytes, size_t count);
    bool Commit();

private:
    bool Failed(const std::string& error);

    std::string path_;
    AtomicFileWriter file_;
    bool open_ = false;
};
// Maps the name into the save area and deletes that file; true on success.
bool LoadSave_DeleteSaveFile(const char* name);
// Opens a full path with a C mode text; null on failure.
std::FILE* LoadSave_OpenFile(const std::string& path, const char* mode);

// Reads a bundle file on a job worker: false at once for a null name or routine or when no job can
// be queued. The name is mapped on the calling thread; the routine runs on the worker with ok false
// (and no bytes) when the file could not be read, and must hand the bytes over to its own queue.
using LoadSaveAsyncRoutine = void (*)(bool ok, std::string bytes, void* user);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveAsyncRoutine routine, void* user);

// ---- folders -------------------------------------------------------------------------------------
// Creates the folder that holds a full path (its text up to the last "/"); nothing without one.
void File_CreateParentFolder(const std::string& path);
// Creates a folder and every missing parent; one trailing "/" is ignored. True when it exists
// afterwards; false for an empty path or a level that cannot be made.
bool FileM_CreateDirectory(const std::string& path);
