// The debugger link in process: request packets in, reply packets out, against a writer-made game
// with a bytecode entry.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/debug_log.h"
#include "core/debug_packet.h"
#include "core/gc.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "gamedata/bytecode.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "gamedata/code.h"
#include "gamedata/debug_side.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/tmln.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error_report.h"
#include "script/object_model.h"
#include "script/vm.h"
#include "script/variables.h"
#include "script/vm_buffer.h"
#include "shell/debug_link.h"
#include "shell/game_file.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/ds_fixture.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/game_unload.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/rooms/room_switch.h"

namespace debug_link_test {

std::vector<uint8_t> Request(uint32_t command, const std::vector<uint8_t>& payload = {})
{
    DebugWriter w;
    w.U32(kDebugPacketMagic);
    w.U32(kDebugRequestWord);
    w.U32(static_cast<uint32_t>(16 + payload.size()));
    w.U32(command);
    w.Put(payload.data(), payload.size());
    return w.bytes;
}

class DebugLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        VM_Init();
        DS_Reset();
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        WriteRooms(w);
        const gamedata::Bytecode code = gamedata::Assemble(Lines());
        gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{"mvl_GlobalScript_dbg", code.bytes, 4, 0}});
        gamedata::Vari vari{1, 2, 4, {}};
        gamedata::Func func;
        gamedata::AddBytecodeReferences(code, 0, vari, func);
        gamedata::WriteVari(w, layout, vari);
        gamedata::WriteFunc(w, layout, func);
        AddChunks(w);
        bytes_ = w.Bytes();
        GameFileLoadHooks hooks;
        GameFile_OpenImage(bytes_, hooks);
        const std::vector<uint8_t> side = DebugSide();
        GameFile_SetDebugSide(side.data(), side.size());
        ASSERT_TRUE(GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
        code_ = new CCode(0, 0);
    }
    // What a fixture changes in the writer-made game: its code entry, its rooms, chunks after the
    // names, the debug side file.
    // 0 push.d, 12 push.d, 24 add.d.d, 28 ret.d
    virtual const char* Lines() { return "push.d 2\npush.d 3\nadd.d.d\nret.d\n"; }
    virtual void WriteRooms(gamedata::Writer& w) { gamedata::WriteAssetList(w, "ROOM", {"r_start"}); }
    virtual void AddChunks(gamedata::Writer&) {}
    virtual std::vector<uint8_t> DebugSide() { return {}; }

    void TearDown() override
    {
        GameFile_SetDebugSide(nullptr, 0);
        VM_RestoreBreakpointWords();
        Debug_ShutdownRemoteInterface();
        delete code_;
        DS_Reset();
        Buffer_FreeAll();
        Test_UnloadGame();
        VM_ResetState();
    }

    // The reply to a request (empty when none was sent), past its 12-byte header.
    DebugReader Send(uint32_t command, const std::vector<uint8_t>& payload = {})
    {
        const std::vector<uint8_t> request = Request(command, payload);
        replied_ = ProcessDebugPacket(request.data(), static_cast<int32_t>(request.size()), reply_);
        if (!replied_) return DebugReader(nullptr, 0);
        const std::vector<uint8_t>& out = reply_.Finish();
        DebugReader r(out.data(), static_cast<int32_t>(out.size()));
        EXPECT_EQ(r.U32(), kDebugPacketMagic);
        EXPECT_EQ(r.U32(), out.size());
        return r;
    }

    // A request for one page of sub-command 13; the reply read up to the page itself.
    DebugReader Page(uint32_t kind, int32_t index, int32_t start)
    {
        DebugWriter page;
        page.U32(1);
        page.U32(kind);
        page.I32(index);
        page.I32(start);
        DebugReader r = Send(13, page.bytes);
        EXPECT_EQ(r.U32(), 13u);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), kind);
        EXPECT_EQ(r.I32(), index);
        EXPECT_EQ(r.I32(), start < 0 ? 0 : start);
        return r;
    }

    std::vector<uint8_t> bytes_;
    CCode* code_ = nullptr;
    DebugWriter reply_;
    bool replied_ = false;
};

