// Timelines: the table and its names, moment search and editing, the "TMLN" chunk read back from
// our writer (and refused when malformed), and the timeline built-ins.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "anim/timeline.h"
#include "core/game_load_context.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "gamedata/tmln.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/event_handler.h"
#include "script/event_state.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"

namespace timeline_test {

using gamedata::TimelineMomentRecord;
using gamedata::TimelineRecord;
using Timelines = std::vector<std::optional<TimelineRecord>>;

// Each moment is given as its step and the code indices of its actions, so {12, {7, 2}} is a
// moment at step 12 whose first action runs code entry 7. Fields not set here keep the record's
// defaults; tests overwrite some afterwards, such as momentCount.
TimelineRecord Timeline(const char* name, std::vector<TimelineMomentRecord> moments = {})
{
    TimelineRecord t;
    t.name = name;
    t.moments = std::move(moments);
    return t;
}

// Writes the chunk and reads it into the table; the reader's message (empty when it loaded).
std::string LoadTimelines(const Timelines& timelines, GameLoadContext context = {})
{
    gamedata::Writer w;
    gamedata::WriteTmln(w, timelines);
    std::vector<uint8_t> bytes = w.Bytes();  // the table keeps no pointer into the image
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    // The break leaves chunk describing TMLN, which the cursor below is built on.
    for (GameFileChunkWalk walk(image); walk.Next(chunk);)
        if (chunk.tag == GameFile_Tag("TMLN")) break;
    const bool ok = TimeLine_Load(GameFileCursor(image, chunk), context);
    // The returned flag and the image's failure state have to agree. EXPECT lets the function go
    // on, so the caller still gets the message to compare.
    EXPECT_EQ(ok, !image.Failed());
    return image.Error();
}

std::vector<int32_t> Steps(const CTimeLine& t)
{
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < t.GetMomentCount(); ++i) steps.push_back(t.GetMomentTime(i));
    return steps;
}

// What each moment runs: "e" an event, "s<n>" script n, "-" nothing.
std::vector<std::string> Runs(const CTimeLine& t)
{
    std::vector<std::string> runs;
    for (int32_t i = 0; i < t.GetMomentCount(); ++i) {
        const TimeLineMomentEvent* m = t.GetMomentEvent(i);
        // The event is looked at first, and a script is recognised by isScript and not by its
        // number, so script 0 would read "s0" and not "-".
        runs.push_back(m->event ? "e" : m->isScript ? "s" + std::to_string(m->script) : "-");
    }
    return runs;
}

class TimelineTest : public ::testing::Test {
protected:
    // The table is global, so each test starts it afresh and frees it afterwards. That is why
    // tests can count on the first timeline having index 0.
    void SetUp() override { TimeLine_Init(); }
    void TearDown() override { TimeLine_FreeAll(); }

    // A timeline of the table with events at the given steps.
    CTimeLine& Make(std::vector<int32_t> steps)
    {
        // The table owns the timeline; the reference holds until the timeline is deleted or the
        // table freed. Tests keep using one after further calls of Make, so a growing table must
        // not move its timelines.
        CTimeLine* t = TimeLine_Get(TimeLine_Add());
        for (int32_t s : steps) t->AddMomentEvent(s);
        return *t;
    }
};

