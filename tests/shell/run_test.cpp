// The frame body, Update order, deferred changes and the life of the game and its rooms, driven
// tick by tick on the null back ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "anim/timeline.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "gfx/display.h"
#include "input/io.h"
#include "script/error_report.h"
#include "script/event_handler.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/motion/path.h"
#include "world/motion/path_instance.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/world_state.h"

namespace run_test {

using Lines = std::vector<std::string>;

// A room that is not persistent is built from its template again on entry; a persistent one is
// kept with its instances when the game leaves it.
RoomTemplate NamedRoom(const char* name, bool persistent = false)
{
    RoomTemplate r;
    r.name = name;
    r.persistent = persistent;
    return r;
}

// Keeps the start-up lines out of the test output.
struct Quiet {
    // Tests declare this before their driver, so the captures outlive it. Some also read the
    // captured text to check an exact message.
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture error{ErrorConsole};
    ConsoleCapture output{OutputConsole};
};

}  // namespace run_test
using namespace run_test;

TEST(RunUpdate, StagesAndEventsRunInTheirFixedOrder)
{
    Quiet quiet;
    // With true the driver logs the stage names in brackets along with the events; without it the
    // log holds events only.
    FrameDriver d(true);
    const int32_t a = d.AddObject("o_a");
    const int32_t b = d.AddObject("o_b");
    for (int32_t o : {a, b}) {
        d.On(o, EV_STEP, EV_STEP_BEGIN);
        d.On(o, EV_STEP, EV_STEP_NORMAL);
        d.On(o, EV_STEP, EV_STEP_END);
        d.On(o, EV_DRAW, EV_DRAW_NORMAL);
    }
    d.On(a, EV_ALARM, 0);
    // An alarm set to 1 runs out in the first step, so one tick is enough to see it fire.
    d.On(b, EV_CREATE, 0, [](CInstance* self) { self->SetAlarm(0, 1); });
    d.On(a, EV_CREATE, 0, [](CInstance* self) { self->SetAlarm(0, 1); });
    const int32_t room = d.AddRoom(NamedRoom("r_main"));
    // o_b is placed before o_a so that the two orders differ: Step events go by object index (a,
    // then b), while drawing here takes b first.
    const int32_t ib = d.Place(room, b);
    const int32_t ia = d.Place(room, a);
    d.Start();
    // Drops the lines logged during Start, such as the Create events, so the comparison covers one
    // tick.
    d.TakeLog();
    d.Run(1);
    const std::string A = " #" + std::to_string(ia), B = " #" + std::to_string(ib);
    // Objects in index order, each object's instances in list order; the alarm of o_b's object has
    // no handler, so only o_a's fires.
    const Lines expected = {"[input]",        "[pre_step]",   "[begin_step]",    "o_a:BeginStep" + A, "o_b:BeginStep" + B, "[network]",
                            "[time_sources]", "[alarms]",     "o_a:Alarm0" + A,  "[keyboard]",        "[joystick]",        "[mouse]",
                            "[step]",         "o_a:Step" + A, "o_b:Step" + B,    "[motion]",          "[other]",           "[http]",
                            "[collision]",    "[end_step]",   "o_a:EndStep" + A, "o_b:EndStep" + B,   "[particles]",       "[draw]",
                            "o_b:Draw" + B,   "o_a:Draw" + A, "[scroll]",        "[collect]"};
    EXPECT_EQ(d.Log(), expected);
}

