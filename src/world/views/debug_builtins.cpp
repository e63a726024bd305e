// The debugging family: debug messages, the overlay switch and debug_event's commands.
#include "world/views/debug_builtins.h"

#include <cstring>
#include <vector>

#include "anim/timeline.h"
#include "audio/emitter.h"
#include "core/array.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_format.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "fx/particle.h"
#include "gfx/debug_overlay.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "platform/system/system.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/object_model.h"
#include "script/string_builtins.h"
#include "script/time_source.h"
#include "script/vm.h"
#include "world/instances/instance_list.h"
#include "world/motion/motion_grid.h"
#include "world/motion/path.h"
#include "world/rooms/room.h"

namespace {

// Gives scripts their debug output and diagnostic commands. The two message built-ins reduce their
// arguments to one value and hand it to Debug_OutputValue, which turns it into text with TextOf
// and prints it through OutputText, in pieces of this length when it is long. debug_event instead
// creates a result struct, picks a row of kCommands by the start of its text and lets that row's
// function fill the struct or flip a switch elsewhere. The overlay switch changes a flag bit and
// prints nothing.
constexpr size_t kPieceLength = 1023;

// A value's text: a string's own, any other value converted.
std::string TextOf(const RValue* value)
{
    // A missing value gives empty text, and so does a string value with no characters behind it.
    if (!value) return {};
    if (RValue_GetKind(value) == KIND_STRING) {
        const char* text = RValue_GetCString(value);
        return text ? text : "";
    }
    // The converted text is a fresh allocation that belongs to this function, so it is copied into
    // the string and then freed.
    char* text = RValue_ToNewText(value);
    std::string out = text ? text : "";
    MemoryManager_Free(text);
    return out;
}

void OutputText(const std::string& text)
{
    if (text.size() > kPieceLength + 1) {
        // Taking one off the size keeps the last piece from being empty. 1025 characters give one
        // piece of 1023 and a rest of 2; 2046 give one piece and a rest of 1023, where a plain
        // division would give two pieces and an empty line end.
        const size_t pieces = (text.size() - 1) / kPieceLength;
        // The text is passed as an argument to "%s" and not as the format itself, so percent signs
        // in a script's message print as they are.
        for (size_t i = 0; i < pieces; ++i) ReleaseConsole->Output("%s", text.substr(i * kPieceLength, kPieceLength).c_str());
        ReleaseConsole->Output("%s\n", text.c_str() + pieces * kPieceLength);
    } else {
        ReleaseConsole->Output("%s\n", text.c_str());
    }
    if (Debug_EventLogOpen()) Debug_LogEvent(DEBUG_EVENT_DIALOG, "%s", text.c_str());
}

// Further arguments count only when the first is a string, which then serves as the format for
// F_String. With any other first argument just that value is printed, and a call without arguments
// prints the text of undefined.
void F_ShowDebugMessage(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc >= 2 && RValue_GetKind(&args[0]) == KIND_STRING) {
        RValue text{};
        // The value starts as undefined so that F_String writes into a valid one; what it leaves
        // there is released after printing.
        text.kind = KIND_UNDEFINED;
        F_String(text, self, other, argc, args);
        Debug_OutputValue(&text);
        RValue_Destroy(&text);
        return;
    }
    RValue undefined{};
    undefined.kind = KIND_UNDEFINED;
    Debug_OutputValue(argc >= 1 ? &args[0] : &undefined);
}

void F_ShowDebugMessageExt(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        Error_Report("string_build_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || RValue_GetKind(&args[1]) != KIND_ARRAY) {
        Error_Report("string_build_ext :: argument 1 is not an array");
        return;
    }
    // The format and the elements as the arguments of the placeholder formatter (borrowed).
    std::vector<RValue> parts(1, args[0]);
    // An array value without storage counts as empty and leaves the format as the only part.
    if (const RefDynamicArrayOfRValue* a = args[1].arr)
        for (int32_t i = 0; i < a->length; ++i) parts.push_back(a->items[i]);
    RValue text{};
    text.kind = KIND_UNDEFINED;
    // With no elements the format skips the formatter, so its placeholders print as written. It is
    // copied rather than borrowed because the destroy below releases text in either case.
    if (parts.size() > 1) F_String(text, self, other, static_cast<int>(parts.size()), parts.data());
    else RValue_Copy(&text, &args[0]);
    Debug_OutputValue(&text);
    RValue_Destroy(&text);
}

// Touches only the FPS bit, so other overlay flags that are set stay set.
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Arg_GetBool(argc, args, 0)) DebugOverlayFlags |= DEBUG_OVERLAY_FPS;
    else DebugOverlayFlags &= ~DEBUG_OVERLAY_FPS;
}

