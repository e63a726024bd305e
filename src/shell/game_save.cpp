// The saved game: the snapshot's frame (header, globals, cameras, rooms, virtual keys), the queued
// load and the four built-ins.
#include "shell/game_save.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_log.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_paths.h"
#include "gfx/display.h"
#include "input/input_seam.h"
#include "script/builtins.h"
#include "script/global_save.h"
#include "shell/run.h"
#include "shell/shell_state.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_manager.h"
#include "world/rooms/room.h"
#include "world/rooms/room_save.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/snapshot_io.h"

namespace {

// ---- header ----------------------------------------------------------------------------------------

struct SnapshotHeader {
    int32_t gameId = 0;
    // -1 stands for no current room and is accepted on reading.
    int32_t currentRoom = -1;
    // Either one of the ROOM_SWITCH_ codes or the index of the room to change to.
    int32_t switchCode = ROOM_SWITCH_NONE;
    int32_t score = 0;
    bool showScore = false, showScoreSet = false;
    std::string captionScore;
    int32_t lives = 0;
    bool showLives = false;
    std::string captionLives;
    double health = 0;
    bool showHealth = false;
    std::string captionHealth;
    int32_t cursorSprite = -1;
    int32_t cursorFrame = 0;
    bool drawEvent = true;
};

// A caption the game set, or "" for the default one.
const char* CaptionText(const RValue& v) { return RValue_GetKind(&v) == KIND_STRING ? RValue_GetCString(&v) : ""; }

// An empty caption reads back as the default one.
void SetCaption(RValue& held, const std::string& text)
{
    // The held value is released before it is initialised again, because the initialisers start a
    // fresh value and the old string would otherwise be lost.
    RValue_Destroy(&held);
    RValue_InitUnset(&held);
    if (!text.empty()) RValue_InitString(&held, text.c_str());
}

// The fields carry no names or markers in the stream, so their order and widths here must match
// ReadHeader exactly; a field added to one must be added to the other at the same place.
void WriteHeader(SnapshotWriter& out)
{
    const BuiltinGlobalState& g = g_BuiltinState;
    out.S32(GAME_SAVE_TAG);
    out.S32(g.gameId);
    out.S32(Room_CurrentIndex());
    out.S32(Run_GetRoomSwitchCode());
    out.S32(0);  // transition_kind: transitions always read 0
    // Score and lives are stored as 32-bit whole numbers, whereas health is written as a double
    // and keeps its fraction.
    out.S32(static_cast<int32_t>(g.score));
    out.Bool(g.showScore);
    out.Bool(g.showScoreSetByGame);
    out.Text(CaptionText(g.captionScore));
    out.S32(static_cast<int32_t>(g.lives));
    out.Bool(g.showLives);
    out.Text(CaptionText(g.captionLives));
    out.F64(g.health);
    out.Bool(g.showHealth);
    out.Text(CaptionText(g.captionHealth));
    out.S32(g.cursorSprite);
    out.S32(Run_GetCursorFrame());
    out.Bool(GR_GetDrawEventEnabled());
}

// Reads all the fields in a row and looks at the reader's state once afterwards, so nothing read
// is judged until the whole header is known to be there. Only the header struct is filled; the
// running game is touched later, by ApplyHeader.
bool ReadHeader(SnapshotReader& in, SnapshotHeader* h)
{
    const int32_t tag = in.S32();
    // The Ok() test keeps the reader's own error for a snapshot too short to hold a tag, instead
    // of blaming a tag that was never read.
    if (in.Ok() && tag != GAME_SAVE_TAG) in.Fail("this is not a saved game (tag " + std::to_string(tag) + ")");
    h->gameId = in.S32();
    h->currentRoom = in.S32();
    h->switchCode = in.S32();
    // Read and dropped, to keep the following fields in step with WriteHeader.
    in.S32();  // transition_kind
    h->score = in.S32();
    h->showScore = in.Bool();
    h->showScoreSet = in.Bool();
    h->captionScore = in.Text();
    h->lives = in.S32();
    h->showLives = in.Bool();
    h->captionLives = in.Text();
    h->health = in.F64();
    h->showHealth = in.Bool();
    h->captionHealth = in.Text();
    h->cursorSprite = in.S32();
    h->cursorFrame = in.S32();
    h->drawEvent = in.Bool();
    if (!in.Ok()) return false;
    // -1 passes, -2 is refused, and 7 passes only if the game has a room 7.
    if (h->currentRoom < -1 || (h->currentRoom >= 0 && !Room_Exists(h->currentRoom))) {
        in.Fail("the current room " + std::to_string(h->currentRoom) + " does not exist");
        return false;
    }
    const int32_t code = h->switchCode;
    // Special codes and room indices share one number, so a code is accepted if it is one of the
    // four constants or names an existing room.
    const bool knownCode = code == ROOM_SWITCH_NONE || code == ROOM_SWITCH_END_GAME || code == ROOM_SWITCH_RESTART ||
                           code == ROOM_SWITCH_ABORT || Room_Exists(code);
    if (!knownCode) {
        in.Fail("the pending room change " + std::to_string(code) + " names no room");
        return false;
    }
    return true;
}

// Has no way to fail, so it may run only after every section has been read and checked. The
// current room is not set here; GameLoad_Apply hands it to GameLoad_ApplyRoomsBlock.
void ApplyHeader(const SnapshotHeader& h)
{
    BuiltinGlobalState& g = g_BuiltinState;
    g.gameId = h.gameId;
    Run_SetRoomSwitchCode(h.switchCode);
    g.score = h.score;
    g.showScore = h.showScore;
    g.showScoreSetByGame = h.showScoreSet;
    SetCaption(g.captionScore, h.captionScore);
    g.lives = h.lives;
    g.showLives = h.showLives;
    SetCaption(g.captionLives, h.captionLives);
    g.health = h.health;
    g.showHealth = h.showHealth;
    SetCaption(g.captionHealth, h.captionHealth);
    g.cursorSprite = h.cursorSprite;
    Run_SetCursorFrame(h.cursorFrame);
    GR_SetDrawEventEnabled(h.drawEvent);
}

// ---- virtual keys ------------------------------------------------------------------------------------
// Tag, count, then per key: flags and index (s16), left, top, right, bottom, width, height, the two
// reserved words, key and button (s32).

void WriteVirtualKeys(SnapshotWriter& out)
{
    out.S32(GAME_SAVE_TAG);
    out.S32(kVirtualKeySlots);
    for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
        const VirtualKey& k = *VirtualKey_Get(i);
        // Going through a signed 16-bit value loses nothing: 40000 is written as -25536, and the
        // cast to uint16_t in ReadVirtualKeys makes it 40000 again.
        out.S16(static_cast<int16_t>(k.flags));
        out.S16(static_cast<int16_t>(k.index));
        for (int32_t v : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.reserved[0], k.reserved[1], k.key, k.button}) out.S32(v);
    }
}