TEST_F(TimelineTest, ChunkRoundTripKeepsNamesStepsEmptySlotsAndEventCode)
{
    TimelineRecord first = Timeline("tl_intro", {{0, {4}}, {5, {}}, {12, {7, 2}}});
    // Leaves the moment at step 5 without an event record. Reading it must still produce an event
    // object, since the checks below go through event to find its code null.
    first.moments[1].noEvent = true;
    // The last number is the count of code entries: with 8 of them, index 7 used at step 12 is the
    // highest that is accepted.
    const GameLoadContext context{17, true, 8};
    // The empty slot in the middle keeps its place, so "tl_boss" stays at index 2. Indices are
    // what scripts hold, so they must survive loading.
    ASSERT_EQ(LoadTimelines({first, std::nullopt, Timeline("tl_boss")}, context), "");

    ASSERT_EQ(TimeLine_GetTableSize(), 3);
    EXPECT_TRUE(TimeLine_Exists(0));
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(0), "tl_intro");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(2), "tl_boss");
    EXPECT_EQ(TimeLine_FindByName("tl_boss"), 2);
    // The lookup is case-sensitive, and -1 means that no timeline has the name.
    EXPECT_EQ(TimeLine_FindByName("TL_BOSS"), -1);

    const CTimeLine& t = *TimeLine_Get(0);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 12}));
    // The first action's code entry; a record without action or without record runs no code.
    ASSERT_NE(t.GetMomentEvent(0)->event->code, nullptr);
    EXPECT_EQ(t.GetMomentEvent(0)->event->code->codeIndex, 4);
    EXPECT_EQ(t.GetMomentEvent(1)->event->code, nullptr);
    EXPECT_EQ(t.GetMomentEvent(2)->event->code->codeIndex, 7);
    EXPECT_EQ(t.GetMomentEvent(0)->event->owner_index, -1);
    EXPECT_EQ(TimeLine_Get(2)->GetMomentCount(), 0);

    // A game without code attaches none.
    ASSERT_EQ(LoadTimelines({first}), "");
    // Entry 0 now comes from the second load, so loading replaces the table and does not append to
    // it. With the default context, index 4 is neither attached nor refused.
    EXPECT_EQ(TimeLine_Get(0)->GetMomentEvent(0)->event->code, nullptr);
}

TEST_F(TimelineTest, MalformedChunksAreLoadFailuresAndLeaveNoTable)
{
    TimelineRecord tooMany = Timeline("tl", {{0, {1}}});
    // The written count says 1000 while the record holds a single moment, so the reader must hold
    // the count against the bytes left before it trusts it.
    tooMany.momentCount = 1000;
    TimelineRecord negative = Timeline("tl");
    negative.momentCount = -1;
    struct Case {
        const char* what;
        Timelines timelines;
        GameLoadContext context;
        const char* message;
    } cases[] = {
        {"more moments than bytes", {tooMany}, {}, "moment count 1000 does not fit the chunk"},
        {"negative moment count", {negative}, {}, "moment count -1 does not fit the chunk"},
        {"code index past the entries", {Timeline("tl", {{3, {9}}})}, {17, true, 4}, "event code index 9 is not below the 4"},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty table, so a size of 0 afterwards shows that this failed
        // load left nothing behind.
        TimeLine_Init();
        const std::string error = LoadTimelines(c.timelines, c.context);
        EXPECT_NE(error.find("chunk TMLN"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(TimeLine_GetTableSize(), 0) << c.what;
    }

    // A timeline offset that leaves the chunk, patched into a written file.
    gamedata::Writer w;
    gamedata::WriteTmln(w, {Timeline("tl")});
    std::vector<uint8_t> bytes = w.Bytes();
    // From the chunk's start, 8 bytes of chunk header and the 4-byte timeline count are skipped,
    // which leads to the offset of the first timeline.
    const uint32_t entry = w.ChunkOffset("TMLN") + 8 + 4;
    // Little-endian, these bytes make 0x7FFFFFF0. That is far past the image and only 15 below the
    // largest signed 32-bit value, so a bounds check that adds 16 or more to it in that type would
    // overflow.
    bytes[entry] = 0xF0, bytes[entry + 1] = 0xFF, bytes[entry + 2] = 0xFF, bytes[entry + 3] = 0x7F;
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);)
        if (chunk.tag == GameFile_Tag("TMLN")) break;
    EXPECT_FALSE(TimeLine_Load(GameFileCursor(image, chunk), {}));
    EXPECT_NE(image.Error().find("chunk TMLN"), std::string::npos) << image.Error();
}

