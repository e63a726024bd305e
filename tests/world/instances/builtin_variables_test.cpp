// The built-in variable table: registration and look-up, instance variables read and written the
// way compiled code does (by id, through variable access), read-only rows, the array-like rows,
// motion consistency, and the global rows with their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/instances/builtin_variables.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace builtin_variables_test {

// Exercises the built-in variable table as compiled code reaches it: a name is resolved to a row
// id, and that row is then read or written on an instance. The fixture builds the table and a
// small world with one instance, self, and its helpers turn each access into one call by name.
// Much of what the rows touch is global (hooks, current room, pending room code, event numbers,
// arguments), so a test that changes such state puts it back before it ends or leaves it to the
// teardown. The hooks installed here capture nothing and report through the two globals below,
// which are reset before each test.
int g_performCalls[16];
int32_t g_gotoRoom = -100;

class BuiltinVariablesTest : public ::testing::Test {
protected:
    // The table must exist before a test looks up a name, and the object must exist before the
    // instance made from it. The counters are cleared here because they are globals that outlive a
    // fixture.
    void SetUp() override
    {
        BuiltinVariables_Init();
        BuiltinState_Reset();
        for (int& n : g_performCalls) n = 0;
        g_gotoRoom = -100;
        world = std::make_unique<FakeWorld>();
        object = world->AddObject("o_player");
        self = world->AddInstance(object);
    }
    // The depth-change list is emptied while the world still exists, since a depth write leaves
    // self on it (one entry after the depth test). The table is freed last, after everything that
    // uses its rows.
    void TearDown() override
    {
        Variable_BuiltIn_SetHooks({});
        Instance_DepthChangeList().Clear();
        world.reset();
        BuiltinState_Reset();
        BuiltinVariables_Free();
    }

