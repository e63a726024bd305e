// A rollback game in a room of managed instances: creating sessions through the built-ins, the
// sync test's re-simulation (clean, and a desync that prints its difference), the managed-change
// guard, session events, leaving the game, the player objects and the input encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/variable_names.h"
#include "gfx/sprite.h"
#include "input/io.h"
#include "net/rollback_session.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/object_model.h"
#include "script/rollback_state.h"
#include "script/variables.h"
#include "shell/rollback_frame.h"
#include "shell/run.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/collision/collision_pass.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback.h"
#include "world/rooms/room.h"

namespace rollback_session_test {

// Drives the process-wide g_Rollback state through script built-ins and listener events, then
// checks what scripts, the instances and the two output streams see of it. The fixture places two
// managed ships whose step handler moves them by one, so a ship's x counts the steps that took
// effect. A test first declares options, inputs or a player object, then creates the game, then
// runs frames, because creation fixes the definitions. Since g_Rollback, g_bRollbackRunning and
// g_Random outlive a test, they are put back between tests.
constexpr int32_t kAsyncEvent = 78, kAsyncStart = 77;

// Restoring a frame does not wind this counter back, so a re-simulated step reads a different
// number from the first pass.
int g_outside = 0;  // state no rollback state holds

Value Struct() { Value v; Struct_Create(v.v); Struct_InitPlainObject(v->obj); return v; }

class RollbackSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t row = -1;
        // The function table outlives a single fixture, so the built-ins are registered just once,
        // when the lookup by name finds nothing.
        if (!Code_Function_Find("rollback_create_game", &row)) Rollback_RegisterFunctions();
        Rollback_ResetAll();
        g_bRollbackRunning = false;
        ship = d.AddObject("o_ship");
        pilot = d.AddObject("o_pilot");
        Object_FindByIndex(ship)->flags |= OBJECT_FLAG_MANAGED;
        Object_FindByIndex(pilot)->flags |= OBJECT_FLAG_MANAGED;
        // One step adds exactly 1 to x, which makes a doubled or lost step visible as a wrong
        // position. With drift on, y takes a fresh number at each call, including calls made while
        // re-simulating.
        d.On(ship, EV_STEP, EV_STEP_NORMAL, [this](CInstance* self) {
            self->x += 1;
            if (drift) self->y = static_cast<float>(g_outside++);
        });
        // These two events have no body. They are attached so that the driver's log shows them,
        // one entry per ship, when the session raises them.
        d.On(ship, EV_OTHER, kAsyncEvent);
        d.On(ship, EV_OTHER, kAsyncStart);
        // Records the player_id visible inside the create event itself. A -1 in the list means the
        // variable was not yet set when the event ran.
        d.On(pilot, EV_CREATE, 0, [this](CInstance* self) {
            const RValue* id = self->FindMemberByName("player_id");
            created.push_back(id ? static_cast<int>(id->real) : -1);
        });
        const int32_t r = d.AddRoom(RoomTemplate{});
        first = d.Place(r, ship, 10, 20);
        second = d.Place(r, ship, 50, 60);
        d.Start();
        // Starting the room logs events and may report errors. Both are dropped here so that tests
        // count just what they cause themselves.
        d.TakeLog();
        errors.Take();
    }
    // Creating a game makes the random seed read-only, so that flag is cleared by hand along with
    // the session. Otherwise the next test would inherit it.
    void TearDown() override
    {
        Run_SetFrameCallback(nullptr);
        Command_RollbackLeave();
        Rollback_ResetAll();
        g_bRollbackRunning = false;
        g_Random.seedReadOnly = false;
    }

    Value Call(const char* name, const std::vector<Value>& args = {}) { return Test_Call(name, args, nullptr); }

    // Declared ahead of the driver, so it is constructed before d and destroyed after it.
    ErrorScope errors{false};
    FrameDriver d;
    int32_t ship = -1, pilot = -1, first = -1, second = -1;
    bool drift = false;
    std::vector<int> created;
};

