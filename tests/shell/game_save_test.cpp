// The saved game: a game written by our writer, run by the frame driver, saved and loaded back; the
// frames after a load against those after the save; refused snapshots leaving the game unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_paths.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/path.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "gamedata/writer.h"
#include "gfx/view_state.h"
#include "script/builtins.h"
#include "script/variables.h"
#include "shell/game_file.h"
#include "shell/game_save.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "support/fuzz_regression.h"
#include "world/instances/builtin_variables.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/motion/path_instance.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace game_save_test {

enum : int32_t { kMover = 0, kSpawner = 1, kSleeper = 2, kFollower = 3 };

// A global variable the game counts in (by its id, as compiled code reaches it).
int32_t TotalId() { return Code_Variable_FindOrAdd(nullptr, "total_steps"); }
double Total()
{
    RValue out;
    out.i64 = 0, out.flags = 0, out.kind = KIND_UNDEFINED;
    const bool got = Variable_Global_GetValue(TotalId(), ARRAY_INDEX_WHOLE, &out, false, false);
    const double v = got && RValue_GetKind(&out) == KIND_REAL ? out.real : -1;
    RValue_Destroy(&out);
    return v;
}

double Member(CInstance* inst, const char* name)
{
    RValue* cell = inst->GetOrAddMemberByName(name);
    return RValue_GetKind(cell) == KIND_REAL ? cell->real : 0;
}
void SetMember(CInstance* inst, const char* name, double v) { RValue_AssignReal(inst->GetOrAddMemberByName(name), v); }

void RegisterSaveBuiltins()
{
    Buffer_RegisterBuiltins();
    GameSave_RegisterBuiltins();
}

// Everything a frame shows of the game: room, score, and per active instance (in list order) its
// id, object, position, motion, image, alarms, path position and variables.
std::string State()
{
    std::ostringstream s;
    s << "room " << Room_CurrentIndex() << " score " << g_BuiltinState.score << " code " << Run_GetRoomSwitchCode() << " total "
      << Total() << "\n";
    if (!Room_Current()) return s.str();
    for (CInstance* inst : Room_Current()->Active()) {
        s << inst->id << " o" << inst->objectIndex << " " << inst->x << "," << inst->y << " v" << inst->hspeed << "," << inst->vspeed
          << " i" << inst->image_index << " a" << inst->alarm[0] << " p" << (inst->path_timeline ? inst->path_timeline->path_speed : -1)
          << "@" << (inst->path_timeline ? inst->path_timeline->path_position : -1)
          << " n" << Member(inst, "steps") << " t" << Member(inst, "ticks") << (inst->IsActive() ? "" : " inactive") << "\n";
    }
    for (CInstance* inst : Room_Current()->deactivated) s << "off " << inst->id << " " << inst->x << "\n";
    return s.str();
}

class GameSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orv_save_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) oldHome_ = old;
        hadHome_ = old != nullptr;
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);

        header.roomOrder = {1, 0};
        gamedata::WriteGen8(w, header);
        // Movers show a sprite of three frames, animated at half a frame a step.
        gamedata::SpriteRecord animated = pages.Sprite(w, "spr_three", {gamedata::SolidImage(4, 4, 0xFF0000FF), gamedata::SolidImage(4, 4, 0xFF00FF00),
                                                                        gamedata::SolidImage(4, 4, 0xFFFF0000)});
        gamedata::WriteSprites(w, {animated});
        gamedata::PathRecord loop;
        loop.name = "path_loop";
        loop.closed = 1;
        loop.points = {{20, 20, 100}, {120, 20, 50}, {120, 90, 100}, {20, 90, 100}};
        gamedata::WritePath(w, {loop});
        gamedata::ObjectRecord mover, spawner, sleeper, follower;
        mover.name = "o_mover";
        mover.sprite = 0;
        spawner.name = "o_spawner";
        sleeper.name = "o_sleeper";
        follower.name = "o_follower";
        gamedata::WriteObjt(w, header.version, {mover, spawner, sleeper, follower});
        gamedata::RoomRecord main, kept;
        main.name = "r_main";
        main.caption = "Main";
        kept.name = "r_kept";
        kept.persistent = true;
        auto place = [](int32_t id, int32_t object, float x, float y) {
            gamedata::RoomInstanceRecord r;
            r.id = id;
            r.object = object;
            r.x = x;
            r.y = y;
            return r;
        };
        main.instances = {place(100001, kMover, 10, 20), place(100002, kMover, 200, 40), place(100003, kSpawner, 0, 0),
                          place(100004, kSleeper, 5, 5), place(100005, kFollower, 20, 20)};
        kept.instances = {place(100010, kMover, 77, 88)};
        gamedata::WriteRoom(w, {main, kept});
        pages.Write(w);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, &RegisterSaveBuiltins)) << GameFile_Error();
        LoadSave_SetGame((root_ / "data.win").c_str(), "savegame");

        // Movers bounce between x 0 and 300, count their steps and tick an alarm that restarts itself.
        d.On(kMover, EV_CREATE, 0, [](CInstance* self) {
            self->SetHSpeed(3);
            self->SetVSpeed(1);
            self->SetAlarm(0, 7);
            self->image_speed = 0.5f;
        });
        d.On(kMover, EV_STEP, EV_STEP_NORMAL, [](CInstance* self) {
            SetMember(self, "steps", Member(self, "steps") + 1);
            RValue total;
            RValue_FromReal(&total, Total() + 1);
            Variable_Global_SetValue(TotalId(), ARRAY_INDEX_WHOLE, &total);
            if (self->x > 300 || self->x < 0) self->SetHSpeed(-self->hspeed);
            if (self->y > 200) self->SetVSpeed(-2);
            if (Member(self, "steps") > 150) self->DestroyWithEvents();
        });
        d.On(kMover, EV_ALARM, 0, [](CInstance* self) {
            SetMember(self, "ticks", Member(self, "ticks") + 1);
            self->SetAlarm(0, 7);
            g_BuiltinState.score += 1;
        });
        // The spawner makes a mover every 13 steps.
        d.On(kSpawner, EV_STEP, EV_STEP_NORMAL, [](CInstance* self) {
            const double n = Member(self, "steps") + 1;
            SetMember(self, "steps", n);
            if (static_cast<int>(n) % 13 == 0) {
                CInstance* made = Room_Current()->CreateInstance(static_cast<float>(n), 50, kMover);
                Event_Perform(made, made, EV_CREATE, 0);
            }
        });
        // The follower goes round the closed path at 3 pixels a step, again and again.
        d.On(kFollower, EV_CREATE, 0, [](CInstance* self) { PathFollow_StartInstance(self, 0, 3, 1, 0, false, 1); });
        // The sleeper is deactivated at its first step and stays so.
        d.On(kSleeper, EV_STEP, EV_STEP_NORMAL, [](CInstance* self) { Instance_SetActivation(self, false); });
        d.Start();
        RValue zero;
        RValue_FromReal(&zero, 0);
        Variable_Global_SetValue(TotalId(), ARRAY_INDEX_WHOLE, &zero);
        // Through the kept room into the main room.
        d.Run(2);
        Command_RoomGoto(0);
        d.Run(3);
        ASSERT_EQ(Room_CurrentIndex(), 0);
    }
    void TearDown() override
    {
        Buffer_FreeAll();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        if (hadHome_) setenv("XDG_DATA_HOME", oldHome_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

    // The states after each of n frames.
    std::vector<std::string> Frames(int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            d.Run(1);
            out.push_back(State());
        }
        return out;
    }
    // A snapshot of the running game as bytes.
    std::vector<uint8_t> Snapshot()
    {
        IBuffer b(1024, BUFFER_GROW, 1);
        EXPECT_TRUE(GameSave_Write(&b));
        return std::vector<uint8_t>(b.data, b.data + b.usedSize);
    }
    static bool Apply(const std::vector<uint8_t>& bytes)
    {
        IBuffer b(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
        if (!bytes.empty()) std::memcpy(b.data, bytes.data(), bytes.size());
        return GameLoad_Apply(&b);
    }

    std::filesystem::path root_;
    std::string oldHome_;
    bool hadHome_ = false;
    ConsoleCapture errors{ErrorConsole};
    std::vector<uint8_t> image;
    gamedata::Writer w;
    gamedata::PixelPages pages;
    gamedata::Gen8 header;
    FrameDriver d;
};

TEST_F(GameSave, TheHundredFramesAfterALoadAreThoseAfterTheSave)
{
    const int32_t buffer = Buffer_Create(64, BUFFER_GROW, 1);
    const float keptX = Run_GetRoomSlot(1)->Active().At(0)->x;
    RValue saved = Test_CallBuiltin("game_save_buffer", nullptr, {static_cast<double>(buffer)});
    RValue_Destroy(&saved);
    const std::string atSave = State();
    const std::vector<std::string> after = Frames(100);
    ASSERT_NE(State(), atSave) << "the game moved on";

    RValue r = Test_CallBuiltin("game_load_buffer", nullptr, {static_cast<double>(buffer)});
    RValue_Destroy(&r);
    EXPECT_TRUE(GameLoad_IsQueued());
    EXPECT_NE(State(), atSave) << "queued, not applied";
    const std::vector<std::string> again = Frames(100);
    EXPECT_EQ(again, after);
    // The script's buffer stays, read past the snapshot.
    ASSERT_NE(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(Buffer_Get(buffer)->position, Buffer_Get(buffer)->usedSize);
    // The kept room and the deactivated instance came back too.
    ASSERT_NE(Run_GetRoomSlot(1), nullptr);
    ASSERT_EQ(Run_GetRoomSlot(1)->Active().Count(), 1);
    EXPECT_FLOAT_EQ(Run_GetRoomSlot(1)->Active().At(0)->x, keptX);
    EXPECT_EQ(Room_Current()->deactivated.Count(), 1);
    EXPECT_STREQ(g_BuiltinRoom.caption, "Main");
}

TEST_F(GameSave, AFileSaveLoadsAtTheNextFrameAndASecondLoadIsIgnored)
{
    Value name = Value::Str("slot1.sav");
    Test_Call("game_save", {name});
    ASSERT_TRUE(std::filesystem::exists(root_ / "home" / "savegame" / "slot1.sav"));
    const std::vector<std::string> after = Frames(30);

    Test_Call("game_load", {name});
    Test_Call("game_load", {name});
    EXPECT_NE(errors.text().find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
    EXPECT_EQ(Frames(30), after);
    EXPECT_FALSE(GameLoad_IsQueued());

    Test_Call("game_load", {Value::Str("missing.sav")});
    EXPECT_NE(errors.text().find("WARNING: Game load failed,  not found\n"), std::string::npos);
}

// The snapshot goes to a temporary file renamed over the old one: a write that cannot be made says
// so and leaves what stood there, and no temporary file.
TEST_F(GameSave, AFailedWriteKeepsWhatWasThere)
{
    Test_Call("game_save", {Value::Str("slot.sav")});
    const std::filesystem::path area = root_ / "home" / "savegame";
    const auto size = std::filesystem::file_size(area / "slot.sav");
    std::filesystem::create_directories(area / "blocked.sav" / "inner");  // a folder stands where the file would go
    d.Run(5);
    Test_Call("game_save", {Value::Str("blocked.sav")});
    EXPECT_NE(errors.text().find("Unable to write file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(area / "blocked.sav" / "inner"));
    int others = 0;
    for (const auto& e : std::filesystem::directory_iterator(area))
        others += e.path().filename() != "slot.sav" && e.path().filename() != "blocked.sav";
    EXPECT_EQ(others, 0);
    EXPECT_EQ(std::filesystem::file_size(area / "slot.sav"), size);
}

// Every prefix of a good snapshot, and damaged counts and names, are refused with a message and
// leave the running game exactly as it was: same state, same instance records.
TEST_F(GameSave, BadSnapshotsAreRefusedAndChangeNothing)
{
    const std::vector<uint8_t> good = Snapshot();
    d.Run(20);
    const std::string before = State();
    CInstance* first = Room_Current()->Active().At(0);

    for (size_t cut = 0; cut < good.size(); cut += (cut < 64 ? 1 : 7)) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ASSERT_FALSE(Apply(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))));
    }
    // An s32 at a byte offset of the snapshot.
    auto patched = [&](size_t at, int32_t v) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[at], &v, 4);
        return bytes;
    };
    auto find = [&](int32_t v) {
        for (size_t i = 0; i + 4 <= good.size(); ++i)
            if (std::memcmp(&good[i], &v, 4) == 0) return i;
        return good.size();
    };
    const size_t mover = find(100002);  // the first word of that instance's record
    ASSERT_LT(mover + 12, good.size());
    int32_t object = -1;
    std::memcpy(&object, &good[mover + 8], 4);
    ASSERT_EQ(object, kMover);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"wrong tag", patched(0, 853), "not a saved game"},
        {"current room that does not exist", patched(8, 9), "the current room 9 does not exist"},
        {"pending room change to no room", patched(12, 40), "names no room"},
        {"object that does not exist", patched(mover + 8, 4000), "names object 4000, which does not exist"},
        {"instance count past the end", patched(find(100001) - 4, 1 << 24), "does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.Clear();
        EXPECT_FALSE(Apply(c.bytes));
        EXPECT_NE(errors.text().find("ERROR: Game load failed: "), std::string::npos) << errors.text();
        EXPECT_NE(errors.text().find(c.message), std::string::npos) << errors.text();
    }
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Room_Current()->Active().At(0), first) << "the running instances were not replaced";
    // The good snapshot still loads.
    EXPECT_TRUE(Apply(good));
    EXPECT_NE(State(), before);
}

