// The bundle and the save area: mapping names to full paths, permitted paths and whole-file reads
// and writes.
#include "data/file_paths.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/console.h"
#include "core/job_manager.h"
#include "core/utf8.h"
#include "data/files_state.h"
#include "platform/files/files.h"
#include "platform/os/os.h"

namespace {

// Whether a full path is the folder (given with its final "/") or lies below it.
bool Inside(const std::string& path, const std::string& folder)
{
    // An empty folder text means an unknown root. It would be a prefix of every path, so it has to
    // be ruled out before the prefix test.
    if (folder.empty()) return false;
    if (path.compare(0, folder.size(), folder) == 0) return true;
    // The folder itself, written without its final "/", also counts: "/a/game" has 7 characters
    // and "/a/game/" has 8, and the first 7 agree. "/a/gamex" fails both tests.
    return path.size() + 1 == folder.size() && folder.compare(0, path.size(), path) == 0;
}

// The part of a path below a folder (given with its final "/"), without a leading "/".
std::string Below(const std::string& path, const std::string& folder)
{
    // Valid only for a path that passed Inside with the same folder. The folder itself without its
    // final "/" is one character shorter than the folder text, so it gives "" instead of a substr
    // beyond the end.
    return path.size() >= folder.size() ? path.substr(folder.size()) : std::string();
}

// Empty stays empty, so an unknown folder does not turn into "/", which Inside would find in front
// of every full path.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool SandboxOff() { return g_Files.sandboxOff && g_Files.sandboxOff(); }

// The real place of a root (links followed, with its final "/"): resolved when the root is set and
// kept while it stays so, for the roots are the runner's own folders, fixed at start-up, and every
// check would otherwise follow each component of both again. A root that is set again, or that
// could not be resolved, is resolved anew.
const std::string& RealRoot(const std::string& root, ResolvedRoot& place)
{
    if (place.root != root || place.real.empty()) {
        place.root = root;
        place.real = root.empty() ? std::string() : WithSlash(Files_ResolvedPath(root));
    }
    return place.real;
}

// The real place of a path (links followed) lies inside the bundle or the save area, as those
// really are.
bool StaysInRoots(const std::string& path)
{
    const std::string real = Files_ResolvedPath(path);
    // A path whose real place cannot be found counts as outside, so Checked refuses it unless the
    // sandbox is off.
    if (real.empty()) return false;
    const std::string& bundle = RealRoot(g_Files.bundleRoot, g_Files.bundleReal);
    const std::string& save = RealRoot(g_Files.saveRoot, g_Files.saveReal);
    for (const std::string* realRoot : {&bundle, &save}) {
        // The size test leaves out an unknown root ("") and a root that resolves to "/", which
        // would otherwise contain every path.
        if (realRoot->size() > 1 && Inside(real, *realRoot)) return true;
    }
    return false;
}

// The current folder, asked of the system at most once per mapping.
class CurrentFolder {
public:
    // An empty answer counts as read too, so both the making of the full path and the later
    // re-rooting test in one mapping work from the same folder text.
    const std::string& Get()
    {
        if (!read_) value_ = OS_GetCurrentFolder();
        read_ = true;
        return value_;
    }

private:
    std::string value_;
    bool read_ = false;
};

// Prints the refusal and gives the empty path, so that a mapping can report and return in one
// expression.
std::string Refuse(const std::string& full)
{
    OutputConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
    return std::string();
}

// The result of a mapping that re-rooted or kept a path inside the roots.
std::string Checked(const std::string& out) { return SandboxOff() || StaysInRoots(out) ? out : Refuse(out); }

// The test compares text only, so the path must already be in the form LoadSave_FullPath gives. A
// folder entry "/a/b" permits "/a/b" and "/a/b/c" but not "/a/bc", because WithSlash closes the
// folder name first.
bool Matches(const FileAccessEntry& e, const std::string& path)
{
    if (e.folder) return path == e.path || Inside(path, WithSlash(e.path));
    return UTF8_CompareNoCase(path.c_str(), e.path.c_str()) == 0;
}

// Returns the list itself, not a copy: FileAccess_AddPath inserts through this reference.
std::vector<FileAccessEntry>& ListOf(FileAccessList list) { return list == FileAccessList::kRead ? g_Files.readList : g_Files.writeList; }

// The job of an asynchronous read.
struct AsyncRead {
    std::string path;
    LoadSaveAsyncRoutine routine;
    void* user;
};

// Runs on the worker and takes over the job, which is freed when this returns, after the routine
// has run. It uses only what the job carries; the mapping through g_Files was done before the job
// was queued.
void RunAsyncRead(void* argument)
{
    std::unique_ptr<AsyncRead> job(static_cast<AsyncRead*>(argument));
    std::string bytes;
    const bool ok = Files_ReadWhole(job->path, &bytes);
    job->routine(ok, std::move(bytes), job->user);
}

}  // namespace