TEST_F(RollbackSessionTest, CreateGameKinds)
{
    EXPECT_EQ(g_Rollback.currentFrame, 0);
    EXPECT_FALSE(g_Rollback.session);  // rollback_confirmed_frame reads -1

    // An empty report means that the call must raise no error at all.
    struct Case {
        std::vector<Value> args;
        int32_t kind;
        int32_t players;
        const char* report;
    } cases[] = {
        {{Value::Real(1)}, ROLLBACK_KIND_SYNC_TEST, 1, ""},
        {{Value::Real(1), Value::Bool(false)}, ROLLBACK_KIND_SINGLE, 1, ""},
        {{Value::Real(2), Value::Bool(false)}, ROLLBACK_KIND_NONE, 0, "Multiplayer rollback is only supported in the nimbrel target."},
        {{Value::Real(5)}, ROLLBACK_KIND_SYNC_TEST, 5, "number of players set to 5 but must be in the range 1 to 4."},
    };
    // A bad player count and a refused game differ: 5 players reports the range error yet still
    // yields a sync test with 5 players, while 2 players without the sync test leaves no session.
    for (const Case& c : cases) {
        Rollback_ResetAll();
        Call("rollback_create_game", c.args);
        const std::string shown = errors.Take();
        EXPECT_EQ(g_Rollback.sessionKind, c.kind) << c.players;
        if (*c.report) EXPECT_NE(shown.find(c.report), std::string::npos) << shown;
        else EXPECT_EQ(shown, "");
        // Without a session the pointer used below is null, so the refused case must stop here.
        if (c.kind == ROLLBACK_KIND_NONE) continue;
        EXPECT_EQ(g_Rollback.playerCount, c.players);
        int32_t handle = -1;
        // Player numbers count from 1. The highest one in the game is accepted and the next is
        // refused, for example 5 and then 6 in the last case.
        EXPECT_EQ(g_Rollback.session->RegisterPlayer({1, c.players}, &handle), ROLLBACK_OK);
        EXPECT_EQ(g_Rollback.session->RegisterPlayer({1, c.players + 1}, &handle), ROLLBACK_INVALID_PLAYER);
    }
}

TEST_F(RollbackSessionTest, RefusalsAfterCreationAndBeforeTheStart)
{
    // Manual start holds the game at the point after creation and before the start, which is where
    // both refusals below apply.
    Call("rollback_use_manual_start");
    Call("rollback_create_game", {Value::Real(1)});
    Value def = Struct();
    def->obj->AddReal("jump", 32, RVALUE_FLAGS_MEMBER);
    Call("rollback_define_input", {def});
    EXPECT_NE(errors.Take().find("rollback_define_input must be called before rollback_create_game and rollback_join_game."),
              std::string::npos);
    Call("rollback_get_input", {Value::Real(0)});
    EXPECT_NE(errors.Take().find("Do not read player input before the game has started. Call to rollback_get_input()."),
              std::string::npos);
    // The seed is already locked by creation, although the game has not started.
    EXPECT_TRUE(g_Random.seedReadOnly);
}

TEST_F(RollbackSessionTest, SyncTestOfADeterministicGameRunsClean)
{
    // The two reports go to different places: the checksum mismatch to stderr and the byte
    // difference to the debug console. Both have to be watched.
    ConsoleCapture debug(DebugConsole);
    Call("rollback_create_game", {Value::Real(1)});
    testing::internal::CaptureStderr();
    d.Run(300);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("does not match"), std::string::npos) << err;
    EXPECT_EQ(debug.text().find("Diff at byte position"), std::string::npos);
    EXPECT_TRUE(g_Rollback.running);
    // The margin below 300 allows for frames in which the game does not advance.
    EXPECT_GT(g_Rollback.currentFrame, 290);
    // The ship starts at x 10 and gains 1 per frame, so frame 299 would mean x 309. Steps replayed
    // without restoring the saved state first would push x beyond that.
    EXPECT_EQ(Instance_FindById(first)->x, 10 + g_Rollback.currentFrame);
}

