// The actors' animation states: switching, frame timing, the start, update and end methods, and
// the end of an actor's animation, on a test actor whose user event 2 is the state's logic.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "support/error_capture.h"
#include "support/script_room.h"

namespace animation_test {

using game::Code;
using game::Script;
using game::Text;
using game::Value;
using namespace game;


const Text kWalk{"walk"};
const Text kWalk2{"walk2"};
const Text kJump{"jump"};
const Text kStand{"stand"};
// Never added to an actor; it stands for a name without a state.
const Text kNowhere{"nowhere"};

// Global because the logged methods are plain functions, called by the scripts, and cannot capture
// anything from the case that runs them.
std::vector<std::string> g_log;
// What the actor's user event 2 does besides logging (null: nothing).
std::function<void(Code&)> g_logic;

// With %g a whole number prints without decimals, so 10.0 becomes "10", as the expected logs are
// written.
std::string Num(const Value& v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v.real());
    return buf;
}

// A method that logs its name, where the actor is and where it is going, and its argument.
RValue& Logged(const char* name, CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, name);
    std::string line = std::string(name) + " anim=" + c[v_anim].get().text() + " prev=" + c[v_anim_prev].get().text() +
                       " next=" + c[v_anim_next].get().text();
    // Start and end methods get no argument and so log no "arg="; an update method gets the new
    // frame index.
    if (argc > 0) line += " arg=" + Num(c.arg(0));
    g_log.push_back(line);
    return c.ret();
}
// The name is used both as the function and, as a string, in its log line, so the two cannot
// differ.
#define ORV_LOGGED(name) \
    RValue& name(CInstance* s, CInstance* o, RValue& r, int n, RValue** a) { return Logged(#name, s, o, r, n, a); }
ORV_LOGGED(start_walk)
ORV_LOGGED(start_walk2)
ORV_LOGGED(start_jump)
ORV_LOGGED(update_walk)
ORV_LOGGED(update_jump)
ORV_LOGGED(end_walk)
ORV_LOGGED(end_walk_again)
#undef ORV_LOGGED

// The actors' state constructor: event, image, then time, start and update, each set only when
// given, so that an absent member stays absent.
RValue& AnimState(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_AnimState_test");
    // Runs as a constructor, so these writes go to the new state struct and not to the actor.
    c[v_event] = c.arg(0);
    c[v_image] = c.arg(1);
    if (!c.arg(2).isUndefined()) c[v_time] = c.arg(2);
    if (!c.arg(3).isUndefined()) c[v_start] = c.arg(3);
    if (!c.arg(4).isUndefined()) c[v_update] = c.arg(4);
    return c.ret();
}

// The test actor, as a case sees it.
struct Actor {
    Code c;
    // A null function becomes an undefined value, which AnimState then leaves out of the state.
    Value method(ScriptFunction fn) const { return fn ? c.method(fn) : Value(); }
    Value State(const Value& image, const Value& time, ScriptFunction start = nullptr, ScriptFunction update = nullptr) const
    {
        // The 2 is the number of the user event that holds the state's logic; SetUp gives the test
        // object a handler for it.
        return c.construct(AnimState, 2, image, time, method(start), method(update));
    }
    void Add(const Text& name, const Value& state) const { c.run(mvl_Script_anim_add, name, state); }
    // End methods are registered by name, apart from the state itself, and are kept in a map of
    // their own.
    void End(const Text& name, ScriptFunction fn) const { c.run(mvl_Script_anim_end, name, c.method(fn)); }
    void Switch(const Text& name) const { c.run(mvl_Script_anim_switch, name); }
    void Keep(const Text& name) const { c.run(mvl_Script_anim_switch_keep, name); }
    // Each call is one step and adds 1 to v_anim_time while a timed state is running.
    void Update(int n = 1) const
    {
        for (int i = 0; i < n; ++i) c.run(mvl_Script_anim_update);
    }
    // The frame counters, as one log line.
    void Snap() const
    {
        g_log.push_back("img=" + Num(c[v_image_index]) + " i=" + Num(c[v_anim_index]) + " t=" + Num(c[v_anim_time]));
    }
};

Value Frames(std::initializer_list<Value> v) { return Value::Array(v); }

// The log must match as a whole, so a method that runs once too often, or in the wrong order,
// fails the case.
struct Case {
    const char* name;
    std::function<void(Actor&)> run;
    std::vector<std::string> log;
};

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log and the logic are globals and outlive a test, so each test starts by emptying
        // them.
        g_log.clear();
        g_logic = nullptr;
        object = room.AddObject("t_actor");
        // User event 2 is event type 7 (Other) with subtype 12, as user events begin at 10. The
        // handler looks at g_logic on each run, so a case can set it after the actor exists.
        room.On(object, 7, 12, [](CInstance* self) {
            Code c(self, self);
            if (g_logic) g_logic(c);
        });
        room.On(object, 12, 0, [](CInstance* self) { Code(self, self).run(mvl_Script_anim_destroy); });
        room.Put(object, 100, 100);
        room.Begin();
        actor.c = Code(GameHarness::First(object), GameHarness::First(object));
        // Creates the maps that the add and end calls write to, so it has to come before them.
        actor.c.run(mvl_Script_anim_init);
    }
    // The actor's Clean Up.
    void TearDown() override
    {
        // Cleared first, since the function may hold references to locals of a test that has
        // ended.
        g_logic = nullptr;
        // Some cases have already destroyed their animation, so anim_destroy has to stand being
        // called twice.
        actor.c.run(mvl_Script_anim_destroy);
    }

    // A fresh actor for the next case.
    void NewActor()
    {
        // Frees the maps of the previous actor. Its instance stays in the room, which is why the
        // new one is looked up by its id below and not as the first of its object.
        TearDown();
        g_log.clear();
        g_logic = nullptr;
        const Value inst = ScriptRoom::Builtin("instance_create_depth", {100, 100, 0, object});
        CInstance* self = ScriptRoom::Inst(inst.i());
        ASSERT_NE(self, nullptr);
        actor.c = Code(self, self);
        actor.c.run(mvl_Script_anim_init);
    }

    ScriptRoom room;
    int32_t object = -1;
    // Holds no instance until SetUp puts the real one in.
    Actor actor{Code(nullptr, nullptr)};
};


