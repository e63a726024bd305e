// The debugger link's description of the game (command 2): the code entries, objects with their
// events, scripts, the built-in function and variable names, the rooms' creation code and the
// timelines. Code is named by its code index and the address of its words, which the debugger sends
// back to set breakpoints.
#include <cstdint>
#include <vector>

#include "anim/timeline.h"
#include "core/console.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/event_handler.h"
#include "script/vm_buffer.h"
#include "shell/debug_link_internal.h"
#include "shell/game_file.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

constexpr uint32_t kTagCode = 0x434F4445, kTagObjects = 0x4F424A5F, kTagScripts = 0x53435254, kTagNames = 0x46554E43,
                   kTagRoomCode = 0x43434F44, kTagTimelines = 0x544D4C4E;
constexpr uint32_t kVersionWord = 0x5645525F;  // "VER_"
constexpr uint32_t kProtocolVersion = 17;
constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int32_t kEventTypes = 15;

// The address of a code entry's words (0 without bytecode).
uint64_t WordsOf(const CCode* code)
{
    return code && code->codeWords && code->codeWords->words ? reinterpret_cast<uintptr_t>(code->codeWords->words) : 0;
}

void WriteCodeList(DebugWriter& out)
{
    out.U32(kTagCode);
    out.U32(static_cast<uint32_t>(Code_ListCount()));
    int32_t written = 0;
    for (CCode* code = Code_ListHead(); code; code = code->next, ++written) {
        out.U32(static_cast<uint32_t>(code->codeIndex));
        out.Text(code->name);
    }
    DebugConsole->Output("%d code buffers added (%d)\n", written, static_cast<int32_t>(out.Size()));
}

// Every object in its table's order: its record, then per event type 0 to 14 the events of that
// type (own and inherited) with their code.
void WriteObjects(DebugWriter& out)
{
    out.U32(kTagObjects);
    const size_t countAt = out.Placeholder();
    uint32_t n = 0;
    Object_Table().ForEach([&](int32_t, const CObject* object) {
        if (!object) return;
        out.I32(object->index);
        out.U32(object->flags);
        out.I32(object->sprite_index);
        out.I32(object->mask_index);
        out.I32(object->depth);
        out.I32(object->parent_index);
        out.Text(object->name);
        for (int32_t type = 0; type < kEventTypes; ++type) {
            const size_t eventsAt = out.Placeholder();
            uint32_t events = 0;
            for (const auto& e : object->events) {
                if (EventKey_Type(e.key) != type) continue;
                const CCode* code = e.value ? e.value->code : nullptr;
                out.I32(EventKey_Subtype(e.key));
                out.I32(code ? code->codeIndex : -1);
                out.U64(WordsOf(code));
                out.Text(code ? code->name : nullptr);
                ++events;
            }
            out.Patch(eventsAt, events);
        }
        ++n;
    });
    out.Patch(countAt, n);
}

void WriteScripts(DebugWriter& out)
{
    out.U32(kTagScripts);
    const size_t countAt = out.Placeholder();
    uint32_t n = 0;
    for (int32_t i = 0; i < Script_Count(); ++i, ++n) {
        const CScript* script = Script_Get(i);
        const CCode* code = script ? script->code : nullptr;
        const uint64_t start = WordsOf(code);
        if (!start) {
            out.U32(kMissing);
        } else {
            out.U32(static_cast<uint32_t>(script->codeIndex) & 0x7FFFFFFFu);
            out.U64(start);
            out.U64(start + static_cast<uint64_t>(code->codeWords->size));
        }
        out.Text(script ? script->name : nullptr);
    }
    out.Patch(countAt, n);
}