bool ReadVirtualKeys(SnapshotReader& in, std::vector<VirtualKey>* keys)
{
    const int32_t tag = in.S32();
    if (in.Ok() && tag != GAME_SAVE_TAG) in.Fail("the virtual-key section has the wrong tag");
    // The size of one key's record: two 16-bit and ten 32-bit fields, 44 bytes.
    const int32_t count = in.Count(2 * 2 + 10 * 4, "virtual key");
    // More keys than slots are refused, but fewer are fine: ApplyVirtualKeys resets the slots left
    // over.
    if (in.Ok() && count > kVirtualKeySlots) in.Fail("the snapshot has more virtual keys than the game has room for");
    if (!in.Ok()) return false;
    keys->resize(static_cast<size_t>(count));
    for (VirtualKey& k : *keys) {
        k.flags = static_cast<uint16_t>(in.S16());
        k.index = static_cast<uint16_t>(in.S16());
        // The same order as the list in WriteVirtualKeys; the two lists must be changed together.
        for (int32_t* v : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.reserved[0], &k.reserved[1], &k.key, &k.button})
            *v = in.S32();
    }
    return in.Ok();
}

// Overwrites every slot, so no key of the running game survives a load. With three saved keys,
// slots 0 to 2 take them and the slots from 3 on become default keys that carry their own slot
// number as index.
void ApplyVirtualKeys(const std::vector<VirtualKey>& keys)
{
    for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
        VirtualKey& k = *VirtualKey_Get(i);
        if (static_cast<size_t>(i) < keys.size()) {
            k = keys[static_cast<size_t>(i)];
        } else {
            k = VirtualKey{};
            k.index = static_cast<uint16_t>(i);
        }
    }
}