// ---- roots ---------------------------------------------------------------------------------------

void LoadSave_SetGame(const char* gameFilePath, const char* gameName)
{
    // Cuts the path after its last "/": "/games/x/data.win" gives the bundle "/games/x/". The
    // final "/" is kept because Inside and Below rely on it.
    const std::string path = LoadSave_FullPath(gameFilePath);
    const size_t slash = path.find_last_of('/');
    g_Files.bundleRoot = (path.empty() || slash == std::string::npos) ? std::string() : path.substr(0, slash + 1);

    // With both separators replaced the name is a single folder name: "a/b" under "/h" gives
    // "/h/a_b/".
    std::string name = gameName ? gameName : "";
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    const std::string home = OS_GetUserDataFolder();
    // "." and ".." contain no separator, so the replacement misses them, yet they would put the
    // save area at the user data folder itself or above it.
    const bool usable = !name.empty() && name != "." && name != ".." && !home.empty();
    g_Files.saveRoot = usable ? WithSlash(home) + name + "/" : std::string();
    DebugConsole->Output("SavePrePend = %s\n", g_Files.saveRoot.c_str());
    // Taken anew even when a root reads as before: the folder it names may lie elsewhere now.
    g_Files.bundleReal = ResolvedRoot{};
    g_Files.saveReal = ResolvedRoot{};
    // Called for their effect: they fill the emptied records now, so later checks find the real
    // places ready. A root that cannot be resolved yet is tried again at each later check.
    RealRoot(g_Files.bundleRoot, g_Files.bundleReal);
    RealRoot(g_Files.saveRoot, g_Files.saveReal);
}

const std::string& LoadSave_BundleRoot() { return g_Files.bundleRoot; }
const std::string& LoadSave_SaveRoot() { return g_Files.saveRoot; }
void LoadSave_SetSandboxOffQuery(FileSandboxOffQuery query) { g_Files.sandboxOff = query; }

// ---- permitted paths -----------------------------------------------------------------------------

void FileAccess_AddPath(FileAccessList list, const char* path, bool folder)
{
    // The entry is stored as a full path because Matches compares text. A name that gives no full
    // path adds nothing.
    const std::string full = LoadSave_FullPath(path);
    if (full.empty()) return;
    std::vector<FileAccessEntry>& entries = ListOf(list);
    // Duplicates are kept. Both lookups ask whether any entry matches, so neither a duplicate nor
    // the order changes their answer.
    entries.insert(entries.begin(), FileAccessEntry{full, folder});
}

bool FileAccess_IsListed(FileAccessList list, const std::string& path)
{
    const std::vector<FileAccessEntry>& entries = ListOf(list);
    return std::any_of(entries.begin(), entries.end(), [&path](const FileAccessEntry& e) { return Matches(e, path); });
}

bool FileAccess_IsUnderListedFolder(FileAccessList list, const std::string& path)
{
    const std::vector<FileAccessEntry>& entries = ListOf(list);
    // File entries are passed over even when they name exactly this path.
    return std::any_of(entries.begin(), entries.end(), [&path](const FileAccessEntry& e) { return e.folder && Matches(e, path); });
}

// ---- mapping -------------------------------------------------------------------------------------

