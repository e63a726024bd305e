// The debugger link's sub-commands: the status, the live state and the container pages.
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/variable_names.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "gfx/display.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/debug_info.h"
#include "script/profiler.h"
#include "script/vm_buffer.h"
#include "script/vm.h"
#include "shell/debug_link.h"
#include "shell/debug_link_internal.h"
#include "shell/run.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"

namespace {

// Stands in the reply where an id, a size or a count would be: no such buffer in Buffers, no call
// stack wanted in WriteCallStack, and a self or other that is not an instance in WriteSelfOrOther.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int32_t kPageSize = 50;
// Bytes in one block of a buffer's data. Requests name a block and not a byte, so block 3 starts
// at byte 3072.
constexpr int32_t kBufferBlock = 1024;

// ---- records -----------------------------------------------------------------------------------

}  // namespace

// Writes the kind word and then a payload whose size depends on the kind, so the reader must look
// at the kind to know how far to read. Kinds without a case, such as unset and undefined, are the
// kind word alone.
void DebugLink_WriteValue(DebugWriter& out, const RValue* v)
{
    out.U32(v->kind);
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: out.F64(v->real); break;
        case KIND_STRING: out.Text(v->str ? v->str->text : nullptr); break;  // "<null>" without a text
        case KIND_ARRAY:
            // The address is remembered only while the game is paused. SentHandle later accepts
            // just these addresses, so a value sent while the game runs cannot be followed.
            if (v->arr && g_DebugLink.paused) g_DebugLink.sentHandles.insert(reinterpret_cast<uintptr_t>(v->arr));
            out.U64(static_cast<uint64_t>(v->i64));
            break;
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: out.U64(static_cast<uint64_t>(v->i64)); break;
        case KIND_OBJECT: {
            const auto* object = v->obj;
            if (object && g_DebugLink.paused) g_DebugLink.sentHandles.insert(reinterpret_cast<uintptr_t>(object));
            out.U64(reinterpret_cast<uintptr_t>(object));
            // A null object is still written in full, as address 0 and object kind 0, so the
            // payload keeps its size.
            out.I32(object ? object->objectKind : 0);
            break;
        }
        case KIND_INT32: out.I32(v->i32); break;
        default: break;
    }
}

// The total, then how many elements this page holds: from a negative start the whole container
// when it holds at most 50, else none (the debugger then asks page by page); from a start, at most
// 50 (negative past the end).
int32_t DebugLink_WritePageCounts(DebugWriter& out, int32_t total, int32_t* start)
{
    // The total goes out whatever the page holds, so the debugger can tell an empty container from
    // one that is too large to send at once.
    out.U32(static_cast<uint32_t>(total));
    int32_t count;
    if (*start < 0) {
        *start = 0;
        // A total of 50 gives 50, and a total of 51 gives 0. `*start` is already 0 here, so the
        // caller can index from it in both cases.
        count = total <= kPageSize ? total : 0;
    } else {
        // This is the smaller of the remainder and 50. With a total of 120, start 50 leaves 70 and
        // gives 50, start 100 gives 20, and start 130 gives -10, so callers must loop with a
        // signed count.
        count = total - *start < kPageSize + 1 ? total - *start : kPageSize;
    }
    out.I32(count);
    return count;
}