    // An unknown name gives -1 and a failed expectation, but the test goes on, so the access that
    // follows also runs with -1. The name in the message tells which look-up failed.
    static int32_t Id(const char* name)
    {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // Compiled code's read and write of a built-in by id.
    Value Get(const char* name, int32_t index = ARRAY_INDEX_WHOLE)
    {
        Value out;
        EXPECT_TRUE(Variable_BuiltIn_Get(self, Id(name), index, out.p())) << name;
        return out;
    }
    // Checks the kind before using the real member, because the value's payload is shared between
    // kinds. Rows that give a reference, pointer, string or int64 have to go through Get instead.
    double Real(const char* name, int32_t index = ARRAY_INDEX_WHOLE)
    {
        Value v = Get(name, index);
        EXPECT_TRUE(RValue_GetKind(v.p()) == KIND_REAL) << name;
        return v->real;
    }
    // Hands back the table's own result without expecting success, so the same helper serves
    // writes that must be refused. A caller that ignores the result has to check the effect by
    // reading.
    bool Set(const char* name, Value v, int32_t index = ARRAY_INDEX_WHOLE) { return Variable_BuiltIn_Set(self, Id(name), index, v.p()); }
    bool Set(const char* name, double x, int32_t index = ARRAY_INDEX_WHOLE) { return Set(name, Value::Real(x), index); }

    // Object and self are handed out by the world and are not deleted here, so neither pointer may
    // be used after the world is reset.
    std::unique_ptr<FakeWorld> world;
    CObject* object = nullptr;
    CInstance* self = nullptr;
};

// ---- registry ----

// Compiled code whose variable names no resolution reached (a run without a link record): each name
// resolves on first use, a built-in to its own row, and an id that is still unresolved reaches no
// cell at all, so writing one such variable never shows through another.
TEST_F(BuiltinVariablesTest, UnresolvedNamesResolveByNameAndNeverShareACell)
{
    // An id of -1 marks a name that has not been resolved yet. Passed on as it is, it must make
    // both the write and the read fail and leave the output value unset.
    CodeLinkVariable vspeed{"vspeed", -1}, direction{"direction", -1}, speed{"speed", -1};
    QZObjectBase* obj = reinterpret_cast<QZObjectBase*>(self);
    Value four = Value::Real(4);
    EXPECT_FALSE(Variable_SetSlot(obj, vspeed.id, ARRAY_INDEX_WHOLE, four.p()));
    Value read;
    EXPECT_FALSE(Variable_GetSlot(obj, speed.id, ARRAY_INDEX_WHOLE, read.p(), false, false));
    EXPECT_EQ(RValue_GetKind(read.p()), KIND_UNSET);

    // CodeLink_VariableId looks the name up and stores the row in the record, so the second check
    // finds vspeed.id filled in while speed.id, not asked for, stays -1.
    ASSERT_TRUE(Variable_SetSlot(obj, CodeLink_VariableId(vspeed), ARRAY_INDEX_WHOLE, four.p()));
    EXPECT_EQ(vspeed.id, Id("vspeed"));
    ASSERT_TRUE(Variable_GetSlot(obj, CodeLink_VariableId(direction), ARRAY_INDEX_WHOLE, read.p(), false, false));
    // With hspeed 0 and vspeed 4 the motion points down the screen, which is 270 degrees. The
    // untouched hspeed shows that the write reached its own row alone.
    EXPECT_DOUBLE_EQ(read->real, 270);
    EXPECT_DOUBLE_EQ(self->hspeed, 0);
    EXPECT_EQ(speed.id, -1) << "resolved only when used";
    // A record without a name cannot be resolved: the id stays -1 and the error is reported. The
    // scope is opened with false so that the report is collected as text and not raised.
    CodeLinkVariable nameless{nullptr, -1};
    ErrorScope shown(false);
    EXPECT_EQ(CodeLink_VariableId(nameless), -1);
    EXPECT_NE(shown.shown().find("Unable to find variable"), std::string::npos) << shown.shown();
}

TEST_F(BuiltinVariablesTest, RowsAndNames)
{
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("y"), 1);
    EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
    // Instance rows end with drawn_by_sequence; the global rows start with argument_relative.
    EXPECT_EQ(Variable_BuiltIn_Find("drawn_by_sequence") + 1, Variable_BuiltIn_SplitCount());
    // The split count is the number of instance rows and so also the id of the first global row.
    // Adding a row on either side must keep this border.
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), Variable_BuiltIn_SplitCount());
    // The sixteen argument rows must stay next to each other and in order, so that argument N is
    // found at argument0 + N.
    EXPECT_EQ(Variable_BuiltIn_Find("argument15"), Variable_BuiltIn_Find("argument0") + 15);
    EXPECT_EQ(Variable_BuiltIn_Find("wallpaper_config") + 1, Variable_BuiltIn_Count());
    EXPECT_STREQ(Variable_BuiltIn_Name(0), "x");
    // Both ends are tried, -1 and the first id past the last row. Each gives a printable
    // placeholder, so the result can go straight into a message.
    EXPECT_STREQ(Variable_BuiltIn_Name(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_Name(Variable_BuiltIn_Count()), "<unknown built-in variable>");

    // The name tables resolve built-in names to rows.
    Code_Variable_Init(0, 0, 0);
    // The tables start empty here, so the id can only come from the built-in rows: a built-in name
    // keeps its own row and is not added as a new variable.
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, "speed"), Variable_BuiltIn_Find("speed"));
    EXPECT_STREQ(Code_Variable_GetName(nullptr, Variable_BuiltIn_Find("room")), "room");
    Code_Variable_Free();

    // Ids beyond the table fail.
    Value out;
    EXPECT_FALSE(Variable_BuiltIn_Get(self, 10000, ARRAY_INDEX_WHOLE, out.p()));
    EXPECT_FALSE(Variable_BuiltIn_Set(self, 10000, ARRAY_INDEX_WHOLE, out.p()));
}

TEST_F(BuiltinVariablesTest, TableHoldsAtMost500Rows)
{
    ConsoleCapture errors(ErrorConsole);
    const int32_t before = Variable_BuiltIn_Count();
    for (int32_t i = before; i < BUILTIN_VARIABLE_MAX; ++i)
        Variable_BuiltIn_Add(("extra" + std::to_string(i)).c_str(), nullptr, nullptr, true);
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_MAX);
    EXPECT_EQ(errors.text(), "");
    // With the table full, a further row is dropped: the count stays at the maximum, the name is
    // not found, and an error goes to the console. The last row that fits must not print anything.
    Variable_BuiltIn_Add("one_too_many", nullptr, nullptr, true);
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_MAX);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_NE(errors.text().find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
}

