// Time sources driven update by update: frames and seconds, repetitions, pause and start through
// the tree, call_later, destruction (also from a source's own callback) and the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "script/builtins.h"
#include "script/math_registration.h"
#include "script/time_source.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace time_source_test {

// These tests drive time sources through the script built-ins by name, so each call takes the path
// that game code takes. A test creates a source, starts it, then calls Update once per simulated
// step. The callbacks append to g_fired, which the test compares with the expected calls, while
// reports to the error console are compared as one text. The sources and the function table are
// global, so the fixture clears both around each test; ids then begin at 3 again, and several
// tests count on that.
Value R(double x) { return Value::Real(x); }

// What the callbacks saw: one entry per call, the first argument's number (or -1 without one).
std::vector<double> g_fired;
// Reads the real field directly, without converting, so the argument arrays built for this
// callback hold reals.
void Record(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_fired.push_back(argc > 0 ? args[0].real : -1); }

class TimeSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimeSource_Reset();
        Code_Function_Clear();
        Math_RegisterFunctions();
        TimeSource_RegisterBuiltins();
        g_fired.clear();
    }
    void TearDown() override
    {
        TimeSource_Reset();
        Code_Function_Clear();
        // Fixture members outlive TearDown, so record_ is still held while this collection runs.
        GC_FullCollect();
    }

    // One update: `micros` of real time since the last one and of game time since the last frame.
    void Update(int64_t micros = 16667)
    {
        // The clock moves first, so the absolute time passed on already includes the step; the two
        // arguments must describe the same interval.
        now_ += micros;
        TimeSource_UpdateAll(now_, micros);
    }
    double Id(const std::vector<Value>& args) { return Test_Call("time_source_create", args)->real; }
    Value Get(const char* name, double id) { return Test_Call(name, {R(id)}); }

    ErrorScope errors_{true};
    // Collects the reports of the whole test in order. Tests compare the full text, so an
    // unexpected extra message fails them too.
    ConsoleCapture log_{ErrorConsole};
    const Value record_ = Test_Method(Record);
    int64_t now_ = 0;
};

TEST_F(TimeSources, FrameSourceFiresOncePerUpdateForItsRepetitions)
{
    // The arguments are parent, period, units, callback, callback arguments, repetitions and, as
    // an optional seventh, the expiry type. The last three may be left out.
    const double id = Id({R(TIMESOURCE_ID_GAME), R(1), R(TIMESOURCE_UNITS_FRAMES), record_, Test_Array({R(7)}), R(3)});
    EXPECT_EQ(id, 3);
    EXPECT_EQ(Get("time_source_get_state", id)->real, TIMESOURCE_STATE_INITIAL);
    Update();
    EXPECT_TRUE(g_fired.empty()) << "not started";
    Test_Call("time_source_start", {R(id)});
    // Two updates more than the three repetitions, to show that a finished source stays quiet.
    for (int k = 0; k < 5; ++k) Update();
    EXPECT_EQ(g_fired, (std::vector<double>{7, 7, 7}));
    EXPECT_EQ(Get("time_source_get_state", id)->real, TIMESOURCE_STATE_STOPPED);
    EXPECT_EQ(Get("time_source_get_reps_remaining", id)->real, 0);
    EXPECT_EQ(Get("time_source_get_reps_completed", id)->real, 3);
    EXPECT_EQ(Get("time_source_get_time_remaining", id)->real, 0);
    EXPECT_EQ(Get("time_source_get_parent", id)->real, TIMESOURCE_ID_GAME);
    EXPECT_EQ(Get("time_source_get_units", id)->real, TIMESOURCE_UNITS_FRAMES);
}