namespace {

// Works on the text alone: neither links nor the permitted lists are looked at. The caller hands
// in the current folder so that it can use the same one for re-rooting.
std::string FullPathFrom(const char* name, CurrentFolder& current)
{
    if (!name || !*name) return std::string();
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text[0] != '/') {
        std::string base = current.Get();
        // Without a current folder a relative name is taken from the bundle; with neither there is
        // no full path to give.
        if (base.empty()) base = g_Files.bundleRoot;
        if (base.empty()) return std::string();
        text = base + "/" + text;
    }
    // The parts are views into text, which must stay unchanged until they have been joined below.
    std::vector<std::string_view> parts;
    const std::string_view view(text);
    size_t start = 0;
    while (start <= view.size()) {
        size_t end = view.find('/', start);
        if (end == std::string_view::npos) end = view.size();
        const std::string_view part = view.substr(start, end - start);
        // ".." takes back the part before it and has no effect at the top. "..\x.txt" in "/home/u"
        // becomes "/home/u/../x.txt" and folds to "/home/x.txt", while "/../x" folds to "/x".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (std::string_view part : parts) full.append("/").append(part);
    return full.empty() ? "/" : full;
}

}  // namespace

std::string LoadSave_FullPath(const char* name)
{
    CurrentFolder current;
    return FullPathFrom(name, current);
}

std::string LoadSave_GetBundlePath(const char* name)
{
    CurrentFolder folder;
    const std::string full = FullPathFrom(name, folder);
    if (full.empty()) return full;
    const std::string& bundle = g_Files.bundleRoot;
    // The roots are tested before the current folder, since the one may contain the other. With
    // current folder "/a" and bundle "/a/game/", "/a/game/x" is kept here; the next test would
    // make it "/a/game/game/x".
    if (Inside(full, bundle) || Inside(full, g_Files.saveRoot)) return Checked(full);
    const std::string current = WithSlash(folder.Get());
    // With current folder "/work" and bundle "/games/x/", the name "lvl/1.txt" is first
    // "/work/lvl/1.txt" and then "/games/x/lvl/1.txt".
    if (!bundle.empty() && Inside(full, current)) return Checked(bundle + Below(full, current));
    if (SandboxOff() || FileAccess_IsListed(FileAccessList::kRead, full)) return full;
    return Refuse(full);
}

std::string LoadSave_GetSavePath(const char* name)
{
    CurrentFolder folder;
    const std::string full = FullPathFrom(name, folder);
    if (full.empty()) return full;
    const std::string& save = g_Files.saveRoot;
    // Asked before the branches because it serves twice: it lets a path outside the roots through,
    // and it decides whether a mapped path prints the warning.
    const bool listed = FileAccess_IsListed(FileAccessList::kWrite, full);
    std::string out;
    if (Inside(full, save)) {
        out = full;
    } else if (!save.empty() && Inside(full, g_Files.bundleRoot)) {
        // Only the root changes, so the folders below it are kept: bundle "/g/x/" and save area
        // "/h/x/" turn "/g/x/cfg/a.ini" into "/h/x/cfg/a.ini".
        out = save + Below(full, g_Files.bundleRoot);
    } else if (const std::string current = WithSlash(folder.Get()); !save.empty() && Inside(full, current)) {
        out = save + Below(full, current);
    } else if (SandboxOff() || listed) {
        return full;
    } else {
        return Refuse(full);
    }
    if (listed) OutputConsole->Output("Warning! Save location - redirected to: '%s'\n", out.c_str());
    return Checked(out);
}

// ---- whole files ---------------------------------------------------------------------------------

bool LoadSave_ReadWholeFile(const std::string& path, std::string* bytes)
{
    // Cleared first so that a refused name, which arrives as the empty path, does not leave the
    // caller with bytes from an earlier read.
    bytes->clear();
    return !path.empty() && Files_ReadWhole(path, bytes);
}

bool LoadSave_ReadBundleFile(const char* name, std::string* bytes) { return LoadSave_ReadWholeFile(LoadSave_GetBundlePath(name), bytes); }
bool LoadSave_ReadSaveFile(const char* name, std::string* bytes) { return LoadSave_ReadWholeFile(LoadSave_GetSavePath(name), bytes); }

