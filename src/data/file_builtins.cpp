// The File family: its registration in order, and the file-system built-ins (existence, delete,
// rename, copy, folders, the file search, attributes, path pieces, environment, parameters, CSV).
#include "data/file_builtins.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/ref_string.h"
#include "data/csv_grid.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "data/http_builtins.h"
#include "data/zip_extract.h"
#include "platform/files/files.h"
#include "platform/os/os.h"
#include "script/arguments.h"
#include "script/error.h"

namespace {

// The attribute bits scripts get to see; the search and file_attributes both strip all others from
// what the platform reports.
constexpr uint32_t kAttributeMask =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

const char* Name(int argc, RValue* args, int n = 0) { return Arg_GetString(argc, args, n); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The text up to the last separator (with it when `withSeparator`); npos-safe: "" without one.
std::string FolderPart(const std::string& path, bool withSeparator)
{
    // Either slash counts, whichever comes last. "a/b/c.txt" gives "a/b/" with the separator and
    // "a/b" without it.
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    return path.substr(0, withSeparator ? cut + 1 : cut);
}

// True when the name is found in either area, the bundle being asked first.
void F_FileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Name(argc, args);
    File_ResultBool(result, File_ExistsInGameFolder(name) || LoadSave_SaveFileExists(name));
}

// Only the save area is considered, so a file that exists just in the bundle gives false and
// stays.
void F_FileDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Name(argc, args);
    File_ResultBool(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name));
}

// Both names are mapped into the save area, so a bundle file cannot be renamed. When the source is
// not there, the function returns before result is written.
void F_FileRename(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* from = Name(argc, args, 0);
    if (!LoadSave_SaveFileExists(from)) return;
    const std::string to = LoadSave_GetSavePath(Name(argc, args, 1));
    // The target may name a folder that does not exist yet; it has to be made before the rename,
    // which would otherwise have nowhere to put the file.
    File_CreateParentFolder(to);
    File_ResultBool(result, Files_Rename(LoadSave_GetSavePath(from), to));
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first so that each early return below reports failure; only a completed write changes it
    // to 0.
    File_ResultReal(result, -1);
    const char* source = Name(argc, args, 0);
    const char* dest = Name(argc, args, 1);
    std::string bytes;
    // A file in the save area hides a bundle file of the same name.
    const std::string from = LoadSave_SaveFileExists(source) ? LoadSave_GetSavePath(source) : LoadSave_GetBundlePath(source);
    // The second attempt runs only when the mapped path cannot be read, and it takes the script's
    // own name instead of that path. The whole content is held in memory until it is written.
    if (!LoadSave_ReadWholeFile(from, &bytes) && !LoadSave_ReadBundleFile(source, &bytes)) {
        OutputConsole->Output("Unable to open source file %s\n", source);
        return;
    }
    if (!LoadSave_WriteSaveFile(dest, bytes.data(), bytes.size())) {
        OutputConsole->Output("Unable to open destination file %s\n", dest);
        return;
    }
    File_ResultReal(result, 0);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Name(argc, args);
    File_ResultBool(result, Files_Stat(LoadSave_GetSavePath(name)).folder || Files_Stat(LoadSave_GetBundlePath(name)).folder);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The folder is made in the save area; a name that maps to an empty path gives false without
    // touching the disk.
    const std::string path = LoadSave_GetSavePath(Name(argc, args));
    File_ResultBool(result, !path.empty() && FileM_CreateDirectory(path));
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string path = LoadSave_GetSavePath(Name(argc, args));
    // Removes the folder with all it contains. The folder test keeps a plain file of that name
    // from being deleted here, and the empty test stops a name that did not map.
    if (!path.empty() && Files_Stat(path).folder) Files_DeleteTree(path);
}

// ---- the file search -------------------------------------------------------------------------------