TEST_F(TimeSources, SecondsSourceFiresOnceForMissedPeriodsAndKeepsTheRemainder)
{
    // A repetition count of -1 means no limit; other values below 1 are refused, as
    // ConfigurationReportsAndWarnings checks.
    const double id = Id({R(TIMESOURCE_ID_REAL_TIME), R(0.5), R(TIMESOURCE_UNITS_SECONDS), record_, Test_Array({}), R(-1)});
    Test_Call("time_source_start", {R(id)});
    int updates = 0;
    while (g_fired.empty()) {
        Update(100000);
        ++updates;
    }
    // 5 updates of 100000 microseconds make exactly the 0.5 second period, so the call comes on
    // the fifth and not one update later.
    EXPECT_EQ(updates, 5);
    Update(1300000);  // 2.6 periods at once
    // Two period ends pass in the 1.3 seconds, yet only one call is added to the first. The other
    // 0.3 seconds count towards the next period, which leaves 0.5 - 0.3 = 0.2.
    EXPECT_EQ(g_fired.size(), 2u);
    EXPECT_NEAR(Get("time_source_get_time_remaining", id)->real, 0.2, 1e-9);
    EXPECT_EQ(Get("time_source_get_reps_remaining", id)->kind, KIND_UNDEFINED);  // unlimited
    EXPECT_EQ(Get("time_source_get_period", id)->real, 0.5);
}

TEST_F(TimeSources, PauseAndStartReachTheWholeTree)
{
    // With a period of 100 frames the parent never fires in this test, so the entries in g_fired
    // come from the sources below it.
    const double parent = Id({R(TIMESOURCE_ID_GAME), R(100), R(1), record_});
    // Without a repetition count a source fires once and stops.
    const double child = Id({R(parent), R(1), R(1), record_, Test_Array({R(1)})});
    Test_Call("time_source_start", {R(parent)});  // starts the child too
    Update();
    EXPECT_EQ(g_fired, (std::vector<double>{1}));
    EXPECT_EQ(Get("time_source_get_state", child)->real, TIMESOURCE_STATE_STOPPED);

    // Starting the parent again makes the finished child active: it fires once more.
    Test_Call("time_source_start", {R(parent)});
    Update();
    EXPECT_EQ(g_fired.size(), 2u);

    // Pausing the game root pauses everything below it; a source started later below it runs.
    const double looping = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), record_, Test_Array({R(2)}), R(-1)});
    Test_Call("time_source_start", {R(looping)});
    Test_Call("time_source_pause", {R(TIMESOURCE_ID_GAME)});
    EXPECT_EQ(Get("time_source_get_state", TIMESOURCE_ID_GAME)->real, TIMESOURCE_STATE_PAUSED);
    EXPECT_EQ(Get("time_source_get_state", looping)->real, TIMESOURCE_STATE_PAUSED);
    // Drops the child's two calls, so what follows shows only what runs after the pause.
    g_fired.clear();
    Update();
    EXPECT_TRUE(g_fired.empty());
    const double late = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), record_, Test_Array({R(3)})});
    Test_Call("time_source_start", {R(late)});
    Update();
    // The root is still paused here: the new source runs because it was started itself, while the
    // looping one stays paused.
    EXPECT_EQ(g_fired, (std::vector<double>{3}));
    Test_Call("time_source_resume", {R(TIMESOURCE_ID_GAME)});
    Update();
    // The resume brings back only the looping source. The late one has used its single repetition,
    // and the finished child is not revived, unlike when its parent was started again.
    EXPECT_EQ(g_fired, (std::vector<double>{3, 2}));

    // Only direct children are listed: 4 is missing because it belongs to 3. Finished sources such
    // as 6 stay in the list until destroyed.
    EXPECT_EQ(Test_Text(Get("time_source_get_children", TIMESOURCE_ID_GAME)), "[ 3,5,6 ]");
    Test_Call("time_source_stop", {R(looping)});
    EXPECT_EQ(Get("time_source_get_state", looping)->real, TIMESOURCE_STATE_STOPPED);
    Test_Call("time_source_reset", {R(looping)});
    EXPECT_EQ(Get("time_source_get_state", looping)->real, TIMESOURCE_STATE_INITIAL);
}