TEST_F(DebugLink, CommandsAnswerOrStayQuiet)
{
    DebugReader data = Send(2);
    ASSERT_TRUE(replied_);
    EXPECT_EQ(data.U32(), 2u);
    EXPECT_EQ(data.U32(), 0x5645525Fu);
    EXPECT_EQ(data.U32(), 17u);
    data.U32();
    EXPECT_EQ(data.U32(), 0x434F4445u);
    ASSERT_EQ(data.U32(), 1u);
    data.U32();
    EXPECT_EQ(data.Text(), "mvl_GlobalScript_dbg");

    Send(3);
    EXPECT_FALSE(replied_);
    EXPECT_TRUE(Debug_IsPaused());
    Send(4);
    EXPECT_FALSE(replied_);
    EXPECT_FALSE(Debug_IsPaused());

    DebugReader picked = Send(15);
    EXPECT_EQ(picked.U32(), 15u);
    EXPECT_EQ(picked.I32(), -1);

    DebugWriter none;
    none.I32(0);
    DebugReader batch = Send(19, none.bytes);
    EXPECT_EQ(batch.U32(), 19u);
    EXPECT_EQ(batch.U32(), 0u);
    EXPECT_EQ(batch.Left(), 0);

    DebugReader side = Send(21);
    EXPECT_EQ(side.U32(), 0u);  // no debug side file: uint32 0, no command word
    EXPECT_EQ(side.Left(), 0);

    ConsoleCapture release(ReleaseConsole);
    Send(5);
    Send(20);
    EXPECT_FALSE(replied_);
    EXPECT_NE(release.text().find("ProcessDebugPacket called with unknown command 5\n"), std::string::npos);
    EXPECT_NE(release.text().find("Got Debugger quit command\n"), std::string::npos);

    // 0xBE11C0DE followed by another word is no request.
    std::vector<uint8_t> other = Request(2);
    other[4] = 45;
    EXPECT_FALSE(ProcessDebugPacket(other.data(), static_cast<int32_t>(other.size()), reply_));
}

TEST_F(DebugLink, PagesOfListsGridsAndBuffers)
{
    auto* list = new CDS_List();
    for (int i = 0; i < 51; ++i) {
        RValue v{};
        v.real = i;
        v.kind = KIND_REAL;
        list->Add(&v);
    }
    const int32_t listIndex = g_DS.lists.Insert(list);
    const int32_t small = g_DS.grids.Insert(new CDS_Grid(20, 20));
    const int32_t large = g_DS.grids.Insert(new CDS_Grid(21, 20));
    struct Case {
        uint32_t kind;
        int32_t index, start;
        uint32_t first, second;  // list: total and page count; grid: width and column count
    };
    for (const Case& c : {Case{0, listIndex, -1, 51, 0}, Case{0, listIndex, 0, 51, 50}, Case{0, listIndex, 50, 51, 1},
                          Case{5, small, -1, 20, 20}, Case{5, large, -1, 21, 0}}) {
        DebugReader r = Page(c.kind, c.index, c.start);
        EXPECT_EQ(r.U32(), c.first) << c.kind << " " << c.start;
        if (c.kind == 5) r.U32();
        EXPECT_EQ(r.U32(), c.second) << c.kind << " " << c.start;
    }

    const int32_t buffer = Buffer_Create(3000, 0, 1);
    DebugWriter block;
    block.I32(1);
    block.I32(buffer);
    block.U32(7);
    DebugReader r = Send(16, block.bytes);
    EXPECT_EQ(r.U32(), 16u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.I32(), buffer);
    EXPECT_EQ(r.U32(), 3000u);
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 2048u);
    EXPECT_EQ(r.U32(), 952u);
    EXPECT_EQ(r.Left(), 952);
}

// A fragment with no names to fill in.
std::vector<uint8_t> Fragment(const char* source)
{
    const gamedata::Bytecode code = gamedata::Assemble(source);
    DebugWriter w;
    w.Text("watch");
    w.U32(static_cast<uint32_t>(code.bytes.size()));
    w.Put(code.bytes.data(), code.bytes.size());
    for (int i = 0; i < 4; ++i) w.U32(0);
    return w.bytes;
}

TEST_F(DebugLink, WatchesAnswerTheirValueOrUnableToEvaluate)
{
    DebugWriter watches;
    watches.U32(2);
    watches.U32(7);
    const std::vector<uint8_t> good = Fragment("push.d 7\nret.d\n");
    watches.Put(good.data(), good.size());
    watches.U32(8);
    const std::vector<uint8_t> bad = Fragment("add.d.d\nret.d\n");
    watches.Put(bad.data(), bad.size());
    DebugReader r = Send(10, watches.bytes);
    EXPECT_EQ(r.U32(), 10u);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 7u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(r.F64(), 7.0);
    EXPECT_EQ(r.U32(), 8u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(KIND_STRING));
    EXPECT_EQ(r.Text(), "Unable to evaluate");
}

TEST_F(DebugLink, BreakpointsAreTakenOnlyOnInstructionWords)
{
    CCode* loaded = Code_ListHead();
    ASSERT_TRUE(loaded && loaded->codeWords);
    const auto base = reinterpret_cast<uintptr_t>(loaded->codeWords->words);
    int64_t stack = 0;
    DebugWriter set;
    set.U32(4);
    for (uint64_t address : {uint64_t{base + 24}, uint64_t{base + 24}, uint64_t{base + 4}, uint64_t(reinterpret_cast<uintptr_t>(&stack))}) {
        set.U64(address);
        set.U32(1);
        if (Debug_ExtendedProtocol()) set.U32(0);  // no condition
    }
    ConsoleCapture debug(DebugConsole);
    Send(9, set.bytes);
    EXPECT_FALSE(replied_);
    EXPECT_EQ(Debug_BreakpointCount(), 1);  // twice the add; an operand word and a foreign address ignored
    EXPECT_EQ(stack, 0);
}