// The motion pass moves what speed, friction or gravity move, and leaves the rest as it is: a
// position that only adds zeros is not stored (-0 stays -0, the box stays clean), while a NaN
// position and a NaN gravity still count as changes.
TEST(RunUpdate, MotionPassMovesOnlyWhatSpeedFrictionOrGravityMove)
{
    Quiet quiet;
    FrameDriver d(true);
    const int32_t o = d.AddObject("o_m");
    const int32_t room = d.AddRoom(NamedRoom("r_main"));
    const int32_t ids[] = {d.Place(room, o), d.Place(room, o), d.Place(room, o), d.Place(room, o), d.Place(room, o)};
    d.Start();
    CInstance* rest = Instance_FindById(ids[0]);
    CInstance* lost = Instance_FindById(ids[1]);
    CInstance* falling = Instance_FindById(ids[2]);
    CInstance* sliding = Instance_FindById(ids[3]);
    CInstance* odd = Instance_FindById(ids[4]);
    ASSERT_TRUE(rest && lost && falling && sliding && odd);
    // In floating point -0 + 0 is +0, so a needless store would show up as a lost sign bit.
    rest->x = -0.0f;
    // NaN compares unequal even to itself, so comparing the new position with the old one reports
    // a change.
    lost->x = std::numeric_limits<float>::quiet_NaN();
    // Gravity is added to the speed before the speed is added to the position: vspeed goes from 0
    // to 0.5 and y then moves by 0.5 in the same pass.
    falling->gravity = 0.5f;
    sliding->SetHSpeed(3);
    // Friction also acts before the move: hspeed drops from 3 to 2, and x advances by 2, not 3.
    sliding->friction = 1;
    odd->gravity = std::numeric_limits<float>::quiet_NaN();
    // Brings the boxes up to date after the direct writes, so a dirty flag found later was set by
    // the motion pass.
    for (CInstance* inst : {rest, lost, falling, sliding, odd}) inst->ComputeBoundingBox(false);
    // Called directly and not through a tick, so no other stage can move the instances or touch
    // their boxes.
    Room_MotionPass(Room_Current());
    EXPECT_TRUE(std::signbit(rest->x));
    EXPECT_FALSE(rest->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    EXPECT_TRUE(lost->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    EXPECT_FLOAT_EQ(falling->vspeed, 0.5f);
    EXPECT_FLOAT_EQ(falling->y, 0.5f);
    EXPECT_FLOAT_EQ(sliding->hspeed, 2);
    EXPECT_FLOAT_EQ(sliding->x, 2);
    EXPECT_TRUE(std::isnan(odd->vspeed));
    EXPECT_TRUE(odd->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

TEST(RunUpdate, RoomGotoInBeginStepSkipsTheRestOfTheFrame)
{
    Quiet quiet;
    FrameDriver d(true);
    const int32_t o = d.AddObject("o_mover");
    const int32_t r0 = d.AddRoom(NamedRoom("r_first"));
    const int32_t r1 = d.AddRoom(NamedRoom("r_second"));
    d.Place(r0, o);
    d.On(o, EV_STEP, EV_STEP_BEGIN, [r1](CInstance*) {
        if (Room_CurrentIndex() == 0) Command_RoomGoto(r1);
    });
    // Registered just to show that it does not run: the log would hold a Step line if Update went
    // on past Begin Step.
    d.On(o, EV_STEP, EV_STEP_NORMAL);
    d.On(o, EV_OTHER, EV_OTHER_ROOM_END);
    d.Start();
    // The counter keeps running from Start, so the test compares against this value and not
    // against zero.
    const int64_t presented = Display_GetCounters().framesPresented;
    d.TakeLog();
    d.Run(1);
    // Ids count up from 100001 in the order of placement. Room End follows Begin Step directly
    // because the switch is carried out at the end of the same tick, after the remaining stages
    // were skipped.
    const Lines expected = {"[input]", "[pre_step]", "[begin_step]", "o_mover:BeginStep #100001", "o_mover:RoomEnd #100001"};
    EXPECT_EQ(d.Log(), expected);
    EXPECT_EQ(Room_CurrentIndex(), r1);
    EXPECT_EQ(Display_GetCounters().framesPresented, presented) << "a frame with a pending switch is not shown";
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(Display_GetCounters().framesPresented, presented + 1);
    EXPECT_TRUE(d.LogWith("o_mover").empty()) << "the instance was not persistent";
}

TEST(RunUpdate, DeferredChangesApplyBetweenStages)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t sleeper = d.AddObject("o_sleeper");
    const int32_t from = d.AddObject("o_from");
    const int32_t to = d.AddObject("o_to");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, sleeper);
    d.Place(room, from);
    d.On(sleeper, EV_CREATE, 0, [](CInstance* self) { self->SetAlarm(0, 1); });
    // The instance is still in its own alarm event here. The change takes effect once that stage
    // is over, early enough to keep it out of the keyboard and step stages.
    d.On(sleeper, EV_ALARM, 0, [](CInstance* self) { Instance_SetActivation(self, false); });
    d.On(sleeper, EV_KEYBOARD, 0);  // no key held
    d.On(sleeper, EV_STEP, EV_STEP_NORMAL);
    // The Step event finishes under the old object. By End Step the instance has moved to the new
    // object's list, so o_to's handler runs and o_from's does not.
    d.On(from, EV_STEP, EV_STEP_NORMAL, [to](CInstance* self) { self->ChangeObject(to); });
    d.On(from, EV_STEP, EV_STEP_END);
    d.On(to, EV_STEP, EV_STEP_END, [to](CInstance* self) {
        EXPECT_TRUE(Object_FindByIndex(to)->instances.Contains(self));
        EXPECT_FALSE(self->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED));
    });
    d.Start();
    d.TakeLog();
    d.Run(1);
    const Lines expected = {"o_sleeper:Alarm0 #100001", "o_from:Step #100002", "o_to:EndStep #100002"};
    EXPECT_EQ(d.Log(), expected) << "deactivated in the alarm stage: no keyboard or step event in the same frame";
    CRoom* r = Room_Current();
    ASSERT_NE(r, nullptr);
    // The sleeper has moved from the active list to the deactivated one, and the instance that
    // changed object is the one left active.
    EXPECT_EQ(r->Active().Count(), 1);
    EXPECT_EQ(r->deactivated.Count(), 1);
    EXPECT_FALSE(Object_FindByIndex(from)->instances.Contains(Instance_FindById(100002)));
}

TEST(RunUpdate, AnimationWrapsAndMotionMovesOncePerStep)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_anim");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, o, 10, 20);
    d.On(o, EV_OTHER, EV_OTHER_ANIMATION_END);
    d.On(o, EV_CREATE, 0, [](CInstance* self) {
        self->SetHSpeed(2);
        self->SetVSpeed(-1);
    });
    d.Start();
    d.TakeLog();
    d.Run(3);
    CInstance* inst = Instance_FindById(100001);
    ASSERT_NE(inst, nullptr);
    // Without a sprite the image number is 0: image_index wraps by 0 and Animation End runs each step.
    EXPECT_EQ(d.LogWith("AnimationEnd").size(), 3u);
    // Three steps of 2 take x from 10 to 16, and three steps of -1 take y from 20 to 17. The
    // previous position trails by one step, at 14 and 18.
    EXPECT_FLOAT_EQ(inst->x, 16);
    EXPECT_FLOAT_EQ(inst->y, 17);
    EXPECT_FLOAT_EQ(inst->xprevious, 14);
    EXPECT_FLOAT_EQ(inst->yprevious, 18);
}

