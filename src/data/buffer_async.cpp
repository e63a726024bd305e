// Asynchronous buffer groups: the built-ins, the group state and the group's request context.
#include "data/buffer_async.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "data/request_context.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// The event number BufferAsync_OnComplete hands back together with the result map.
constexpr int32_t kAsyncSaveLoad = 72;

// The group state and the option values (only "temprloc" acts on this platform; the others are kept
// for platform save services).
struct GroupState {
    // True between buffer_async_group_begin and buffer_async_group_end. While it is set, the save
    // and load built-ins only queue; otherwise each call submits its one request at once.
    bool open = false;
    std::string name;
    // At most one of loads and saves holds requests: each built-in refuses while the other list is
    // filled. BufferAsync_Process walks from the front, so the request added last is handled
    // first.
    std::vector<BufferAsyncRequest> loads;  // newest first
    std::vector<BufferAsyncRequest> saves;  // newest first
    std::string subtitle, slotTitle, ps4TitleId, ps4Fingerprint, ps5TitleId, ps5Fingerprint;
    bool showDialog = false;
    int32_t savePadIndex = 0, saveSlotSize = 0, vitaOutOfSpace = 0, accountIndex = -1, psCreateBackup = 0;
    bool ps5NoSpaceDialog = false, ps5RetryWhenNoSpace = false;
};
// Shared by the built-ins, BufferAsync_Submit and BufferAsync_Reset. BufferAsync_Process and
// BufferAsync_OnComplete work only on their context, so a new group can be filled while earlier
// requests are still pending.
GroupState g_group;

// One submitted batch. It owns its requests, so nothing in it depends on g_group after
// BufferAsync_Submit. BufferAsync_Process and BufferAsync_OnComplete cast the base pointer to this
// type without a check, so they may be attached to no other kind of context.
struct AsyncSaveLoadContext : HTTP_REQ_CONTEXT {
    AsyncSaveLoadContext() : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_OnComplete, nullptr, nullptr, false) {}
    std::vector<BufferAsyncRequest> requests;
    std::string groupName;
    bool isSave = false;
    // Starts as success; one failed file sets it to 0 for the whole batch, and the remaining files
    // are still processed.
    int32_t status = 1;
    int32_t error = 0;
    bool fromGroup = false;
};

// A drive path ("c:\", "c:/"), a rooted one ("\", "/") or "\\?\"; names of two characters or fewer
// are always relative.
bool IsAbsolute(const std::string& name)
{
    // Also guards the name[2] access below. A drive without a slash, such as "c:save.dat", counts
    // as relative.
    if (name.size() <= 2) return false;
    return (name[1] == ':' && (name[2] == '\\' || name[2] == '/')) || name[0] == '\\' || name[0] == '/' || name.rfind("\\\\?\\", 0) == 0;
}

// Group "slot1" and name "a.sav" give "slot1/a.sav"; an absolute name, or an empty folder, leaves
// the name as it is.
std::string RequestPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || IsAbsolute(name) ? name : folder + "/" + name;
}

// Save area first, then the bundle; false when neither read.
bool ReadEither(const std::string& name, std::string* bytes)
{
    // Existence decides, not the read: a save file that exists but cannot be read gives false and
    // does not fall back to the bundle.
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), bytes);
    return LoadSave_ReadBundleFile(name.c_str(), bytes);
}