TEST_F(DebugLink, ARestartDisarmsBreakpointsUntilTheNextRoomChange)
{
    ASSERT_TRUE(Debug_InitRemoteInterface(0, false));
    auto* word = reinterpret_cast<uint32_t*>(Code_ListHead()->codeWords->words + 24);
    const uint32_t loaded = *word;
    ASSERT_TRUE(Debug_AddBreakpoint(word, 0, nullptr));
    Send(14);
    EXPECT_FALSE(replied_);
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_RESTART);
    Debug_Poll();
    EXPECT_EQ(*word, loaded);  // not armed while disarmed
    Debug_OnRoomChange();
    EXPECT_NE(*word, loaded);  // armed again
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
}

// The debugger's part inside the pause loop that a runtime error enters: the paused game state's
// error text, then a second state (the text goes once), then resume.
std::vector<std::string> g_errorTexts;

std::string PausedErrorText()
{
    DebugWriter flags;
    flags.I32(0);
    const std::vector<uint8_t> request = Request(11, flags.bytes);
    DebugWriter reply;
    if (!ProcessDebugPacket(request.data(), static_cast<int32_t>(request.size()), reply)) return "no reply";
    const std::vector<uint8_t>& out = reply.Finish();
    DebugReader r(out.data(), static_cast<int32_t>(out.size()));
    for (int i = 0; i < 3; ++i) r.U32();  // magic, size, command
    if (r.U32() != 1) return "not paused";
    r.U32();
    r.U64();
    if (r.U64() != ~uint64_t{0}) return "a stop place without running bytecode";
    r.U32();   // globals
    r.Text();  // console text
    for (int i = 0; i < 6; ++i) r.U32();
    for (int i = 0; i < 4; ++i) r.U32();  // room instances, render state, surfaces
    std::string text = r.Text();
    return r.failed || r.Left() != 0 ? "short reply" : text;
}

void AnswerError()
{
    g_errorTexts.push_back(PausedErrorText());
    g_errorTexts.push_back(PausedErrorText());
    const std::vector<uint8_t> resume = Request(4);
    DebugWriter none;
    ProcessDebugPacket(resume.data(), static_cast<int32_t>(resume.size()), none);
}

int g_dialogs = 0;
bool CountDialog(const char*, bool)
{
    ++g_dialogs;
    return false;
}

TEST_F(DebugLink, RuntimeErrorsGoToAConnectedDebugger)
{
    ASSERT_TRUE(Debug_InitRemoteInterface(0, false));
    Error_SetDialog(CountDialog);
    Debug_SetWaitPump(AnswerError);
    g_errorTexts.clear();
    g_dialogs = 0;

    // Not connected: the dialog shows it.
    Error_ReportRuntimeError("first", false, true);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_TRUE(g_errorTexts.empty());

    // Connected: the paused reply carries the text once, the game waits and goes on when resumed.
    Debug_SetConnected(true);
    Error_ReportRuntimeError("second", false, true);
    EXPECT_EQ(g_dialogs, 1);
    ASSERT_EQ(g_errorTexts.size(), 2u);
    EXPECT_NE(g_errorTexts[0].find("second"), std::string::npos) << g_errorTexts[0];
    EXPECT_EQ(g_errorTexts[1], "");
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_FALSE(Error_IsFatal());
    Error_SetDialog(nullptr);
    Error_ResetState();
}


RValue Real(double d)
{
    RValue v{};
    v.kind = KIND_REAL;
    v.real = d;
    return v;
}

// One page of sub-command 13 read back: its total and page count, then its reals (a map's keys
// and values in turn, a priority queue's values and priorities in turn); `missing` when the index
// names no structure.
struct PageSeen {
    bool missing = false;
    uint32_t total = 0;
    int32_t count = 0;
    std::vector<double> reals;
    int32_t left = 0;
};