namespace {

void WriteValue(DebugWriter& out, const RValue* v) { DebugLink_WriteValue(out, v); }

// Bytes the allocator reports as in use, less what belongs to the debugger link itself and less
// the pools, which are reported as their own number. The result is cut to 32 bits.
uint32_t MemoryInUse(uint64_t poolBytes)
{
    const struct mallinfo2 info = mallinfo2();
    // The reply's capacity is subtracted and not its length, because the whole allocation counts
    // as in use even when it is partly filled.
    const uint64_t own = g_DebugLink.reply.bytes.capacity() + 65536 + kDebugConsoleTextSize;
    return static_cast<uint32_t>(static_cast<uint64_t>(info.uordblks) - own - poolBytes);
}

uint64_t PoolBytes() { return static_cast<uint64_t>(MemoryManager_GetPoolBytes() + RValueCellPool_GetBytes()); }

void WriteConsoleText(DebugWriter& out) { out.Text(Debug_TakeConsoleText()); }

// ---- sub-commands ------------------------------------------------------------------------------

void Status(DebugWriter& out, DebugReader& in)
{
    DebugLinkState& s = g_DebugLink;
    // Returned unchanged after the paused word.
    const uint32_t echo = in.U32();
    const int32_t flags = in.I32();
    out.U32(s.paused ? 1 : 0);
    out.U32(echo);
    // The two protocols differ in layout here and again below: the extended one sends a count, the
    // frame samples and the current rate, the other a single averaged rate.
    if (Debug_ExtendedProtocol()) {
        out.U32(static_cast<uint32_t>(s.frameSamples.size()));
        for (float f : s.frameSamples) out.F32(f);
        out.I32(Run_GetFPS());
        // Clearing here means that each sample is reported in one status reply only.
        s.frameSamples.clear();
    } else {
        // The mean of the rates summed since the previous status, cut to a whole number: a sum of
        // 179 over 3 samples gives 59. Without samples it is 0, which also avoids dividing by
        // zero.
        out.I32(s.fpsCount > 0 ? static_cast<int32_t>(s.fpsSum / static_cast<float>(s.fpsCount)) : 0);
        s.fpsSum = 0;
        s.fpsCount = 0;
    }
    // Read once and used for both numbers, so that the memory figure and the pool figure below
    // describe the same moment.
    const uint64_t pool = PoolBytes();
    out.U32(MemoryInUse(pool));
    out.U64(pool);
    if (Debug_ExtendedProtocol()) {
        const std::vector<DebugEventLine> events = Debug_TakeEventLog();
        out.U16(static_cast<uint16_t>(events.size()));
        for (const DebugEventLine& e : events) {
            out.U16(e.kind);
            out.Text(e.text);
        }
    }
    WriteConsoleText(out);
    // Bit 1 can only switch the profiler on; a request without it leaves the profiler as it was.
    if (flags & 1) Profiler::SetEnabled(true);
    // Unlike the profiler bit, this one is applied both ways on each status request: with bit 2
    // frame limiting is off, without it limiting is on again.
    Run_SetFrameLimiting(!(flags & 2));
    // Appends straight to the reply's bytes, so it has to stay at the point where the profiler
    // data belongs, the end of the reply.
    Profiler::WriteToDebugger(out.bytes);
}

// The instance's own variables: by id below the name limit (the names the description sent),
// else -1 and the name.
void WriteInstanceVariables(DebugWriter& out, CInstance* inst)
{
    // The count is not known before the walk because unset slots are skipped, so its place is
    // reserved now and patched at the end.
    const size_t countAt = out.Placeholder();
    if (!inst->varMap) return;
    uint32_t n = 0;
    for (const auto& e : *inst->varMap) {
        const auto* v = static_cast<const RValue*>(e.value);
        if (RValue_GetKind(v) == KIND_UNSET) continue;
        // With a limit of 500, key 499 is sent as the number alone and key 500 as -1 followed by
        // its name.
        if (e.key < g_DebugLink.nameLimit) {
            out.I32(e.key);
        } else {
            out.I32(-1);
            out.Text(Code_Variable_GetName(inst, e.key));
        }
        WriteValue(out, v);
        ++n;
    }
    out.Patch(countAt, n);
}

// The physics fields of the record, read as scripts read them; a getter that fails gives 0.
struct PhysicsField {
    const char* name;
    bool real;  // float32, else uint32
};
// The order of this table is the order in the reply, and the `real` column decides how the four
// bytes of a field are read. Changing either changes the layout for the debugger.
constexpr PhysicsField kPhysicsFields[] = {
    {"phy_active", false},         {"phy_fixed_rotation", false},   {"phy_angular_velocity", true}, {"phy_linear_velocity_x", true},
    {"phy_linear_velocity_y", true}, {"phy_speed_x", true},           {"phy_speed_y", true},          {"phy_position_x", true},
    {"phy_position_y", true},      {"phy_rotation", true},          {"phy_bullet", false},          {"phy_com_x", true},
    {"phy_com_y", true},           {"phy_dynamic", false},          {"phy_kinematic", false},       {"phy_inertia", true},
    {"phy_mass", true},            {"phy_sleeping", false},
};

// An instance without a physics body still gets a zero for each field, so what follows in the
// record stays at the same distance.
void WritePhysics(DebugWriter& out, CInstance* inst)
{
    for (const PhysicsField& f : kPhysicsFields) {
        double value = 0;
        if (inst->physics_body) {
            RValue v{};
            const int32_t id = Variable_BuiltIn_Find(f.name);
            // The value is taken only when the name is known, the getter succeeds and the result
            // is a real; otherwise the 0 set above stays.
            if (id >= 0 && Variable_BuiltIn_Get(inst, id, 0, &v) && RValue_GetKind(&v) == KIND_REAL) value = v.real;
            RValue_Destroy(&v);
        }
        // The other fields pass through a signed integer first, since converting a negative
        // floating-point value directly to an unsigned type is undefined in C++.
        if (f.real) out.F32(static_cast<float>(value));
        else out.U32(static_cast<uint32_t>(static_cast<int32_t>(value)));
    }
}

uint32_t FlagBit(const CInstance* inst, uint32_t bit) { return inst->HasFlag(bit) ? 1 : 0; }

// Writes one instance as a row of values without names or tags, used by Instances and by
// WriteStopPlace. The reader finds fields by position alone, so absent parts are filled with
// defaults and not left out, and the variable-length parts come last.
void WriteInstance(DebugWriter& out, CInstance* inst)
{
    out.I32(inst->id);
    out.I32(inst->objectIndex);
    for (float f : {inst->x, inst->y, inst->direction, inst->friction, inst->gravity, inst->gravity_direction, inst->hspeed, inst->vspeed,
                    inst->speed, inst->xprevious, inst->yprevious})
        out.F32(f);
    out.I32(inst->sprite_index);
    out.F32(inst->image_alpha);
    out.F32(inst->image_angle);
    out.U32(inst->image_blend);
    out.F32(inst->GetImageIndex());
    out.I32(static_cast<int32_t>(inst->GetImageNumber()));
    out.F32(inst->image_speed);
    out.F32(inst->image_xscale);
    out.F32(inst->image_yscale);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) out.I32(inst->GetAlarm(i));
    // The path and timeline fields live in a separate record that an instance may lack. `r` then
    // refers to an empty local record, so it is a valid reference either way; the index fields go
    // out as -1 and the path values as 0.
    const PathTimelineRecord* record = inst->path_timeline;
    const PathTimelineRecord none{};
    const PathTimelineRecord& r = record ? *record : none;
    out.I32(record ? r.path_index : -1);
    out.F32(record ? r.path_position : 0);
    out.F32(record ? r.path_positionprevious : 0);
    out.I32(record ? r.path_endaction : 0);
    out.F32(record ? r.path_scale : 0);
    out.F32(record ? r.path_speed : 0);
    out.F32(record ? r.path_orientation : 0);
    out.F32(inst->xstart);
    out.F32(inst->ystart);
    out.U32(FlagBit(inst, INSTANCE_FLAG_PERSISTENT));
    out.F32(inst->depth);
    out.U32(FlagBit(inst, INSTANCE_FLAG_VISIBLE));
    out.I32(inst->mask_index);
    out.U32(FlagBit(inst, INSTANCE_FLAG_SOLID));
    // Has to run before the four edges are read, so that they match the instance's current
    // position and shape.
    inst->EnsureBoundingBox();
    for (float f : {inst->bbox_top, inst->bbox_bottom, inst->bbox_left, inst->bbox_right}) out.F32(f);
    InstanceSpriteInfo sprite;
    const bool hasSprite = Instance_GetSprite(inst->sprite_index, &sprite);
    // Sizes and offsets are scaled and keep the sign of the scale: a sprite 32 wide with
    // image_xscale -2 is sent as -64. Without a sprite all four are 0.
    out.F32(hasSprite ? static_cast<float>(sprite.width) * inst->image_xscale : 0);
    out.F32(hasSprite ? static_cast<float>(sprite.height) * inst->image_yscale : 0);
    out.F32(hasSprite ? static_cast<float>(sprite.xoffset) * inst->image_xscale : 0);
    out.F32(hasSprite ? static_cast<float>(sprite.yoffset) * inst->image_yscale : 0);
    WritePhysics(out, inst);
    // The timeline fields come from the same optional record as the path, but here the speed and
    // position default to -1 as well.
    out.I32(record ? r.timeline_index : -1);
    out.U32(FlagBit(inst, INSTANCE_FLAG_TIMELINE_RUNNING));
    out.F32(record ? r.timeline_speed : -1);
    out.F32(record ? r.timeline_position : -1);
    out.U32(FlagBit(inst, INSTANCE_FLAG_TIMELINE_LOOP));
    // Present in the extended protocol only, so the values after it move by four bytes between the
    // two protocols.
    if (Debug_ExtendedProtocol()) out.F32(inst->HasFlag(INSTANCE_FLAG_ON_LAYER) ? static_cast<float>(inst->layer) : -1.0f);
    // Sent as a value and not as a bare address, so that during a pause WriteValue records the
    // object and the debugger can ask for its members with the struct command. The value only
    // borrows the object, hence no RValue_Destroy.
    RValue sequence{};
    sequence.kind = KIND_UNDEFINED;
    if (inst->sequence_instance) {
        sequence.kind = KIND_OBJECT;
        sequence.obj = inst->sequence_instance;
    }
    WriteValue(out, &sequence);
    WriteInstanceVariables(out, inst);
}

