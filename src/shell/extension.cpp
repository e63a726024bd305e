// Extension packages of the "EXTN" chunk: files, functions and options.
#include "shell/extension.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <cstring>

#include "script/builtins.h"

namespace {

// Packages from this folder are read but never loaded.
constexpr const char* kInternalFolder = "QozoGames";

// A reference that yields no string becomes the empty text, so the callers never build a
// std::string from a null pointer.
std::string Text(GameFileCursor& c)
{
    const char* t = c.String();
    return t ? t : "";
}

// A list reference: a count and that many record references, all inside the file.
GameFileOffsetList ListAt(GameFileCursor& record)
{
    // A zero reference means that the record has no list. It gives the same empty list as a cursor
    // that has already failed, and the caller's loops then do nothing.
    const uint32_t ref = record.U32();
    if (!record.Ok() || ref == 0) return {};
    GameFileCursor list = record.AtFile(ref);
    return list.OffsetList();
}

// The reads follow the order of the record's fields, so none can be moved. The cursor is a copy,
// and the caller's own position stays where it was.
void ReadFunction(GameFileCursor r, CExtensionFunction& f)
{
    f.name = Text(r);
    f.id = r.I32();
    f.kind = r.I32();
    // The result type sits in the extra last slot, index 16. The loop below stores only indexes
    // under 16 and cannot overwrite it.
    f.argumentTypes[CExtensionFunction::kMaxArguments] = r.I32();
    f.externalName = Text(r);
    const uint32_t count = r.U32();
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the test.
    if (r.Ok() && uint64_t{count} * 4 > r.Remaining()) {
        r.Fail("argument count " + std::to_string(count) + " runs past the end of the file");
        return;
    }
    f.argumentCount = static_cast<int32_t>(count);
    // Types past the sixteenth are read but dropped, while argumentCount keeps the full number. A
    // record with 20 arguments therefore still says 20, and DLL_Define refuses it.
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        const int32_t type = r.I32();
        if (i < CExtensionFunction::kMaxArguments) f.argumentTypes[i] = type;
    }
    // The range check in Extension_ReadChunk passes over the internal package, so this is the test
    // that covers negative ids there as well.
    if (f.id < 0) r.Fail("extension function \"" + f.name + "\" has a negative id");
}

void ReadFile(GameFileCursor r, CExtensionFile& file)
{
    file.name = Text(r);
    file.finalFunction = Text(r);
    file.initFunction = Text(r);
    file.kind = r.I32();
    // Keeps the position of the count itself, so that a failure is raised from there and not from
    // behind it.
    GameFileCursor head = r;
    const uint32_t count = r.U32();
    if (r.Ok() && uint64_t{count} * 4 > r.Remaining()) {
        head.Fail("function count " + std::to_string(count) + " runs past the end of the file");
        return;
    }
    // The count has been checked against the bytes left, so a damaged one cannot ask for a huge
    // allocation here.
    file.functions.resize(count);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        const uint32_t ref = r.U32();
        // A zero reference leaves the default record in place, with an empty name and id 0. It
        // still counts towards the total in Extension_ReadChunk.
        if (ref != 0) ReadFunction(r.AtFile(ref), file.functions[i]);
    }
}

}  // namespace

bool Extension_ReadChunk(GameFileCursor chunk)
{
    ExtensionsState& ext = g_Shell.extensions;
    // The old tables go first, because function rows point into the packages that are about to be
    // replaced.
    Extension_Free();
    GameFileOffsetList slots = chunk.OffsetList();
    // A package's index is its slot in the chunk. Slots with a zero reference stay null, which is
    // why the walks over this table test the pointer.
    ext.packages.resize(slots.Count());
    for (uint32_t i = 0; i < slots.Count() && chunk.Ok(); ++i) {
        if (slots.Offset(i) == 0) continue;
        GameFileCursor r = slots.RecordInFile(i);
        auto p = std::make_unique<CExtensionPackage>();
        p->folder = Text(r);
        p->name = Text(r);
        p->version = Text(r);
        p->fourth = Text(r);
        GameFileOffsetList files = ListAt(r);
        GameFileOffsetList options = ListAt(r);
        p->files.resize(files.Count());
        for (uint32_t k = 0; k < files.Count() && r.Ok(); ++k)
            if (files.Offset(k) != 0) ReadFile(files.RecordInFile(k), p->files[k]);
        p->options.resize(options.Count());
        for (uint32_t k = 0; k < options.Count() && r.Ok(); ++k) {
            if (options.Offset(k) == 0) continue;
            GameFileCursor o = options.RecordInFile(k);
            p->options[k].name = Text(o);
            p->options[k].value = Text(o);
            p->options[k].kind = o.I32();
        }
        ext.packages[i] = std::move(p);
    }
    // Ids index the function table: each must lie below the number of function records, so that a
    // damaged id cannot make the table huge. The internal package takes no part in the table.
    uint64_t total = 0;
    // The internal package's records are counted too. With 3 records in the whole chunk, id 2
    // passes below and id 3 fails.
    for (auto& p : ext.packages)
        if (p)
            for (auto& file : p->files) total += file.functions.size();
    for (auto& p : ext.packages) {
        if (!p || !chunk.Ok() || p->folder == kInternalFolder) continue;
        for (auto& file : p->files)
            for (auto& f : file.functions)
                if (chunk.Ok() && static_cast<uint64_t>(f.id) >= total)
                    chunk.FailAt(chunk.Begin(), "extension function \"" + f.name + "\" has id " + std::to_string(f.id) + ", beyond the " +
                                                    std::to_string(total) + " functions of the chunk");
    }
    // The nested cursors are separate objects, so the verdict comes from the image they share,
    // after the last check has run.
    if (chunk.Image() && chunk.Image()->Failed()) {
        Extension_Free();
        return false;
    }
    return true;
}