TEST_F(TimeSources, CallLaterLoopsUntilCancelled)
{
    // call_later needs no start call; the source counts from the next update. This one, with a
    // period of 2 frames, fires on the second of the four updates.
    const double once = Test_Call("call_later", {R(2), R(1), record_})->real;
    const double loop = Test_Call("call_later", {R(1), R(1), record_, Value::Bool(true)})->real;
    for (int k = 0; k < 4; ++k) Update();
    EXPECT_EQ(g_fired.size(), 5u);  // the one-shot once, the loop four times
    EXPECT_FALSE(Get("time_source_exists", once)->real) << "call_later sources live under their own root";
    Test_Call("call_cancel", {R(loop)});
    Update();
    EXPECT_EQ(g_fired.size(), 5u);
    EXPECT_EQ(TimeSource_Count(), 0);

    const double created = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), record_});
    // call_cancel looks only among call_later sources, so an id from time_source_create is
    // reported as unknown although that source exists.
    Test_Call("call_cancel", {R(created)});
    EXPECT_EQ(log_.text(),
              "Error: Index " + std::to_string(static_cast<int>(created)) + " does not correspond to an existing time source\n");
}

// A source destroyed from its own callback stays valid until the callback returns and goes at the
// next update.
TEST_F(TimeSources, DestroyedFromItsOwnCallback)
{
    // Static because the callback must be a lambda without captures to serve as a plain function,
    // and because the id is known only after the source that uses the callback has been created.
    static double self;
    const Value destroySelf = Test_Method([](RValue&, CInstance*, CInstance*, int, RValue*) {
        g_fired.push_back(self);
        Test_Call("time_source_destroy", {R(self)});
        Test_Call("time_source_destroy", {R(TIMESOURCE_ID_GAME), Value::Bool(true)});  // a running descendant: only marked
    });
    self = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), destroySelf, Test_Array({}), R(-1)});
    const double sibling = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), record_, Test_Array({R(9)}), R(-1)});
    Test_Call("time_source_start", {R(self)});
    Test_Call("time_source_start", {R(sibling)});
    Update();
    EXPECT_EQ(g_fired.size(), 1u) << "the sibling was marked before its turn";
    // A marked source is already hidden from scripts, although it is removed only by the next
    // update.
    EXPECT_FALSE(Get("time_source_exists", self)->real);
    Update();
    EXPECT_EQ(TimeSource_Count(), 0);
    EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(TimeSources, DestroyRules)
{
    const double parent = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), record_});
    Id({R(parent), R(1), R(1), record_});
    // The refusals below are console reports, not exceptions, so the calls run on and the expected
    // text lists them in call order.
    Test_Call("time_source_destroy", {R(TIMESOURCE_ID_GAME)});
    Test_Call("time_source_destroy", {R(parent)});
    Test_Call("time_source_start", {R(TIMESOURCE_ID_REAL_TIME)});
    Test_Call("time_source_stop", {R(TIMESOURCE_ID_GAME)});
    Test_Call("time_source_reset", {R(TIMESOURCE_ID_GAME)});
    Test_Call("time_source_get_period", {R(99)});
    EXPECT_EQ(log_.text(),
              "Error: Cannot destroy a built-in time source\n"
              "Error: Cannot destroy the time source (index 3) until its children have been destroyed\n"
              "Error: Cannot change the state of a stateless built-in time source\n"
              "Error: Cannot stop a built-in time source\n"
              "Error: Cannot reset a built-in time source\n"
              "Error: Index 99 does not correspond to an existing time source\n");
    // The refused calls removed nothing. Built-in roots are not counted: the count falls to 0
    // below while the game root still exists.
    EXPECT_EQ(TimeSource_Count(), 2);
    // The second argument destroys the whole tree below the source; on a built-in root it is
    // accepted, and the root itself survives.
    Test_Call("time_source_destroy", {R(TIMESOURCE_ID_GAME), Value::Bool(true)});
    EXPECT_EQ(TimeSource_Count(), 0);
    EXPECT_TRUE(Get("time_source_exists", TIMESOURCE_ID_GAME)->real);
    EXPECT_EQ(Get("time_source_exists", TIMESOURCE_ID_CALL_LATER)->real, 0) << "searched only by call_cancel";
}