TEST_F(DebugLink, PagesOfMapsStacksQueuesAndPriorityQueues)
{
    auto* map = new CDS_Map();
    for (double k : {1, 2, 3}) {
        const RValue key = Real(k), value = Real(k * 10);
        map->Add(&key, &value);
    }
    std::vector<double> mapOrder;
    for (const DsMapNode* n = map->First(); n; n = map->Next(n)) mapOrder.insert(mapOrder.end(), {n->key.real, n->value.real});
    const int32_t mapIndex = g_DS.maps.Insert(map);
    auto* stack = new CDS_Stack();
    for (double v : {10, 20, 30}) {
        const RValue r = Real(v);
        stack->Push(&r);
    }
    const int32_t stackIndex = g_DS.stacks.Insert(stack);
    auto* queue = new CDS_Queue();
    for (double v : {1, 2, 3, 4}) {
        const RValue r = Real(v);
        queue->Enqueue(&r);
    }
    RValue gone{};
    queue->Dequeue(&gone);  // the head moves on: 2, 3, 4 are left
    const int32_t queueIndex = g_DS.queues.Insert(queue);
    auto* priority = new CDS_Priority();
    for (double v : {5, 6}) {
        const RValue value = Real(v), prio = Real(v == 5 ? 2 : 1);
        priority->Add(&value, &prio);
    }
    const int32_t priorityIndex = g_DS.priorities.Insert(priority);

    struct Case {
        uint32_t kind;
        int32_t index, start;
        PageSeen want;
    };
    const std::vector<double> mapRest(mapOrder.begin() + 2, mapOrder.end());
    const Case cases[] = {
        {1, mapIndex, -1, {false, 3, 3, mapOrder}},
        {1, mapIndex, 1, {false, 3, 2, mapRest}},
        {2, stackIndex, -1, {false, 3, 3, {30, 20, 10}}},  // from the top
        {2, stackIndex, 1, {false, 3, 2, {20, 10}}},
        {2, stackIndex, 5, {false, 3, -2, {}}},  // past the end: a negative count, no elements
        {3, queueIndex, -1, {false, 3, 3, {2, 3, 4}}},
        {3, queueIndex, 2, {false, 3, 1, {4}}},
        {4, priorityIndex, -1, {false, 2, 2, {5, 2, 6, 1}}},
        {2, stackIndex + 7, -1, {true, 0, 0, {}, 0}},
        {1, -1, 0, {true, 0, 0, {}, 0}},
    };
    for (const Case& c : cases) {
        DebugReader r = Page(c.kind, c.index, c.start);
        PageSeen seen;
        const uint32_t first = r.U32();
        seen.missing = first == 0xFFFFFFFFu;
        if (!seen.missing) {
            seen.total = first;
            seen.count = r.I32();
            while (r.Left() > 0 && !r.failed) {
                if (c.kind == 4 && seen.reals.size() % 2 == 1) {
                    seen.reals.push_back(r.F64());  // a priority goes as a bare float64
                    continue;
                }
                EXPECT_EQ(r.U32(), static_cast<uint32_t>(KIND_REAL));
                seen.reals.push_back(r.F64());
            }
        }
        const std::string where = "kind " + std::to_string(c.kind) + " start " + std::to_string(c.start);
        EXPECT_EQ(seen.missing, c.want.missing) << where;
        EXPECT_EQ(seen.total, c.want.total) << where;
        EXPECT_EQ(seen.count, c.want.count) << where;
        EXPECT_EQ(seen.reals, c.want.reals) << where;
        EXPECT_EQ(r.Left(), 0) << where;
    }
}

TEST_F(DebugLink, DataStructureWritesTakeOnlyElementsInside)
{
    auto* list = new CDS_List();
    auto* map = new CDS_Map();
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    auto* priority = new CDS_Priority();
    auto* grid = new CDS_Grid(2, 2);
    for (double v : {1, 2, 3}) {
        const RValue r = Real(v);
        list->Add(&r);
        map->Add(&r, &r);
        stack->Push(&r);
        queue->Enqueue(&r);
        priority->Add(&r, &r);
    }
    RValue gone{};
    queue->Dequeue(&gone);  // head position 1: two values left
    const int32_t indices[] = {g_DS.lists.Insert(list), g_DS.maps.Insert(map), g_DS.stacks.Insert(stack),
                               g_DS.queues.Insert(queue), g_DS.priorities.Insert(priority), g_DS.grids.Insert(grid)};
    struct Case {
        uint32_t kind, position, row;
        const RValue* element;  // what the write must change; null: the write fails
        bool text = false;
    };
    const Case cases[] = {
        {0, 1, 0, list->GetItem(1)},
        {0, 3, 0, nullptr},
        {1, 2, 0, &map->Next(map->Next(map->First()))->value, true},  // the third entry in iteration order
        {1, 3, 0, nullptr},
        {2, 0, 0, stack->Top()},  // counted from the top
        {2, 2, 0, stack->At(0)},
        {3, 1, 0, queue->Tail()},  // from the head
        {3, 2, 0, nullptr},        // length - head position
        {4, 2, 0, priority->ValueAt(2)},
        {5, 1, 1, grid->CellAt(1, 1), true},
        {5, 2, 0, nullptr},
        {5, 0, 2, nullptr},
        {6, 0, 0, nullptr},  // no such kind
    };
    double next = 100;
    for (const Case& c : cases) {
        DebugWriter write;
        write.U32(c.kind);
        write.I32(c.kind < 6 ? indices[c.kind] : 0);
        write.U32(c.position);
        write.U32(c.row);
        write.U32(c.text ? 1 : 0);
        if (c.text) {
            write.U32(5);
            write.Put("hello", 5);
        } else {
            write.F64(++next);
        }
        DebugReader r = Send(17, write.bytes);
        const std::string where = "kind " + std::to_string(c.kind) + " position " + std::to_string(c.position);
        EXPECT_EQ(r.U32(), 17u);
        EXPECT_EQ(r.U32(), c.element ? 1u : 0u) << where;
        if (!c.element) continue;
        if (c.text) EXPECT_EQ(Show(*c.element), "\"hello\"") << where;
        else EXPECT_EQ(Show(*c.element), Show(Real(next))) << where;
    }
    // A missing structure fails too.
    DebugWriter missing;
    for (uint32_t w : {0u, 77u, 0u, 0u, 0u}) missing.U32(w);
    missing.F64(1);
    DebugReader r = Send(17, missing.bytes);
    r.U32();
    EXPECT_EQ(r.U32(), 0u);
}