void Extension_Load()
{
    ExtensionsState& ext = g_Shell.extensions;
    int32_t highest = 0;
    for (auto& p : ext.packages) {
        if (!p || p->folder == kInternalFolder) continue;
        for (auto& file : p->files)
            for (auto& f : file.functions) highest = std::max(highest, f.id);
    }
    // The table reaches up to the highest id, and ids nobody uses keep a default row whose call
    // kind is -1. Ids 0, 4 and 9 give 10 rows, and no functions at all still give one.
    ext.functions.assign(static_cast<size_t>(highest) + 1, ExtensionFunctionRow{});
    for (auto& p : ext.packages) {
        if (!p || p->folder == kInternalFolder) continue;
        for (auto& file : p->files) {
            const size_t dot = file.name.rfind('.');
            // Functions of script files get no row. Only the first three characters after the last
            // dot are compared.
            if (dot != std::string::npos && file.name.compare(dot + 1, 3, "mvl") == 0) continue;
            for (auto& f : file.functions) {
                f.package = p.get();
                ExtensionFunctionRow& row = ext.functions[static_cast<size_t>(f.id)];
                // Rows point straight into the package's vectors, which must not be resized while
                // the table is in use. When two functions share an id, the later one takes the
                // row.
                row.function = &f;
                row.callKind = 0;
                row.file = &file;
            }
        }
    }
    // The rows must be complete before the libraries load, since Extension_LoadLibraries looks
    // each one up by id to fill in its library entry.
    Code_Function_SetExtensionLookup(&Extension_FindFunctionId);
    Extension_LoadLibraries();
}

void Extension_Free()
{
    // Rows hold pointers into the packages, so they are dropped before the records they point to.
    g_Shell.extensions.functions.clear();
    g_Shell.extensions.packages.clear();
}

int32_t Extension_Count() { return static_cast<int32_t>(g_Shell.extensions.packages.size()); }

CExtensionPackage* Extension_Get(int32_t index)
{
    return index >= 0 && index < Extension_Count() ? g_Shell.extensions.packages[static_cast<size_t>(index)].get() : nullptr;
}

int32_t Extension_Find(const char* name)
{
    ExtensionsState& ext = g_Shell.extensions;
    if (!name) return -1;
    for (size_t i = 0; i < ext.packages.size(); ++i)
        if (ext.packages[i] && ext.packages[i]->name == name) return static_cast<int32_t>(i);
    return -1;
}

// This walk includes the internal package and script files, which Extension_Load leaves out, so an
// id found here may have no callable row.
int32_t Extension_FindFunctionId(const char* name)
{
    if (!name) return -1;
    for (auto& p : g_Shell.extensions.packages) {
        if (!p) continue;
        for (auto& file : p->files)
            for (auto& f : file.functions)
                if (f.name == name) return f.id;
    }
    return -1;
}

int32_t Extension_FunctionTableSize() { return static_cast<int32_t>(g_Shell.extensions.functions.size()); }

// The pointer is good until Extension_Load rebuilds the table or Extension_Free empties it.
ExtensionFunctionRow* Extension_FunctionRow(int32_t id)
{
    return id >= 0 && id < Extension_FunctionTableSize() ? &g_Shell.extensions.functions[static_cast<size_t>(id)] : nullptr;
}