// ---- reports of the value records ----------------------------------------------------------------------
// While a snapshot is read, a damaged value record's report is kept as the refusal's reason instead
// of being raised as a script error.
std::string* g_CapturedReport = nullptr;
void CaptureReport(const char* text)
{
    // Only the first report is kept; later ones do not overwrite it.
    if (g_CapturedReport && g_CapturedReport->empty()) *g_CapturedReport = text;
}
// Redirects reports for as long as it lives and puts the earlier hook back on every way out of the
// scope. Only one may exist at a time: the destructor clears the shared pointer, so an outer
// capture would stop receiving text once an inner one ended.
struct ReportCapture {
    std::string text;
    ReportHook previous;
    ReportCapture() : previous(Report_SetHook(CaptureReport)) { g_CapturedReport = &text; }
    ~ReportCapture()
    {
        g_CapturedReport = nullptr;
        Report_SetHook(previous);
    }
};

// The cameras of the block, owned until they are applied.
struct CameraBlock {
    // Raw pointers that the destructor deletes if they are still in the list, which covers a load
    // refused after the cameras were read. A pointer that gets another owner must therefore leave
    // this list.
    std::vector<CCamera*> cameras;
    ~CameraBlock()
    {
        for (CCamera* c : cameras) delete c;
    }
};

GameSaveState& State() { return g_Shell.gameSave; }

// Replaces whatever is pending without a check. Callers test GameLoad_IsQueued first, since
// overwriting an owned index would leave its buffer with nobody to free it.
void Queue(int32_t index, bool owned)
{
    if (Debug_EventLogOpen()) Debug_LogEvent(DEBUG_EVENT_FLOW, "Load game");
    State().pendingBuffer = index;
    State().ownsPending = owned;
}

}  // namespace

// ---- the snapshot ----------------------------------------------------------------------------------------

bool GameSave_Write(IBuffer* buffer)
{
    // The section order is header, globals, cameras, rooms, virtual keys, and GameLoad_Apply reads
    // in that same order. The globals and cameras are written straight to the buffer, between
    // sections that go through the writer.
    SnapshotWriter out(buffer);
    WriteHeader(out);
    if (!Variable_Global_Serialise(*buffer)) return false;
    g_CameraManager.Serialise(buffer);
    GameSave_WriteRooms(out);
    WriteVirtualKeys(out);
    return out.Ok();
}

// Works in two phases: everything is read into local blocks, each step running only while the
// reader is still good, and then the blocks are applied one after another with no step that can
// refuse. A new section needs both a reading step in the inner scope and an applying step after
// it.
bool GameLoad_Apply(IBuffer* buffer)
{
    SnapshotHeader header;
    GlobalSaveBlock globals;
    CameraBlock cameras;
    RoomsSaveBlock rooms;
    std::vector<VirtualKey> keys;
    SnapshotReader in(buffer);
    {
        // The inner scope ends the capture before anything is applied, so reports raised while
        // applying reach the normal hook again.
        ReportCapture capture;
        std::string globalsError;
        ReadHeader(in, &header);
        if (in.Ok() && !Variable_Global_Read(in, &globals, &globalsError))
            in.Fail(globalsError.empty() ? "the global variables are damaged" : globalsError);
        if (in.Ok()) {
            // The camera code reads from the buffer itself, not through the reader. Commit passes
            // the reader's position to the buffer beforehand, and Resume takes up the buffer's
            // position afterwards.
            in.Commit();
            if (!CCameraManager::ReadSaved(buffer, &cameras.cameras)) in.Fail("the camera block is damaged");
            in.Resume();
        }
        // The rooms are read with the saved current room, which ReadHeader has already checked to
        // be -1 or an existing room.
        if (in.Ok()) GameLoad_ReadRoomsBlock(in, header.currentRoom, &rooms);
        if (in.Ok()) ReadVirtualKeys(in, &keys);
        if (!in.Ok()) {
            // A captured report follows the reader's error after a dash; without one the message
            // ends at the error itself.
            const std::string detail = capture.text.empty() ? std::string() : " - " + capture.text;
            ErrorConsole->Output("ERROR: Game load failed: %s%s\n", in.Error().c_str(), detail.c_str());
            return false;
        }
    }
    in.Commit();
    ApplyHeader(header);
    Variable_Global_Apply(globals);
    g_CameraManager.ReplaceWithSaved(cameras.cameras);
    GameLoad_ApplyRoomsBlock(rooms, header.currentRoom);
    ApplyVirtualKeys(keys);
    return true;
}