void Instances(DebugWriter& out, DebugReader& in)
{
    DebugLink_Batch(out, in.U32(), [&] {
        const int32_t id = in.I32();
        // Tested after the read and before any write, so a request that ends early adds no
        // half-filled entry.
        if (in.failed) return false;
        out.I32(id);
        // Negative ids are answered as not found without a lookup.
        CInstance* inst = id >= 0 ? Instance_FindById(id) : nullptr;
        out.U32(inst ? 1 : 0);
        if (inst) WriteInstance(out, inst);
        return true;
    });
}

// Structs and arrays: only addresses the link sent during the current pause are followed; any
// other is answered as null (an empty array) with a line on the debug console, so that no address
// the debugger makes up is ever read.
template <typename T>
T* SentHandle(uint64_t address, const char* what)
{
    // A null address is an ordinary value in a reply, so it is answered without a console line.
    if (address == 0) return nullptr;
    if (g_DebugLink.sentHandles.count(static_cast<uintptr_t>(address))) return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
    DebugConsole->Output("Debugger: %s address %llx was not sent in this pause, ignored\n", what, static_cast<unsigned long long>(address));
    return nullptr;
}

// The object's members, then its prototypes' (not the shared prototype of instances, nor
// methods), each by name, read as scripts read them (a property gives its getter's value).
void WriteStructMembers(DebugWriter& out, QZObjectBase* object)
{
    const size_t countAt = out.Placeholder();
    uint32_t n = 0;
    // The object's own members come before those of its prototypes. Names are not compared between
    // levels, so a member that hides a prototype's member of the same name is sent first and the
    // hidden one after it.
    for (QZObjectBase* o = object; o; o = o->prototype) {
        // Skips this level but goes on along the chain, so prototypes behind it are still listed.
        if (o == CInstance::SharedPrototype() || (o->className && std::strcmp(o->className, "[[Method]]") == 0)) continue;
        if (!o->varMap) continue;
        for (const auto& e : *o->varMap) {
            const auto* cell = static_cast<const RValue*>(e.value);
            if (RValue_GetKind(cell) == KIND_UNSET) continue;
            out.Text(Code_Variable_GetName(o, e.key));
            // An undefined cell is sent as it stands; others go through GetVarRef on the level
            // that holds them, which is where a property turns into its getter's value.
            WriteValue(out, RValue_GetKind(cell) == KIND_UNDEFINED ? cell : o->GetVarRef(e.key));
            ++n;
        }
    }
    out.Patch(countAt, n);
}