TEST_F(AnimationTest, InitLeavesNoStateAndTheRunnersAnimationOff)
{
    const Code& c = actor.c;
    EXPECT_EQ(c[v_image_speed].real(), 0);
    EXPECT_STREQ(c[v_anim].get().text(), "");
    EXPECT_STREQ(c[v_anim_prev].get().text(), "");
    // The variable appears with the first switch; before that it is absent, not empty.
    EXPECT_FALSE(c[v_anim_next].exists());
    EXPECT_EQ(c[v_anim_event].real(), 0);
    EXPECT_NE(c[v_anim_map].real(), c[v_anim_endmap].real());
    int runs = 0;
    // Counts runs of the logic. The reference to a local is fine here because TearDown clears
    // g_logic before anything else.
    g_logic = [&](Code&) { ++runs; };
    actor.Update(3);
    EXPECT_EQ(runs, 0) << "no state: anim_update does nothing";
}

TEST_F(AnimationTest, StatesSwitchAndAdvanceAsTheirRowsSay)
{
    const Case cases[] = {
        {"frames change when anim_time reaches each time entry, update gets the new frame, the cycle wraps",
         [](Actor& a) {
             // The time entries are running totals: counts 0 to 3 show frame 0, 4 to 7 frame 1, 8
             // to 11 frame 2, and reaching 12 sets both the frame and the count to 0.
             a.Add(kWalk, a.State(Frames({10, 11, 12}), Frames({4, 8, 12}), nullptr, update_walk));
             a.Switch(kWalk);
             a.Snap();
             a.Update(3), a.Snap();
             a.Update(1), a.Snap();
             a.Update(4), a.Snap();
             a.Update(4), a.Snap();
         },
         {"img=10 i=0 t=0", "img=10 i=0 t=3", "update_walk anim=walk prev= next=walk arg=1", "img=11 i=1 t=4",
          "update_walk anim=walk prev= next=walk arg=2", "img=12 i=2 t=8", "update_walk anim=walk prev= next=walk arg=0",
          "img=10 i=0 t=0"}},
        {"a switch to the current state changes nothing and runs no method",
         [](Actor& a) {
             a.Add(kWalk, a.State(Frames({10, 11}), Frames({4, 8}), start_walk));
             a.End(kWalk, end_walk);
             a.Switch(kWalk);
             // Five steps pass the entry 4, giving frame 1 at count 5. If the second switch
             // started the state anew, the next line would read i=0 t=0 and start_walk would be
             // logged again.
             a.Update(5), a.Snap();
             a.Switch(kWalk), a.Snap();
         },
         {"start_walk anim=walk prev= next=walk", "img=11 i=1 t=5", "img=11 i=1 t=5"}},
        {"the end method sees the old state and the next; the start method the new one",
         [](Actor& a) {
             a.Add(kWalk, a.State(Frames({10}), Frames({4})));
             a.Add(kJump, a.State(Frames({20}), Frames({4}), start_jump));
             a.End(kWalk, end_walk);
             a.Switch(kWalk);
             // The previous and next names are set before end_walk runs, while v_anim is still
             // walk; v_anim changes between the two methods.
             a.Switch(kJump);
         },
         {"end_walk anim=walk prev=walk next=jump", "start_jump anim=jump prev=walk next=jump"}},
        {"a switch made by the state's logic already counts in that step; a first entry of 1 advances at once",
         [](Actor& a) {
             a.Add(kWalk, a.State(Frames({10, 11}), Frames({4, 8})));
             a.Add(kJump, a.State(Frames({20, 21}), Frames({1, 5}), nullptr, update_jump));
             a.Switch(kWalk);
             // The logic runs before the count goes up. The switch sets the count to 0, the same
             // step raises it to 1, and that reaches jump's first entry, so image 21 shows at
             // once.
             g_logic = [](Code& c) { c.run(mvl_Script_anim_switch, kJump); };
             a.Update(), a.Snap();
         },
         {"update_jump anim=jump prev=walk next=jump arg=1", "img=21 i=1 t=1"}},
        {"a state without time shows one frame: its logic runs, nothing advances, no update",
         [](Actor& a) {
             a.Add(kStand, a.State(Frames({7}), Value(), nullptr, update_walk));
             a.Switch(kStand);
             g_logic = [](Code&) { g_log.push_back("logic"); };
             a.Update(3), a.Snap();
         },
         {"logic", "logic", "logic", "img=7 i=0 t=0"}},
        {"anim_destroy in the logic ends the step: no advance, no update, and no later logic",
         [](Actor& a) {
             // With a first entry of 1 the first step would advance to image 11 if it went on
             // after the logic; the log shows image 10 at count 0.
             a.Add(kWalk, a.State(Frames({10, 11}), Frames({1, 2}), nullptr, update_walk));
             a.Switch(kWalk);
             g_logic = [](Code& c) {
                 g_log.push_back("logic");
                 c.run(mvl_Script_anim_destroy);
             };
             a.Update(2), a.Snap();
         },
         {"logic", "img=10 i=0 t=0"}},
        {"a name registered twice keeps its first state and its first end method",
         [](Actor& a) {
             a.Add(kWalk, a.State(Frames({10}), Value(), start_walk));
             a.Add(kWalk, a.State(Frames({30}), Value(), start_jump));
             a.End(kWalk, end_walk);
             a.End(kWalk, end_walk_again);
             a.Add(kJump, a.State(Frames({20}), Value()));
             a.Switch(kWalk), a.Snap();
             // Leaving walk is what reveals which of the two end methods was kept.
             a.Switch(kJump);
         },
         {"start_walk anim=walk prev= next=walk", "img=10 i=0 t=0", "end_walk anim=walk prev=walk next=jump"}},
        {"switch_keep carries the frame and the count over to the twin and runs its start",
         [](Actor& a) {
             a.Add(kWalk, a.State(Frames({10, 11, 12}), Frames({2, 4, 6})));
             a.Add(kWalk2, a.State(Frames({20, 21, 22}), Frames({2, 4, 6}), start_walk2));
             a.End(kWalk, end_walk);
             a.Switch(kWalk);
             // Five steps against 2, 4, 6 give frame 2 at count 5. The twin goes on from there
             // with its own image 22, and one more step reaches 6 and wraps to 20.
             a.Update(5), a.Snap();
             a.Keep(kWalk2), a.Snap();
             a.Update(1), a.Snap();
         },
         {"img=12 i=2 t=5", "end_walk anim=walk prev=walk next=walk2", "start_walk2 anim=walk2 prev=walk next=walk2", "img=22 i=2 t=5",
          "img=20 i=0 t=0"}},
        {"restart goes back to frame 0 and runs the start method, not the end method",
         [](Actor& a) {
             a.Add(kWalk, a.State(Frames({10, 11}), Frames({2, 4}), start_walk));
             a.End(kWalk, end_walk);
             a.Switch(kWalk);
             a.Update(3);
             // Three steps have led to frame 1 at count 3. The restart logs start_walk a second
             // time with v_anim_prev still empty, as no other state was left.
             a.c.run(mvl_Script_anim_restart), a.Snap();
         },
         {"start_walk anim=walk prev= next=walk", "start_walk anim=walk prev= next=walk", "img=10 i=0 t=0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new actor for each case, since names stay registered and a second add of walk would be
        // ignored.
        NewActor();
        k.run(actor);
        EXPECT_EQ(g_log, k.log);
    }
}

TEST_F(AnimationTest, DestroyFreesBothMapsAndStopsTheActor)
{
    const Code& c = actor.c;
    actor.Add(kWalk, actor.State(Frames({10}), Frames({2})));
    actor.Switch(kWalk);
    // Read before the destroy, so that the old indices can be tested afterwards.
    const Value map = c[v_anim_map], endmap = c[v_anim_endmap];
    c.run(mvl_Script_anim_destroy);
    // An event of 0 is also what anim_init leaves, the condition in which anim_update does
    // nothing.
    EXPECT_EQ(c[v_anim_event].real(), 0);
    // Type 1 is GameMaker's ds_type_map; an index is checked together with its kind.
    EXPECT_FALSE(ScriptRoom::Builtin("ds_exists", {map, 1}).truthy());
    EXPECT_FALSE(ScriptRoom::Builtin("ds_exists", {endmap, 1}).truthy());
    EXPECT_TRUE(c[v_anim_map] == map) << "the variables keep their stale indices";
}

TEST_F(AnimationTest, SwitchingToAnUnregisteredNameReportsAnUndefinedArgument)
{
    actor.Add(kWalk, actor.State(Frames({10}), Value()));
    actor.Switch(kWalk);
    // Opened after the valid switch, so the message taken below comes from the switch to the
    // missing name.
    ErrorScope shown(false);
    actor.Switch(kNowhere);
    const std::string message = shown.Take();
    EXPECT_NE(message.find("I32 argument is undefined"), std::string::npos) << message;
}

}  // namespace animation_test