// ---- debug_event -----------------------------------------------------------------------------------

struct Pool {
    // count is a number of entries while highest is an index, so highest starts at -1, below the
    // first index 0.
    int32_t count = 0, highest = -1, allocated = 0;
};

Pool DsPool(DsKind kind)
{
    Pool p;
    p.count = DsPool_CountUsed(kind, &p.highest, &p.allocated);
    return p;
}

// The table may have gaps, so its size is not the answer: each index is tested and adds 1 only if
// a timeline exists there.
int32_t CountTimelines()
{
    int32_t n = 0;
    for (int32_t i = 0; i < TimeLine_GetTableSize(); ++i) n += TimeLine_Exists(i);
    return n;
}

int32_t CountRooms()
{
    int32_t n = 0;
    for (int32_t i = 0; i < Room_Count(); ++i) n += Room_Exists(i);
    return n;
}

// Reads every figure before adding the first member, so the struct and the console report the same
// numbers.
void ResourceCounts(QZObjectBase* out, bool quiet)
{
    auto add = [out](const char* name, double value) { out->AddReal(name, value, RVALUE_FLAGS_MEMBER); };
    // One pool makes three members from its prefix: "list" gives listCount, listMaxIndex and
    // listArrayAllocatedSize. Scripts read these names, so changing a prefix changes what they
    // see.
    auto addPool = [&add](const char* prefix, const Pool& p) {
        const std::string base = prefix;
        add((base + "Count").c_str(), p.count);
        add((base + "MaxIndex").c_str(), p.highest);
        add((base + "ArrayAllocatedSize").c_str(), p.allocated);
    };
    const Pool lists = DsPool(DS_KIND_LIST), maps = DsPool(DS_KIND_MAP), queues = DsPool(DS_KIND_QUEUE), grids = DsPool(DS_KIND_GRID),
               priorities = DsPool(DS_KIND_PRIORITY), stacks = DsPool(DS_KIND_STACK);
    Pool motionGrids, buffers, emitters;
    motionGrids.count = MotionGrid_CountUsed(&motionGrids.highest, &motionGrids.allocated);
    buffers.count = Buffer_CountLive(&buffers.highest, &buffers.allocated);
    emitters.count = Audio_CountEmitters(&emitters.highest, &emitters.allocated);
    const auto particlePool = [](const ParticleTableStats& t) {
        Pool p;
        p.count = t.count, p.highest = t.maxIndex, p.allocated = t.length;
        return p;
    };
    const Pool particleSystems = particlePool(ParticleSystem_Count()), particleTypes = particlePool(ParticleType_Count());
    const int32_t surfaces = GR_Surface_Count(), particleEmitters = ParticleEmitter_InUseCount(), timeSources = TimeSource_Count();
    const int32_t sprites = Sprite_CountLive(), paths = Path_Count(), fonts = Font_Count(), rooms = CountRooms(),
                  timelines = CountTimelines();
    CRoom* room = Room_Current();
    // The 0 is only a filler when there is no current room; both the member and the console line
    // for instances are then left out.
    const int32_t instances = room ? room->Active().Count() : 0;

    addPool("list", lists);
    addPool("map", maps);
    addPool("queue", queues);
    addPool("grid", grids);
    addPool("priority", priorities);
    addPool("stack", stacks);
    addPool("mpGrid", motionGrids);
    addPool("buffer", buffers);
    add("surfaceCount", surfaces);
    addPool("audioEmitter", emitters);
    addPool("partSystem", particleSystems);
    add("partEmitterCount", particleEmitters);
    addPool("partType", particleTypes);
    add("timeSourceCount", timeSources);
    add("spriteCount", sprites);
    add("pathCount", paths);
    add("fontCount", fonts);
    add("roomCount", rooms);
    add("timelineCount", timelines);
    if (room) add("instanceCount", instances);
    // quiet silences the console only; the struct is already complete at this point.
    if (quiet) return;
    // The report goes to OutputConsole, whereas OutputText prints messages on ReleaseConsole.
    tagIConsole* c = OutputConsole;
    c->Output("Resource Counts\n");
    c->Output("DS Lists: %d\n", lists.count);
    c->Output("DS Maps: %d\n", maps.count);
    c->Output("DS Queues: %d\n", queues.count);
    c->Output("DS Grids: %d\n", grids.count);
    c->Output("DS Priority: %d\n", priorities.count);
    c->Output("DS Stacks: %d\n", stacks.count);
    c->Output("MP Grids: %d\n", motionGrids.count);
    c->Output("Buffers: %d\n", buffers.count);
    c->Output("Surfaces: %d\n", surfaces);
    c->Output("Audio Emitters: %d\n", emitters.count);
    c->Output("Particle Systems: %d\n", particleSystems.count);
    c->Output("Particle Emitters: %d\n", particleEmitters);
    c->Output("Particle Types: %d\n", particleTypes.count);
    c->Output("Time Sources: %d\n", timeSources);
    c->Output("Sprites: %d\n", sprites);
    c->Output("Paths: %d\n", paths);
    c->Output("Fonts: %d\n", fonts);
    c->Output("Rooms: %d\n", rooms);
    c->Output("Timelines: %d\n", timelines);
    if (room) c->Output("Instances: %d\n", instances);
}