void Structs(DebugWriter& out, DebugReader& in)
{
    DebugLink_Batch(out, in.U32(), [&] {
        const uint64_t address = in.U64();
        if (in.failed) return false;
        out.U64(address);
        QZObjectBase* object = SentHandle<QZObjectBase>(address, "struct");
        // Members follow only after a 1. The address written before it lets the debugger match the
        // answer to its request.
        out.U32(object ? 1 : 0);
        if (object) WriteStructMembers(out, object);
        return true;
    });
}

void Arrays(DebugWriter& out, DebugReader& in)
{
    DebugLink_Batch(out, in.U32(), [&] {
        // Each request is an address and a 32-bit number; the number is read only to reach the
        // next request and does not affect the answer.
        const uint64_t address = in.U64();
        (void)in.I32();
        if (in.failed) return false;
        out.U64(address);
        const RefDynamicArrayOfRValue* array = SentHandle<RefDynamicArrayOfRValue>(address, "array");
        // A null, refused or empty array has length 0, which keeps the loop below from touching
        // `items`.
        const uint32_t n = array && array->items ? static_cast<uint32_t>(array->length) : 0;
        out.U32(n);
        out.U32(0);
        out.U32(n);
        // The elements are all sent, without pages. Nested arrays and structs are recorded by
        // WriteValue as they go out, so the debugger can descend one level per request.
        for (uint32_t i = 0; i < n; ++i) WriteValue(out, &array->items[i]);
        return true;
    });
}