// Undoes the Buffer_AddRef of F_BufferLoadAsync, once per request. Call it for loads only, since
// saves take no reference.
void ReleaseBuffers(const std::vector<BufferAsyncRequest>& requests)
{
    for (const BufferAsyncRequest& r : requests) Buffer_ReleaseRef(r.buffer);
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 0);
    if (g_group.open) {
        Error_Report("only one buffer group at a time");
        return;
    }
    // The name later becomes a folder in the request paths, so separators are refused here.
    if (std::strpbrk(name, " \t\r\n\\/")) {
        Error_Report("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_group.open = true;
    g_group.name = name;
}

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays -1 on every early return, and also when the request only joins an open group; the id
    // then comes from the group's end.
    DS_ResultReal(result, -1);
    if (!g_group.loads.empty()) {
        Error_Report("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = Arg_GetInt32(argc, args, 0);
    const IBuffer* b = Buffer_GetOrReport(index);
    if (!b) return;
    // With usedSize 100, offset 30 and size -1 or 90, the size becomes 70; an offset of 150
    // becomes 100 and leaves 0 bytes.
    const int32_t offset = std::clamp(Arg_GetInt32(argc, args, 2), 0, b->usedSize);
    int32_t size = Arg_GetInt32(argc, args, 3);
    if (size < 0 || size > b->usedSize - offset) size = b->usedSize - offset;
    BufferAsyncRequest r;
    r.buffer = index;
    r.name = Arg_GetString(argc, args, 1);
    // The bytes are copied now, so the script may change or delete the buffer before the save
    // runs. That is why no reference is taken.
    r.bytes.assign(b->data + offset, b->data + offset + size);
    r.size = size;
    r.offset = offset;
    g_group.saves.insert(g_group.saves.begin(), std::move(r));
    // BufferAsync_Submit takes the list by value: the move empties it into the parameter, and the
    // member is cleared there.
    if (!g_group.open) DS_ResultReal(result, BufferAsync_Submit(true, std::move(g_group.saves), "default", false));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_ResultReal(result, -1);
    if (!g_group.saves.empty()) {
        Error_Report("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (!Buffer_GetOrReport(index)) return;
    // Holds the buffer until the bytes arrive. BufferAsync_OnComplete releases it, or
    // BufferAsync_Submit when it refuses the batch, or BufferAsync_Reset when the group was never
    // submitted.
    Buffer_AddRef(index);
    BufferAsyncRequest r;
    r.buffer = index;
    r.name = Arg_GetString(argc, args, 1);
    // Here offset is the place in the buffer, not in the file, and size limits the bytes copied; a
    // negative size takes the whole file.
    r.offset = Arg_GetInt32(argc, args, 2);
    r.size = Arg_GetInt32(argc, args, 3);
    g_group.loads.insert(g_group.loads.begin(), std::move(r));
    if (!g_group.open) DS_ResultReal(result, BufferAsync_Submit(false, std::move(g_group.loads), "default", false));
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DS_ResultReal(result, -1);
    if (!g_group.open) {
        Error_Report("no matching buffer_group_begin");
        return;
    }
    int32_t id = -1;
    if (!g_group.loads.empty()) id = BufferAsync_Submit(false, std::move(g_group.loads), g_group.name.c_str(), true);
    else if (!g_group.saves.empty()) id = BufferAsync_Submit(true, std::move(g_group.saves), g_group.name.c_str(), true);
    else {
        Error_Report("no content in group to save");
        return;
    }
    // A batch refused by BufferAsync_Submit gives -1 here, and the group is closed all the same.
    DS_ResultReal(result, id);
    // Only the account index and the name go back to their defaults; the other options keep their
    // values until BufferAsync_Reset.
    g_group.accountIndex = -1;
    g_group.name.clear();
    g_group.open = false;
}

void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_ResultReal(result, 0);
    const std::string option = Arg_GetString(argc, args, 0);
    // Argument 1 is read only once the option is known, because its expected kind depends on the
    // option.
    const auto text = [&] { return std::string(Arg_GetString(argc, args, 1)); };
    const auto number = [&] { return Arg_GetInt32(argc, args, 1); };
    struct TextOption {
        const char* name;
        std::string GroupState::*field;
    };
    static const TextOption kTexts[] = {
        {"subtitle", &GroupState::subtitle},           {"ps4_titleid", &GroupState::ps4TitleId},
        {"ps4_fingerprint", &GroupState::ps4Fingerprint}, {"ps5_titleid", &GroupState::ps5TitleId},
        {"ps5_fingerprint", &GroupState::ps5Fingerprint}, {"slottitle", &GroupState::slotTitle},
    };
    struct NumberOption {
        const char* name;
        int32_t GroupState::*field;
    };
    static const NumberOption kNumbers[] = {
        {"savepadindex", &GroupState::savePadIndex},         {"saveslotsize", &GroupState::saveSlotSize},
        {"vita_outofspace_msg", &GroupState::vitaOutOfSpace}, {"accountindex", &GroupState::accountIndex},
        {"ps_create_backup", &GroupState::psCreateBackup},
    };
    for (const TextOption& o : kTexts) {
        if (option != o.name) continue;
        g_group.*o.field = text();
        DS_ResultReal(result, 1);
        return;
    }
    for (const NumberOption& o : kNumbers) {
        if (option != o.name) continue;
        g_group.*o.field = number();
        return;
    }
    if (option == "showdialog") {
        g_group.showDialog = Arg_GetBool(argc, args, 1);
        DS_ResultReal(result, 1);
    } else if (option == "temprloc") {
        // Takes effect at once through the write access list; nothing is kept in the group.
        FileAccess_AddPath(FileAccessList::kWrite, text().c_str(), true);
    } else if (option == "ps5_nospace_dialog") {
        g_group.ps5NoSpaceDialog = number() != 0;
    } else if (option == "ps5_retrysavewhennospace") {
        g_group.ps5RetryWhenNoSpace = number() != 0;
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
    }
}

}  // namespace

// Turns a list of requests into a pending context and returns its id, or -1 when the loads are
// refused. It owns the requests from here on, including the buffer references of loads.
int32_t BufferAsync_Submit(bool isSave, std::vector<BufferAsyncRequest> requests, const char* groupName, bool fromGroup)
{
    // The callers moved these lists into the parameter, and a moved-from vector has no guaranteed
    // content. Clearing makes sure the next request starts from an empty list, even when this
    // batch is refused.
    g_group.loads.clear();
    g_group.saves.clear();
    if (!isSave) {
        const auto count = static_cast<int32_t>(requests.size());
        int32_t bundled = 0;
        // A single load skips the check, so it may come from either place.
        if (count > 1) {
            for (const BufferAsyncRequest& r : requests) {
                DebugConsole->Output("LOAD: checking file %s\n", r.name.c_str());
                if (File_ExistsInGameFolder(r.name.c_str())) {
                    bundled = 1;
                    break;
                }
            }
        }
        DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, bundled);
        if (bundled) {
            Error_Report("Do not mix buffer loads from bundle and savedata in one group.");
            ReleaseBuffers(requests);  // the group is dropped: its buffers may be deleted again
            return -1;
        }
    }
    auto* c = new AsyncSaveLoadContext;
    c->requests = std::move(requests);
    c->groupName = groupName ? groupName : "";
    c->isSave = isSave;
    c->fromGroup = fromGroup;
    // Set last, after the fields BufferAsync_Process reads are filled in.
    c->step = BufferAsync_Process;
    return c->id;
}

// Does the file work of a whole batch in one call, then marks the context done. A further call on
// a finished context does nothing.
void BufferAsync_Process(HTTP_REQ_CONTEXT* context)
{
    auto* c = static_cast<AsyncSaveLoadContext*>(context);
    if (c->state.load() == REQ_STATE_DONE) return;
    if (c->isSave) {
        const std::string folder = LoadSave_GetSavePath(c->groupName.c_str());
        for (const BufferAsyncRequest& r : c->requests) {
            const std::string path = RequestPath(folder, r.name);
            if (!LoadSave_WriteSaveFile(path.c_str(), r.bytes.data(), r.bytes.size())) c->status = 0;
        }
    } else {
        for (const BufferAsyncRequest& r : c->requests) {
            std::string bytes;
            // For group "slot1" and name "a.sav" the order is "slot1/a.sav" in the save area, then
            // in the bundle, then plain "a.sav" in both.
            if (!ReadEither(RequestPath(c->groupName, r.name), &bytes) && !ReadEither(r.name, &bytes)) {
                c->status = 0;
                continue;
            }
            IBuffer* b = Buffer_Get(r.buffer);
            // The buffer is looked up again by index because time has passed since the request.
            // The size limit keeps the cast to int32_t in range.
            if (b && !bytes.empty() && bytes.size() <= static_cast<size_t>(INT32_MAX - 4096))
                Buffer_CopyMemoryToBuffer(b, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), 0, r.size,
                                          r.offset, true, false, false);
        }
    }
    // The release store comes after the copied bytes and the status, so a thread that sees the
    // done state through an acquire load sees those too.
    c->state.store(REQ_STATE_DONE, std::memory_order_release);
}

