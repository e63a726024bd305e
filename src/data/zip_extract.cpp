// Zip extraction over libzip, opened on the first extraction rather than linked: it brings libcrypto,
// whose loading would cost every run over a megabyte of memory.
#include "data/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/console.h"
#include "data/file_builtins.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "platform/dynlib/dynlib.h"
#include "script/arguments.h"

namespace {

// The entry points used, each the library's function of the same name.
struct ZipLibrary {
    zip_t* (*zip_open)(const char* path, int flags, int* error);
    zip_t* (*zip_open_from_source)(zip_source_t* source, int flags, zip_error_t* error);
    int (*zip_close)(zip_t* archive);
    void (*zip_discard)(zip_t* archive);
    zip_int64_t (*zip_get_num_entries)(zip_t* archive, zip_flags_t flags);
    const char* (*zip_get_name)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
    void (*zip_stat_init)(zip_stat_t* st);
    int (*zip_stat)(zip_t* archive, const char* name, zip_flags_t flags, zip_stat_t* st);
    zip_file_t* (*zip_fopen)(zip_t* archive, const char* name, zip_flags_t flags);
    zip_int64_t (*zip_fread)(zip_file_t* file, void* bytes, zip_uint64_t count);
    int (*zip_fclose)(zip_file_t* file);
    void (*zip_error_init)(zip_error_t* error);
    void (*zip_error_fini)(zip_error_t* error);
    zip_source_t* (*zip_source_buffer_create)(const void* bytes, zip_uint64_t size, int freeWhenDone, zip_error_t* error);
    void (*zip_source_free)(zip_source_t* source);
};
ZipLibrary g_zip;

// Whether the library is open (it is opened by the first call, from any thread, and stays open).
bool ZipOpened()
{
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] {
        opened = DynLib_OpenWith(
            "libzip.so.4",
            {DYNLIB_ENTRY(g_zip, zip_open), DYNLIB_ENTRY(g_zip, zip_open_from_source), DYNLIB_ENTRY(g_zip, zip_close),
             DYNLIB_ENTRY(g_zip, zip_discard), DYNLIB_ENTRY(g_zip, zip_get_num_entries), DYNLIB_ENTRY(g_zip, zip_get_name),
             DYNLIB_ENTRY(g_zip, zip_stat_init), DYNLIB_ENTRY(g_zip, zip_stat), DYNLIB_ENTRY(g_zip, zip_fopen),
             DYNLIB_ENTRY(g_zip, zip_fread), DYNLIB_ENTRY(g_zip, zip_fclose), DYNLIB_ENTRY(g_zip, zip_error_init),
             DYNLIB_ENTRY(g_zip, zip_error_fini), DYNLIB_ENTRY(g_zip, zip_source_buffer_create), DYNLIB_ENTRY(g_zip, zip_source_free)});
    });
    return opened;
}

constexpr size_t kReadStep = 65536;
constexpr size_t kMaxEntryPath = 1023;