namespace {

// One sprite (index 0) whose frame count a handler may change.
int32_t g_spriteFrames = 2;
// Any index but 0 is refused and the output is left untouched, so an instance without a sprite
// gets no frame data from here.
bool OneSprite(int32_t sprite, InstanceSpriteInfo* out)
{
    if (sprite != 0) return false;
    *out = InstanceSpriteInfo{};
    out->frames = g_spriteFrames;
    out->width = out->height = 1;
    return true;
}
// Reads the same global as OneSprite, so a change made in an event is seen at once through either
// lookup.
int32_t OneSpriteFrames(int32_t sprite) { return sprite == 0 ? g_spriteFrames : -1; }

}  // namespace

TEST(RunUpdate, AnimationEndMayChangeFrameCountsAndAddInstances)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_anim");
    const int32_t spawn = d.AddObject("o_spawn");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    const int32_t first = d.Place(room, o);
    const int32_t second = d.Place(room, o);
    int32_t spawned = -1;
    d.On(o, EV_OTHER, EV_OTHER_ANIMATION_END, [spawn, &spawned](CInstance*) {
        // The event can run again, both for later instances in the pass and for later steps; this
        // guard keeps the change and the new instance to a single time.
        if (spawned >= 0) return;
        g_spriteFrames = 10;
        spawned = Command_CreateAtDepth(spawn, 5, 6, 0, nullptr, nullptr)->id;
    });
    d.Start();
    // The lookups are global, so they are put back by a destructor, which also runs when an ASSERT
    // leaves the test early. The object must be created before the new lookups are set, because
    // its initializers read the current ones.
    struct Restore {
        InstanceSpriteLookup lookup = g_World.connections.spriteLookup;
        InstanceSpriteFramesLookup frames = g_World.connections.spriteFrames;
        ~Restore() { Instance_SetSpriteLookup(lookup, frames); }
    } restore;
    // The handler leaves this at 10, so it is set again in case the test is repeated.
    g_spriteFrames = 2;
    Instance_SetSpriteLookup(OneSprite, OneSpriteFrames);
    CInstance* a = Instance_FindById(first);
    CInstance* b = Instance_FindById(second);
    ASSERT_TRUE(a && b);
    a->SetSpriteIndex(0);
    b->SetSpriteIndex(0);
    // With a speed of 1 the first index goes from 1.0 to 2.0 and wraps at two frames to 0. The
    // second goes from 1.5 to 2.5, which would wrap to 0.5 at two frames but stays at 2.5 once
    // there are ten.
    a->image_index = 1.0f;
    b->image_index = 1.5f;
    d.TakeLog();
    d.Run(1);
    // The first wraps at two frames; its event makes the sprite ten frames long, which the second
    // instance (same sprite, later in the pass) then counts with: no wrap for it.
    EXPECT_EQ(d.LogWith("AnimationEnd").size(), 1u);
    EXPECT_FLOAT_EQ(a->image_index, 0.0f);
    EXPECT_FLOAT_EQ(b->image_index, 2.5f);
    // The instance the event made joined the active list and the pass reached it in the same step
    // (without a sprite its index grows by its speed and wraps by 0 frames).
    CInstance* c = Instance_FindById(spawned);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->image_index, 1.0f);
}

TEST(RunUpdate, DestroyedInstancesLeaveTheRoomInTheDrawStage)
{
    Quiet quiet;
    FrameDriver d(true);
    const int32_t o = d.AddObject("o_doomed");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, o);
    d.Place(room, o);
    d.On(o, EV_STEP, EV_STEP_NORMAL, [](CInstance* self) {
        // Destroy and Clean Up run at once inside this call, while the instance stays in the
        // active list until drawing.
        if (self->id == 100001) self->DestroyWithEvents();
    });
    d.On(o, EV_DESTROY, 0);
    d.On(o, EV_CLEANUP, 0);
    // Runs for the survivor alone. The count of 2 shows that the destroyed instance is still
    // listed at End Step, though it gets no events there.
    d.On(o, EV_STEP, EV_STEP_END, [](CInstance* self) { EXPECT_EQ(Room_Current()->Active().Count(), 2); });
    d.Start();
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(d.LogWith("#100001"), (Lines{"o_doomed:Step #100001", "o_doomed:Destroy #100001", "o_doomed:CleanUp #100001"}));
    EXPECT_EQ(Room_Current()->Active().Count(), 1);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
}

// The timeline stage runs when some timeline ran as the step started: an earlier instance's
// Animation End event (in the pre-step) that starts or stops a later instance's timeline counts
// from the next step on.
TEST(RunUpdate, TimelineStageFollowsTheTimelinesAsTheStepStarts)
{
    Quiet quiet;
    struct Case {
        const char* name;
        bool runningAtStart;
        bool stageInFirstStep, stageInSecondStep;
    };
    // The two cases mirror each other. In the first the flag is off at the start and switched on
    // in the pre-step, so the stage is missing from step one and present in step two.
    for (const Case& c : {Case{"started by Animation End", false, false, true}, Case{"stopped by Animation End", true, true, false}}) {
        SCOPED_TRACE(c.name);
        FrameDriver d(true);
        const int32_t first = d.AddObject("o_first");
        const int32_t second = d.AddObject("o_second");
        const int32_t room = d.AddRoom(NamedRoom("r"));
        d.Place(room, first);
        const int32_t later = d.Place(room, second);
        const bool running = c.runningAtStart;
        // The flag is set without assigning a timeline, since the test looks at whether the stage
        // runs and not at any moments.
        d.On(second, EV_CREATE, 0, [running](CInstance* self) { self->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, running); });
        // Without a sprite Animation End runs every step.
        d.On(first, EV_OTHER, EV_OTHER_ANIMATION_END,
             [later, running](CInstance*) { Instance_FindById(later)->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, !running); });
        d.Start();
        d.TakeLog();
        d.Run(1);
        EXPECT_EQ(d.LogWith("[timelines]").size(), c.stageInFirstStep ? 1u : 0u);
        d.TakeLog();
        d.Run(1);
        EXPECT_EQ(d.LogWith("[timelines]").size(), c.stageInSecondStep ? 1u : 0u);
    }
}