// Gives up the references of loads, finished or failed, and builds the map for the script. Its
// "id" equals the value BufferAsync_Submit returned, which lets the script match the result to its
// call.
int32_t BufferAsync_OnComplete(HTTP_REQ_CONTEXT* context, void*, int32_t* map)
{
    auto* c = static_cast<AsyncSaveLoadContext*>(context);
    if (!c->isSave) ReleaseBuffers(c->requests);
    *map = DsMap_CreateWithEntries({{"id", static_cast<double>(c->id)},
                                    {"status", c->status == 1 ? 1.0 : 0.0},
                                    {"error", static_cast<double>(c->error)}});
    return kAsyncSaveLoad;
}

// Drops the open group and returns every option to its default. Batches already submitted are not
// touched; they keep their own requests and references.
void BufferAsync_Reset()
{
    // Loads still waiting in an open group let go of the buffers that are still there.
    for (const BufferAsyncRequest& r : g_group.loads)
        if (Buffer_Get(r.buffer)) Buffer_ReleaseRef(r.buffer);
    g_group = GroupState{};
}
// It is -1 unless the "accountindex" option was set since the last completed group end or reset.
int32_t BufferAsync_AccountIndex() { return g_group.accountIndex; }

// The number after each function matches the arguments it reads: buffer_load_async reads indices 0
// to 3 and registers 4. Change both together.
void BufferAsync_RegisterBuiltins()
{
    Code_Function_Add("buffer_save_async", F_BufferSaveAsync, 4, false);
    Code_Function_Add("buffer_load_async", F_BufferLoadAsync, 4, false);
    Code_Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, false);
    Code_Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0, false);
    Code_Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2, false);
}
