// Rollback game states: saving and loading the current room's state, the preferences encoding,
// the summary print and the reference check. The writer and the reader of the bytes live in
// rollback_state_writer.cpp and rollback_state_reader.cpp.
#include "world/rollback/rollback_state_io.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/array.h"
#include "core/console.h"
#include "core/object.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "net/rollback_session.h"
#include "script/error.h"
#include "script/random.h"
#include "script/rollback_state.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback.h"
#include "world/rollback/rollback_state_internal.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

// Packs the current room's managed instances, the last synced input and the random generator into
// one byte block, and puts such a block back. Saving and loading share g_Rollback, which supplies
// the frame number and the input and receives them again. The sections carry no tags, so the load
// and the summary must read frame, room, instances, input and random state in exactly the order
// the save wrote them. Preferences use the same value writer and reader, for a single value kept
// in a fixed-size record. The reference check only prints warnings and changes no state.
RollbackState g_Rollback;

void Rollback_SetEventParam(const RValue* value)
{
    RValue& param = g_Rollback.eventParam;
    // The root must go while param still names the object; once the value is destroyed there is
    // nothing left to unroot.
    if (RValue_GetKind(&param) == KIND_OBJECT && param.obj) GC_RemoveRoot(param.obj);
    RValue_Destroy(&param);
    if (value) {
        RValue_Copy(&param, value);
        // The collector is told about the object through this root, so every change of eventParam
        // has to come through here to keep roots added and removed in pairs.
        if (RValue_GetKind(&param) == KIND_OBJECT && param.obj) GC_AddRoot(param.obj);
    } else {
        param.i64 = 0;
        param.kind = KIND_UNDEFINED;
    }
}

void Rollback_ResetAll()
{
    // Runs before the assignment below, which would overwrite eventParam and lose the pointer
    // needed to remove its root.
    Rollback_SetEventParam(nullptr);
    g_Rollback.session.reset();
    g_Rollback = RollbackState{};
}

namespace rollback_io {

namespace {

bool Managed(const CInstance* inst)
{
    // An instance already removed or waiting to be destroyed counts as gone, so it gets neither a
    // record nor an entry in the id list.
    return inst->HasFlag(INSTANCE_FLAG_MANAGED) && !inst->HasFlag(INSTANCE_FLAG_REMOVED) &&
           !inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING);
}

}  // namespace

}  // namespace rollback_io

using namespace rollback_io;

// Both outputs are emptied first. If a record fails to write, the function returns false and
// leaves the bytes written so far in the vector, so the caller must not use them.
bool Rollback_SaveState(std::vector<uint8_t>* bytes, std::vector<int32_t>* idList)
{
    bytes->clear();
    idList->clear();
    ByteWriter out(*bytes);
    out.Put<uint64_t>(static_cast<uint64_t>(g_Rollback.currentFrame));
    out.Put<int32_t>(Room_CurrentIndex());
    std::vector<CInstance*> instances;
    if (CRoom* room = Room_Current())
        for (CInstance* inst : room->Active())
            if (Managed(inst)) instances.push_back(inst);
    std::unordered_map<int32_t, int32_t> positions;
    for (size_t i = 0; i < instances.size(); ++i) {
        // Record i and idList[i] describe the same instance, and positions is the inverse map.
        // With ids 100004 and 100009, the list is {100004, 100009} and positions maps 100009 to 1.
        positions[instances[i]->id] = static_cast<int32_t>(i);
        idList->push_back(instances[i]->id);
    }
    // Taken before the count is written, so lastInstanceBytes includes the count's four bytes as
    // well as the records.
    const size_t start = out.Size();
    out.Put<int32_t>(static_cast<int32_t>(instances.size()));
    StateWriter writer(out, &positions);
    for (CInstance* inst : instances)
        if (!writer.Instance(inst)) return false;
    g_Rollback.lastInstanceBytes = static_cast<int32_t>(out.Size() - start);
    g_Rollback.lastInstanceCount = static_cast<int32_t>(instances.size());
    const std::vector<uint8_t>& input = g_Rollback.inputs.lastSynced;
    // Appends to the same vector that out writes to, so the random state lands right after it. No
    // length is stored: a reader takes as many bytes as its own lastSynced holds.
    bytes->insert(bytes->end(), input.begin(), input.end());
    return WriteRandom(out);
}