TEST(RunFrame, FrozenWhileInactiveStillReadsInputAndTime)
{
    Quiet quiet;
    FrameDriver d(true);
    const int32_t room = d.AddRoom(NamedRoom("r"));
    (void)room;
    d.Start();
    // Freezing needs both this setting and a window test that reports the window inactive. The
    // last part of the test leaves the setting on and changes just the window's answer.
    Run_SetFreezeWhenInactive(true);
    Run_SetWindowActiveTest([] { return false; });
    d.TakeLog();
    d.Run(2);
    EXPECT_EQ(d.Log(), (Lines{"[input]", "[input]"}));
    EXPECT_GE(Run_GetDeltaTime(), 0);
    // The next tick runs a full frame again, recognised by its last stage.
    Run_SetWindowActiveTest([] { return true; });
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(d.Log().back(), "[collect]");
}

TEST(RunRooms, GameStartsInTheFirstRoomOfTheOrderWithItsEventsInOrder)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_p");
    const int32_t r0 = d.AddRoom(NamedRoom("r_zero"));
    const int32_t r1 = d.AddRoom(NamedRoom("r_one"));
    d.Place(r0, o);
    d.Place(r1, o);
    // Room creation code runs outside any object's event, which the event type of -2 and the
    // object of -1 express.
    d.Room(r1).creationCode = [](CInstance*, CInstance*) {
        EXPECT_EQ(g_CurrentEventType, -2);
        EXPECT_EQ(g_CurrentEventObject, -1);
        Room_Current()->persistent = Room_Current()->persistent;  // runs once
    };
    // Runs after the Create event: Create still sees x as 0, and the 99 written here is what
    // remains after Start.
    d.Room(r1).instances[0].creationCode = [](CInstance* self, CInstance*) { self->x = 99; };
    for (int32_t ev : {EV_OTHER_GAME_START, EV_OTHER_ROOM_START}) d.On(o, EV_OTHER, ev);
    d.On(o, EV_PRECREATE, 0);
    d.On(o, EV_CREATE, 0, [](CInstance* self) { EXPECT_EQ(self->x, 0); });
    // Must be set before Start, which takes the first entry of the order as the opening room. Here
    // that is r_one, although its index is 1.
    Room_SetOrder({r1, r0});
    d.Start();
    EXPECT_TRUE(Run_IsRunning());
    EXPECT_EQ(Room_CurrentIndex(), r1);
    // Room 0's instance has the id 100001 and is absent, because its room was never entered.
    EXPECT_EQ(d.Log(), (Lines{"o_p:PreCreate #100002", "o_p:Create #100002", "o_p:GameStart #100002", "o_p:RoomStart #100002"}));
    EXPECT_FLOAT_EQ(Instance_FindById(100002)->x, 99);
    EXPECT_TRUE(Instance_FindById(100002)->HasFlag(INSTANCE_FLAG_CREATED));
}

namespace run_test {
FrameDriver* g_orderLog = nullptr;  // the driver whose log the code below writes to

// Needs g_orderLog to point at a live driver; the test sets it before Start and clears it
// afterwards.
void NoteCode(const char* what, CInstance* self) { g_orderLog->Note(std::string(what) + " #" + std::to_string(self->id)); }
}  // namespace run_test
using namespace run_test;

TEST(RunRooms, PlacedCodeRunsAroundTheCreationEventsBeforeGameStartRoomCodeAndRoomStart)
{
    Quiet quiet;
    FrameDriver d;
    g_orderLog = &d;
    const int32_t o = d.AddObject("o_p");
    const int32_t r = d.AddRoom(NamedRoom("r"));
    const std::string a = std::to_string(d.Place(r, o));
    const std::string b = std::to_string(d.Place(r, o));
    // Taken by reference, so the code is attached to the room's own templates before Start builds
    // the instances from them.
    for (RoomInstanceTemplate& t : d.Room(r).instances) {
        t.preCreateCode = [](CInstance* self, CInstance*) { NoteCode("pre-create code", self); };
        t.creationCode = [](CInstance* self, CInstance*) { NoteCode("creation code", self); };
    }
    d.Room(r).creationCode = [](CInstance*, CInstance*) { g_orderLog->Note("room creation code"); };
    d.On(o, EV_PRECREATE, 0);
    // Every placed instance exists before the first creation event runs.
    d.On(o, EV_CREATE, 0, [](CInstance*) { EXPECT_EQ(Room_Current()->Active().Count(), 2); });
    for (int32_t ev : {EV_OTHER_GAME_START, EV_OTHER_ROOM_START}) d.On(o, EV_OTHER, ev);
    d.Start();
    // Placed and room creation code have all run by the end of Start, so the pointer is dropped
    // before the driver goes out of scope.
    g_orderLog = nullptr;
    // One instance completes all four of its creation steps before the next begins. The later
    // events then go through both instances in turn, with the room's own code between Game Start
    // and Room Start.
    EXPECT_EQ(d.Log(),
              (Lines{"o_p:PreCreate #" + a, "pre-create code #" + a, "o_p:Create #" + a, "creation code #" + a, "o_p:PreCreate #" + b,
                     "pre-create code #" + b, "o_p:Create #" + b, "creation code #" + b, "o_p:GameStart #" + a, "o_p:GameStart #" + b,
                     "room creation code", "o_p:RoomStart #" + a, "o_p:RoomStart #" + b}));
}