// Adds the entries of the folder of a mapped mask that match its last part and pass the filter.
void SearchInto(FileFindList& list, const std::string& mask, uint32_t asked)
{
    if (mask.empty()) return;
    const size_t cut = mask.find_last_of('/');
    const std::string folder = cut == 0 ? "/" : mask.substr(0, cut);
    const std::string pattern = mask.substr(cut + 1);
    std::vector<FolderEntry> entries;
    if (!Files_ListFolder(folder, &entries)) return;
    for (const FolderEntry& e : entries) {
        if (!Files_MatchName(pattern.c_str(), e.name.c_str())) continue;
        const uint32_t attributes = e.status.attributes & kAttributeMask;
        // Folders pass only if the directory bit is asked for. Files pass when no other bit is
        // asked for, else they must share at least one. Asking for 0 lists all matching files and
        // no folders; hidden plus directory lists folders and hidden files.
        const bool passes = e.status.folder ? (asked & FILE_ATTRIBUTE_DIRECTORY) != 0
                                            : (asked & ~FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & asked) != 0;
        // The same list is filled from two folders, so a name present in both is kept once, at the
        // place where it was first found.
        if (passes && std::find(list.names.begin(), list.names.end(), e.name) == list.names.end()) list.names.push_back(e.name);
    }
}

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // There is a single search state in g_Files, so starting a search discards the one in
    // progress, nested searches included.
    FileFindList& list = g_Files.find;
    list = FileFindList{};
    const char* mask = Name(argc, args, 0);
    const auto asked = static_cast<uint32_t>(Arg_GetInt32(argc, args, 1));
    // The save area goes first, so its names lead the list and the bundle adds only names not yet
    // there.
    SearchInto(list, LoadSave_GetSavePath(mask), asked);
    SearchInto(list, LoadSave_GetBundlePath(mask), asked);
    list.active = !list.names.empty();
    // Gives out entry 0 itself; F_FileFindNext advances before it reads, so the two together do
    // not repeat a name.
    File_ResultText(result, list.active ? list.names[0] : std::string());
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FileFindList& list = g_Files.find;
    std::string name;
    // Past the end name stays empty, which is how a script sees that the search is over. Without
    // an active search the index is not moved.
    if (list.active && ++list.next < list.names.size()) name = list.names[list.next];
    File_ResultText(result, name);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*) { g_Files.find = FileFindList{}; }

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Name(argc, args);
    FileStatus s = Files_Stat(LoadSave_GetSavePath(name));
    // The bundle is consulted only if the save area has no such entry; the attributes of the two
    // are not merged.
    if (!s.exists) s = Files_Stat(LoadSave_GetBundlePath(name));
    // The result is the overlap with the asked bits: asking for read-only and hidden on a file
    // that is just read-only gives the read-only bit.
    File_ResultReal(result, s.attributes & kAttributeMask & static_cast<uint32_t>(Arg_GetInt32(argc, args, 1)));
}

// ---- path pieces -----------------------------------------------------------------------------------

void F_FilenameName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string path = Name(argc, args);
    const size_t cut = path.find_last_of("/\\");
    // A path that ends in a separator has an empty name: "a/b.txt" gives "b.txt", "a/" gives "".
    File_ResultText(result, cut == std::string::npos ? path : path.substr(cut + 1));
}