TEST_F(TimelineTest, AddNamesByIndexAndDeleteShiftsDownKeepingTheLength)
{
    ASSERT_EQ(LoadTimelines({Timeline("a"), Timeline("b"), Timeline("c")}), "");
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");

    // Taken before the deletion to show below that the same object moves down a slot, and not a
    // copy of it.
    CTimeLine* c = TimeLine_Get(2);
    EXPECT_TRUE(TimeLine_Delete(1));
    // The slots above the deleted one move down, and the freed slot 3 at the end stays in the
    // table as an empty one. Existence therefore has to be asked per index and can't be read off
    // the size.
    EXPECT_EQ(TimeLine_GetTableSize(), 4);
    EXPECT_EQ(TimeLine_Get(1), c);
    EXPECT_STREQ(TimeLine_GetName(1), "c");
    // A generated name moves with its timeline and is not made anew, so from here on its number no
    // longer matches the index.
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline3");
    EXPECT_FALSE(TimeLine_Exists(3));
    EXPECT_EQ(TimeLine_FindByName("b"), -1);
    // A new timeline goes behind the table's length of 4; the empty slot 3 is not filled.
    EXPECT_EQ(TimeLine_Add(), 4);

    // The table now has 5 slots: -1 lies before it, 3 is the empty slot, 5 is the first index past
    // the end and 100 is far beyond.
    for (int32_t bad : {-1, 3, 5, 100}) EXPECT_FALSE(TimeLine_Delete(bad)) << bad;
    EXPECT_EQ(TimeLine_Get(-1), nullptr);
    EXPECT_EQ(TimeLine_Get(5), nullptr);

    TimeLine_FreeAll();
    EXPECT_EQ(TimeLine_GetTableSize(), 0);
    EXPECT_EQ(TimeLine_Add(), 0);
}

TEST_F(TimelineTest, MomentSearch)
{
    const CTimeLine& t = Make({5, 10, 20});
    struct Case {
        double position;
        int32_t after, before;
    } cases[] = {
        {-3, 0, -1}, {4, 0, -1}, {5, 0, 0}, {7.5, 1, 0}, {10, 1, 1}, {10.5, 2, 1}, {20, 2, 2}, {25, 3, 2},
    };
    // The first search gives the lowest index whose step is not below the position, or the moment
    // count when there is none; the second gives the highest index whose step is not above it, or
    // -1. At 7.5 these are 1 (step 10) and 0 (step 5), at 25 they are 3 and 2, and on a step
    // itself both agree.
    for (const Case& c : cases) {
        EXPECT_EQ(t.FindMomentAtOrAfter(c.position), c.after) << c.position;
        EXPECT_EQ(t.FindMomentAtOrBefore(c.position), c.before) << c.position;
    }
    EXPECT_EQ(t.FindMoment(10), 1);
    // The exact search doesn't fall back to a neighbour.
    EXPECT_EQ(t.FindMoment(11), -1);
    EXPECT_EQ(t.GetMomentEvent(3), nullptr);
    EXPECT_EQ(t.GetMomentEvent(-1), nullptr);
    // A time outside the list reads 0, the same as a real moment at step 0, so callers have to
    // check the index against the count.
    EXPECT_EQ(t.GetMomentTime(3), 0);

    const CTimeLine& empty = Make({});
    // With no moments the count is 0, so this result is an index that can't be used. Callers must
    // compare it with the count first.
    EXPECT_EQ(empty.FindMomentAtOrAfter(0), 0);
    EXPECT_EQ(empty.FindMomentAtOrBefore(100), -1);
}