TEST_F(RollbackSessionTest, SyncTestPrintsTheDifferenceOfADesync)
{
    Call("rollback_create_game", {Value::Real(1)});
    // These frames run with drift off, so the desync comes from the single frame below and not
    // from the start of the game.
    d.Run(3);
    drift = true;
    ConsoleCapture debug(DebugConsole);
    testing::internal::CaptureStderr();
    d.Run(1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string& text = debug.text();
    EXPECT_NE(err.find("Checksum for frame"), std::string::npos) << err;
    EXPECT_NE(text.find("Diff at byte position"), std::string::npos);
    // Both ships draw from the same counter. If the first pass hands out 0 and 1, the replay hands
    // out 2 and 3, so y differs in both, while x is computed from restored state and must not be
    // listed.
    EXPECT_NE(text.find("Instance 0 (o_ship) diff in i_y: "), std::string::npos) << text;
    EXPECT_NE(text.find("Instance 1 (o_ship) diff in i_y: "), std::string::npos) << text;
    EXPECT_EQ(text.find("diff in i_x"), std::string::npos) << text;
    drift = false;
    d.Run(2);  // the sync test carries on
    EXPECT_TRUE(g_Rollback.running);
}

TEST_F(RollbackSessionTest, ManagedInstancesAreGuardedBeforeTheStartAndWhileDrawing)
{
    ASSERT_NE(Room_Current()->AddLayer(0, "Instances", false), nullptr);  // the player objects' layer
    // The variable is resolved to a slot once, and the handlers then write through that slot.
    const int32_t hp = Code_Variable_FindOrAdd(Instance_FindById(first), "hp");
    int32_t writeIn = -1;  // the event type whose handler writes hp
    double written = 0;
    // Both handlers stay attached for all four cases, and writeIn picks the one that writes.
    auto write = [&](CInstance* self, int32_t type) {
        if (type != writeIn) return;
        RValue v{};
        RValue_FromReal(&v, written);
        Variable_SetSlot(self, hp, ARRAY_INDEX_WHOLE, &v);
    };
    d.On(ship, EV_STEP, EV_STEP_BEGIN, [&](CInstance* self) { write(self, EV_STEP); });
    d.On(ship, EV_DRAW, 0, [&](CInstance* self) { write(self, EV_DRAW); });
    // The field kept says whether the written value must be found on the instance afterwards. A
    // refused write has to report and also leave the variable alone.
    struct Case {
        int32_t event;
        bool manualStart;  // the game waits for rollback_start_game: it never runs here
        const char* report;
        bool kept;
    } cases[] = {
        {EV_STEP, true, "Managed object can't be changed before the game has started", false},
        {EV_DRAW, true, "Managed object can't be changed during the draw event", false},
        {EV_STEP, false, "", true},
        {EV_DRAW, false, "Managed object can't be changed during the draw event", false},
    };
    for (const Case& c : cases) {
        Run_SetFrameCallback(nullptr);
        Rollback_ResetAll();
        writeIn = c.event;
        // A new number per case keeps an old value from passing as a new one. The third case
        // stores 3, and when the fourth tries 4 in the draw event, hp still holds 3 and so counts
        // as not kept.
        written += 1;
        // The option has to be set before the game is created, and after the reset above.
        if (c.manualStart) Call("rollback_use_manual_start");
        Call("rollback_create_game", {Value::Real(1)});
        const float x = Instance_FindById(first)->x;
        d.Run(2);
        EXPECT_EQ(g_Rollback.running, !c.manualStart);
        EXPECT_GT(Instance_FindById(first)->x, x);  // Update ran either way
        const std::string shown = errors.Take();
        if (*c.report) EXPECT_NE(shown.find(c.report), std::string::npos) << c.event << " " << shown;
        else EXPECT_EQ(shown, "") << c.event;
        const RValue* value = Instance_FindById(first)->FindMemberByName("hp");
        // A missing variable, a value that is not a real and a different number all count as not
        // kept.
        EXPECT_EQ(value && RValue_GetKind(value) == KIND_REAL && value->real == written, c.kept) << c.event << " " << c.manualStart;
    }
}

TEST_F(RollbackSessionTest, EventsTimingAndLeaving)
{
    ASSERT_NE(Room_Current()->AddLayer(0, "Instances", false), nullptr);
    // The player object is named before creation, and one pilot is then made for each of the two
    // players.
    Call("rollback_define_player", {Value::Real(pilot)});
    Call("rollback_create_game", {Value::Real(2)});
    d.Run(1);
    // Running (1003) reaches no script; the start event (77) does, and the player objects were made.
    EXPECT_EQ(d.LogWith("Other78").size(), 0u);
    // One entry per ship, since the pilot has no handler for this event.
    EXPECT_EQ(d.LogWith("Other77").size(), 2u);
    EXPECT_EQ(created, (std::vector<int>{0, 1})) << errors.shown();
    EXPECT_EQ(g_Rollback.playerInstances.size(), 2u);

    SessionEvent timing;
    timing.code = SESSION_TIMING;
    timing.first = 3;
    GameSpeed_Set(60, 0);
    ASSERT_EQ(GameSpeed_GetFPS(), 60);
    // Read before the event is handled, so the wait can't come out shorter than 50000 microseconds
    // (3 * 1000000 / 60). The upper bound leaves 10 ms for the call itself.
    const int64_t before = Timer_GetTime();
    Rollback::Listener().HandleEvent(timing);
    EXPECT_GE(g_Rollback.waitUntil - before, 50000);  // 3 frames at 60 per second
    EXPECT_LT(g_Rollback.waitUntil - before, 60000);
    EXPECT_EQ(d.LogWith("Other78").size(), 0u);
    // Clears the deadline so that the frames run later in this test are not held back by it.
    g_Rollback.waitUntil = 0;

    // No frame runs between sending and checking: the chat event reaches both ships during this
    // call.
    g_Rollback.session->Get()->SendChat("hello", -1);
    EXPECT_EQ(d.LogWith("Other78").size(), 2u);
    EXPECT_EQ(g_Rollback.eventId, SESSION_CHAT);
    // This has to stop the test on failure, because the next line follows the object pointer.
    ASSERT_EQ(RValue_GetKind(&g_Rollback.eventParam), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(RValue_GetCString(g_Rollback.eventParam.obj->FindMemberByName("message")), "hello");

    // Leaving takes two frames to check: the first performs the reset that drops the session, and
    // the second must move the ship by exactly one step again.
    Call("rollback_leave_game");
    d.Run(1);  // the reset
    EXPECT_EQ(g_Rollback.session, nullptr);
    EXPECT_EQ(g_Rollback.sessionKind, ROLLBACK_KIND_NONE);
    const float x = Instance_FindById(first)->x;
    d.Run(1);  // the normal frame body
    EXPECT_EQ(Instance_FindById(first)->x, x + 1);
}

TEST_F(RollbackSessionTest, RollbackModeKeepsManagedInstancesOutOfTheTree)
{
    CInstance* a = Instance_FindById(first);
    a->sprite_index = TestSprite_ResetWithBox(16, 16, 8, 8);
    a->SetFlag(INSTANCE_FLAG_SOLID, true);  // a solid instance is always in the tree outside rollback mode
    Collision_RebuildTree(true);
    // Establishes the starting point. Without it, the checks that the instance left the tree could
    // pass on one that was never in it.
    ASSERT_TRUE(a->HasFlag(INSTANCE_FLAG_IN_TREE));
    struct Case {
        const char* join;
        bool byEvent;  // left through the game-ended event rather than rollback_leave_game
    } cases[] = {{"rollback_create_game", false}, {"rollback_join_game", false}, {"rollback_create_game", true}};
    for (const Case& c : cases) {
        // The mode switches inside the call, so the instance must be out of the tree before any
        // frame has run.
        Call(c.join, {Value::Real(1)});
        EXPECT_TRUE(Collision_RollbackMode()) << c.join;
        EXPECT_FALSE(a->HasFlag(INSTANCE_FLAG_IN_TREE)) << c.join;
        if (c.byEvent) {
            SessionEvent ended;
            ended.code = SESSION_GAME_ENDED;
            Rollback::Listener().HandleEvent(ended);
            EXPECT_TRUE(g_Rollback.ended);
        } else {
            Call("rollback_leave_game");
        }
        // Leaving by either route ends the mode and puts the solid instance back at once, ahead of
        // the reset in the next frame.
        EXPECT_FALSE(Collision_RollbackMode()) << c.join << c.byEvent;
        EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_IN_TREE)) << c.join << c.byEvent;
        // Lets the frame after leaving run before the state is cleared, so the next case starts
        // from a fresh session.
        d.Run(1);
        Rollback_ResetAll();
    }
}