// Structs and arrays are followed only at addresses the link sent during the current pause: a
// struct's members by name, an array's elements in order; any other address, or one sent in an
// earlier pause, is answered as null.
TEST_F(DebugLink, StructsAndArraysOnlyAtAddressesSentInThisPause)
{
    RValue list{};
    RValue_SetNewArray(&list, nullptr);
    for (int i = 0; i < 2; ++i) {
        const RValue v = Real(5 + i);
        Array_SetValue(&list, &v, nullptr, i);
    }
    RValue s{};
    Struct_Create(s);
    Struct_InitPlainObject(s.obj);
    s.obj->AddReal("dbg_hp", 3, 0);
    s.obj->AddRValue("dbg_list", &list, 0);
    ASSERT_TRUE(Variable_SetSlot(g_pGlobalObject, Code_Variable_FindOrAdd(g_pGlobalObject, "dbg_s"), ARRAY_INDEX_WHOLE, &s));
    const uint64_t structAt = reinterpret_cast<uintptr_t>(s.obj), arrayAt = reinterpret_cast<uintptr_t>(list.arr);

    const auto structs = [&](std::initializer_list<uint64_t> addresses) {
        DebugWriter w;
        w.U32(static_cast<uint32_t>(addresses.size()));
        for (uint64_t a : addresses) w.U64(a);
        return Send(8, w.bytes);
    };
    const auto arrays = [&](uint64_t address) {
        DebugWriter w;
        w.U32(1);
        w.U64(address);
        w.I32(0);
        DebugReader r = Send(12, w.bytes);
        EXPECT_EQ(r.U32(), 12u);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U64(), address);
        const uint32_t n = r.U32();
        EXPECT_EQ(r.U32(), 0u);
        EXPECT_EQ(r.U32(), n);
        std::vector<double> values;
        for (uint32_t i = 0; i < n && !r.failed; ++i) {
            EXPECT_EQ(r.U32(), static_cast<uint32_t>(KIND_REAL));
            values.push_back(r.F64());
        }
        EXPECT_EQ(r.Left(), 0);
        return values;
    };

    Send(3);  // pause
    EXPECT_EQ(arrays(arrayAt), std::vector<double>{}) << "not sent yet";
    DebugWriter globals;
    globals.I32(8);
    Send(11, globals.bytes);  // the globals: the struct's address goes out
    DebugReader r = structs({structAt, structAt + 8});
    EXPECT_EQ(r.U32(), 8u);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U64(), structAt);
    ASSERT_EQ(r.U32(), 1u);
    std::map<std::string, uint32_t> kinds;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        const std::string name = r.Text();
        const uint32_t kind = r.U32();
        kinds[name] = kind;
        if (kind == KIND_REAL) EXPECT_EQ(r.F64(), 3);
        else if (kind == KIND_ARRAY) EXPECT_EQ(r.U64(), arrayAt);
        else {
            ASSERT_EQ(kind, static_cast<uint32_t>(KIND_OBJECT));  // the prototype's methods
            r.U64();
            r.I32();
        }
    }
    EXPECT_EQ(kinds["dbg_hp"], static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(kinds["dbg_list"], static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(kinds["toString"], static_cast<uint32_t>(KIND_OBJECT)) << "the struct prototype's members follow";
    EXPECT_EQ(r.U64(), structAt + 8);
    EXPECT_EQ(r.U32(), 0u) << "never sent";
    EXPECT_EQ(r.Left(), 0);
    EXPECT_EQ(arrays(arrayAt), (std::vector<double>{5, 6})) << "sent as a member";

    Send(4);  // resume, pause again: the last pause's addresses are no longer taken
    Send(3);
    r = structs({structAt});
    r.U32();
    r.U32();
    EXPECT_EQ(r.U64(), structAt);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(arrays(arrayAt), std::vector<double>{});
    Send(4);
    RValue_Free(&list);
    RValue_Free(&s);
}

TEST_F(DebugLink, InstanceRecordsOfExistingIdsOnly)
{
    FakeWorld world;
    CObject* object = world.AddObject("o_dbg");
    CInstance* inst = world.AddInstance(object);
    inst->x = 12.5f;
    inst->y = -3;
    inst->alarm[3] = 7;
    inst->SetFlag(INSTANCE_FLAG_SOLID, true);
    // A name the description lists goes by its id; one made after it, at the name limit, by name.
    const int32_t mp = Code_Variable_FindOrAdd(inst, "dbg_mp");
    Send(2);
    const int32_t names = Code_Variable_NameCount();
    const int32_t hp = Code_Variable_FindOrAdd(inst, "dbg_hp");
    ASSERT_EQ(hp, VARIABLE_ID_FIRST + names);
    RValue value = Real(42);
    ASSERT_TRUE(Variable_SetSlot(inst, hp, ARRAY_INDEX_WHOLE, &value));
    value = Real(7);
    ASSERT_TRUE(Variable_SetSlot(inst, mp, ARRAY_INDEX_WHOLE, &value));

    DebugWriter ids;
    ids.U32(3);
    for (int32_t id : {inst->id, inst->id + 1000, -1}) ids.I32(id);
    DebugReader r = Send(7, ids.bytes);
    EXPECT_EQ(r.U32(), 7u);
    ASSERT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.I32(), inst->id);
    ASSERT_EQ(r.U32(), 1u);
    // Fields 1 to 79 are one word each.
    std::vector<uint32_t> words(79);
    for (uint32_t& w : words) w = r.U32();
    const auto f = [&](int field) {
        float v;
        std::memcpy(&v, &words[static_cast<size_t>(field - 1)], 4);
        return v;
    };
    const auto u = [&](int field) { return static_cast<int32_t>(words[static_cast<size_t>(field - 1)]); };
    EXPECT_EQ(u(1), inst->id);
    EXPECT_EQ(u(2), object->index);
    EXPECT_EQ(f(3), 12.5f);
    EXPECT_EQ(f(4), -3.0f);
    EXPECT_EQ(u(23 + 3), 7);    // alarm 3
    EXPECT_EQ(u(35), -1);       // no path record
    EXPECT_EQ(u(48), 1);        // solid
    EXPECT_EQ(u(57), 0);        // no physics body
    EXPECT_EQ(u(75), -1);       // no timeline record
    EXPECT_EQ(f(77), -1.0f);
    if (Debug_ExtendedProtocol()) r.U32();  // layer
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(KIND_UNDEFINED));  // no sequence instance
    std::map<std::string, double> own;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        const int32_t id = r.I32();
        const std::string name = id == -1 ? r.Text() : std::to_string(id);
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(KIND_REAL));
        own[name] = r.F64();
    }
    EXPECT_EQ(own, (std::map<std::string, double>{{std::to_string(mp), 7}, {"dbg_hp", 42}}));
    // The other two ids have no instance.
    EXPECT_EQ(r.I32(), inst->id + 1000);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.I32(), -1);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Left(), 0);
}