void Watches(DebugWriter& out, DebugReader& in)
{
    // The requested number of watches; the reply carries the number really answered, which is
    // smaller when the packet ends early.
    const uint32_t count = in.U32();
    const size_t countAt = out.Placeholder();
    uint32_t done = 0;
    for (; done < count; ++done) {
        const uint32_t id = in.U32();
        // Nothing has been written for this watch yet, so it is left out of the count.
        if (in.failed) break;
        RValue result{};
        // Code that sets no result is therefore reported as undefined.
        result.kind = KIND_UNDEFINED;
        // Takes the watch's code from the packet, so this call also moves the reader on to the
        // next watch.
        Debug_RunPacketCode(in, &result);
        out.U32(id);
        WriteValue(out, &result);
        // Comes after the write, because the value may own the text or object being written.
        RValue_Destroy(&result);
        // The packet broke off inside this watch's code, but its id and value are already in the
        // reply, so it is counted before stopping. If the second of three watches breaks off, two
        // entries are written and the count is 2.
        if (in.failed) {
            ++done;
            break;
        }
    }
    out.Patch(countAt, done);
}

// Six table lengths without labels; the order is part of the reply's layout.
void DsSizes(DebugWriter& out)
{
    out.I32(g_DS.lists.Length());
    out.I32(g_DS.stacks.Length());
    out.I32(g_DS.maps.Length());
    out.I32(g_DS.queues.Length());
    out.I32(g_DS.priorities.Length());
    out.I32(g_DS.grids.Length());
}

void RoomInstances(DebugWriter& out, bool on)
{
    const size_t countAt = out.Placeholder();
    // With the list switched off only the reserved count is in the reply, so the layout stays the
    // same.
    if (!on) return;
    uint32_t n = 0;
    for (CInstance* inst : Room_ActiveInstances()) {
        out.I32(inst->id);
        out.I32(inst->objectIndex);
        ++n;
    }
    out.Patch(countAt, n);
}