TEST(RunRooms, PersistentInstanceCarriesOverAndTakesOverItsTemplateCopy)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t hero = d.AddObject("o_hero");
    const int32_t rA = d.AddRoom(NamedRoom("r_a"));
    const int32_t rB = d.AddRoom(NamedRoom("r_b"));
    const int32_t id = d.Place(rA, hero, 5, 5);
    // Set in the Create event, so the instance is already persistent when the first room ends.
    d.On(hero, EV_CREATE, 0, [](CInstance* self) { self->SetFlag(INSTANCE_FLAG_PERSISTENT, true); });
    d.On(hero, EV_PRECREATE, 0);
    d.On(hero, EV_OTHER, EV_OTHER_ROOM_START);
    d.On(hero, EV_OTHER, EV_OTHER_ROOM_END);
    d.Start();
    CInstance* first = Instance_FindById(id);
    ASSERT_NE(first, nullptr);
    // The position and the member added below are changed from what creation gives, so a hero
    // created anew would be told apart from the carried one.
    first->x = 40;
    RValue_AssignReal(first->GetOrAddMemberByName("gold"), 7);
    d.TakeLog();

    // The command just records the request; the switch happens during the tick that follows.
    Command_RoomGoto(rB);
    d.Run(1);
    EXPECT_EQ(Room_CurrentIndex(), rB);
    // The same address shows that the instance is moved between rooms and not copied.
    EXPECT_EQ(Instance_FindById(id), first);
    EXPECT_TRUE(Room_Current()->Active().Contains(first));
    EXPECT_EQ(d.TakeLog(), (Lines{"o_hero:RoomEnd #" + std::to_string(id), "o_hero:RoomStart #" + std::to_string(id)}));

    // Back in A, the room data places the same id again: the carried instance takes that entry's
    // place and is not created again.
    Command_RoomGoto(rA);
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o_hero:RoomEnd #" + std::to_string(id), "o_hero:RoomStart #" + std::to_string(id)}));
    CInstance* back = Instance_FindById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->x, 40);
    ASSERT_NE(back->FindMemberByName("gold"), nullptr);
    EXPECT_EQ(back->FindMemberByName("gold")->real, 7);
    EXPECT_EQ(back, first);
    // Exactly one hero in the room and in the object's list: the template entry did not add a
    // second one.
    EXPECT_EQ(Room_Current()->Active().Count(), 1);
    EXPECT_EQ(Object_FindByIndex(hero)->instances.Count(), 1);
    // The mark serves the switch itself and is cleared by the time the room has started.
    EXPECT_FALSE(back->HasFlag(INSTANCE_FLAG_CARRIED_OVER));
}

TEST(RunRooms, PersistentRoomKeepsItsInstancesAndSkipsCreationOnReturn)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t rock = d.AddObject("o_rock");
    const int32_t rA = d.AddRoom(NamedRoom("r_kept", true));
    const int32_t rB = d.AddRoom(NamedRoom("r_other"));
    const int32_t id = d.Place(rA, rock);
    static int creationRuns;
    creationRuns = 0;
    d.Room(rA).creationCode = [](CInstance*, CInstance*) { ++creationRuns; };
    d.On(rock, EV_CREATE, 0);
    d.On(rock, EV_OTHER, EV_OTHER_ROOM_START);
    d.Start();
    // A change made after creation, which the stored room has to bring back.
    Instance_FindById(id)->x = 12;
    Command_RoomGoto(rB);
    d.Run(1);
    EXPECT_EQ(Instance_FindById(id), nullptr) << "out of the id table while its room is not current";
    // The room is kept in its slot, but its instances are taken out of the id table and the object
    // lists, so lookups cannot reach them until it becomes current again.
    EXPECT_NE(Run_GetRoomSlot(rA), nullptr);
    EXPECT_TRUE(Object_FindByIndex(rock)->instances.Count() == 0);
    d.TakeLog();
    Command_RoomGoto(rA);
    d.Run(1);
    // Room Start still runs on return. The Create event and the room creation code do not, which
    // leaves creationRuns at 1.
    EXPECT_EQ(d.Log(), (Lines{"o_rock:RoomStart #" + std::to_string(id)}));
    ASSERT_NE(Instance_FindById(id), nullptr);
    EXPECT_FLOAT_EQ(Instance_FindById(id)->x, 12);
    EXPECT_EQ(Object_FindByIndex(rock)->instances.Count(), 1);
    EXPECT_EQ(creationRuns, 1);
}

TEST(RunRooms, RoomGotoInRoomStartSwitchesAtTheNextTickUnshown)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_hop");
    const int32_t r0 = d.AddRoom(NamedRoom("r0"));
    const int32_t r1 = d.AddRoom(NamedRoom("r1"));
    const int32_t r2 = d.AddRoom(NamedRoom("r2"));
    d.Place(r1, o);
    // Asks for another room while the switch to r1 is still being completed. The request is held
    // until the next tick and does not nest a second switch inside the first.
    d.On(o, EV_OTHER, EV_OTHER_ROOM_START, [r2](CInstance*) { Command_RoomGoto(r2); });
    d.On(o, EV_STEP, EV_STEP_NORMAL);
    d.Start();
    EXPECT_EQ(Room_CurrentIndex(), r0);
    Command_RoomGoto(r1);
    const int64_t presented = Display_GetCounters().framesPresented;
    d.Run(1);  // r0's frame is shown, then the switch to r1, whose Room Start asks for r2
    EXPECT_EQ(Room_CurrentIndex(), r1);
    EXPECT_EQ(Run_GetRoomSwitchCode(), r2);
    // The count stands still for this tick too, because the request for r1 was already pending
    // when it began.
    EXPECT_EQ(Display_GetCounters().framesPresented, presented);
    d.Run(1);  // r1's frame: Update stops after Begin Step; not shown
    EXPECT_EQ(Room_CurrentIndex(), r2);
    EXPECT_EQ(Display_GetCounters().framesPresented, presented);
    EXPECT_TRUE(d.LogWith("Step").empty());
}