// A game with objects, a room with creation code and placed instances, timelines, variable names
// and a debug side file naming the instances' creation code.
class DebugLinkDescription : public DebugLink {
protected:
    void AddChunks(gamedata::Writer& w) override
    {
        gamedata::ObjectRecord o;
        o.name = "o_dbg";
        o.depth = -5;
        o.events = {{0, 0, {0}}, {3, 0, {0}}, {3, 2, {0}}};  // Create, Step, End Step
        gamedata::WriteObjt(w, 17, {o});
        gamedata::TimelineRecord t;
        t.name = "tl_dbg";
        t.moments = {{5, {0}}, {9, {}, true}};
        gamedata::WriteTmln(w, {t, std::nullopt});
    }
    void WriteRooms(gamedata::Writer& w) override
    {
        gamedata::RoomRecord room;
        room.name = "r_start";
        room.creationCode = 0;
        room.instances = {{0, 0, 0, 100001, 0}, {8, 8, -1, 100002, 0}, {16, 16, 0, 100003, 0}, {24, 24, 0, 100004, -1}};
        gamedata::WriteRoom(w, {room});
    }
    std::vector<uint8_t> DebugSide() override { return gamedata::WriteDebugSide({{"return 5;", {{0, 0}}}}, {"inst_a"}); }
};