// Self or other: an instance by its id, any other object as a struct value (unset without one).
void WriteSelfOrOther(DebugWriter& out, QZObjectBase* object)
{
    // The kind is tested before the cast, as only an object of the instance kind may be read as a
    // CInstance.
    if (object && object->objectKind == OBJKIND_INSTANCE) {
        out.U32(static_cast<uint32_t>(static_cast<CInstance*>(object)->id));
        return;
    }
    // This marker tells the reader that a value follows in place of an instance id.
    out.U32(kMissing);
    RValue v{};
    v.kind = KIND_UNSET;
    if (object) {
        v.kind = KIND_OBJECT;
        v.obj = object;
    }
    WriteValue(out, &v);
}

// An object's variables by slot key (locals objects and call frames).
void WriteLocals(DebugWriter& out, const QZObjectBase* object, bool on)
{
    const size_t countAt = out.Placeholder();
    // Covers both a list that was not asked for and a frame without locals; the reader sees the
    // same reserved count in either case.
    if (!on || !object || !object->varMap) return;
    uint32_t n = 0;
    for (const auto& e : *object->varMap) {
        if (VM_IsVacantLocal(static_cast<const RValue*>(e.value))) continue;  // no variable of this run
        // Only the key is sent, so the debugger has to know the names of the slots itself.
        out.I32(e.key);
        WriteValue(out, static_cast<const RValue*>(e.value));
        ++n;
    }
    out.Patch(countAt, n);
}

void WriteGlobals(DebugWriter& out, bool on)
{
    const size_t countAt = out.Placeholder();
    if (!on || !g_pGlobalObject || !g_pGlobalObject->varMap) return;
    uint32_t n = 0;
    for (const auto& e : *g_pGlobalObject->varMap) {
        const auto* v = static_cast<const RValue*>(e.value);
        // Keys below 100000 are left out, and the rest are sent less that base: key 100007 goes
        // out as 7.
        if (e.key < 100000 || RValue_GetKind(v) == KIND_UNSET) continue;
        // Methods and containers held in globals are left out, and `n` counts only what is
        // written.
        if (RValue_GetKind(v) == KIND_OBJECT && v->obj && (v->obj->objectKind == OBJKIND_METHOD || v->obj->objectKind == OBJKIND_CONTAINER))
            continue;
        out.I32(e.key - 100000);
        WriteValue(out, v);
        ++n;
    }
    out.Patch(countAt, n);
}

void WriteArguments(DebugWriter& out, const VMDebugPlace& p)
{
    // Without an argument array the count is forced to 0, whatever `argCount` says.
    const int32_t n = p.args ? p.argCount : 0;
    out.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) WriteValue(out, &p.args[i]);
}

constexpr int32_t kCallStackLimit = 1024;

void WriteCallStack(DebugWriter& out, const VMDebugPlace& current, bool on)
{
    // The marker takes the place of the argument count, so a stack that was not asked for differs
    // from a call with 0 arguments.
    if (!on) {
        out.U32(kMissing);
        return;
    }
    // The arguments of the current place come before the frame list, and each frame then carries
    // its own.
    WriteArguments(out, current);
    // Room for the full limit is taken on the heap, since 1,024 places would be a large local
    // array.
    std::vector<VMDebugPlace> places(kCallStackLimit);
    const int32_t n = VM_DebugCallStack(places.data(), kCallStackLimit);
    out.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const VMDebugPlace& p = places[static_cast<size_t>(i)];
        out.U64(reinterpret_cast<uintptr_t>(p.words));
        out.U32(static_cast<uint32_t>(p.offset));
        WriteSelfOrOther(out, p.self);
        WriteSelfOrOther(out, p.other);
        WriteArguments(out, p);
        // Each frame sends its locals, even when the request left out those of the current place:
        // asking for the call stack includes them.
        WriteLocals(out, p.locals, true);
    }
}