// Called back by MemoryManager_DumpStats for its figures. The user pointer must be the struct that
// the DumpMemory row passes in, since it is cast back unchecked. The values stay 64-bit integers,
// unlike the reals of ResourceCounts.
void AddMemoryStat(void* user, const char* name, int64_t value)
{
    static_cast<QZObjectBase*>(user)->AddInt64(name, value, RVALUE_FLAGS_MEMBER);
}

// compared may be shorter than the keyword, and text after the compared part is ignored:
// DumpMemory compares 6 characters, so "DumpMe" and "DumpMeNow" both run it.
struct Command {
    const char* keyword;
    size_t compared;  // the leading characters that decide
    void (*run)(QZObjectBase* out, bool quiet);
};

// The first matching row wins, so a keyword whose compared part begins with that of another row
// has to stand before it. The On and Off pairs need no such order, as each compares far enough to
// reach the letter that differs: the ninth in VMTraceOn and VMTraceOff.
const Command kCommands[] = {
    {"DumpMemory", 6, [](QZObjectBase* out, bool quiet) { MemoryManager_DumpStats(AddMemoryStat, out, quiet); }},
    {"CrashNow", 8, [](QZObjectBase*, bool) {}},
    {"gg_callback", 11, [](QZObjectBase*, bool) {}},
    {"VMTraceOn", 9, [](QZObjectBase*, bool) { VM_SetDisassemblyTrace(true); }},
    {"VMTraceOff", 10, [](QZObjectBase*, bool) { VM_SetDisassemblyTrace(false); }},
    {"VMBadRefsIgnore", 15, [](QZObjectBase*, bool) { VM_SetBadReferencesIgnored(true); }},
    {"VMBadRefsCrash", 14, [](QZObjectBase*, bool) { VM_SetBadReferencesIgnored(false); }},
    {"MultithreadGCOn", 15, [](QZObjectBase*, bool) { GC_SetThreadWanted(true); }},
    {"MultithreadGCOff", 15, [](QZObjectBase*, bool) { GC_SetThreadWanted(false); }},
    {"OutputDebugOn", 13, [](QZObjectBase*, bool) { Console_SetDebuggerOutput(true); }},
    {"OutputDebugOff", 14, [](QZObjectBase*, bool) { Console_SetDebuggerOutput(false); }},
    {"BreakOnError", 12, [](QZObjectBase*, bool) { Error_SetBreakOnError(true); }},
    {"ResourceCounts", 14, ResourceCounts},
    {"GetUsedMem", 10,
     [](QZObjectBase* out, bool) { out->AddReal("usedMem", static_cast<double>(System_GetPrivateBytes()), RVALUE_FLAGS_MEMBER); }},
};

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = argc >= 1 ? TextOf(&args[0]) : std::string();
    MemoryManager_LogEvent("%s", text.c_str());
    // The struct is made before any row is tried, so text that matches no command still returns an
    // empty struct and a row can add members without checking for one.
    Struct_Create(result);
    QZObjectBase* out = result.obj;
    Struct_InitPlainObject(out);
    // The second argument is read only when exactly two are given; with three, the command is not
    // quiet.
    const bool quiet = argc == 2 && Arg_GetBool(argc, args, 1);
    for (const Command& c : kCommands) {
        if (std::strncmp(text.c_str(), c.keyword, c.compared) != 0) continue;
        c.run(out, quiet);
        break;
    }
    // Runs after the command and for unrecognised text too, so the event log shows each request
    // made while it is open.
    if (Debug_EventLogOpen()) Debug_LogEvent(DEBUG_EVENT_DIALOG, "%s", text.c_str());
}

}  // namespace

void Debug_OutputValue(const RValue* value) { OutputText(TextOf(value)); }

void Debug_RegisterBuiltins()
{
    // The two rows given -1 are those whose handlers accept a varying number of arguments and test
    // argc themselves.
    Code_Function_Add("show_debug_message", F_ShowDebugMessage, -1, false);
    Code_Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2, false);
    Code_Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1, false);
    Code_Function_Add("debug_event", F_DebugEvent, -1, false);
}