// The built-in functions by name, then every variable name by id. Ids below 100000 + the number of
// names go by number from now on (instance variables beyond it go with their names).
void WriteNames(DebugWriter& out)
{
    out.U32(kTagNames);
    const int32_t count = Code_Function_Count();
    out.U32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        Code_Function_GetRow(i, &name, nullptr, nullptr);
        out.Text(name);
    }
    const size_t namesAt = out.Placeholder();
    const int32_t names = Code_Variable_NameCount();
    uint32_t n = 0;
    for (int32_t i = 0; i < names; ++i) {
        const char* name = Code_Variable_NameAt(i);
        if (!name) continue;
        out.I32(VARIABLE_ID_FIRST + i);
        out.Text(name);
        ++n;
    }
    out.Patch(namesAt, n);
    g_DebugLink.nameLimit = VARIABLE_ID_FIRST + names;
}

// The code entries by their code index (null where none has it).
std::vector<const CCode*> CodeByIndex()
{
    std::vector<const CCode*> byIndex;
    for (const CCode* code = Code_ListHead(); code; code = code->next) {
        if (code->codeIndex < 0) continue;
        const auto i = static_cast<size_t>(code->codeIndex);
        if (i >= byIndex.size()) byIndex.resize(i + 1, nullptr);
        byIndex[i] = code;
    }
    return byIndex;
}

// Per room its name and creation code, then the creation code of its placed instances, each named
// by the next name of the side file's INST list ("<null>" once it is used up).
void WriteRoomCode(DebugWriter& out)
{
    out.U32(kTagRoomCode);
    const int32_t rooms = Room_Count();
    out.U32(static_cast<uint32_t>(rooms));
    const std::vector<const char*>& names = DebugInfo_InstanceNames();
    const std::vector<const CCode*> byIndex = CodeByIndex();
    const auto codeOf = [&](int32_t index) { return index >= 0 && static_cast<size_t>(index) < byIndex.size() ? byIndex[index] : nullptr; };
    size_t nextName = 0;
    for (int32_t r = 0; r < rooms; ++r) {
        const RoomTemplate* room = Room_Get(r);
        out.Text(room && room->exists && !room->name.empty() ? room->name.c_str() : nullptr);
        const CCode* creation = room ? codeOf(room->creationCodeIndex) : nullptr;
        if (creation) {
            out.I32(creation->codeIndex);
            out.U64(WordsOf(creation));
        } else {
            out.U32(kMissing);
        }
        const size_t countAt = out.Placeholder();
        uint32_t n = 0;
        if (room) {
            for (const RoomInstanceTemplate& placed : room->instances) {
                const CCode* code = codeOf(placed.creationCodeIndex);
                if (placed.objectIndex < 0 || !code) continue;
                out.I32(code->codeIndex);
                out.U64(WordsOf(code));
                out.Text(nextName < names.size() ? names[nextName] : nullptr);
                ++nextName;
                out.I32(placed.objectIndex);
                ++n;
            }
        }
        out.Patch(countAt, n);
    }
}

// Per timeline slot its name and moments: step, code index and code address (a moment without an
// event's code: code index -1, address 0; an empty slot: "<null>", no moments).
void WriteTimelines(DebugWriter& out)
{
    out.U32(kTagTimelines);
    const int32_t size = TimeLine_GetTableSize();
    out.U32(static_cast<uint32_t>(size));
    for (int32_t t = 0; t < size; ++t) {
        const CTimeLine* timeline = TimeLine_Get(t);
        out.Text(timeline ? TimeLine_GetName(t) : nullptr);
        const int32_t moments = timeline ? timeline->GetMomentCount() : 0;
        out.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const TimeLineMomentEvent* moment = timeline->GetMomentEvent(m);
            const CCode* code = moment && moment->event ? moment->event->code : nullptr;
            out.I32(timeline->GetMomentTime(m));
            out.I32(code ? code->codeIndex : -1);
            out.U64(WordsOf(code));
        }
    }
}

}  // namespace

void DebugLink_WriteGameData(DebugWriter& out)
{
    out.Begin(2);
    out.U32(kVersionWord);
    out.U32(kProtocolVersion);
    out.U32(0);  // os_type: this runner reports the first system kind
    WriteCodeList(out);
    WriteObjects(out);
    WriteScripts(out);
    WriteNames(out);
    WriteRoomCode(out);
    WriteTimelines(out);
}