// Where the paused game stands in its bytecode (all ones without running bytecode).
void WriteStopPlace(DebugWriter& out, int32_t flags)
{
    VMDebugPlace p;
    // Without running bytecode the 64-bit marker is the whole answer: no offset, self or stack
    // follows, and the reader must go on with the globals.
    if (!VM_DebugCurrent(&p)) {
        out.U64(~uint64_t{0});
        return;
    }
    out.U64(reinterpret_cast<uintptr_t>(p.words));
    out.U32(static_cast<uint32_t>(p.offset));
    WriteSelfOrOther(out, p.self);
    WriteSelfOrOther(out, p.other);
    WriteLocals(out, p.locals, flags & 16);
    // The full record is sent only when it was asked for and self is an instance, which is also
    // what makes the cast below valid. The word after it tells the reader whether a record
    // follows.
    const bool selfRecord = (flags & 32) && p.self && p.self->objectKind == OBJKIND_INSTANCE;
    out.U32(selfRecord ? 1 : 0);
    if (selfRecord) WriteInstance(out, static_cast<CInstance*>(p.self));
    WriteCallStack(out, p, flags & 64);
}

void GameState(DebugWriter& out, DebugReader& in)
{
    // Bit 1 asks for the room's instances, 8 for globals, 16 for locals, 32 for self's record and
    // 64 for the call stack. For example, 25 is 1 + 8 + 16. The last three matter only during a
    // pause.
    const int32_t flags = in.I32();
    // The first word of the reply chooses between two layouts: the long one for a paused game, and
    // the short one of globals, container sizes and instances for a running one.
    const bool paused = g_DebugLink.paused;
    out.U32(paused ? 1 : 0);
    if (paused) {
        const uint64_t pool = PoolBytes();
        out.U32(MemoryInUse(pool));
        out.U64(pool);
        WriteStopPlace(out, flags);
        WriteGlobals(out, flags & 8);
        WriteConsoleText(out);
        DsSizes(out);
        RoomInstances(out, flags & 1);
        out.U32(0);  // render state
        out.Placeholder();
        out.Placeholder();  // surfaces
        out.Text(g_DebugLink.pendingError);
        // The error text is sent in one paused reply and then dropped. A request made while the
        // game runs does not reach this point, so the text stays for the next pause.
        g_DebugLink.pendingError.clear();
        return;
    }
    // Arrays and structs in these values are not recorded, as the game is not paused; the debugger
    // has to ask again during a pause to open them.
    WriteGlobals(out, flags & 8);
    DsSizes(out);
    RoomInstances(out, flags & 1);
}

void Buffers(DebugWriter& out, DebugReader& in)
{
    DebugLink_Batch(out, in.I32(), [&] {
        const int32_t index = in.I32();
        const uint32_t block = in.U32();
        if (in.failed) return false;
        out.I32(index);
        IBuffer* b = Buffer_Get(index);
        if (!b) {
            // Takes the place of the size, and the batch goes on with the next request.
            out.U32(kMissing);
            return true;
        }
        const int32_t size = b->size;
        // Computed in 64 bits because the block number comes from the packet: block 4,000,000
        // would be byte 4,096,000,000, beyond a 32-bit signed integer.
        int64_t offset = static_cast<int64_t>(block) * kBufferBlock;
        // A block past the end is replaced by the last one. With size 2500, block 9 starts at
        // 9216, so the offset becomes 2499 / 1024 * 1024 = 2048 and the length 452. Size - 1 keeps
        // a size of 2048 from giving an empty block. An empty buffer gives offset 0 and length 0.
        if (offset >= size) offset = size > 0 ? static_cast<int64_t>((size - 1) / kBufferBlock) * kBufferBlock : 0;
        int64_t length = size - offset;
        if (length < 0) length = 0;
        if (length > kBufferBlock) length = kBufferBlock;
        out.I32(size);
        out.I32(b->type);
        out.I32(b->alignment);
        out.I32(b->position);
        // The offset really used is sent, as it may differ from the block that was asked for.
        out.U32(static_cast<uint32_t>(offset));
        out.U32(static_cast<uint32_t>(length));
        out.Put(b->data + offset, static_cast<size_t>(length));
        return true;
    });
}