// Whether "<target>/<name>" stays inside the target once "." and ".." are folded (and the name is
// not absolute): an archive decides its entries' names, not where they land.
bool StaysInside(const std::string& target, const char* name)
{
    if (!name || name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return false;
    const std::string root = LoadSave_FullPath(target.c_str());
    const std::string full = LoadSave_FullPath((target + "/" + name).c_str());
    if (root.empty() || full.size() <= root.size()) return false;
    return full.compare(0, root.size(), root) == 0 && (root.back() == '/' || full[root.size()] == '/');
}

// The uncompressed size of the entry of that name (ignoring case, as it is opened); 0 when unknown.
zip_uint64_t EntrySize(zip_t* archive, const char* name)
{
    zip_stat_t st;
    g_zip.zip_stat_init(&st);
    if (g_zip.zip_stat(archive, name, ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
    return st.size;
}

// Whether every entry together unpacks to no more than the limit. The directory's sizes bound what
// is written: an entry is never read past its size.
bool WithinLimit(zip_t* archive)
{
    const zip_int64_t count = g_zip.zip_get_num_entries(archive, 0);
    const uint64_t limit = Zip_TotalLimit();
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = g_zip.zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
        if (!name) continue;
        const zip_uint64_t size = EntrySize(archive, name);
        if (size > limit - total) return false;
        total += size;
    }
    return true;
}

// Copies an entry to the sink in pieces: repeated reads until its size has arrived or a read
// yields nothing (an error ends the loop as well). False when the sink refused a piece.
bool CopyEntry(zip_file_t* file, zip_uint64_t size, ZipEntrySink& sink)
{
    char step[kReadStep];
    zip_uint64_t done = 0;
    while (done < size) {
        const zip_uint64_t want = std::min<zip_uint64_t>(kReadStep, size - done);
        const zip_int64_t got = g_zip.zip_fread(file, step, want);
        if (got <= 0) break;
        if (!sink.Write(step, static_cast<size_t>(got))) return false;
        done += static_cast<zip_uint64_t>(got);
    }
    if (done < size) std::printf("read underflow detected\n");
    return true;
}

class SaveAreaSink final : public ZipEntrySink {
public:
    bool Begin(const std::string& path) override { return file_.Open(path.c_str()); }
    bool Write(const void* bytes, size_t count) override { return file_.Write(bytes, count); }
    bool End() override { return file_.Commit(); }

private:
    SaveFileWriter file_;
};

struct NameSlots {
    int32_t count = 0;
    int32_t size = 0;
    char* list = nullptr;
};

int32_t ExtractAll(zip_t* archive, const std::string& target, ZipEntrySink& sink, const NameSlots& slots)
{
    const zip_int64_t count = g_zip.zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = g_zip.zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
        if (!name) continue;
        std::string path = target + "/" + name;
        if (path.size() > kMaxEntryPath) path.resize(kMaxEntryPath);
        if (i < slots.count && slots.list && slots.size > 0) {
            char* slot = slots.list + static_cast<size_t>(i) * static_cast<size_t>(slots.size);
            std::snprintf(slot, static_cast<size_t>(slots.size), "%s", path.c_str());
        }
        const zip_uint64_t size = EntrySize(archive, name);
        if (size == 0) continue;
        zip_file_t* file = g_zip.zip_fopen(archive, name, ZIP_FL_NOCASE);
        if (!file) continue;
        const bool written = StaysInside(target, name) && sink.Begin(path) && CopyEntry(file, size, sink) && sink.End();
        g_zip.zip_fclose(file);
        if (!written) DebugConsole->Output("UNZIP: Failed to write compressed file entry :o");
    }
    return static_cast<int32_t>(count);
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 0);
    std::string archive = LoadSave_GetSavePath(name);
    if (!LoadSave_FileExists(archive)) {
        const std::string bundled = LoadSave_GetBundlePath(name);
        if (LoadSave_FileExists(bundled)) archive = bundled;
    }
    const std::string target = LoadSave_GetSavePath(Arg_GetString(argc, args, 1));
    File_ResultReal(result, Zip_Extract(archive.c_str(), target.c_str(), 0, 0, nullptr));
}

}  // namespace

void Zip_SetTotalLimit(uint64_t bytes) { g_Files.zipTotalLimit = bytes; }
uint64_t Zip_TotalLimit() { return g_Files.zipTotalLimit; }

int32_t Zip_Extract(const char* archivePath, const char* target, int32_t nameSlots, int32_t slotSize, char* nameList)
{
    int error = 0;
    zip_t* archive = archivePath && archivePath[0] && ZipOpened() ? g_zip.zip_open(archivePath, 0, &error) : nullptr;
    if (archive && !WithinLimit(archive)) {
        g_zip.zip_discard(archive);
        archive = nullptr;
    }
    if (!archive) {
        DebugConsole->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
        return 0;
    }
    SaveAreaSink sink;
    const int32_t count = ExtractAll(archive, target ? target : "", sink, NameSlots{nameSlots, slotSize, nameList});
    g_zip.zip_close(archive);
    return count;
}

int32_t Zip_ExtractFromMemory(const void* bytes, size_t size, const char* target, ZipEntrySink& sink)
{
    if (!ZipOpened()) return -1;
    zip_error_t error;
    g_zip.zip_error_init(&error);
    zip_source_t* source = g_zip.zip_source_buffer_create(bytes, size, 0, &error);
    zip_t* archive = source ? g_zip.zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    g_zip.zip_error_fini(&error);
    if (!archive) {
        if (source) g_zip.zip_source_free(source);
        return -1;
    }
    const int32_t count = WithinLimit(archive) ? ExtractAll(archive, target ? target : "", sink, NameSlots{}) : -1;
    g_zip.zip_discard(archive);
    return count;
}

void Zip_RegisterBuiltins()
{
    static const FileBuiltinRow kRows[] = {
        {"zip_unzip", F_ZipUnzip, 2},
    };
    File_AddRows(kRows);
}
