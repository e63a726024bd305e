// The debugger link in process: request packets in, reply packets out, against a writer-made game
// with a bytecode entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/debug_packet.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "script/code_link.h"
#include "script/error_report.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "shell/debug_link.h"
#include "shell/game_file.h"
#include "support/console_capture.h"
#include "support/fake_game.h"
#include "support/game_unload.h"
#include "world/room_switch.h"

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
        gamedata::WriteAssetList(w, "ROOM", {"r_start"});
        // 0 push.d, 12 push.d, 24 add.d.d, 28 ret.d
        const gamedata::Bytecode code = gamedata::Assemble("push.d 2\npush.d 3\nadd.d.d\nret.d\n");
        gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{"mvl_GlobalScript_dbg", code.bytes, 4, 0}});
        gamedata::Vari vari{1, 2, 4, {}};
        gamedata::Func func;
        gamedata::WriteVari(w, layout, vari);
        gamedata::WriteFunc(w, layout, func);
        bytes_ = w.Bytes();
        GameFileLoadHooks hooks;
        GameFile_OpenImage(bytes_, hooks);
        ASSERT_TRUE(GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
        code_ = new CCode(0, 0);
    }
    void TearDown() override
    {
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
        DebugWriter page;
        page.U32(1);
        page.U32(c.kind);
        page.I32(c.index);
        page.I32(c.start);
        DebugReader r = Send(13, page.bytes);
        EXPECT_EQ(r.U32(), 13u);
        EXPECT_EQ(r.U32(), 1u);
        r.U32();
        r.U32();
        EXPECT_EQ(r.I32(), c.start < 0 ? 0 : c.start);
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

}  // namespace debug_link_test
