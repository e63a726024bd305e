// Runtime errors name where they happened: a bytecode game with its debug side file reports the code
// entry, the source line and its text, and an object event's action number from the entry's name;
// and what was held while an error was shown does not reach the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gc.h"
#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/debug_side.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "input/io.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error_report.h"
#include "script/variables.h"
#include "script/vm.h"
#include "shell/game_file.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/game_unload.h"
#include "world/events/events.h"

namespace runtime_error_place_test {

// The Step event of o_enemy, one code line per source line; the second divides by zero.
const std::vector<std::string> kLines = {"push.i 2\npopz.i\n", "push.i 1\npush.i 0\ndiv.i.i\npopz.i\n", "exit.i\n"};
const char* const kSource = "var a = 2;\r\nvar b = 1 div 0;\r\nexit;\r\n";
const char* const kEntry = "mvl_Object_o_enemy_Step_2";

class RuntimeErrorPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        VM_Init();
        dir_ = std::filesystem::temp_directory_path() / ("orv_error_place_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        GameFile_SetDebugSide(nullptr, 0);
        VM_ResetState();
        std::filesystem::remove_all(dir_);
    }

    // game.win, and game.qzdebug beside it when asked: one room with an o_enemy in it.
    std::string WriteGame(bool withSide)
    {
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::RoomRecord room;
        room.name = "r_start";
        room.instances = {{0, 0, 0, 100001}};
        gamedata::WriteRoom(w, {room});
        gamedata::ObjectRecord enemy;
        enemy.name = "o_enemy";
        enemy.events = {{3, 0, {0}}};  // Step
        gamedata::WriteObjt(w, header.version, {enemy});
        std::string all;
        gamedata::DebugSideEntry side{kSource, {}};
        int32_t offset = 0;
        const char* line = kSource;
        for (const std::string& code : kLines) {
            side.positions.emplace_back(offset, static_cast<int32_t>(line - kSource));
            offset += static_cast<int32_t>(gamedata::Assemble(code).bytes.size());
            line = std::strchr(line, '\n') + 1;
            all += code;
        }
        gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{kEntry, gamedata::Assemble(all).bytes, 4, 0}});
        gamedata::WriteVari(w, layout, gamedata::Vari{1, 2, 4, {}});
        gamedata::WriteFunc(w, layout, gamedata::Func{});
        const std::string path = (dir_ / "game.win").string();
        EXPECT_TRUE(w.Save(path));
        std::filesystem::remove(dir_ / "game.qzdebug");
        if (withSide) {
            const std::vector<uint8_t> bytes = gamedata::WriteDebugSide({side});
            FILE* f = std::fopen((dir_ / "game.qzdebug").c_str(), "wb");
            EXPECT_TRUE(f);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    std::filesystem::path dir_;
};

// The game runs: its first step raises the error, nothing catches it, and the report on the
// output console ends the game.
TEST_F(RuntimeErrorPlace, TheOutputConsoleShowsTheScriptLineAndCodeLineOfAnErrorInBytecode)
{
    const std::string path = WriteGame(true);
    ErrorScope errors(true);
    FrameDriver game;
    ASSERT_TRUE(game.LoadGameFile(path.c_str())) << GameFile_Error();
    game.Start();
    int code = -1;
    try {
        game.Run(1);
    } catch (const ProcessExitCalled& exit) {
        code = exit.code;
    }
    GC_FullCollect();  // the exception, while its game is still loaded
    EXPECT_EQ(code, 1);
    const std::string& shown = errors.shown();
    EXPECT_NE(shown.find("ERROR in\naction number 2\nof  Step Event0\nfor object o_enemy:\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n at mvl_Object_o_enemy_Step_2 (line 2) - var b = 1 div 0;\n"), std::string::npos) << shown;
}

// The raised exception carries the same place: with the side file its line, without it only the
// entry's name (and the action number stays the event's own).
TEST_F(RuntimeErrorPlace, TheExceptionNamesTheEntryAndLineWhereTheCodeHasLines)
{
    struct Case {
        bool side;
        double line;
        const char* action;
        const char* where;
    };
    const Case cases[] = {
        {true, 2, "action number 2\n", "\n at mvl_Object_o_enemy_Step_2 (line 2) - var b = 1 div 0;\n"},
        {false, 0, "action number 1\n", "\nat mvl_Object_o_enemy_Step_2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side ? "with the side file" : "without it");
        const std::string path = WriteGame(c.side);
        ErrorScope errors(true);
        GameFileLoadHooks hooks;
        ASSERT_TRUE(GameFile_Open(path.c_str(), hooks) && GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
        Variable_Global_Init();
        CCode* entry = new CCode(0, 0);
        bool raised = false;
        try {
            RValue result{};
            result.kind = KIND_UNDEFINED;
            Code_Execute(nullptr, nullptr, entry, result, 0);
        } catch (const QZMVLException& e) {
            raised = true;
            EXPECT_EQ(ErrorScope::Member(e, "script"), kEntry);
            const RValue* line = e.Value().obj->FindMemberByName("line");
            ASSERT_TRUE(line);
            EXPECT_EQ(line->real, c.line);
            const std::string text = ErrorScope::Member(e, "longMessage");
            EXPECT_NE(text.find(c.action), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with(c.where)) << text;
        }
        EXPECT_TRUE(raised);
        delete entry;
        GC_FullCollect();  // the raised exception struct, while its game is still loaded
        Test_UnloadGame();
    }
}

// A key held while the error dialog was open is let go when it closes: the game sees it no longer
// held, though no release came.
TEST(ErrorDialog, KeysHeldWhileItWasOpenDoNotReachTheGame)
{
    ErrorScope errors(false);
    static int shownDialogs = 0;
    shownDialogs = 0;
    Error_SetDialog([](const char*, bool) {
        ++shownDialogs;
        return false;  // Ignore
    });
    FrameDriver game;
    const int32_t object = game.AddObject("o_watch");
    RoomTemplate r;
    const int32_t room = game.AddRoom(r);
    game.Place(room, object);
    std::vector<bool> held;
    game.On(object, EV_STEP, EV_STEP_NORMAL, [&](CInstance*) { held.push_back(IO_KeyboardCheck('A')); });
    game.Start();
    game.KeyDown(1, 'A');
    game.At(3, [] { Error_ShowErrorText("shown while A is held", false); });
    game.Run(4);
    Error_SetDialog(nullptr);
    EXPECT_EQ(shownDialogs, 1);
    EXPECT_EQ(held, (std::vector<bool>{true, true, false, false}));
}

}  // namespace runtime_error_place_test