TEST_F(DebugLinkDescription, NamesObjectsRoomCodeTimelinesAndVariables)
{
    Code_Variable_FindOrAdd(nullptr, "dbg_speed");
    DebugReader r = Send(2);
    ASSERT_TRUE(replied_);
    for (int i = 0; i < 4; ++i) r.U32();  // command, VER_, version, os_type
    ASSERT_EQ(r.U32(), 0x434F4445u);
    std::map<uint64_t, std::string> codeNames;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        r.U32();
        r.Text();
    }
    CCode* loaded = nullptr;
    for (CCode* c = Code_ListHead(); c; c = c->next)
        if (c->codeWords && c->codeIndex == 0 && c != code_) loaded = c;
    ASSERT_TRUE(loaded);

    ASSERT_EQ(r.U32(), 0x4F424A5Fu);
    ASSERT_EQ(r.U32(), 2u);  // o_dbg and the runner's internal object
    struct Event {
        int32_t type, subtype, code;
        std::string name;
    };
    std::vector<Event> events;
    std::string objectName;
    int32_t depth = 0;
    for (int o = 0; o < 2; ++o) {
        const int32_t index = r.I32();
        r.U32();
        r.U32();
        r.U32();
        const int32_t d = r.I32();
        r.U32();
        const std::string name = r.Text();
        if (index == 0) objectName = name, depth = d;
        for (int32_t type = 0; type < 15; ++type) {
            for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
                Event e{type, r.I32(), r.I32(), {}};
                r.U64();
                e.name = r.Text();
                if (index == 0) events.push_back(e);
            }
        }
    }
    EXPECT_EQ(objectName, "o_dbg");
    EXPECT_EQ(depth, -5);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[1].type, 3);
    EXPECT_EQ(events[2].type, 3);
    EXPECT_EQ(events[1].subtype + events[2].subtype, 2);  // Step and End Step, in the event map's order
    EXPECT_EQ(events[0].code, 0);

    ASSERT_EQ(r.U32(), 0x53435254u);
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        if (r.U32() != 0xFFFFFFFFu) {
            r.U64();
            r.U64();
        }
        r.Text();
    }

    ASSERT_EQ(r.U32(), 0x46554E43u);
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) r.Text();
    std::map<std::string, int32_t> variables;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        const int32_t id = r.I32();
        variables[r.Text()] = id;
    }
    ASSERT_TRUE(variables.count("dbg_speed"));
    EXPECT_EQ(variables["dbg_speed"], Code_Variable_Find("dbg_speed"));

    ASSERT_EQ(r.U32(), 0x43434F44u);
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Text(), "r_start");
    EXPECT_EQ(r.U32(), 0u);  // the room's creation code: entry 0
    r.U64();
    // The placed instances with creation code and an object: the first takes the side file's one
    // name, the next finds the list used up; the one of no object and the one without code are left out.
    ASSERT_EQ(r.U32(), 2u);
    const char* const names[] = {"inst_a", "<null>"};
    for (const char* name : names) {
        EXPECT_EQ(r.U32(), 0u);
        r.U64();
        EXPECT_EQ(r.Text(), name);
        EXPECT_EQ(r.U32(), 0u);  // object index
    }

    ASSERT_EQ(r.U32(), 0x544D4C4Eu);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Text(), "tl_dbg");
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.I32(), 5);
    EXPECT_EQ(r.I32(), 0);
    EXPECT_NE(r.U64(), 0u);
    EXPECT_EQ(r.I32(), 9);
    EXPECT_EQ(r.I32(), -1);  // a moment without an event
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.Text(), "<null>");  // an empty slot
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Left(), 0);
    EXPECT_FALSE(r.failed);
}

TEST_F(DebugLink, ImagesOfSurfacesAndTexturesAreTheirPixels)
{
    {
        // Without a graphics device every image is missing.
        DebugWriter one;
        one.I32(1);
        one.I32(0);
        one.U32(1);
        DebugReader r = Send(18, one.bytes);
        r.U32();
        ASSERT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.I32(), -1);
    }
    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    display.BeginFrame();
    const int32_t surface = GR_Surface_Create(4, 2, -1, TEXFMT_RGBA8);
    ASSERT_GE(surface, 0);
    std::vector<uint8_t> pixels(32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(5 * i + 2);
    const int32_t texture = GR_Surface_Find(surface)->texture;
    ASSERT_TRUE(Graphics::WriteTexturePixels(pixels.data(), GR_Texture_GetD3D(texture), 0, 0, 4, 2));
    const int32_t float4 = GR_Surface_Create(2, 2, -1, TEXFMT_RGBA32F);

    struct Case {
        int32_t id;
        bool isTexture;
        int32_t textureId, surfaceId;  // textureId -1: answered as missing
    };
    const Case cases[] = {
        {surface, false, texture, surface},
        {texture, true, texture, -1},
        {surface + 100, false, -1, 0},
        {-5, true, -1, 0},
        {float4, false, -1, 0},  // not RGBA8
    };
    DebugWriter request;
    request.I32(static_cast<int32_t>(std::size(cases)));
    for (const Case& c : cases) {
        request.I32(c.id);
        request.U32(c.isTexture ? 1 : 0);
    }
    DebugReader r = Send(18, request.bytes);
    EXPECT_EQ(r.U32(), 18u);
    ASSERT_EQ(r.U32(), std::size(cases));
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.id) + (c.isTexture ? " texture" : " surface");
        ASSERT_EQ(r.I32(), c.textureId) << where;
        if (c.textureId < 0) continue;
        EXPECT_EQ(r.I32(), c.surfaceId) << where;
        EXPECT_EQ(r.U32(), 4u);
        EXPECT_EQ(r.U32(), 2u);
        ASSERT_EQ(r.U32(), 32u);
        const uint8_t* got = r.Bytes(32);
        ASSERT_TRUE(got);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 32), pixels) << where;
    }
    EXPECT_EQ(r.Left(), 0);
    Surface_Reset();
}

