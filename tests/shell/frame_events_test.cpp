// A game data file whose objects run compiled events of a small game module, driven frame by frame:
// the order in which Create, Alarm, Begin Step, Step, End Step, User and Animation End events fire.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "gfx/sprite.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "shell/game_file.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/collision/collision.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace frame_events_test {

// ---- the game module ---------------------------------------------------------------------------

FrameDriver* g_driver = nullptr;

CodeLinkFunction fnAlarmSet{"alarm_set", 0};
CodeLinkFunction fnEventUser{"event_user", 0};
CodeLinkVariable* g_variables[] = {nullptr};
CodeLinkFunction* g_functions[] = {&fnAlarmSet, &fnEventUser, nullptr};
StackTraceRecord* g_trace = nullptr;

void Log(CInstance* self, const char* event)
{
    g_driver->Note(std::string(Object_GetName(self->objectIndex)) + ":" + event + " #" + std::to_string(self->id));
}

// Calls a built-in through the link with real arguments.
void Call(CInstance* self, const CodeLinkFunction& fn, std::initializer_list<double> values)
{
    RValue args[2] = {};
    RValue* argp[2] = {&args[0], &args[1]};
    int n = 0;
    for (double v : values) {
        args[n].kind = KIND_REAL;
        args[n++].real = v;
    }
    RValue result = {};
    result.kind = KIND_UNDEFINED;
    Code_Function_CallByIndex(self, self, result, n, fn.index, argp);
}

// o_a: Create sets alarm 0 to 1; Step runs user event 0.
void o_a_Create_0(CInstance* self, CInstance*)
{
    Log(self, "Create");
    Call(self, fnAlarmSet, {0, 1});
}
void o_a_Alarm_0(CInstance* self, CInstance*) { Log(self, "Alarm0"); }
void o_a_Step_0(CInstance* self, CInstance*)
{
    Log(self, "Step");
    Call(self, fnEventUser, {0});
    Log(self, "Step done");
}
void o_a_Other_10(CInstance* self, CInstance*) { Log(self, "User0"); }
// o_b: all three steps; Create sets alarm 2, for which o_b has no handler.
void o_b_Create_0(CInstance* self, CInstance*)
{
    Log(self, "Create");
    Call(self, fnAlarmSet, {2, 1});
}
void o_b_Step_1(CInstance* self, CInstance*) { Log(self, "BeginStep"); }
void o_b_Step_0(CInstance* self, CInstance*) { Log(self, "Step"); }
void o_b_Step_2(CInstance* self, CInstance*) { Log(self, "EndStep"); }
// o_d: animated; Create sets the image speed.
void o_d_Create_0(CInstance* self, CInstance*) { self->image_speed = 1.5f; }
void o_d_Other_7(CInstance* self, CInstance*) { Log(self, "AnimationEnd"); }
// o_e and o_f: a collision event for one another.
void Collided(CInstance* self, CInstance* other) { Log(self, (std::string("Collision ") + Object_GetName(other->objectIndex)).c_str()); }

enum Entry : int32_t {
    kACreate,
    kAAlarm0,
    kAStep,
    kAUser0,
    kBCreate,
    kBBegin,
    kBStep,
    kBEnd,
    kDCreate,
    kDAnimEnd,
    kECollision,
    kFCollision,
    kEntries
};

CodeLinkEntry g_entries[kEntries] = {
    {"mvl_Object_o_a_Create_0", nullptr, &o_a_Create_0, nullptr},  {"mvl_Object_o_a_Alarm_0", nullptr, &o_a_Alarm_0, nullptr},
    {"mvl_Object_o_a_Step_0", nullptr, &o_a_Step_0, nullptr},      {"mvl_Object_o_a_Other_10", nullptr, &o_a_Other_10, nullptr},
    {"mvl_Object_o_b_Create_0", nullptr, &o_b_Create_0, nullptr},  {"mvl_Object_o_b_Step_1", nullptr, &o_b_Step_1, nullptr},
    {"mvl_Object_o_b_Step_0", nullptr, &o_b_Step_0, nullptr},      {"mvl_Object_o_b_Step_2", nullptr, &o_b_Step_2, nullptr},
    {"mvl_Object_o_d_Create_0", nullptr, &o_d_Create_0, nullptr},  {"mvl_Object_o_d_Other_7", nullptr, &o_d_Other_7, nullptr},
    {"mvl_Object_o_e_Collision_o_f", nullptr, &Collided, nullptr}, {"mvl_Object_o_f_Collision_o_e", nullptr, &Collided, nullptr},
};