// Every word of a good snapshot damaged in turn: each is either refused or loads; never a crash
// (the sanitizers watch), and the game still runs afterwards.
TEST_F(GameSave, DamagedWordsNeverCrashTheReader)
{
    const std::vector<uint8_t> good = Snapshot();
    // Every other word with a huge value, every third with -1 (each load rebuilds the world).
    for (auto [bad, stride] : {std::pair<int32_t, size_t>{0x7FFFFFFF, 8}, {-1, 12}}) {
        for (size_t at = 0; at + 4 <= good.size(); at += stride) {
            std::vector<uint8_t> bytes = good;
            std::memcpy(&bytes[at], &bad, 4);
            Apply(bytes);
        }
    }
    ASSERT_TRUE(Apply(good));
    d.Run(3);
    EXPECT_EQ(Room_CurrentIndex(), 0);
}

// A snapshot whose view port reaches past the int32 range: the load sizes the render target from
// the port's far edge, clamped to the most a target takes.
TEST_F(GameSave, AViewPortPastTheRangeLoadsWithTheRenderSizeClamped)
{
    // In the kept room the snapshot holds one mover alone, which any game of an object and two
    // rooms can take back.
    Command_RoomGoto(1);
    d.Run(1);
    ASSERT_EQ(Room_CurrentIndex(), 1);
    g_BuiltinRoom.viewsEnabled = true;
    BuiltinRoomView& v = g_BuiltinRoom.views[0];
    v.visible = true;
    v.xport = v.yport = INT32_MAX - 10;
    v.wport = v.hport = 640;
    const std::vector<uint8_t> bytes = Snapshot();
    FuzzRegression_Keep("game_snapshot", "view_port_far_edge_past_int32", bytes);
    ASSERT_TRUE(Apply(bytes)) << errors.text();
    EXPECT_EQ(g_BuiltinRoom.views[0].xport, INT32_MAX - 10);
    EXPECT_EQ(GR_RenderSize.width, GR_RenderSize.maxWidth);
    EXPECT_EQ(GR_RenderSize.height, GR_RenderSize.maxHeight);
}

TEST_F(GameSave, AlignedBufferPutsEveryFieldOnTheGrid)
{
    const int32_t index = Buffer_Create(16, BUFFER_GROW, 4);
    IBuffer* b = Buffer_Get(index);
    b->Seek(0, 3);  // an odd start: the first field moves up to 4
    ASSERT_TRUE(GameSave_Write(b));
    int32_t tag = 0;
    std::memcpy(&tag, b->data + 4, 4);
    EXPECT_EQ(tag, GAME_SAVE_TAG);
    const std::string before = State();
    d.Run(3);
    b->Seek(0, 3);
    ASSERT_TRUE(GameLoad_Apply(b));
    EXPECT_EQ(State(), before);
}

}  // namespace game_save_test