// The pixels of textures (by texture id) and surfaces (by surface id): RGBA8 textures only, read
// back from the device; anything else answers -1.
void Images(DebugWriter& out, DebugReader& in)
{
    const bool device = GR_IsDeviceReady();
    // Drawing still queued in the vertex builder must reach its target first, or the pixels read
    // back would lack it. Once is enough for the whole batch, as nothing in it draws.
    if (device) VertexBuilder_Flush();
    DebugLink_Batch(out, in.I32(), [&] {
        const int32_t id = in.I32();
        const bool isTexture = in.U32() != 0;
        if (in.failed) return false;
        int32_t texture = id;
        if (!isTexture) {
            // A surface is answered through its texture; an unknown surface, or no device, gives
            // -1 and fails the lookup below.
            const SurfaceEntry* surface = device ? GR_Surface_Find(id) : nullptr;
            texture = surface ? surface->texture : -1;
        }
        const TextureEntry* entry = device && texture >= 0 ? GR_Texture_Find(texture) : nullptr;
        D3DTexture* d = entry ? entry->texture : nullptr;
        std::vector<uint8_t> pixels;
        if (d && d->format == TEXFMT_RGBA8 && d->width > 0 && d->height > 0)
            pixels = Graphics::ReadTexturePixels(d, 0, 0, d->width, d->height);
        // Starts from a 64-bit 4, so the whole product is computed in 64 bits: 256 by 128 gives
        // 131,072 bytes.
        const uint64_t size = d ? uint64_t{4} * static_cast<uint32_t>(d->width) * static_cast<uint32_t>(d->height) : 0;
        // Every failure ends here, as each leaves `pixels` empty or of the wrong size. Past this
        // test `d` is not null, which the lines below rely on.
        if (pixels.empty() || pixels.size() != size) {
            out.I32(-1);
            return true;
        }
        out.I32(texture);
        // Tells the two sorts of request apart: the surface id for a surface, -1 for a texture.
        out.I32(isTexture ? -1 : id);
        out.I32(d->width);
        out.I32(d->height);
        out.U32(static_cast<uint32_t>(size));
        out.Put(pixels.data(), pixels.size());
        return true;
    });
}

}  // namespace

// Chooses the reply by the sub-command number and leaves each handler to read its own arguments
// from `in`. An unknown number writes nothing to the reply, only a line on the debug console.
void Debug_ReadCommand(int32_t sub, DebugWriter& out, DebugReader& in)
{
    switch (sub) {
        case 1: Status(out, in); break;
        case 7: Instances(out, in); break;
        case 8: Structs(out, in); break;
        case 10: Watches(out, in); break;
        case 11: GameState(out, in); break;
        case 12: Arrays(out, in); break;
        case 13: DebugLink_WriteDsPages(out, in); break;
        case 15: out.I32(g_DebugLink.picked); break;
        case 16: Buffers(out, in); break;
        case 17: DebugLink_SetDsValue(out, in); break;
        case 18: Images(out, in); break;
        default: DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", sub); break;
    }
}

void DebugLink_StepOrigin(VMStepRequest* step)
{
    int32_t offset = 0, line = -1, depth = 0;
    const char* text = nullptr;
    // Without a position `step` is left untouched, so the caller's earlier values stay in force.
    if (!VM_DebugPosition(&offset, &text, &line, &depth)) return;
    step->line = line;
    step->sourceText = text;
    step->depth = depth;
}

int32_t DebugLink_LineOf(const VMBuffer* lineTable, int32_t offset, const char** text)
{
    // A null `text` gives -1 without a look at the line table.
    return text ? DebugInfo_GetLine(lineTable, offset, *text) : -1;
}