bool GameLink(CodeLinkRecord* r)
{
    *r = CodeLinkRecord{nullptr, 0, 0, 0, kEntries, g_variables, g_functions, g_entries, &g_trace};
    return true;
}

// Sprite 0 has 4 frames.
bool Sprites(int32_t sprite, InstanceSpriteInfo* out)
{
    if (sprite != 0) return false;
    *out = InstanceSpriteInfo{};
    out->frames = 4;
    out->width = out->height = 8;
    return true;
}

// ---- the data file ------------------------------------------------------------------------------

enum Object : int32_t { kOA, kOB, kOC, kOD, kOE, kOF };

std::vector<uint8_t> GameImage()
{
    using gamedata::ObjectRecord;
    ObjectRecord a;
    a.name = "o_a";
    a.events = {{EV_CREATE, 0, {kACreate}}, {EV_ALARM, 0, {kAAlarm0}}, {EV_STEP, EV_STEP_NORMAL, {kAStep}}, {EV_OTHER, 10, {kAUser0}}};
    ObjectRecord b;
    b.name = "o_b";
    b.events = {{EV_CREATE, 0, {kBCreate}},
                {EV_STEP, EV_STEP_BEGIN, {kBBegin}},
                {EV_STEP, EV_STEP_NORMAL, {kBStep}},
                {EV_STEP, EV_STEP_END, {kBEnd}}};
    ObjectRecord c;  // a child of o_a with no handler of its own
    c.name = "o_c";
    c.parent = kOA;
    ObjectRecord d;
    d.name = "o_d";
    d.sprite = 0;
    d.events = {{EV_CREATE, 0, {kDCreate}}, {EV_OTHER, EV_OTHER_ANIMATION_END, {kDAnimEnd}}};

    ObjectRecord e;
    e.name = "o_e";
    e.sprite = 0;
    e.events = {{EV_COLLISION, kOF, {kECollision}}};
    ObjectRecord f;
    f.name = "o_f";
    f.sprite = 0;
    f.events = {{EV_COLLISION, kOE, {kFCollision}}};

    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_file"});
    gamedata::WriteObjt(w, header.version, {a, b, c, d, e, f});
    return w.Bytes();
}

class FrameEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_driver = &d;
        image = GameImage();
        ASSERT_TRUE(d.LoadGame(image, &GameLink, [] {
            Event_RegisterFunctions();
            Alarm_RegisterFunctions();
        })) << GameFile_Error();
        Instance_SetSpriteLookup(&Sprites);
    }
    void TearDown() override
    {
        Instance_SetSpriteLookup(nullptr);
        g_driver = nullptr;
    }
    // Starts in a room of the driver holding the given placements; returns their ids.
    std::vector<int32_t> StartWith(const std::vector<int32_t>& objects)
    {
        RoomTemplate r;
        r.name = "r_main";
        const int32_t room = d.AddRoom(r);
        std::vector<int32_t> ids;
        for (int32_t o : objects) ids.push_back(d.Place(room, o));
        Room_SetOrder({Room_Count() + room});  // the driver's rooms follow the file's
        d.Start();
        return ids;
    }
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture error{ErrorConsole};
    FrameDriver d;
    std::vector<uint8_t> image;
};

std::string Line(const char* object, const char* event, int32_t id)
{
    return std::string(object) + ":" + event + " #" + std::to_string(id);
}