TEST_F(RollbackSessionTest, PlayersGetAPlaceholderAvatarUntilTheReset)
{
    Call("rollback_create_game", {Value::Real(2)});
    d.Run(1);
    std::vector<int32_t> avatars;
    for (int32_t player : {0, 1}) {
        const int32_t sprite = g_Rollback.playerInfo.at(player).avatarSprite;
        const CSprite* s = Sprite_Get(sprite);
        ASSERT_NE(s, nullptr) << player;
        EXPECT_EQ(s->width, 64);
        EXPECT_EQ(s->height, 64);
        ASSERT_EQ(s->bitmaps.size(), 1u);
        // Four bytes per pixel and 64 pixels per row put this at byte 16380, the bottom right
        // pixel. Checking the last one shows that the fill reaches the end of the picture.
        const uint8_t* pixel = s->bitmaps[0].GetData(nullptr) + 4 * (64 * 63 + 63);
        EXPECT_EQ((std::vector<uint8_t>{pixel, pixel + 4}), (std::vector<uint8_t>{32, 32, 32, 255}));
        Value info = Call("rollback_get_info", {Value::Real(player)});
        EXPECT_EQ(info->obj->FindMemberByName("player_avatar_sprite")->real, sprite);
        avatars.push_back(sprite);
    }
    // Each player has a separate sprite, even though the pictures look the same.
    EXPECT_NE(avatars[0], avatars[1]);
    Call("rollback_leave_game");
    d.Run(1);  // the reset forgets the players and their pictures
    for (int32_t sprite : avatars) EXPECT_FALSE(Sprite_Exists(sprite)) << sprite;
}