// A game whose code is bytecode, with variables of its own: a global, a local and an instance's
// (read on a path that never runs, the code has no instance).
class DebugLinkBytecodeNames : public DebugLink {
protected:
    void SetUp() override
    {
        // As in a process's first load: no global object of an earlier game holds members under
        // the ids this game's names are given. The earlier one, which nothing frees, stays held
        // (with what its members hold) for the rest of the run, as the game that made it held it;
        // the holder is never destroyed, so the leak checker still finds it at exit.
        static auto* earlier = new std::vector<QZObjectBase*>;
        if (g_pGlobalObject) earlier->push_back(g_pGlobalObject);
        GC_SetGlobalObject(nullptr);
        g_pGlobalObject = nullptr;
        DebugLink::SetUp();
    }
    const char* Lines() override
    {
        return "push.d 3\nconv.d.v\npop.v.v global.dbg_score\npush.d 4\nconv.d.v\npop.v.v local.dbg_tmp\n"
               "push.i 0\nbf end\npush.v self.dbg_enemy_hp\npopz.v\nend: exit.i\n";
    }
};

// The variable names the game description sends, by name: past the code, object and script
// sections to the names section.
std::map<std::string, int32_t> DescribedVariables(DebugReader& r)
{
    for (int i = 0; i < 4; ++i) r.U32();  // command, VER_, version, os_type
    EXPECT_EQ(r.U32(), 0x434F4445u);
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        r.U32();
        r.Text();
    }
    EXPECT_EQ(r.U32(), 0x4F424A5Fu);
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        for (int k = 0; k < 6; ++k) r.U32();
        r.Text();
        for (int32_t type = 0; type < 15; ++type) {
            for (uint32_t events = r.U32(), e = 0; e < events && !r.failed; ++e) {
                r.U32();
                r.U32();
                r.U64();
                r.Text();
            }
        }
    }
    EXPECT_EQ(r.U32(), 0x53435254u);
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        if (r.U32() != 0xFFFFFFFFu) {
            r.U64();
            r.U64();
        }
        r.Text();
    }
    EXPECT_EQ(r.U32(), 0x46554E43u);
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) r.Text();
    std::map<std::string, int32_t> variables;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed; ++i) {
        const int32_t id = r.I32();
        variables[r.Text()] = id;
    }
    EXPECT_FALSE(r.failed);
    return variables;
}

TEST_F(DebugLinkBytecodeNames, TheDescriptionAndWatchesNameEveryVariableByTheIdItsCodeUses)
{
    // The ids the loader patched into the code: the low 27 bits of each reference word.
    CCode* loaded = Code_ListHead();
    ASSERT_TRUE(loaded && loaded->codeWords);
    const uint8_t* words = loaded->codeWords->words;
    const auto idAt = [&](uint32_t offset) {
        uint32_t word = 0;
        std::memcpy(&word, words + offset + 4, 4);
        return static_cast<int32_t>(word & 0x07FFFFFFu);
    };
    const gamedata::Bytecode code = gamedata::Assemble(Lines());
    std::map<std::string, int32_t> patched;
    for (const gamedata::BytecodeVariable& v : code.variables) patched[v.name] = idAt(v.at);
    ASSERT_EQ(patched.size(), 3u);

    DebugReader r = Send(2);
    ASSERT_TRUE(replied_);
    const std::map<std::string, int32_t> described = DescribedVariables(r);
    for (const auto& [name, id] : patched) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(described.count(name));
        EXPECT_EQ(described.at(name), id);
        EXPECT_EQ(Code_Variable_Find(name.c_str()), id);
    }

    // A watch names the global as the debugger compiled it: by name, patched in on arrival.
    RValue result{};
    result.kind = KIND_UNDEFINED;
    Code_Execute(nullptr, nullptr, code_, result, 0);
    RValue_Destroy(&result);
    const gamedata::Bytecode watch = gamedata::Assemble("push.v global.#0\nret.v\n");
    DebugWriter w;
    w.U32(1);  // one watch
    w.U32(5);  // its id
    w.Text("watch");
    w.U32(static_cast<uint32_t>(watch.bytes.size()));
    w.Put(watch.bytes.data(), watch.bytes.size());
    w.U32(1);  // one variable group: the reference word after offset 0
    w.Text("dbg_score");
    w.U32(1);
    w.I32(0);
    w.U32(0);
    for (int i = 0; i < 3; ++i) w.U32(0);  // no functions, strings or string pushes
    DebugReader answer = Send(10, w.bytes);
    EXPECT_EQ(answer.U32(), 10u);
    ASSERT_EQ(answer.U32(), 1u);
    EXPECT_EQ(answer.U32(), 5u);
    const uint32_t kind = answer.U32();
    ASSERT_EQ(kind, static_cast<uint32_t>(KIND_REAL)) << (kind == KIND_STRING ? answer.Text() : "");
    EXPECT_EQ(answer.F64(), 3.0);
}

}  // namespace debug_link_test