bool Rollback_LoadState(const uint8_t* bytes, int32_t size, const int32_t* idList, int32_t idCount)
{
    // A negative size becomes an empty block, so the first Get fails and the load returns before
    // it changes anything.
    ByteReader in(bytes, static_cast<size_t>(std::max(size, 0)));
    uint64_t frame = 0;
    int32_t room = -1;
    if (!in.Get(&frame) || !in.Get(&room)) return false;
    g_Rollback.currentFrame = static_cast<int64_t>(frame);
    // Has to come before ReadInstances, which compares the destroy frames of pending instances
    // with the simulation frame.
    Run_SetSimulationFrame(static_cast<int64_t>(frame));
    if (!idList) {
        // Without the list the state's own room is entered and its managed instances all made anew.
        if (room != Room_CurrentIndex() && Room_Exists(room)) SwitchRoom(room);
        if (CRoom* current = Room_Current()) current->RemoveManagedInstances();
    }
    if (!ReadInstances(in, idList, idCount)) return false;
    std::vector<uint8_t>& input = g_Rollback.inputs.lastSynced;
    in.Bytes(input.data(), input.size());
    RandomState random;
    // The generator is changed only when all words, the index and the seed were read; a block that
    // ends early leaves it as it was.
    if (ReadRandom(in, &random)) Random_SetState(&random);
    return true;
}

// ---- preferences ------------------------------------------------------------------------------------

bool Rollback_EncodePreferences(const RValue* value, RollbackPreferences* out)
{
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    // There is no position map here, since a preferences value stands apart from any saved list of
    // instances.
    StateWriter state(writer, nullptr);
    // An encoding that does not fit the record is refused before anything is copied.
    if (!state.Value(value) || bytes.size() > kRollbackPrefsBytes) return false;
    out->size = static_cast<uint32_t>(bytes.size());
    out->set = true;
    // Clears the whole record first, so no bytes of a longer earlier value stay behind the new
    // one.
    std::memset(out->bytes, 0, sizeof out->bytes);
    std::memcpy(out->bytes, bytes.data(), bytes.size());
    return true;
}

bool Rollback_DecodeValueBytes(const uint8_t* bytes, int32_t size, RValue* out)
{
    ByteReader in(bytes, static_cast<size_t>(std::max(size, 0)));
    StateReader reader(in, nullptr, 0);
    // Value leaves the cell untouched when even the kind word is missing, so out must already hold
    // something that RValue_Destroy can take.
    out->kind = KIND_UNDEFINED;
    out->i64 = 0;
    if (reader.Value(out, nullptr)) return true;
    // A read can fail halfway, for example in the third element of an array; what was built by
    // then is released and the caller gets undefined.
    RValue_Destroy(out);
    out->i64 = 0;
    out->kind = KIND_UNDEFINED;
    return false;
}

void Rollback_DecodePreferences(const RollbackPreferences& prefs, RValue* out)
{
    out->i64 = 0;
    out->kind = KIND_UNDEFINED;
    if (!prefs.set) return;
    // The stored size is capped at the record's capacity, so the reader cannot run past
    // prefs.bytes whatever size says.
    Rollback_DecodeValueBytes(prefs.bytes, static_cast<int32_t>(std::min<uint32_t>(prefs.size, kRollbackPrefsBytes)), out);
}

// ---- summary and reference check ----------------------------------------------------------------------