bool LoadSave_FileExists(const std::string& path)
{
    const FileStatus s = Files_Stat(path);
    return s.exists && !s.folder;
}

bool File_ExistsInGameFolder(const char* name) { return LoadSave_FileExists(LoadSave_GetBundlePath(name)); }
bool LoadSave_SaveFileExists(const char* name) { return LoadSave_FileExists(LoadSave_GetSavePath(name)); }

std::string LoadSave_FindReadPath(const char* name)
{
    // A copy in the save area hides the bundle's file of the same name, so a game reads back what
    // it has written.
    if (std::string save = LoadSave_GetSavePath(name); LoadSave_FileExists(save)) return save;
    if (std::string bundle = LoadSave_GetBundlePath(name); LoadSave_FileExists(bundle)) return bundle;
    return std::string();
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, size_t count)
{
    SaveFileWriter writer;
    // The chain stops at the first step that fails. Without a Commit the old file stays in place.
    return writer.Open(name) && writer.Write(bytes, count) && writer.Commit();
}

bool SaveFileWriter::Open(const char* name)
{
    path_ = LoadSave_GetSavePath(name);
    // No message here: a refused name has already printed its line in the mapping.
    if (path_.empty()) return false;
    std::string error;
    open_ = file_.Open(path_, &error);
    if (!open_) {  // the folders of the save area are made by the first write that needs them
        File_CreateParentFolder(path_);
        open_ = file_.Open(path_, &error);
    }
    // Failed always returns false, so here and in Write and Commit the right-hand side prints the
    // error and supplies the result.
    return open_ || Failed(error);
}

bool SaveFileWriter::Write(const void* bytes, size_t count)
{
    std::string error;
    return open_ && (file_.Write(bytes, count, &error) || Failed(error));
}

bool SaveFileWriter::Commit()
{
    std::string error;
    return open_ && (file_.Commit(true, &error) || Failed(error));
}

bool SaveFileWriter::Failed(const std::string& error)
{
    // Closing the writer makes each later Write or Commit return false at once, so one failure
    // prints one line and a file with a missing piece is not committed.
    open_ = false;
    ErrorConsole->Output("Unable to write file '%s': %s\n", path_.c_str(), error.c_str());
    return false;
}

// With a save area set, a name in the bundle is re-rooted first, so the bundle's copy remains and
// LoadSave_FindReadPath finds it again.
bool LoadSave_DeleteSaveFile(const char* name) { return Files_DeleteFile(LoadSave_GetSavePath(name)); }

std::FILE* LoadSave_OpenFile(const std::string& path, const char* mode) { return Files_Open(path, mode); }

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveAsyncRoutine routine, void* user)
{
    if (!name || !routine || !g_pJobManager) return false;
    auto* job = new AsyncRead{LoadSave_GetBundlePath(name), routine, user};
    // From a successful submit on the job belongs to RunAsyncRead, which may already have freed
    // it, so it must not be touched here. It is deleted below only when it was not queued.
    if (g_pJobManager->SubmitJob(RunAsyncRead, 0, job) >= 0) return true;
    delete job;
    return false;
}

// ---- folders -------------------------------------------------------------------------------------

void File_CreateParentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // A "/" at position 0 means the parent is the root folder, which needs no making.
    if (slash != std::string::npos && slash > 0) FileM_CreateDirectory(path.substr(0, slash));
}

// Climbs by recursion to the nearest folder that exists, then creates on the way back: for
// "/h/a/b" with only "/h" present it makes "/h/a" and then "/h/a/b".
bool FileM_CreateDirectory(const std::string& path)
{
    std::string folder = path;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    // Nothing is left both for "" and for "/"; only the latter names a folder that exists.
    if (folder.empty()) return path == "/";
    if (Files_Stat(folder).folder) return true;
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return false;
    if (slash > 0 && !FileM_CreateDirectory(folder.substr(0, slash))) return false;
    return Files_CreateFolder(folder);
}