TEST_F(RollbackSessionTest, InputsEncodeAndDecode)
{
    Value def = Struct();
    // One label is bound to two keys, and either key must drive it. Its single bit still rounds up
    // to a whole byte.
    def->obj->AddRValue("jump", Test_Reals({32, 38}).p(), RVALUE_FLAGS_MEMBER);
    Rollback_DefineInput(def->obj);
    EXPECT_EQ(g_Rollback.inputs.inputSize, 1);
    Rollback_SizeInputs(1);
    // Decodes the current input of player 0 and returns one member of the resulting struct. The
    // number is copied out before the struct is destroyed, and -99 marks a missing label, a value
    // no check here expects.
    auto decode = [](const char* label) {
        RValue out{};
        Rollback_DecodeInput(0, false, &out);
        const RValue* v = out.obj->FindMemberByName(label);
        const double value = v ? v->real : -99;
        RValue_Destroy(&out);
        return value;
    };
    for (int32_t key : {32, 38}) {
        // The key change is scheduled for the coming frame, so that frame has to run before the
        // input is encoded.
        d.KeyDown(d.Frame() + 1, key);
        d.Run(1);
        g_Rollback.inputs.synced = Rollback_EncodeLocalInput();
        // Pressed and released come from comparing the current input with the previous one, so
        // each encoded frame must be shifted in before decoding. The release in this loop also
        // leaves the next key starting from an unpressed state.
        Rollback_ShiftInputs();
        EXPECT_EQ(decode("jump"), 1) << key;
        EXPECT_EQ(decode("jump_pressed"), 1) << key;
        d.KeyUp(d.Frame() + 1, key);
        d.Run(1);
        g_Rollback.inputs.synced = Rollback_EncodeLocalInput();
        Rollback_ShiftInputs();
        EXPECT_EQ(decode("jump"), 0) << key;
        EXPECT_EQ(decode("jump_released"), 1) << key;
    }

    // Analog values, bit widths and the mouse as the bytes carry them.
    struct Case {
        int32_t code;
        uint32_t raw;
        double read;
    } cases[] = {
        {32775, 125, 0.5}, {32785, 0, -1}, {32785, 250, 0}, {40960, static_cast<uint32_t>(-5), -5}, {40962, 20000 & 0x3FFF, 3616},
    };
    for (const Case& c : cases) {
        Value one = Struct();
        one->obj->AddReal("v", c.code, RVALUE_FLAGS_MEMBER);
        Rollback_DefineInput(one->obj);
        Rollback_SizeInputs(1);
        // Taken after the buffers are sized, since resizing a vector can invalidate references to
        // its bytes.
        std::vector<uint8_t>& bytes = g_Rollback.inputs.synced;
        const int width = c.code == 32775 ? 8 : c.code == 32785 ? 9 : c.code == 40960 ? 32 : 14;
        // The value goes in from its highest bit, while each byte fills from its lowest. So 125,
        // binary 01111101, is stored as the byte 190, and the ninth bit of a 9-bit value lands in
        // bit 0 of the second byte. Bits are only ever set here, so the bytes must start at zero.
        for (int i = 0; i < width; ++i)
            if ((c.raw >> (width - 1 - i)) & 1u) bytes[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        Rollback_ShiftInputs();
        EXPECT_DOUBLE_EQ(decode("v"), c.read) << c.code;
    }

    // Twelve digital inputs take two bytes, a seventeenth bit a third.
    Value twelve = Struct();
    for (int i = 0; i < 12; ++i) twelve->obj->AddReal(("k" + std::to_string(i)).c_str(), 65 + i, RVALUE_FLAGS_MEMBER);
    Rollback_DefineInput(twelve->obj);
    EXPECT_EQ(g_Rollback.inputs.inputSize, 2);
    // Extends the same struct to 17 inputs, and defining it again replaces the earlier size.
    for (int i = 12; i < 17; ++i) twelve->obj->AddReal(("k" + std::to_string(i)).c_str(), 65 + i, RVALUE_FLAGS_MEMBER);
    Rollback_DefineInput(twelve->obj);
    EXPECT_EQ(g_Rollback.inputs.inputSize, 3);
    // More than 30 bytes a player is refused and the definition stays.
    Value wide = Struct();
    // One input past the limit: 240 bits fill 30 bytes exactly, and the 241st needs a 31st.
    for (int i = 0; i < 241; ++i) wide->obj->AddReal(("m" + std::to_string(i)).c_str(), 300 + i, RVALUE_FLAGS_MEMBER);
    Rollback_DefineInput(wide->obj);
    EXPECT_NE(errors.Take().find("more than the 30 a player can send"), std::string::npos);
    // The size is still that of the 17-input definition, so the refused one changed nothing here.
    EXPECT_EQ(g_Rollback.inputs.inputSize, 3);
}

}  // namespace rollback_session_test