TEST(RunRooms, RoomGotoDuringRoomEndIsTheNextSwitch)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_late");
    const int32_t r0 = d.AddRoom(NamedRoom("r0"));
    const int32_t r1 = d.AddRoom(NamedRoom("r1"));
    const int32_t r2 = d.AddRoom(NamedRoom("r2"));
    d.Place(r0, o);
    d.On(o, EV_OTHER, EV_OTHER_ROOM_END, [r2](CInstance*) {
        // The pending code is cleared before Room End runs, so a request made in this event is not
        // wiped out when the current switch finishes.
        EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_NONE);
        Command_RoomGoto(r2);
    });
    d.Start();
    Command_RoomGoto(r1);
    d.Run(1);
    // The switch under way is completed first: r1 is entered, and r2 follows a tick later.
    EXPECT_EQ(Room_CurrentIndex(), r1);
    EXPECT_EQ(Run_GetRoomSwitchCode(), r2) << "pending once the new room has started";
    d.Run(1);
    EXPECT_EQ(Room_CurrentIndex(), r2);
}

TEST(RunRooms, RestartEndsTheOldGameAndStartsAgainWithoutCarrying)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t keeper = d.AddObject("o_keeper");
    const int32_t r0 = d.AddRoom(NamedRoom("r0"));
    const int32_t r1 = d.AddRoom(NamedRoom("r1"));
    d.Place(r1, keeper);
    d.On(keeper, EV_CREATE, 0, [](CInstance* self) { self->SetFlag(INSTANCE_FLAG_PERSISTENT, true); });
    for (int32_t ev : {EV_OTHER_GAME_START, EV_OTHER_GAME_END, EV_OTHER_ROOM_END}) d.On(keeper, EV_OTHER, ev);
    d.On(keeper, EV_CLEANUP, 0);
    // Puts the keeper's room first, so a restart has to come back to r1 although the game is in r0
    // at that moment.
    Room_SetOrder({r1, r0});
    d.Start();
    Command_RoomGoto(r0);  // the keeper is carried into r0
    d.Run(1);
    ASSERT_EQ(Room_Current()->Active().Count(), 1);
    d.TakeLog();
    Command_GameRestart();
    d.Run(1);
    EXPECT_TRUE(Run_IsRunning());
    EXPECT_EQ(Room_CurrentIndex(), r1);
    // The old game ends completely before the new one begins. The id is the same on both sides
    // because the new keeper is built from the same room entry.
    EXPECT_EQ(d.Log(), (Lines{"o_keeper:RoomEnd #100001", "o_keeper:GameEnd #100001", "o_keeper:CleanUp #100001", "o_keeper:Create #100001",
                              "o_keeper:GameStart #100001"}));
    EXPECT_EQ(Room_Current()->Active().Count(), 1) << "the old keeper was not carried into the new game";
    EXPECT_EQ(Object_FindByIndex(keeper)->instances.Count(), 1);
    EXPECT_EQ(Run_CarryCount(), 0);
}

TEST(RunRooms, EndingTheGameStopsTheLoopWithItsExitCode)
{
    struct Case {
        const char* name;
        void (*request)();
        int32_t exitCode;
    };
    const Case cases[] = {
        {"game_end", [] { Command_GameEnd(); }, 0},
        {"game_end(3)",
         [] {
             // The code is stored before the end is requested, and it is what the loop reports
             // when it stops.
             Run_SetExitCode(3);
             Command_GameEnd();
         },
         3},
        {"room_goto past the last room", [] { Command_RoomGotoNext(); }, 1},
        {"room_goto an unknown room", [] { Command_RoomGoto(42); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quiet quiet;
        FrameDriver d;
        const int32_t o = d.AddObject("o_quit");
        const int32_t room = d.AddRoom(NamedRoom("r_only"));
        d.Place(room, o);
        // The Step handler has no capture and reaches the current case's request through this
        // static, which is assigned again for each case.
        static void (*request)();
        request = c.request;
        d.On(o, EV_STEP, EV_STEP_NORMAL, [](CInstance*) { request(); });
        // The request comes in the Step stage, so an End Step line would show that Update had gone
        // on afterwards.
        d.On(o, EV_STEP, EV_STEP_END);
        static int polls;
        polls = 0;
        Run_SetDebugPoll([] { ++polls; });
        d.Start();
        const int64_t presented = Display_GetCounters().framesPresented;
        // Run returns the number of ticks carried out: one of the five, since the loop stops after
        // the tick that made the request.
        EXPECT_EQ(d.Run(5), 1);
        EXPECT_FALSE(Run_IsRunning());
        EXPECT_EQ(Run_GetExitCode(), c.exitCode);
        EXPECT_EQ(polls, 0) << "the debugger poll of the last tick does not run";
        EXPECT_TRUE(d.LogWith("EndStep").empty());
        // The failing room changes report code 1, and for them the test says nothing about whether
        // the last frame is shown.
        if (c.exitCode != 1) {
            EXPECT_EQ(Display_GetCounters().framesPresented, presented + 1) << "the last frame is shown";
        }
        // Stopping the loop leaves the room in place; this call releases it, after which there is
        // no current room.
        Run_EndGame();
        EXPECT_EQ(Room_Current(), nullptr);
        // Two of the cases raise an error, and its state must not carry into the next case or
        // test.
        Error_ResetState();
    }
}

TEST(RunRooms, GameEndedBeforeTheFirstRoomNeverStarts)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_never");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, o);
    d.On(o, EV_CREATE, 0);
    // Set before Start, which finds the request before it enters a room: nothing is created and
    // the later Run carries out no tick.
    Run_SetRoomSwitchCode(ROOM_SWITCH_END_GAME);
    d.Start();
    EXPECT_FALSE(Run_IsRunning());
    EXPECT_EQ(quiet.error.text(), "Game ended before loading first room\n");
    EXPECT_TRUE(d.Log().empty());
    EXPECT_EQ(d.Run(3), 0);
}

TEST(RunRooms, CommandsRefuseNewRoomsWhileTheGameIsEnding)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t r0 = d.AddRoom(NamedRoom("r0"));
    const int32_t r1 = d.AddRoom(NamedRoom("r1"));
    (void)r0;
    d.Start();
    // Removes the start-up lines, so the text below can be compared as a whole.
    quiet.output.Clear();
    Command_GameEnd();
    Command_RoomGoto(r1);
    // The refused command leaves the pending end of the game as it was.
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_END_GAME);
    EXPECT_EQ(quiet.output.text(), "Unable to change room when exiting the game\n");
}