TEST_F(TimeSources, ArgumentsAreAPrivateCopy)
{
    Value args = Test_Array({R(1)});
    const double id = Id({R(TIMESOURCE_ID_GAME), R(1), R(1), record_, args});
    // Changes the test's own array in place after creation; the callback must still receive 1.
    args->arr->items[0].real = 5;
    Test_Call("time_source_start", {R(id)});
    Update();
    EXPECT_EQ(g_fired, (std::vector<double>{1}));

    // Reconfiguring replaces callback and arguments and stops the source.
    Test_Call("time_source_reconfigure", {R(id), R(2), R(1), record_, Test_Array({R(8)}), R(1)});
    EXPECT_EQ(Get("time_source_get_state", id)->real, TIMESOURCE_STATE_INITIAL);
    Test_Call("time_source_start", {R(id)});
    Update();
    // The new period is 2 frames, so the single call with 8 comes on this second update.
    Update();
    EXPECT_EQ(g_fired, (std::vector<double>{1, 8}));
}

TEST_F(TimeSources, ConfigurationReportsAndWarnings)
{
    // The row with unit type 2 also has an undefined callback, so it fixes the order of the
    // checks: units are judged before the callback.
    const struct {
        std::vector<Value> args;
        const char* message;
    } cases[] = {
        {{R(1), R(1)}, "time_source_create: 4-7 arguments are required"},
        {{R(1), R(1), R(2), Value::Undefined()}, "Illegal time source unit type: 2"},
        {{R(1), R(1), R(1), Value::Str("f")}, "Time source callback must be a method or function"},
        {{R(1), R(1), R(1), Value::Undefined()}, "Time source callback must be a method or function"},
        {{R(1), R(1), R(1), R(0), R(4)}, "Time source callback arguments must be an array"},
        {{R(1), R(1), R(1), R(0), Test_Array({}), R(0)}, "Illegal time source repetition value: 0"},
        {{R(1), R(1), R(1), R(0), Test_Array({}), R(-2)}, "Illegal time source repetition value: -2"},
        {{R(1), R(1), R(1), R(0), Test_Array({}), R(1), R(3)}, "Illegal time source expiry type: 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(RaisedMessage([&] { Test_Call("time_source_create", c.args); }), c.message);
    EXPECT_EQ(TimeSource_Count(), 0) << "a refused configuration leaves nothing behind";
    EXPECT_EQ(RaisedMessage([&] { Test_Call("time_source_reconfigure", {R(1)}); }), "time_source_reconfigure: 4-7 arguments are required");

    // Function number 0 is a callback; small periods are clipped with a warning.
    EXPECT_EQ(Id({R(TIMESOURCE_ID_GAME), R(0.5), R(1), R(0)}), 3);
    EXPECT_EQ(Id({R(TIMESOURCE_ID_GAME), R(2.5), R(1), R(0)}), 4);
    EXPECT_EQ(Id({R(TIMESOURCE_ID_GAME), R(0), R(0), R(0)}), 5);
    // One warning per source: 0.5 is also not a whole number, but it reports only the clipping.
    // The ids 3 to 5 show that the refused configurations used up none.
    EXPECT_EQ(log_.text(),
              "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"
              "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n"
              "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    EXPECT_EQ(Get("time_source_get_period", 3)->real, 1);
    EXPECT_EQ(Get("time_source_get_period", 4)->real, 2);
    EXPECT_EQ(Get("time_source_get_period", 5)->real, 1e-6);
    // 60 seconds divided by 120 beats is 0.5; the reverse conversion of 0 seconds gives infinity,
    // not an error.
    EXPECT_EQ(Test_Call("time_bpm_to_seconds", {R(120)})->real, 0.5);
    EXPECT_TRUE(std::isinf(Test_Call("time_seconds_to_bpm", {R(0)})->real));
}

}  // namespace time_source_test