TEST_F(FrameEvents, CreateAlarmStepAndUserEventsFireInOrder)
{
    const std::vector<int32_t> ids = StartWith({kOB, kOA, kOC, kOA});
    const int32_t b1 = ids[0], a1 = ids[1], c1 = ids[2], a2 = ids[3];
    // Create in placement order; o_c runs o_a's Create.
    EXPECT_EQ(d.TakeLog(), (std::vector<std::string>{Line("o_b", "Create", b1), Line("o_a", "Create", a1), Line("o_c", "Create", c1),
                                                     Line("o_a", "Create", a2)}));
    EXPECT_EQ(d.Run(1), 1);
    // The alarm set to 1 in Create fires in this first step, after Begin Step and before Step.
    // Each pass walks the objects in index order and each object's own instances in creation order;
    // the user event runs inside the Step that calls it.
    const std::vector<std::string> first = {
        Line("o_b", "BeginStep", b1), Line("o_a", "Alarm0", a1),    Line("o_a", "Alarm0", a2),    Line("o_c", "Alarm0", c1),
        Line("o_a", "Step", a1),      Line("o_a", "User0", a1),     Line("o_a", "Step done", a1), Line("o_a", "Step", a2),
        Line("o_a", "User0", a2),     Line("o_a", "Step done", a2), Line("o_b", "Step", b1),      Line("o_c", "Step", c1),
        Line("o_c", "User0", c1),     Line("o_c", "Step done", c1), Line("o_b", "EndStep", b1),
    };
    EXPECT_EQ(d.TakeLog(), first);
    EXPECT_EQ(d.Run(1), 1);
    // No alarm any more; the same steps again.
    std::vector<std::string> second = first;
    second.erase(second.begin() + 1, second.begin() + 4);
    EXPECT_EQ(d.TakeLog(), second);

    CInstance* a = CInstance::FindById(a1);
    CInstance* b = CInstance::FindById(b1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetAlarm(0), -1);
    EXPECT_EQ(b->GetAlarm(2), 1);  // o_b has no Alarm 2 event: its alarm 2 does not count down
}

TEST_F(FrameEvents, ImageIndexWrapsOncePerStepWithAnimationEnd)
{
    const int32_t id = StartWith({kOD})[0];
    CInstance* inst = CInstance::FindById(id);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->sprite_index, 0);  // the object's sprite, bound at construction
    ASSERT_EQ(inst->GetImageNumber(), 4.0f);
    d.TakeLog();
    const float expected[] = {1.5f, 3.0f, 0.5f, 2.0f, 3.5f, 1.0f};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        d.Run(1);
        EXPECT_EQ(inst->image_index, expected[step]);
        const bool wrapped = step == 2 || step == 5;
        EXPECT_EQ(d.TakeLog(), wrapped ? std::vector<std::string>{Line("o_d", "AnimationEnd", id)} : std::vector<std::string>{});
    }
    // Backwards, and a speed beyond the frame count wraps only once per step.
    inst->image_speed = -1.5f;
    inst->image_index = 1.0f;
    d.Run(1);
    EXPECT_EQ(inst->image_index, 3.5f);
    inst->image_speed = 9;
    inst->image_index = 0;
    d.Run(1);
    EXPECT_EQ(inst->image_index, 5.0f);
    EXPECT_EQ(d.LogWith("AnimationEnd").size(), 2u);
}

// Collision events from the file's handlers: in the collision stage, after Step and before End
// Step, both instances of an overlapping pair get theirs, in every step while they overlap. The
// instance test reads the sprite table, so these sprites are real sprite records.
TEST_F(FrameEvents, CollisionEventsFireBetweenStepAndEndStep)
{
    TestSprite_ResetWithBox(16, 16, 0, 0);

    const std::vector<int32_t> ids = StartWith({kOB, kOE, kOF});
    const int32_t b = ids[0], e = ids[1], f = ids[2];
    d.TakeLog();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        d.Run(1);
        std::vector<std::string> log = d.TakeLog();
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(log[0], Line("o_b", "BeginStep", b));
        EXPECT_EQ(log[1], Line("o_b", "Step", b));
        EXPECT_EQ(log[4], Line("o_b", "EndStep", b));
        std::sort(log.begin() + 2, log.begin() + 4);  // which of the two is tested first is the pass's
        EXPECT_EQ(log[2], Line("o_e", "Collision o_f", e));
        EXPECT_EQ(log[3], Line("o_f", "Collision o_e", f));
    }
    Instance_SetSpriteLookup(nullptr);
    Sprite_ClearTable();
}

}  // namespace frame_events_test