void Rollback_StateSummary(const uint8_t* bytes, int32_t size)
{
    ByteReader in(bytes, static_cast<size_t>(std::max(size, 0)));
    uint64_t frame = 0;
    int32_t room = -1;
    in.Get(&frame);
    in.Get(&room);
    DebugConsole->Output("** state summary **\n");
    DebugConsole->Output("current frame: %d, current room: %d\n", static_cast<int>(frame), room);
    DebugConsole->Output("size: %d bytes\n\n", size);
    std::vector<std::unique_ptr<InstanceImage>> images;
    // The records go into free-standing images, so printing a summary leaves the room's instances
    // as they are.
    ReadImages(in, &images);
    DebugConsole->Output("number of instances: %d\n", static_cast<int>(images.size()));
    for (const auto& image : images) {
        const char* name = Object_GetName(image->objectIndex);
        DebugConsole->Output("- %s, x: %4f, y: %4f\n", name ? name : "<undefined>", image->x, image->y);
    }
    DebugConsole->Output("\n");
    DebugConsole->Output("\ninput data:\n");
    std::vector<uint8_t> input(g_Rollback.inputs.lastSynced.size());
    in.Bytes(input.data(), input.size());
    for (uint8_t b : input) DebugConsole->Output("%02x ", b);
    DebugConsole->Output("\n");
    // Zeroed, so that a block without a complete random state prints zeros for what could not be
    // read.
    RandomState random{};
    ReadRandom(in, &random);
    DebugConsole->Output("random state:\n");
    DebugConsole->Output("seed: %d\n", static_cast<int>(random.seed));
    DebugConsole->Output("index: %d\n", static_cast<int>(random.index));
    DebugConsole->Output("state: ");
    for (uint32_t w : random.words) DebugConsole->Output("%04x ", w);
    DebugConsole->Output("\n");
}

namespace {

// Walks the values below persistent managed instances with its own stack (in the order a
// depth-first walk meets them), each array and object once, warning of references to instances
// outside the room under the name of the variable that holds them.
struct ReferenceWalk {
    struct Item {
        const RValue* value;
        const char* name;
    };
    std::unordered_set<int32_t> ids;
    std::unordered_set<const void*> visited;
    std::vector<Item> stack;

    void Object(QZObjectBase* obj)
    {
        PushVariables(obj);
        while (!stack.empty()) {
            const Item item = stack.back();
            stack.pop_back();
            Value(item.value, item.name);
        }
    }

private:
    // Pushed last first, so that the first comes off the stack first.
    void PushVariables(QZObjectBase* obj)
    {
        std::vector<std::pair<int32_t, RValue*>> vars;
        CollectVariables(obj, &vars);
        for (auto it = vars.rbegin(); it != vars.rend(); ++it) stack.push_back({it->second, Code_Variable_GetName(obj, it->first)});
    }

    void Value(const RValue* v, const char* name)
    {
        switch (RValue_GetKind(v)) {
        case KIND_ARRAY:
            // Pushed from the last element down: for [a, b, c] the stack receives c, b, a and a is
            // visited first. Elements keep the name of the variable that holds the array, and the
            // visited set stops an array that contains itself from looping.
            if (v->arr && visited.insert(v->arr).second)
                for (int32_t i = v->arr->length - 1; i >= 0; --i) stack.push_back({&v->arr->items[i], name});
            break;
        case KIND_OBJECT:
            // Instances are not entered from here; Rollback_CheckReferences starts a walk of its
            // own at each persistent one.
            if (v->obj && v->obj->objectKind != OBJKIND_INSTANCE && visited.insert(v->obj).second) PushVariables(v->obj);
            break;
        case KIND_REF:
            if (!ids.count(static_cast<int32_t>(static_cast<uint32_t>(v->i64))))
                DebugConsole->Output(
                    "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by creating the "
                    "object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n",
                    name);
            break;
        default: break;
        }
    }
};

}  // namespace

void Rollback_CheckReferences()
{
    CRoom* room = Room_Current();
    if (!room) return;
    ReferenceWalk walk;
    std::vector<CInstance*> managed;
    // All ids are gathered before any walk starts; otherwise a reference to an instance later in
    // the list would be reported as missing.
    for (CInstance* inst : room->Active())
        if (Managed(inst)) {
            managed.push_back(inst);
            walk.ids.insert(inst->id);
        }
    // One walk object serves all instances, so a struct shared by two of them is searched once and
    // its warnings are not repeated.
    for (CInstance* inst : managed)
        if (inst->HasFlag(INSTANCE_FLAG_PERSISTENT)) {
            walk.visited.insert(inst);
            walk.Object(inst);
        }
}