// The folder part of filename_path and filename_dir: the path's own, else that of the file the
// name finds (save area, then bundle); false for a missing path (after the report).
bool FolderOf(int argc, RValue* args, const char* message, bool withSeparator, std::string* folder)
{
    // A string value may carry no text, so the kind and both pointers are checked before the
    // argument is used as a path.
    if (argc < 1 || (RValue_GetKind(&args[0]) == KIND_STRING && !(args[0].str && args[0].str->text))) {
        Error_Report("%s", message);
        return false;
    }
    const std::string path = Name(argc, args);
    // With a separator present the answer comes from the text alone and the file need not exist.
    // Only a bare name is looked up, and one found in neither area leaves folder empty while still
    // returning true.
    if (path.find_first_of("/\\") != std::string::npos) {
        *folder = FolderPart(path, withSeparator);
    } else if (!path.empty()) {
        const std::string full = LoadSave_SaveFileExists(path.c_str())   ? LoadSave_GetSavePath(path.c_str())
                                 : File_ExistsInGameFolder(path.c_str()) ? LoadSave_GetBundlePath(path.c_str())
                                                                         : std::string();
        *folder = FolderPart(full, false);
    }
    return true;
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string folder;
    if (!FolderOf(argc, args, "null string passed to filename_path", true, &folder)) return;
    // A looked-up folder arrives without its separator, so it is added here. An empty folder is
    // left empty, since "/" would mean the root.
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
    File_ResultText(result, folder);
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string folder;
    if (!FolderOf(argc, args, "null string passed to filename_dir", false, &folder)) return;
    // Cutting "a//b.txt" leaves "a/", which is trimmed to "a". The size test keeps a lone
    // separator, as trimming it would turn the root into nothing.
    if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    File_ResultText(result, folder);
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string path = Name(argc, args);
    // The cast matters because isalpha is undefined for negative char values, which bytes above
    // 127 can be. "C:\x" gives "C:", and a path without a drive gives "".
    const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    File_ResultText(result, drive ? path.substr(0, 2) : std::string());
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string path = Name(argc, args);
    const size_t dot = path.find_last_of('.');
    // The dot is part of the result, and only the last one counts: "a.tar.gz" gives ".gz".
    File_ResultText(result, dot == std::string::npos ? std::string() : path.substr(dot));
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string path = Name(argc, args, 0);
    const std::string ext = Name(argc, args, 1);
    const size_t dot = path.find_last_of('.');
    // "a.txt" with ".png" becomes "a.png", and with "" becomes "a". A name without a dot gets one
    // added if the extension lacks it, so "a" with "png" is also "a.png"; an empty extension
    // leaves such a name unchanged.
    if (dot != std::string::npos) File_ResultText(result, path.substr(0, dot) + ext);
    else if (!ext.empty() && ext[0] != '.') File_ResultText(result, path + "." + ext);
    else File_ResultText(result, path + ext);
}

// ---- environment and parameters --------------------------------------------------------------------

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string value;
    // The outcome of the lookup is not examined; the script gets whatever it leaves in value,
    // which starts out empty.
    OS_GetEnvironmentVariable(Name(argc, args), &value);
    File_ResultText(result, value);
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*) { File_ResultReal(result, Parameter_Count()); }

void F_ParameterString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string text;
    Parameter_Get(&text, Arg_GetInt32(argc, args, 0));
    File_ResultText(result, text);
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // As in F_FileCopy, -1 stands unless the end is reached. A first argument that is not a string
    // is reported, not converted to a name.
    File_ResultReal(result, -1);
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        Error_Report("load_csv - parameter should be a filename");
        return;
    }
    File_ResultReal(result, CSV_LoadToGrid(RValue_GetCString(&args[0])));
}

}  // namespace

void FileSystem_RegisterBuiltins()
{
    // The last column is the number of arguments a script call takes, so it must agree with the
    // highest index the handler reads.
    static const FileBuiltinRow kRows[] = {
        {"file_exists", F_FileExists, 1},
        {"file_delete", F_FileDelete, 1},
        {"file_rename", F_FileRename, 2},
        {"file_copy", F_FileCopy, 2},
        {"directory_exists", F_DirectoryExists, 1},
        {"directory_create", F_DirectoryCreate, 1},
        {"directory_destroy", F_DirectoryDestroy, 1},
        {"file_find_first", F_FileFindFirst, 2},
        {"file_find_next", F_FileFindNext, 0},
        {"file_find_close", F_FileFindClose, 0},
        {"file_attributes", F_FileAttributes, 2},
        {"filename_name", F_FilenameName, 1},
        {"filename_path", F_FilenamePath, 1},
        {"filename_dir", F_FilenameDir, 1},
        {"filename_drive", F_FilenameDrive, 1},
        {"filename_ext", F_FilenameExt, 1},
        {"filename_change_ext", F_FilenameChangeExt, 2},
        {"parameter_count", F_ParameterCount, 0},
        {"parameter_string", F_ParameterString, 1},
        {"environment_get_variable", F_EnvironmentGetVariable, 1},
    };
    File_AddRows(kRows);
}

void File_RegisterBuiltins()
{
    FileHandles_RegisterBuiltins();
    FileSystem_RegisterBuiltins();
    Ini_RegisterBuiltins();
    Http_RegisterBuiltins();
    Json_RegisterBuiltins();
    Zip_RegisterBuiltins();
    // load_csv has a table of its own so that it is added after all the groups above, although its
    // handler lives with the file-system ones.
    static const FileBuiltinRow kTail[] = {
        {"load_csv", F_LoadCsv, 1},
    };
    File_AddRows(kTail);
}