void GameLoad_ApplyPending()
{
    GameSaveState& s = State();
    if (s.pendingBuffer < 0) return;
    const int32_t index = s.pendingBuffer;
    const bool owned = s.ownsPending;
    // The queue is emptied before the load runs, so the early return below cannot leave a dead
    // entry that would block every later load.
    s.pendingBuffer = -1;
    s.ownsPending = false;
    IBuffer* buffer = Buffer_Get(index);
    // A buffer queued by game_load_buffer belongs to the script, which may have deleted it since
    // the call.
    if (!buffer) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    // Loading starts from the beginning of the buffer, wherever its position was left; after
    // game_load that is behind the bytes just written.
    if (buffer->usedSize > 0 || buffer->size > 0) buffer->Seek(0, 0);
    // The result needs no handling: a refusal has already been printed, and an owned buffer is
    // freed either way.
    GameLoad_Apply(buffer);
    if (owned) Buffer_Free(index);
}

// Buffer index 0 counts as a queued load; only negative values mean none.
bool GameLoad_IsQueued() { return State().pendingBuffer >= 0; }

// ---- built-ins ------------------------------------------------------------------------------------------

namespace {

// A starting size only: the buffer is made with BUFFER_GROW, so a larger snapshot can extend it.
constexpr int32_t kSaveBufferSize = 131072;

// Numbers are not converted to text: anything but a string gives null, which the callers report as
// a null filename.
const char* NameArgument(int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) return nullptr;
    return RValue_GetCString(&args[0]);
}

void F_GameSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = NameArgument(argc, args);
    if (!name) {
        ErrorConsole->Output("WARNING: Game save failed, null filename passed\n");
        return;
    }
    // The snapshot is built in memory first, so one that cannot be completed never reaches the
    // file.
    IBuffer buffer(kSaveBufferSize, BUFFER_GROW, 1);
    if (!GameSave_Write(&buffer)) {
        ErrorConsole->Output("ERROR: Game save failed: the snapshot could not be written\n");
        return;
    }
    if (Debug_EventLogOpen()) Debug_LogEvent(DEBUG_EVENT_FLOW, "Save game");
    // Replaces the file atomically: a failed write keeps the previous save.
    LoadSave_WriteSaveFile(name, buffer.data, static_cast<size_t>(buffer.usedSize));
}

// Writes at the buffer's current position without rewinding. Since a queued load rewinds to 0, the
// snapshot has to start there for game_load_buffer to find it.
void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    if (IBuffer* buffer = Buffer_Get(RValue_ToInt32(&args[0]))) GameSave_Write(buffer);
}

// Reads the file at once but applies it later, so changes to the file after the call do not affect
// the load. Names are looked up in the save area first, then in the game's folder.
void F_GameLoad(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = NameArgument(argc, args);
    if (!name) {
        ErrorConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    std::string path;
    if (LoadSave_SaveFileExists(name)) path = LoadSave_GetSavePath(name);
    else if (File_ExistsInGameFolder(name)) path = LoadSave_GetBundlePath(name);
    std::string bytes;
    if (path.empty() || !LoadSave_ReadWholeFile(path, &bytes)) {
        ErrorConsole->Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    buffer->WriteBytes(bytes.data(), 1, static_cast<int64_t>(bytes.size()));
    // By now the file already has its own buffer, which must be freed here because it will not be
    // queued. The load queued first wins.
    if (GameLoad_IsQueued()) {
        ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        Buffer_Free(index);
        return;
    }
    Queue(index, true);
}

// Queues the script's own buffer without copying it: its contents are read when the load is
// applied, so the script must keep it alive and unchanged until then. It is not freed afterwards.
void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = argc >= 1 ? RValue_ToInt32(&args[0]) : -1;
    if (GameLoad_IsQueued()) {
        ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return;
    }
    if (!Buffer_Get(index)) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    Queue(index, false);
}

}  // namespace

void GameSave_RegisterBuiltins()
{
    static const BuiltinRow kRows[] = {
        {"game_load", F_GameLoad, 1},
        {"game_save", F_GameSave, 1},
        {"game_save_buffer", F_GameSaveBuffer, 1},
        {"game_load_buffer", F_GameLoadBuffer, 1},
    };
    // The rows stand in the game family's order already (Game_RegisterFunctions): their routines
    // replace the placeholders there, keeping the indices.
    for (const BuiltinRow& row : kRows) {
        // A name with no entry to replace is added as a new function instead.
        if (!Code_Function_Replace(row.name, row.routine)) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
    }
}