TEST_F(TimelineTest, AddSetAndDeleteMoments)
{
    CTimeLine& t = Make({5, 20});
    // Added after steps 5 and 20 but placed between them: insertion keeps the steps ascending,
    // which the searches rely on.
    t.AddMomentScript(10, 3);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{5, 10, 20}));
    EXPECT_EQ(Runs(t), (std::vector<std::string>{"e", "s3", "e"}));
    t.AddMomentScript(10, 4);  // a moment at that step exists: nothing changes
    t.AddMomentScript(1, 8);
    t.AddMomentScript(30, 9);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{1, 5, 10, 20, 30}));
    EXPECT_EQ(Runs(t), (std::vector<std::string>{"s8", "e", "s3", "e", "s9"}));

    t.SetMomentScript(5, 6);  // replaces the event
    t.SetMomentScript(7, 6);  // no moment at 7
    EXPECT_EQ(Runs(t), (std::vector<std::string>{"s8", "s6", "s3", "e", "s9"}));

    CTimeLine& d = Make({5, 10});
    d.DeleteMoment(7);
    EXPECT_EQ(Steps(d), (std::vector<int32_t>{5, 10}));
    EXPECT_EQ(Runs(d), (std::vector<std::string>{"e", "e"}));
    d.DeleteMoment(5);  // later moments move down; the last keeps its step, without an event
    EXPECT_EQ(Steps(d), (std::vector<int32_t>{10, 10}));
    EXPECT_EQ(Runs(d), (std::vector<std::string>{"e", "-"}));
    CTimeLine& last = Make({5, 10});
    // Nothing follows the last moment, so only its event goes and step 10 stays. Deleting never
    // lowers the moment count.
    last.DeleteMoment(10);
    last.DeleteMoment(99);
    EXPECT_EQ(Steps(last), (std::vector<int32_t>{5, 10}));
    EXPECT_EQ(Runs(last), (std::vector<std::string>{"e", "-"}));
    EXPECT_TRUE(last.GetMomentEvent(1)->Empty());

    // Unlike deleting moment by moment, clearing really brings the count to 0. The deletion that
    // follows must cope with the empty list.
    t.Clear();
    EXPECT_EQ(t.GetMomentCount(), 0);
    t.DeleteMoment(5);
}

TEST_F(TimelineTest, PrepareVisitsEveryMomentAndRestoresTheCurrentEvent)
{
    Make({1, 2});
    Make({});
    // Three different values, so that one left changed or swapped with another would show after
    // the preparation.
    g_CurrentEventType = 3, g_CurrentEventNumber = 2, g_CurrentEventObject = 7;
    EXPECT_TRUE(TimeLine_PrepareAll());
    EXPECT_EQ(g_CurrentEventType, 3);
    EXPECT_EQ(g_CurrentEventNumber, 2);
    EXPECT_EQ(g_CurrentEventObject, 7);
    // These globals outlive the test, so they are set back for whichever test runs next.
    g_CurrentEventType = 0, g_CurrentEventNumber = 0, g_CurrentEventObject = -1;
}

// The built-ins through the function table, as scripts call them.
class TimelineBuiltinsTest : public TimelineTest {
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // Empties the function table first, so the calls find the timeline built-ins registered by
        // this fixture and nothing left from another test.
        Code_Function_Clear();
        TimeLine_RegisterBuiltins();
    }
    void TearDown() override
    {
        Code_Function_Clear();
        TimelineTest::TearDown();
    }
    // Calls a built-in with numeric arguments; its result as text ("undefined" when unset).
    static std::string Call(const char* name, std::vector<double> numbers = {})
    {
        RValue result = Test_CallBuiltin(name, nullptr, numbers);
        // Numbers are cut to whole ones, which suits the indices, counts and flags returned here;
        // a fraction would be lost.
        std::string text = RValue_GetKind(&result) == KIND_REAL     ? std::to_string(static_cast<int>(result.real))
                           : RValue_GetKind(&result) == KIND_STRING ? RValue_GetCString(&result)
                                                                    : "undefined";
        // The text has already been copied into a std::string, so the value can be released before
        // returning.
        RValue_Destroy(&result);
        return text;
    }
};