TEST(RunRooms, AGameDataFileGivesTheRoomsTheirOrderAndTheGameItsSpeed)
{
    Quiet quiet;
    FrameDriver d(true);
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.majorVersion = 2;
    // The entries index the room list below, so the game opens in room 2, r_intro, and continues
    // with room 0, r_title.
    header.roomOrder = {2, 0, 1};
    header.gameSpeed = 30.0f;
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_title", "r_level", "r_intro"});
    std::vector<uint8_t> image = w.Bytes();
    ASSERT_TRUE(d.LoadGame(image)) << GameFile_Error();
    d.Start();
    EXPECT_EQ(Room_CurrentIndex(), 2);
    EXPECT_STREQ(Room_GetName(Room_CurrentIndex()), "r_intro");
    d.Run(3);
    EXPECT_EQ(Run_GetTargetFrameRate(), 30);
    // Next and previous follow the order and not the index: from 2 the next room is 0, and going
    // back from there returns to 2.
    Command_RoomGotoNext();
    d.Run(1);
    EXPECT_EQ(Room_CurrentIndex(), 0);
    Command_RoomGotoPrevious();
    d.Run(1);
    EXPECT_EQ(Room_CurrentIndex(), 2);
    // The three drawn frames are those of Run(3); the two ticks that switch rooms add none.
    EXPECT_EQ(d.LogWith("[draw]").size(), 3u) << "frames with a switch pending are not drawn";
}

TEST(RunUpdate, ScriptedKeysFireKeyboardEventsInTheKeyboardStage)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o_keys");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, o);
    constexpr int32_t kLeft = 37;
    d.On(o, EV_KEYBOARD, kLeft);
    d.On(o, EV_KEYPRESS, kLeft);
    d.On(o, EV_KEYRELEASE, kLeft);
    d.On(o, EV_KEYPRESS, 0);  // no key pressed
    // The first argument is the tick, counted from 1, in which the driver delivers the key.
    d.KeyDown(1, kLeft);
    d.KeyDown(2, kLeft, true);  // auto-repeat: still held, not pressed again
    d.KeyUp(3, kLeft);
    d.KeyDown(3, 300);  // beyond the key table: ignored
    d.Start();
    d.Run(1);
    // In the tick of the press the key counts as both held and pressed.
    EXPECT_EQ(d.TakeLog(), (Lines{"o_keys:Keyboard37 #100001", "o_keys:KeyPress37 #100001"}));
    d.Run(1);
    // The repeat keeps the key held but is no new press, so the event for no key pressed runs
    // beside the held one.
    EXPECT_EQ(d.TakeLog(), (Lines{"o_keys:Keyboard37 #100001", "o_keys:KeyPress0 #100001"}));
    d.Run(1);
    // The release ends the held state in the same tick, so there is no Keyboard37 line. KeyPress0
    // shows that key 300 did not count as a press.
    EXPECT_EQ(d.TakeLog(), (Lines{"o_keys:KeyRelease37 #100001", "o_keys:KeyPress0 #100001"}));
    EXPECT_EQ(IO_GetKey(), 0);
    // The last key outlives the release, while the current key goes back to 0.
    EXPECT_EQ(IO_GetLastKey(), kLeft);
}

namespace run_test {

int g_byeRuns = 0;
// Counts its calls and hands the result back unchanged, since the test looks only at how often it
// runs.
RValue& GameEndScript(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    ++g_byeRuns;
    return result;
}
CodeLinkVariable* g_noVariables[] = {nullptr};
CodeLinkFunction* g_noFunctions[] = {nullptr};
CodeLinkEntry g_goodbyeEntries[] = {{"mvl_GlobalScript_goodbye", &GameEndScript, nullptr, nullptr}};
StackTraceRecord* g_goodbyeTrace = nullptr;
// Stands in for compiled game code: it offers a single entry, the script above, and null as the
// only element of the variable and function lists.
bool GoodbyeLink(CodeLinkRecord* r)
{
    *r = CodeLinkRecord{nullptr, 0, 0, 0, 1, g_noVariables, g_noFunctions, g_goodbyeEntries, &g_goodbyeTrace};
    return true;
}

}  // namespace run_test
using namespace run_test;