TEST_F(BuiltinVariablesTest, ReadOnlyRowsRefuseWrites)
{
    // With raising on, RaisedMessage returns the text of the refused write. The list mixes
    // instance rows such as id with global rows such as fps, since both kinds must refuse with the
    // same wording.
    ErrorScope errors(true);
    for (const char* name : {"id", "object_index", "bbox_left", "image_number", "path_index", "sprite_width", "room_first", "fps",
                             "current_time", "argument_count", "instance_count", "phy_mass", "mouse_x"}) {
        const std::string message = RaisedMessage([&] { Set(name, 1.0); });
        EXPECT_EQ(message, std::string("unable to set built in variable ") + name + "\n");
    }
    // Without a raising report the write fails and changes nothing.
    ErrorScope shown(false);
    EXPECT_FALSE(Set("object_index", 7));
    EXPECT_EQ(Real("object_index"), self->objectIndex);
}

// ---- instance variables through variable access (the compiled code's path) ----

TEST_F(BuiltinVariablesTest, InstanceRowsThroughVariableAccess)
{
    // 12.25 is exact in a float, so the value can be compared without a tolerance. Writing a
    // position must also mark the bounding box dirty, otherwise a later box read would give the
    // old place.
    Value v = Value::Real(12.25);
    ASSERT_TRUE(Variable_SetSlot(self, Id("x"), ARRAY_INDEX_WHOLE, v.p()));
    EXPECT_EQ(self->x, 12.25f);
    EXPECT_TRUE(self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    Value out;
    ASSERT_TRUE(Variable_GetSlot(self, Id("x"), ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->real, 12.25);

    // Float fields round to float; integer fields round halves to even.
    EXPECT_TRUE(Set("image_angle", 0.1));
    // 0.1 has no exact float, so the row reads back the float nearest to it, widened to double
    // (about 0.1000000015), and not the 0.1 that was written.
    EXPECT_EQ(Real("image_angle"), static_cast<double>(0.1f));
    EXPECT_TRUE(Set("sprite_index", 2.5));
    EXPECT_EQ(self->sprite_index, 2);
    EXPECT_TRUE(Set("sprite_index", Value::Str("3")));  // other kinds: the real conversion
    EXPECT_EQ(self->sprite_index, 3);
    // The blend is an unsigned 32-bit field: -1 wraps to 0xFFFFFFFF and reads back as 4294967295,
    // not as -1.
    EXPECT_TRUE(Set("image_blend", -1));
    EXPECT_EQ(self->image_blend, 0xFFFFFFFFu);
    EXPECT_EQ(Real("image_blend"), 4294967295.0);

    // depth: a change enters the depth-change list once.
    EXPECT_TRUE(Set("depth", -10));
    EXPECT_TRUE(Set("depth", -20));
    EXPECT_EQ(self->depth, -20.0f);
    EXPECT_EQ(Instance_DepthChangeList().Count(), 1);
}

TEST_F(BuiltinVariablesTest, SpeedAndDirectionStayConsistent)
{
    Set("hspeed", 3);
    Set("vspeed", -4);
    // The y axis points down, so vspeed -4 is upward motion: the length of (3, -4) is 5 and the
    // angle is atan2(4, 3), about 53.13 degrees.
    EXPECT_EQ(Real("speed"), 5.0);
    EXPECT_NEAR(Real("direction"), 53.13, 0.01);

    // Speed and direction are turned back into components: 2 at 90 degrees is straight up, so
    // vspeed is -2. hspeed is compared with exactly 0, so the tiny remainder of a cosine at 90
    // degrees must not show.
    Set("speed", 2);
    Set("direction", 90);
    EXPECT_EQ(Real("hspeed"), 0.0);
    EXPECT_EQ(Real("vspeed"), -2.0);
    // Angles are brought into the range from 0 up to 360, so -90 reads as 270. The speed stays 2
    // and the motion now goes down, giving vspeed +2.
    Set("direction", -90);
    EXPECT_EQ(Real("direction"), 270.0);
    EXPECT_EQ(Real("vspeed"), 2.0);
}

TEST_F(BuiltinVariablesTest, AlarmIsArrayLike)
{
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(Real("alarm", i), -1.0);
    // Alarms drop the fraction, unlike sprite_index, which rounds: 7.9 becomes 7, and -2.5 further
    // down becomes -2 because the cut goes towards zero.
    Set("alarm", 7.9, 5);  // truncated
    EXPECT_EQ(self->alarm[5], 7);
    Set("alarm", 30, 12);  // outside 0 .. 11: element 0
    EXPECT_EQ(self->alarm[0], 30);
    EXPECT_EQ(Real("alarm", 12), 30.0);
    EXPECT_EQ(Real("alarm", -3), 30.0);
    Set("alarm", -2.5, 1);
    EXPECT_EQ(self->alarm[1], -2);
}

TEST_F(BuiltinVariablesTest, FlagRowsReadTruthTheirOwnWay)
{
    struct Case {
        const char* name;
        uint32_t bit;
        double value;
        bool set;
    };
    // The rows differ on negative numbers: solid takes -1 as true, while timeline_running takes it
    // as false. At 0.5 solid, timeline_loop and drawn_by_sequence all stay false; 0.51 is already
    // enough for drawn_by_sequence.
    const Case cases[] = {
        {"solid", INSTANCE_FLAG_SOLID, 0.5, false},
        {"solid", INSTANCE_FLAG_SOLID, -1, true},
        {"visible", INSTANCE_FLAG_VISIBLE, 1.5, true},
        {"persistent", INSTANCE_FLAG_PERSISTENT, 0.4, false},
        {"timeline_running", INSTANCE_FLAG_TIMELINE_RUNNING, -1, false},
        {"timeline_running", INSTANCE_FLAG_TIMELINE_RUNNING, 0.6, true},
        {"timeline_loop", INSTANCE_FLAG_TIMELINE_LOOP, 0.5, false},
        {"drawn_by_sequence", INSTANCE_FLAG_DRAWN_BY_SEQUENCE, 0.5, false},
        {"drawn_by_sequence", INSTANCE_FLAG_DRAWN_BY_SEQUENCE, 0.51, true},
    };
    for (const Case& c : cases) {
        // The flag first gets the opposite of the expected result, so a write that did nothing
        // would fail the case.
        self->SetFlag(c.bit, !c.set);
        EXPECT_TRUE(Set(c.name, c.value));
        EXPECT_EQ(self->HasFlag(c.bit), c.set) << c.name << " = " << c.value;
        EXPECT_EQ(Real(c.name), c.set ? 1.0 : 0.0) << c.name;
    }
}

TEST_F(BuiltinVariablesTest, ImageSingleAndSpriteSizes)
{
    // image_single has no field of its own. Writing 3 fixes the frame at 3 and stops the animation
    // with speed 0; writing -1 sets the speed back to 1, and the row then reads -1.
    Set("image_single", 3);
    EXPECT_EQ(self->image_index, 3.0f);
    EXPECT_EQ(self->image_speed, 0.0f);
    EXPECT_EQ(Real("image_single"), 3.0);
    Set("image_single", -1);
    EXPECT_EQ(self->image_speed, 1.0f);
    EXPECT_EQ(Real("image_single"), -1.0);

    // No sprite table: no sprite, so sizes and frame count read 0.
    EXPECT_EQ(Real("sprite_width"), 0.0);
    EXPECT_EQ(Real("image_number"), 0.0);
    // This look-up knows sprite 4 only and returns false for others, which the rows treat as no
    // sprite.
    Instance_SetSpriteLookup([](int32_t s, InstanceSpriteInfo* info) {
        if (s != 4) return false;
        *info = InstanceSpriteInfo{};
        info->frames = 6;
        info->width = 20;
        info->height = 10;
        info->xoffset = 4;
        info->yoffset = 2;
        return true;
    });
    Set("sprite_index", 4);
    Set("image_xscale", -2);
    Set("image_yscale", 3);
    // Sizes and offsets are scaled with the sign kept: 20 * -2 = -40, 10 * 3 = 30, 4 * -2 = -8 and
    // 2 * 3 = 6.
    EXPECT_EQ(Real("sprite_width"), -40.0);
    EXPECT_EQ(Real("sprite_height"), 30.0);
    EXPECT_EQ(Real("sprite_xoffset"), -8.0);
    EXPECT_EQ(Real("sprite_yoffset"), 6.0);
    EXPECT_EQ(Real("image_number"), 6.0);
    // The look-up is global and must not reach later tests. Removing it also leaves self without a
    // sprite, although sprite_index is still 4, which the box check below relies on.
    Instance_SetSpriteLookup(nullptr);

    // The box of an instance without a sprite is its position, recomputed on read.
    Set("x", 40);
    Set("y", 30);
    EXPECT_EQ(Real("bbox_left"), 40.0);
    EXPECT_EQ(Real("bbox_bottom"), 30.0);
}

TEST_F(BuiltinVariablesTest, PathAndTimelineRecord)
{
    // Defaults without the record, and no record made by reading.
    EXPECT_EQ(Real("path_index"), -1.0);
    EXPECT_EQ(Real("path_speed"), 0.0);
    EXPECT_EQ(Real("timeline_index"), -1.0);
    EXPECT_EQ(Real("timeline_speed"), 1.0);
    EXPECT_EQ(self->path_timeline, nullptr);

    // The first write makes the record. Both path positions are held within 0 to 1, so 1.5 is
    // stored as 1 and -0.5 as 0. Fields not written keep their defaults, as path_index shows at
    // the end.
    Set("path_position", 1.5);
    ASSERT_NE(self->path_timeline, nullptr);
    EXPECT_EQ(Real("path_position"), 1.0);
    Set("path_positionprevious", -0.5);
    EXPECT_EQ(Real("path_positionprevious"), 0.0);
    Set("timeline_index", 3);
    Set("timeline_speed", 0.5);
    EXPECT_EQ(Real("timeline_index"), 3.0);
    EXPECT_EQ(Real("timeline_speed"), 0.5);
    EXPECT_EQ(Real("path_index"), -1.0);
}

TEST_F(BuiltinVariablesTest, AStructSelfUsesItsOwnVariables)
{
    Value holder;
    Struct_Create(holder.v);
    // The struct is passed where an instance is expected, so the table has to look at the object's
    // kind before it touches an instance field.
    auto* structSelf = reinterpret_cast<CInstance*>(holder->obj);
    Value five = Value::Real(5);
    EXPECT_TRUE(Variable_BuiltIn_Set(structSelf, Id("x"), ARRAY_INDEX_WHOLE, five.p()));
    // object_index is read-only on an instance, but on a struct it is an ordinary variable and can
    // be written. Of the names not set on the struct, id still reads -1, while speed fails.
    EXPECT_TRUE(Variable_BuiltIn_Set(structSelf, Id("object_index"), ARRAY_INDEX_WHOLE, five.p()));
    Value out;
    EXPECT_TRUE(Variable_BuiltIn_Get(structSelf, Id("x"), ARRAY_INDEX_WHOLE, out.p()));
    EXPECT_EQ(out->real, 5.0);
    EXPECT_TRUE(Variable_BuiltIn_Get(structSelf, Id("id"), ARRAY_INDEX_WHOLE, out.p()));
    EXPECT_EQ(out->real, -1.0);
    EXPECT_FALSE(Variable_BuiltIn_Get(structSelf, Id("speed"), ARRAY_INDEX_WHOLE, out.p()));
    EXPECT_EQ(self->x, 0.0f);
}

TEST_F(BuiltinVariablesTest, IdIsAReference)
{
    Value v = Get("id");
    EXPECT_EQ(RValue_GetKind(v.p()), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(v->i32, self->id);
    // The id sits in the low 32 bits and the high half holds a fixed pattern, so comparing the
    // whole 64-bit value with the plain id would not match.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(v->i64) >> 32), 0x7FF80000u);
}

TEST_F(BuiltinVariablesTest, LayerWritesMoveTheInstanceBetweenTheRoomsLayers)
{
    CRoom room;
    const int32_t background = room.AddLayer(200, "Background", false)->id;
    const int32_t instances = room.AddLayer(100, "Instances", false)->id;
    Room_SetCurrentRoom(&room, 0);
    Room_ActiveInstances().Add(self);
    Set("layer", instances);
    // Joining a layer also gives the instance that layer's depth, 100 here and 200 after the
    // second move.
    EXPECT_EQ(Real("layer"), instances);
    EXPECT_EQ(self->depth, 100.0f);
    Set("layer", background);
    EXPECT_EQ(Real("layer"), background);
    EXPECT_EQ(self->depth, 200.0f);
    Set("layer", 99);  // the room has no such layer: off every layer
    EXPECT_EQ(Real("layer"), -1.0);
    // The field keeps the number that was written even though the row reads -1, because the row
    // also depends on whether the instance really is on a layer.
    EXPECT_EQ(self->layer, 99);
    EXPECT_EQ(Real("room_width"), room.width);
    Set("room_speed", 45);
    EXPECT_EQ(room.speed, 45);
    // The room is a local object, so the instance list is emptied and the room dropped before it
    // goes out of scope. Afterwards a room is marked current again and self is put back on the
    // active list, as the fixture had it.
    Room_ActiveInstances().Clear();
    Room_SetCurrentRoom(nullptr, -1);
    Room_SetCurrent(true);
    Room_ActiveInstances().Add(self);
}

TEST_F(BuiltinVariablesTest, LayerAndPhysicsWithoutTheirSubsystems)
{
    // No room record: the id is kept, the instance is on no layer.
    Set("layer", 5);
    EXPECT_EQ(self->layer, 5);
    EXPECT_EQ(Real("layer"), -1.0);
    // The on-layer flag decides what the row reads: with the flag set it gives the stored id 5,
    // without it -1.
    self->SetFlag(INSTANCE_FLAG_ON_LAYER, true);
    EXPECT_EQ(Real("layer"), 5.0);

    // Physics rows of an instance without physics are uneven: reading gives undefined quietly,
    // writing raises an error that names the object.
    EXPECT_EQ(RValue_GetKind(Get("phy_rotation").p()), static_cast<uint32_t>(KIND_UNDEFINED));
    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([&] { Set("phy_rotation", 45); }),
              "Can not set the physics property for object \"o_player\", as physics have not been enabled for this object.");
}

// ---- global rows ----

TEST_F(BuiltinVariablesTest, RoomWriteAsksTheRoomSwitch)
{
    // The frame loop's room switch: a write to `room` sets the pending room code.
    Room_Init();
    for (const char* name : {"r_title", "r_stage0", "r_stage1"}) {
        RoomTemplate tpl;
        tpl.name = name;
        Room_AddTemplate(tpl);
    }
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
    EXPECT_EQ(Real("room"), -1.0);  // no room started
    EXPECT_EQ(Real("room_first"), 0.0);
    EXPECT_EQ(Real("room_last"), 2.0);
    // The write rounds 1.6 to 2 and only records the wish as the pending code; the room itself
    // does not change here.
    Set("room", 1.6);
    EXPECT_EQ(Run_GetRoomSwitchCode(), 2);
    {
        ErrorScope errors(true);
        // Rooms 0 to 2 exist, so 7 is refused with an error. The pending code still changes, to
        // the abort code, and has to be cleared by hand afterwards.
        EXPECT_EQ(RaisedMessage([&] { Set("room", 7); }), "Unexisting room number: 7");
    }
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_ABORT);
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
    Room_Init();

    // Without a room switch the request is kept.
    BuiltinVariableHooks hooks;
    // Only the room index hook is filled in, so 2.6 is rounded to 3 and kept in the request
    // variable. Once roomGoto is set too, the next write goes to that hook.
    hooks.roomIndex = [] { return 4; };
    Variable_BuiltIn_SetHooks(hooks);
    EXPECT_EQ(Real("room"), 4.0);
    Set("room", 2.6);
    EXPECT_EQ(g_BuiltinRoomRequest, 3);
    hooks.roomGoto = [](int32_t index) { g_gotoRoom = index; };
    Variable_BuiltIn_SetHooks(hooks);
    Set("room", 1);
    EXPECT_EQ(g_gotoRoom, 1);
}

TEST_F(BuiltinVariablesTest, RoomSpeed)
{
    ErrorScope errors(true);
    // 0.4 is above zero and still refused, so the limit applies to the rounded value. The empty
    // message for 30 means that nothing was raised.
    EXPECT_EQ(RaisedMessage([&] { Set("room_speed", 0.4); }), "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(RaisedMessage([&] { Set("room_speed", 30); }), "");
    EXPECT_EQ(Real("room_speed"), 30.0);

    // With this timing on, the row reads and writes the frame rate of the game speed clock. The
    // switch and the clock are global, hence the reset at the end.
    GameSpeed_SetVersion2Timing(true);
    Set("room_speed", 50);
    EXPECT_EQ(g_GameSpeed.frameRate, 50.0);
    EXPECT_EQ(Real("room_speed"), 50.0);
    GameSpeed_SetVersion2Timing(false);
    GameSpeedClock_SetRate(g_GameSpeed, 0);
}

TEST_F(BuiltinVariablesTest, HealthAndLivesEvents)
{
    BuiltinVariableHooks hooks = BuiltinVariables_WorldHooks();
    // Starts from the world's hooks and replaces just performAll. Only events of type 7 are
    // counted, by subtype, so a subtype must stay below the 16 counters.
    hooks.performAll = [](int32_t type, int32_t subtype) {
        if (type == 7) ++g_performCalls[subtype];
    };
    Variable_BuiltIn_SetHooks(hooks);
    Set("health", 10);
    Set("health", 0);
    EXPECT_EQ(g_performCalls[9], 1);
    // The health event (subtype 9) fires when the value passes from above zero to zero or less.
    // Going from 0 to -5 is no such step, so the count stays 1.
    Set("health", -5);
    EXPECT_EQ(g_performCalls[9], 1);

    Set("lives", 3);
    Set("lives", 0.6);  // rounds to 1: still alive
    EXPECT_EQ(g_performCalls[6], 0);
    // 0.4 rounds to 0, which takes lives from 1 to 0 and fires subtype 6 once. Score rounds halves
    // to even, so 2.5 is kept as 2.
    Set("lives", 0.4);
    EXPECT_EQ(g_performCalls[6], 1);
    EXPECT_EQ(Real("lives"), 0.0);

    Set("score", 2.5);
    EXPECT_EQ(Real("score"), 2.0);
}

TEST_F(BuiltinVariablesTest, RoomStateRowsAndTheirIndices)
{
    // A room is current (the fake world's).
    EXPECT_EQ(Real("instance_count"), 1.0);
    // Valid indices run from 0 to instance_count - 1; outside them the row gives -4 and does not
    // fall back to element 0 as the view rows do.
    EXPECT_EQ(Real("instance_id", 0), self->id);
    EXPECT_EQ(Real("instance_id", 1), -4.0);  // index == instance_count
    EXPECT_EQ(Real("instance_id", -1), -4.0);

    Set("view_xview", 100, 3);
    EXPECT_EQ(Real("view_xview", 3), 100.0);
    EXPECT_TRUE(g_BuiltinRoom.viewsChanged);
    Set("view_xview", 7, 9);  // outside 0 .. 7: view 0
    EXPECT_EQ(Real("view_xview", 0), 7.0);
    EXPECT_EQ(Real("view_xview", 9), 7.0);
    Set("background_x", 12, 2);
    EXPECT_EQ(Real("background_x", 2), 12.0);
    Set("room_caption", Value::Str("Stage 1"));
    EXPECT_EQ(Get("room_caption").Text(), "Stage 1");
    // The two spellings are separate names for one value, so what is written through one is read
    // through the other: 0xFF00 is 65280.
    Set("background_colour", 0xFF00);
    EXPECT_EQ(Real("background_color"), 65280.0);

    // Without a room: -1 (view_camera 0), writes ignored.
    Room_SetCurrent(false);
    EXPECT_EQ(Real("view_camera", 0), 0.0);
    EXPECT_EQ(Real("view_xview"), -1.0);
    EXPECT_EQ(Real("room_width"), -1.0);
    EXPECT_EQ(Real("instance_count"), -1.0);
    // This write must be dropped, not saved for later: once a room is current again the width is
    // still 1024.
    Set("room_width", 10);
    Room_SetCurrent(true);
    EXPECT_EQ(Real("room_width"), 1024.0);
}

TEST_F(BuiltinVariablesTest, Arguments)
{
    Value args[2] = {Value::Real(5), Value::Str("two")};
    RValue raw[2];
    RValue_Copy(&raw[0], args[0].p());
    RValue_Copy(&raw[1], args[1].p());
    // The argument rows work directly on this array of two, so they must check the count before
    // they touch an element. A write to argument3 would otherwise land behind the array.
    g_pArguments = raw;
    g_ArgumentCount = 2;

    EXPECT_EQ(Real("argument_count"), 2.0);
    EXPECT_EQ(Real("argument0"), 5.0);
    EXPECT_EQ(Get("argument1").Text(), "two");
    EXPECT_EQ(RValue_GetKind(Get("argument2").p()), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Real("argument", 0), 5.0);
    Set("argument1", 9);
    EXPECT_EQ(raw[1].real, 9.0);
    Set("argument3", 9);      // not provided: nothing
    Set("argument", 11, 20);  // index 16 and up writes argument 0
    EXPECT_EQ(raw[0].real, 11.0);
    {
        ErrorScope errors(true);
        // The indexed row is stricter than the named ones: reading argument[2] raises an error,
        // while argument2 above simply gives undefined.
        EXPECT_EQ(RaisedMessage([&] {
                      Value out;
                      Variable_BuiltIn_Get(self, Id("argument"), 2, out.p());
                  }),
                  "illegal access of argument, argument is not provided to script");
    }

    // The global pointer is cleared before the values are destroyed, so that it does not point at
    // dead values or at this stack frame.
    g_pArguments = nullptr;
    g_ArgumentCount = 0;
    RValue_Destroy(&raw[0]);
    RValue_Destroy(&raw[1]);
}

TEST_F(BuiltinVariablesTest, ConstantsAndStoredValues)
{
    EXPECT_TRUE(std::isnan(Real("NaN")));
    EXPECT_TRUE(std::isinf(Real("infinity")));
    EXPECT_EQ(RValue_GetKind(Get("undefined").p()), static_cast<uint32_t>(KIND_UNDEFINED));
    Value invalid = Get("pointer_invalid");
    EXPECT_EQ(RValue_GetKind(invalid.p()), static_cast<uint32_t>(KIND_PTR));
    EXPECT_EQ(reinterpret_cast<intptr_t>(invalid->ptr), -1);
    EXPECT_EQ(Real("debug_mode"), 1.0);
    EXPECT_EQ(Get("game_display_name").Text(), "Made with Mirevo");

    {
        ConsoleCapture debug(DebugConsole);
        // The write is accepted but has no effect beyond a debug message, and the row keeps
        // reading 0.
        Set("transition_kind", 3);
        EXPECT_EQ(Real("transition_kind"), 0.0);
        EXPECT_NE(debug.text().find("BUG: Room transitions don't function well"), std::string::npos);
    }

    Set("caption_score", Value::Str("Points: "));
    EXPECT_EQ(Get("caption_score").Text(), "Points: ");
    Set("keyboard_lastchar", Value::Str("qz"));
    EXPECT_EQ(Get("keyboard_lastchar").Text(), "q");
    Set("keyboard_string", Value::Str("abc"));
    EXPECT_EQ(Get("keyboard_string").Text(), "abc");
    Set("keyboard_string", 5);  // not a string: no text
    EXPECT_EQ(Get("keyboard_string").Text(), "");

    // The fraction is cut off and the kind changes: 2048.7 is read back as the int64 2048, where
    // rounding would give 2049.
    Set("font_texture_page_size", 2048.7);
    Value page = Get("font_texture_page_size");
    EXPECT_EQ(RValue_GetKind(page.p()), static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(page->i64, 2048);

    // These globals belong to the event code and the fixture does not reset them, so their old
    // values are saved and put back.
    const int savedType = g_CurrentEventType, savedNumber = g_CurrentEventNumber, savedObject = g_CurrentEventObject;
    g_CurrentEventType = 3;
    g_CurrentEventNumber = 2;
    g_CurrentEventObject = object->index;
    EXPECT_EQ(Real("event_type"), 3.0);
    EXPECT_EQ(Real("event_number"), 2.0);
    EXPECT_EQ(Real("event_object"), object->index);
    g_CurrentEventType = savedType, g_CurrentEventNumber = savedNumber, g_CurrentEventObject = savedObject;

    // Writing 0 still sets the mark that the game chose the value itself, so the mark records the
    // write and not the value.
    Set("show_score", 0);
    EXPECT_TRUE(g_BuiltinState.showScoreSetByGame);
    EXPECT_EQ(Real("show_score"), 0.0);
}

TEST(WorkingFolderTest, TakesThePathUpToItsLastSeparator)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    // A forward slash is preferred, even if a backslash comes later: "a/b\c" gives "a/". A
    // separator at the very start counts as none, so "/data.win" gives an empty folder.
    const Case cases[] = {
        {"/games/orvandel/data.win", "/games/orvandel/"},
        {"C:\\games\\data.win", "C:\\games\\"},
        {"data.win", ""},
        {"/data.win", ""},
        {"a/b\\c", "a/"},
    };
    for (const Case& c : cases) {
        // Only the first path is taken, so each case needs a reset before it. After the loop the
        // folder of the last case, "a/", is still in place for the final check.
        WorkingFolder_Reset();
        ConsoleCapture debug(DebugConsole);
        WorkingFolder_Set(c.path);
        EXPECT_STREQ(WorkingFolder_Get(), c.folder) << c.path;
        EXPECT_EQ(debug.text(), std::string(73, '#') + "\n####!!!!$$$$$$ pwd - " + c.folder + "\n" + std::string(73, '#') + "\n");
    }
    WorkingFolder_Set("/other/x");  // later calls do nothing
    EXPECT_STREQ(WorkingFolder_Get(), "a/");
    WorkingFolder_Reset();
}

}  // namespace builtin_variables_test