TEST_F(TimelineBuiltinsTest, TableBuiltins)
{
    ErrorScope errors(false);
    EXPECT_EQ(Call("timeline_add"), "0");
    EXPECT_EQ(Call("timeline_add"), "1");
    EXPECT_EQ(Call("timeline_get_name", {1}), "__newtimeline1");
    EXPECT_EQ(Call("timeline_get_name", {9}), "<undefined>");
    EXPECT_EQ(Call("timeline_exists", {1}), "1");
    EXPECT_EQ(Call("timeline_exists", {2}), "0");
    // With timeline 0 gone, timeline 1 moves into its slot and brings its name along, as the next
    // check shows.
    EXPECT_EQ(Call("timeline_delete", {0}), "1");
    EXPECT_EQ(Call("timeline_get_name", {0}), "__newtimeline1");
    EXPECT_EQ(Call("timeline_exists", {1}), "0");
    // Asserts that the calls so far reported nothing, before the refused deletion below produces
    // its message.
    EXPECT_EQ(errors.Take(), "");

    EXPECT_EQ(Call("timeline_delete", {1}), "0");
    EXPECT_NE(errors.Take().find("Trying to delete non-existing timeline."), std::string::npos);
}

TEST_F(TimelineBuiltinsTest, MomentBuiltins)
{
    ErrorScope errors(false);
    Make({5, 20});
    EXPECT_EQ(Call("timeline_moment_add_script", {0, 10, 100003}), "undefined");
    EXPECT_EQ(Call("timeline_size", {0}), "3");
    EXPECT_EQ(Call("timeline_max_moment", {0}), "20");
    EXPECT_EQ(Runs(*TimeLine_Get(0)), (std::vector<std::string>{"e", "s100003", "e"}));
    Call("timeline_moment_add_script", {0, 10, 2});  // replaces the script of that moment
    // This built-in overwrites whatever the moment runs, while AddMomentScript on the class leaves
    // an existing moment alone.
    Call("timeline_moment_add_script", {0, 5, 7});   // and an event
    EXPECT_EQ(Runs(*TimeLine_Get(0)), (std::vector<std::string>{"s7", "s2", "e"}));

    // There is no moment at step 7, so the size stays as it was.
    Call("timeline_moment_clear", {0, 7});
    EXPECT_EQ(Call("timeline_size", {0}), "3");
    Call("timeline_moment_clear", {0, 10});
    // Step 20 moved down over step 10 and the last slot kept its own 20, so the size remains 3
    // with a doubled step.
    EXPECT_EQ(Steps(*TimeLine_Get(0)), (std::vector<int32_t>{5, 20, 20}));
    EXPECT_EQ(Call("timeline_size", {0}), "3");

    Call("timeline_clear", {0});
    EXPECT_EQ(Call("timeline_size", {0}), "0");
    // An existing timeline without moments gives 0 here; a missing one gives -1 below.
    EXPECT_EQ(Call("timeline_max_moment", {0}), "0");

    // A missing timeline: nothing happens, -1 where a number is given, no report.
    for (const char* name : {"timeline_size", "timeline_max_moment"}) EXPECT_EQ(Call(name, {4}), "-1") << name;
    Call("timeline_clear", {4});
    Call("timeline_moment_clear", {4, 5});
    Call("timeline_moment_add_script", {4, 5, 1});
    // The calls on index 4 must not have created a timeline or lengthened the table.
    EXPECT_EQ(TimeLine_GetTableSize(), 1);
    EXPECT_EQ(errors.Take(), "");

    ConsoleCapture release(ReleaseConsole);
    // The call only prints its notice: the timeline, cleared above, still has size 0 afterwards.
    Call("timeline_moment_add", {0, 1, 2});
    EXPECT_EQ(release.text(), "timeline_moment_add :: deprecated function\n");
    EXPECT_EQ(Call("timeline_size", {0}), "0");
}

}  // namespace timeline_test