TEST(RunRooms, GameEndRunsTheGameEndListOnce)
{
    Quiet quiet;
    FrameDriver d;
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_only"});
    // The 0 is the index of the code entry to run at the end of the game, and it selects the one
    // entry that GoodbyeLink supplies.
    gamedata::WriteCodeIndexList(w, "GMEN", {0});
    std::vector<uint8_t> image = w.Bytes();
    ASSERT_TRUE(d.LoadGame(image, &GoodbyeLink)) << GameFile_Error();
    d.Start();
    g_byeRuns = 0;
    Command_GameEnd();
    Command_GameEnd();
    // Checked before any tick, so the script ran inside the first Command_GameEnd call and the
    // second call did not run it again.
    EXPECT_EQ(g_byeRuns, 1);
    EXPECT_EQ(d.Run(2), 1);
    EXPECT_FALSE(Run_IsRunning());
}

TEST(RunUpdate, MotionStageFollowsPathsAndPerformsEndOfPath)
{
    Quiet quiet;
    FrameDriver d;
    // Paths are kept globally, so the list is emptied here and again at the end of the test.
    Path_FreeAll();
    static int32_t path;
    path = Path_Add();
    CPath* p = Path_Get(path);
    // An open path of length 20 followed at speed 10 takes two steps: x is 10 after the first and
    // 20 after the second, where the end is reached.
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(20, 0, 100);
    const int32_t o = d.AddObject("o_walker");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, o);
    d.On(o, EV_CREATE, 0, [](CInstance* self) { PathFollow_StartInstance(self, path, 10, 1, 0, false, 0); });
    d.On(o, EV_OTHER, EV_OTHER_END_OF_PATH);
    d.Start();
    d.Run(1);
    EXPECT_TRUE(d.LogWith("Other8").empty());
    EXPECT_FLOAT_EQ(Instance_FindById(100001)->x, 10);
    d.Run(1);
    // Other8 is the name the log gives the end-of-path event; it appears in the step that arrives
    // at the last point and not in the one before.
    EXPECT_EQ(d.LogWith("Other8"), (Lines{"o_walker:Other8 #100001"}));
    EXPECT_FLOAT_EQ(Instance_FindById(100001)->x, 20);
    Path_FreeAll();
}

TEST(RunFrame, AFrameCallbackReplacesTheBodyAndDrivesTheSameStages)
{
    Quiet quiet;
    FrameDriver d(true);
    const int32_t room = d.AddRoom(NamedRoom("r"));
    (void)room;
    d.Start();
    d.Run(1);
    // The log of an ordinary frame is the yardstick: the callback's stages have to produce the
    // same lines in the same order.
    const Lines normal = d.TakeLog();
    static bool sawStarted;
    sawStarted = false;
    // Once set, the callback is responsible for the whole frame body. Its calls follow the normal
    // order, with the rollback update taking the place of the usual one between input and drawing.
    Run_SetFrameCallback([](RunFrameCallbackContext* context) {
        EXPECT_EQ(context, Run_GetFrameCallbackArg());
        sawStarted = context->rollbackStarted != 0;
        Run_BeginFrameTiming();
        Run_InputStage();
        Run_RollbackUpdate(0);
        Run_DrawStage();
        Run_CollectStage();
    });
    // Set before the tick, so the context handed to the callback already carries it.
    Run_SetRollbackStarted(true);
    EXPECT_TRUE(Run_IsRollbackStarted());
    d.Run(1);
    EXPECT_TRUE(sawStarted);
    EXPECT_EQ(d.TakeLog(), normal);
}

// Moments at steps 0 and 5 of a running timeline: the first in the first step, the second in the
// sixth, between the network and alarm stages; with looping the position returns to 0 past 5.
TEST(RunUpdate, TimelinesRunTheirMomentsInTheTimelineStage)
{
    Quiet quiet;
    FrameDriver d(true);
    const int32_t o = d.AddObject("o_clock");
    const int32_t room = d.AddRoom(NamedRoom("r"));
    d.Place(room, o);
    TimeLine_Init();
    const int32_t t = TimeLine_Add();
    for (int32_t step : {0, 5})
        TimeLine_Get(t)->AddMomentEvent(step)->function = [](CInstance* self, CInstance*) {
            // Alarm 11 serves as a plain counter. The object has no event for it, and the value
            // holds at 1 over the following steps, so the alarm stage does not count it down.
            self->SetAlarm(11, self->GetAlarm(11) + 1);  // counts the moments run
        };
    d.On(o, EV_CREATE, 0, [t](CInstance* self) {
        self->SetTimelineIndex(t);
        self->SetTimelineSpeed(1);
        self->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING | INSTANCE_FLAG_TIMELINE_LOOP, true);
        self->SetAlarm(11, 0);
    });
    d.Start();
    CInstance* inst = Instance_FindById(100001);
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(inst->GetAlarm(11), 1);
    const Lines stages = d.LogWith("[");
    // Gives a stage's position in the list. A missing [timelines] would yield the list's length
    // and fail the comparison with [alarms].
    const auto at = [&stages](const char* s) { return std::find(stages.begin(), stages.end(), s) - stages.begin(); };
    EXPECT_EQ(at("[timelines]"), at("[network]") + 1);
    EXPECT_LT(at("[timelines]"), at("[alarms]"));
    // Steps two to five run at positions 1 to 4, where there is no moment, so the counter must not
    // change.
    d.Run(4);
    EXPECT_EQ(inst->GetAlarm(11), 1);
    // The position is 5 as this step starts. The second moment runs, and the advance beyond it
    // loops the position back to 0.
    d.Run(1);
    EXPECT_EQ(inst->GetAlarm(11), 2) << "the moment at step 5 runs in the sixth step";
    EXPECT_EQ(inst->path_timeline->timeline_position, 0.0f) << "looped back past the last moment";
    TimeLine_FreeAll();
}
