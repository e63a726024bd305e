// Rollback game states over a room of managed instances: shared and cyclic structs, instances made
// or destroyed after the saved frame, references that leave the state, the kinds of numbers, and the
// preferences encoding with its 800-byte limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/calls.h"
#include "script/object_model.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/fuzz_regression.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_reference.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace rollback_state_test {

// The two calls work in order: Struct_Create puts an object in the local cell, then
// Struct_InitPlainObject prepares that object. Callers get the bare pointer and either hang it on
// an instance or wrap it in a KIND_OBJECT cell.
QZObjectBase* NewStruct()
{
    RValue v{};
    Struct_Create(v);
    Struct_InitPlainObject(v.obj);
    return v.obj;
}

// Wraps the object in a cell by hand and adds it as a member. Calling it again with the same name
// replaces the value, which the tests use to overwrite a variable after a save.
void SetObjectVar(QZObjectBase* owner, const char* name, QZObjectBase* obj)
{
    RValue v{};
    v.obj = obj;
    v.kind = KIND_OBJECT;
    owner->AddRValue(name, &v, RVALUE_FLAGS_MEMBER);
}

// Looks a variable up and records a test failure that names it when it is absent. EXPECT is used
// because gtest's ASSERT macros return without a value and so fit only void functions; a missing
// name still returns null.
RValue* Var(QZObjectBase* owner, const char* name)
{
    RValue* cell = owner->FindMemberByName(name);
    EXPECT_NE(cell, nullptr) << name;
    return cell;
}

// Each test starts in a running room with two managed ships and one unmanaged rock. Save and Load
// share the bytes and ids members, so a second Save replaces the first state. The console capture
// is declared before the driver and is therefore destroyed after it.
class RollbackStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ship = d.AddObject("o_ship");
        rock = d.AddObject("o_rock");
        // The flag goes on the object before its instances are placed, so both ships count as
        // managed from the start. The rock object does not get it, which gives every test an
        // instance outside the state.
        Object_FindByIndex(ship)->flags |= OBJECT_FLAG_MANAGED;
        // Both events are hooked so that the log can show which of them ran. Without the Destroy
        // hook, a log with only a Clean Up line would prove nothing about Destroy.
        d.On(ship, EV_DESTROY, 0);
        d.On(ship, EV_CLEANUP, 0);
        room = d.AddRoom(RoomTemplate{});
        otherRoom = d.AddRoom(RoomTemplate{});
        first = d.Place(room, ship, 10, 20);
        second = d.Place(room, ship, 30, 40);
        loose = d.Place(room, rock, 5, 5);
        d.Start();
        // Lines logged while the game started are thrown away, so later comparisons see only what
        // the test itself caused.
        d.TakeLog();
        Rollback_ResetAll();
    }
    // The reset runs after each test as well as before it, because the rollback module keeps its
    // state outside the fixture.
    void TearDown() override { Rollback_ResetAll(); }

    // The ASSERT leaves only this helper when saving fails; the calling test goes on with whatever
    // the two vectors hold.
    void Save()
    {
        ASSERT_TRUE(Rollback_SaveState(&bytes, &ids));
    }
    // Passes the saved ids along with the bytes. A null id list takes a different path, in which
    // the managed instances are made anew.
    bool Load() { return Rollback_LoadState(bytes.data(), static_cast<int32_t>(bytes.size()), ids.data(), static_cast<int32_t>(ids.size())); }

    ConsoleCapture release{ReleaseConsole};
    FrameDriver d;
    int32_t ship = -1, rock = -1, first = -1, second = -1, loose = -1;
    int32_t room = -1, otherRoom = -1;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
};

TEST_F(RollbackStateTest, OnlyManagedInstancesAreSaved)
{
    Save();
    EXPECT_EQ(ids, (std::vector<int32_t>{first, second}));
    // Both instances move after the save. The ship must go from 99 back to 10, while the rock must
    // stay at 77 and not return to its placed 5.
    Instance_FindById(first)->x = 99;
    Instance_FindById(loose)->x = 77;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Instance_FindById(first)->x, 10);
    EXPECT_EQ(Instance_FindById(loose)->x, 77);  // not part of the state
}

TEST_F(RollbackStateTest, SharedAndCyclicStructsKeepTheirShape)
{
    CInstance* a = Instance_FindById(first);
    // One struct is stored under two names, so the state has to record that both variables lead to
    // the same object and not write two copies.
    QZObjectBase* shared = NewStruct();
    shared->AddReal("hp", 3, RVALUE_FLAGS_MEMBER);
    SetObjectVar(a, "left", shared);
    SetObjectVar(a, "right", shared);
    QZObjectBase* loop = NewStruct();
    // The struct contains itself. A save that followed references without remembering visited
    // objects would never end here.
    SetObjectVar(loop, "me", loop);
    SetObjectVar(a, "loop", loop);
    Save();
    // Only "left" and "loop" are replaced; "right" still holds the old struct. The equality of
    // left and right after the load therefore holds only if the load sets both variables to one
    // object.
    SetObjectVar(a, "left", NewStruct());
    SetObjectVar(a, "loop", NewStruct());
    ASSERT_TRUE(Load());
    QZObjectBase* left = Var(a, "left")->obj;
    ASSERT_EQ(RValue_GetKind(Var(a, "left")), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(left, Var(a, "right")->obj);
    EXPECT_EQ(Var(left, "hp")->real, 3);
    QZObjectBase* again = Var(a, "loop")->obj;
    // The self reference must lead to the loaded struct itself, not to the one that was saved or
    // to the replacement.
    EXPECT_EQ(Var(again, "me")->obj, again);
}

TEST_F(RollbackStateTest, NumbersKeepTheirKinds)
{
    CInstance* a = Instance_FindById(first);
    a->AddReal("r", 1.5, RVALUE_FLAGS_MEMBER);
    a->AddBool("b", 1, RVALUE_FLAGS_MEMBER);
    // The value is 2^40 = 1099511627776, whose low 32 bits are all zero. Passing it through a
    // 32-bit number would turn it into 0, so the later comparison catches any narrowing.
    a->AddInt64("l", int64_t{1} << 40, RVALUE_FLAGS_MEMBER);
    RValue i{};
    i.i32 = -7;
    i.kind = KIND_INT32;
    a->AddRValue("i", &i, RVALUE_FLAGS_MEMBER);
    Save();
    // Every variable becomes a string before the load, so both the kind and the value checked
    // below have to come from the saved bytes.
    for (const char* name : {"r", "b", "l", "i"}) a->AddString(name, "changed", RVALUE_FLAGS_MEMBER);
    ASSERT_TRUE(Load());
    struct Case {
        const char* name;
        uint32_t kind;
    } cases[] = {{"r", KIND_REAL}, {"b", KIND_BOOL}, {"l", KIND_INT64}, {"i", KIND_INT32}};
    for (const Case& c : cases) EXPECT_EQ(Var(a, c.name)->kind, c.kind) << c.name;
    EXPECT_EQ(Var(a, "r")->real, 1.5);
    EXPECT_EQ(Var(a, "l")->i64, int64_t{1} << 40);
    EXPECT_EQ(Var(a, "i")->i32, -7);
}

TEST_F(RollbackStateTest, InstancesMadeOrDestroyedAfterTheFrame)
{
    CInstance* gone = Instance_FindById(second);
    gone->AddReal("hp", 5, RVALUE_FLAGS_MEMBER);
    Save();
    // Made after the save from the managed object, so its id is not in the saved list and the load
    // has to get rid of it.
    CInstance* made = Room_Current()->CreateInstance(1, 2, ship);
    // The id is copied now because the load may free the instance, after which the pointer could
    // not be read.
    const int32_t madeId = made->id;
    Command_Destroy(gone, gone, second, true, false);
    // Destroying and then removing takes the second ship out of the room before the load, so the
    // load cannot simply reset a live instance. The log is emptied next to drop the lines this
    // produced.
    Room_Current()->RemoveDestroyedInstances(false);
    d.TakeLog();
    ASSERT_TRUE(Load());
    // The newer instance went with its Clean Up event only.
    EXPECT_EQ(d.TakeLog(), (std::vector<std::string>{"o_ship:CleanUp #" + std::to_string(madeId)}));
    // Two outcomes are accepted: the id no longer resolves, or it still finds an instance that is
    // already flagged as removed.
    CInstance* madeNow = Instance_FindById(madeId);
    EXPECT_TRUE(!madeNow || madeNow->HasFlag(INSTANCE_FLAG_REMOVED));
    // The destroyed one is back under a new id with its object, fields and variables.
    CInstance* back = nullptr;
    // The new id is not known in advance, so the search goes by object and saved position. x == 30
    // is unique among the ships: the first stands at 10 and the newer one was made at 1.
    for (CInstance* inst : Room_Current()->Active())
        if (inst->objectIndex == ship && inst->x == 30 && !inst->HasFlag(INSTANCE_FLAG_REMOVED)) back = inst;
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->id, second);
    EXPECT_EQ(back->y, 40);
    EXPECT_TRUE(back->HasFlag(INSTANCE_FLAG_MANAGED));
    EXPECT_EQ(Var(back, "hp")->real, 5);
}

TEST_F(RollbackStateTest, ReferencesOutsideTheStateBecomeUndefined)
{
    CInstance* a = Instance_FindById(first);
    RValue ref{};
    // The second ship is managed and so part of the state, which means this reference can be
    // resolved on load. The rock's reference below is the contrasting case.
    InstanceReference_Make(&ref, second);
    a->AddRValue("friend", &ref, RVALUE_FLAGS_MEMBER);
    InstanceReference_Make(&ref, loose);  // an unmanaged instance: never in a state
    a->AddRValue("stranger", &ref, RVALUE_FLAGS_MEMBER);
    Instance_FindById(first)->SetFlag(INSTANCE_FLAG_PERSISTENT, true);
    {
        // The capture lives in its own block, so it holds only the text of the reference check and
        // ends before the save and load.
        ConsoleCapture debug(DebugConsole);
        Rollback_CheckReferences();
        EXPECT_NE(debug.text().find("variable 'stranger' does not exist in the current room"), std::string::npos) << debug.text();
        EXPECT_EQ(debug.text().find("'friend'"), std::string::npos);
    }
    Save();
    ASSERT_TRUE(Load());
    EXPECT_EQ(Var(a, "friend")->kind, static_cast<uint32_t>(KIND_REF));
    // The cast keeps the low 32 bits of the reference, which are compared with the instance id.
    EXPECT_EQ(static_cast<int32_t>(Var(a, "friend")->i64), second);
    EXPECT_EQ(Var(a, "stranger")->kind, static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(RollbackStateTest, PreferencesFitTheRecordOrAreRefused)
{
    // A nested value comes back unchanged.
    QZObjectBase* prefs = NewStruct();
    prefs->AddString("name", "pilot", RVALUE_FLAGS_MEMBER);
    RValue list{};
    RValue_SetNewArray(&list, nullptr);
    // Only the second item gets a value. Reading index 1 back shows that the array kept its length
    // and positions and not just its first item.
    list.arr->Resize(2);
    list.arr->items[1].real = 4;
    prefs->AddRValue("list", &list, RVALUE_FLAGS_MEMBER);
    // Gives up the local hold on the array. The struct's own member has to keep it alive, because
    // the encoding below still reads it.
    RValue_Destroy(&list);
    RValue value{};
    value.obj = prefs;
    value.kind = KIND_OBJECT;
    RollbackPreferences record;
    ASSERT_TRUE(Rollback_EncodePreferences(&value, &record));
    RValue back{};
    Rollback_DecodePreferences(record, &back);
    ASSERT_EQ(RValue_GetKind(&back), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(RValue_GetCString(Var(back.obj, "name")), "pilot");
    EXPECT_EQ(Var(back.obj, "list")->arr->items[1].real, 4);
    RValue_Destroy(&back);

    // A string value of n bytes encodes in 4 + n + 1 bytes: 795 characters make 800, 796 make 801.
    RValue text{};
    RValue_InitString(&text, std::string(795, 'x').c_str());
    EXPECT_TRUE(Rollback_EncodePreferences(&text, &record));
    EXPECT_EQ(record.size, 800u);
    RValue_Destroy(&text);
    // The filler changes from x to y so that the byte at index 4, the first character after the
    // four kind bytes, tells the old contents from the refused ones.
    RValue_InitString(&text, std::string(796, 'y').c_str());
    EXPECT_FALSE(Rollback_EncodePreferences(&text, &record));
    EXPECT_EQ(record.bytes[0], KIND_STRING);  // the record kept what it held
    EXPECT_EQ(record.bytes[4], 'x');
    RValue_Destroy(&text);
}

}  // namespace rollback_state_test

namespace rollback_state_test {

// A struct of two texts encoded by our writer, with the second variable's name made the first's:
// a peer's bytes may repeat a name. Cut right after the repeated name, its value cannot be read.
std::vector<uint8_t> RepeatedName(bool cut)
{
    // Builds the bytes by encoding a valid struct and then patching the result. Both names are ten
    // characters long, so writing one over the other shifts nothing and all other parts of the
    // encoding stay valid.
    QZObjectBase* prefs = NewStruct();
    prefs->AddString("pilot_name", "first", RVALUE_FLAGS_MEMBER);
    prefs->AddString("pilot_rank", "second", RVALUE_FLAGS_MEMBER);
    RValue value{};
    value.obj = prefs;
    value.kind = KIND_OBJECT;
    RollbackPreferences record;
    EXPECT_TRUE(Rollback_EncodePreferences(&value, &record));
    std::vector<uint8_t> bytes(record.bytes, record.bytes + record.size);
    const std::string text(bytes.begin(), bytes.end());
    const size_t name = text.find("pilot_name"), rank = text.find("pilot_rank");
    EXPECT_NE(name, std::string::npos);
    EXPECT_NE(rank, std::string::npos);
    // Sorts the two offsets so that the copy always runs from the earlier name to the later one,
    // in the order a reader meets them.
    const size_t first = std::min(name, rank), second = std::max(name, rank);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), 10, bytes.begin() + static_cast<std::ptrdiff_t>(second));
    // Keeps the ten characters of the repeated name and the one byte after them, so the data ends
    // exactly where the second value would begin.
    if (cut) bytes.resize(second + 11);
    return bytes;
}

TEST(RollbackValueBytes, ARepeatedNameKeepsItsLastValueAndACutOneLeavesNoFreedValueBehind)
{
    // Read whole: one variable, holding the value read last.
    std::vector<uint8_t> bytes = RepeatedName(false);
    RValue back{};
    ASSERT_TRUE(Rollback_DecodeValueBytes(bytes.data(), static_cast<int32_t>(bytes.size()), &back));
    ASSERT_EQ(RValue_GetKind(&back), static_cast<uint32_t>(KIND_OBJECT));
    const bool name = back.obj->HasMember("pilot_name"), rank = back.obj->HasMember("pilot_rank");
    // Comparing the two flags for inequality demands that exactly one of the names exists. Both
    // present would mean the patch had no effect, and neither would mean the variable was lost.
    ASSERT_NE(name, rank);
    EXPECT_STREQ(RValue_GetCString(back.obj->FindMemberByName(name ? "pilot_name" : "pilot_rank")), "second");
    RValue_Destroy(&back);

    // The second value cut: refused, and the cell that held the first value holds nothing freed
    // when the collector takes the half-read struct.
    bytes = RepeatedName(true);
    FuzzRegression_Keep("rollback_value", "repeated_name_second_value_cut", bytes);
    EXPECT_FALSE(Rollback_DecodeValueBytes(bytes.data(), static_cast<int32_t>(bytes.size()), &back));
    EXPECT_EQ(RValue_GetKind(&back), static_cast<uint32_t>(KIND_UNDEFINED));
    // Forces a collection while the half-read struct is garbage. A cell still pointing at a freed
    // string would be visited here, inside this test, and not at some later collection.
    GC_FullCollect();
}

TEST_F(RollbackStateTest, DiffPrintsOnlyWhatMoved)
{
    CInstance* a = Instance_FindById(first);
    // Computes the bounding box before the first save, so the first state does not hold a box that
    // is still waiting to be updated.
    a->ComputeBoundingBox(true);
    QZObjectBase* shared = NewStruct();
    SetObjectVar(a, "left", shared);
    SetObjectVar(a, "right", shared);
    Save();
    // Save writes into the shared vector, so the earlier state needs its own copy to survive the
    // second Save.
    const std::vector<uint8_t> before = bytes;
    {
        ConsoleCapture debug(DebugConsole);
        // Two equal states are compared. The reported position then equals the length of the data,
        // meaning that the comparison reached the end without finding a different byte.
        Rollback_DiffStates(before.data(), static_cast<int32_t>(before.size()), bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(debug.text(), "============= Diff =============\nDiff at byte position " + std::to_string(before.size()) +
                                    "\n=========== End Diff ===========\n");
    }
    a->x += 1;
    a->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    RValue i{};
    i.i32 = 2;
    i.kind = KIND_INT32;
    // Adds a variable the first state did not have, so the two variable maps differ in size as
    // well as the position differing in value.
    a->AddRValue("count", &i, RVALUE_FLAGS_MEMBER);
    Save();
    ConsoleCapture debug(DebugConsole);
    Rollback_DiffStates(before.data(), static_cast<int32_t>(before.size()), bytes.data(), static_cast<int32_t>(bytes.size()));
    const std::string& text = debug.text();
    EXPECT_NE(text.find("Diff at byte position"), std::string::npos);
    // The number after "Instance" is the place in the state, not the instance id. x went from 10
    // to 10 + 1 = 11, and the older value is printed first.
    EXPECT_NE(text.find("Instance 0 (o_ship) diff in i_x: 10.000000 11.000000\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Instance 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("i_y"), std::string::npos) << text;
    EXPECT_NE(text.find("Diff in number of hashmap elements [0]"), std::string::npos) << text;
}

// A curve of one Bezier channel through (0, 0) and (1, 1) with handles.
CAnimCurve* MakeCurve()
{
    CAnimCurve* curve = AnimCurve_Create();
    curve->name = "bounce";
    auto* channel = new CAnimCurveChannel();
    channel->name = "y";
    channel->type = ANIMCURVE_BEZIER;
    channel->iterations = 8;
    curve->channels.push_back(channel);
    // Both coordinates of a point take the loop value, giving the points (0, 0) and (1, 1). The
    // handles are the same on both points.
    for (float x : {0.0f, 1.0f}) {
        auto* p = new CCurvePoint();
        p->posx = x;
        p->value = x;
        p->outHandleX = 0.25f;
        p->outHandleY = 0.5f;
        p->inHandleX = -0.25f;
        p->inHandleY = -0.5f;
        channel->points.push_back(p);
    }
    return curve;
}

TEST_F(RollbackStateTest, AnimationCurvesComeBackWithTheirChannelsAndPoints)
{
    CInstance* a = Instance_FindById(first);
    CAnimCurve* curve = MakeCurve();
    // Evaluated before anything changes, so the loaded curve can be compared with the original's
    // own result and not with a number worked out by hand.
    const float atThird = curve->channels[0]->Evaluate(1.0f / 3);
    SetObjectVar(a, "curve", curve);
    // The same point is reachable through the curve and through a variable of its own, so the
    // state has to handle a point met without its channel.
    SetObjectVar(a, "point", curve->channels[0]->points[1]);
    Save();
    curve->channels[0]->points[1]->value = 7;
    // The point was written to directly, so the channel has to be told that its points changed.
    curve->channels[0]->MarkChanged();
    SetObjectVar(a, "point", NewStruct());
    ASSERT_TRUE(Load());

    ASSERT_EQ(RValue_GetKind(Var(a, "curve")), static_cast<uint32_t>(KIND_OBJECT));
    // The object kind is checked before the cast, since static_cast would accept any object
    // without complaint.
    ASSERT_EQ(Var(a, "curve")->obj->objectKind, OBJKIND_ANIMCURVE);
    auto* back = static_cast<CAnimCurve*>(Var(a, "curve")->obj);
    EXPECT_NE(back, curve);
    EXPECT_FALSE(AnimCurve_Contains(back));  // loads do not fill the curve table
    EXPECT_EQ(back->name, OwnedText("bounce"));
    ASSERT_EQ(back->channels.size(), 1u);
    CAnimCurveChannel* channel = back->channels[0];
    EXPECT_EQ(channel->name, OwnedText("y"));
    EXPECT_EQ(channel->type, ANIMCURVE_BEZIER);
    EXPECT_EQ(channel->iterations, 8);
    ASSERT_EQ(channel->points.size(), 2u);
    EXPECT_EQ(channel->points[1]->value, 1);
    EXPECT_EQ(channel->points[1]->inHandleY, -0.5f);
    // Exact equality is wanted: the same points, type and iteration count must lead to the same
    // arithmetic and so to the same float.
    EXPECT_EQ(channel->Evaluate(1.0f / 3), atThird);
    // A point held on its own comes back as a point of its own.
    ASSERT_EQ(RValue_GetKind(Var(a, "point")), static_cast<uint32_t>(KIND_OBJECT));
    ASSERT_EQ(Var(a, "point")->obj->objectKind, OBJKIND_ANIMCURVE_POINT);
    EXPECT_EQ(static_cast<CCurvePoint*>(Var(a, "point")->obj)->posx, 1);
}

TEST_F(RollbackStateTest, DiffNamesTheCurveFieldThatDiffers)
{
    // Each row changes one thing in a curve and gives the line the diff must print, old value
    // first, plus a piece of text that must not appear because that level of the curve did not
    // differ.
    struct Case {
        const char* what;
        void (*change)(CAnimCurve*);
        const char* line;
        const char* absent;
    } cases[] = {
        {"name", [](CAnimCurve* c) { c->name = "hop"; }, "diff in varMap.curve: bounce hop\n", "channels["},
        {"point value", [](CAnimCurve* c) { c->channels[0]->points[1]->value = 2; },
         "diff in varMap.curve.channels[0].points[1]: 1.000000 2.000000\n", "diff in varMap.curve: "},
        {"point count", [](CAnimCurve* c) { c->channels[0]->points.push_back(new CCurvePoint()); },
         "diff in varMap.curve.channels[0]: 2 3\n", "points["},
    };
    CInstance* a = Instance_FindById(first);
    for (const Case& c : cases) {
        // Every case starts from a fresh curve, so the change of one row does not carry over into
        // the next.
        CAnimCurve* curve = MakeCurve();
        SetObjectVar(a, "curve", curve);
        Save();
        const std::vector<uint8_t> before = bytes;
        c.change(curve);
        Save();
        ConsoleCapture debug(DebugConsole);
        Rollback_DiffStates(before.data(), static_cast<int32_t>(before.size()), bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_NE(debug.text().find(std::string("Instance 0 (o_ship) ") + c.line), std::string::npos) << c.what << "\n" << debug.text();
        EXPECT_EQ(debug.text().find(c.absent), std::string::npos) << c.what << "\n" << debug.text();
    }
}

TEST_F(RollbackStateTest, LoadWithoutIdListEntersTheStatesRoomAndRemakesItsManagedInstances)
{
    Instance_FindById(first)->x = 12;
    Instance_FindById(first)->AddReal("hp", 4, RVALUE_FLAGS_MEMBER);
    Save();
    // The same bytes are loaded twice, first while still in the saved room and then from the other
    // room, and both passes must end with the same result.
    for (bool elsewhere : {false, true}) {
        if (elsewhere) SwitchRoom(otherRoom);
        ASSERT_TRUE(Rollback_LoadState(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0)) << elsewhere;
        EXPECT_EQ(Room_CurrentIndex(), room) << elsewhere;
        std::vector<std::string> ships;
        int rocks = 0;
        for (CInstance* inst : Room_Current()->Active()) {
            // Removed instances can still stand in the active list, so they are skipped before
            // counting.
            if (inst->HasFlag(INSTANCE_FLAG_REMOVED)) continue;
            if (inst->objectIndex == rock) ++rocks;
            if (inst->objectIndex != ship) continue;
            // Uses the plain lookup and not Var, because one of the two ships has no "hp" and that
            // must not count as a failure.
            const RValue* hp = inst->FindMemberByName("hp");
            ships.push_back(std::to_string(static_cast<int>(inst->x)) + "," + std::to_string(static_cast<int>(inst->y)) +
                            (hp && RValue_GetKind(hp) == KIND_REAL ? " hp" + std::to_string(static_cast<int>(hp->real)) : ""));
            EXPECT_TRUE(inst->id != first && inst->id != second) << "made anew";
        }
        // Sorting makes the comparison independent of the order in which the instances were
        // remade.
        std::sort(ships.begin(), ships.end());
        // The first ship was saved at x 12, y 20 with hp 4, giving "12,20 hp4"; the second has no
        // variable, giving "30,40". Exactly two entries mean that the loaded ships replace those
        // already in the room and do not add to them.
        EXPECT_EQ(ships, (std::vector<std::string>{"12,20 hp4", "30,40"})) << elsewhere;
        EXPECT_EQ(rocks, 1) << elsewhere;  // unmanaged instances are left alone
    }
}

TEST_F(RollbackStateTest, AnInstanceTakesItsElementsLayerBackOnLoad)
{
    layersys::CLayer* walls = Room_Current()->AddLayer(150, "walls", false);
    layersys::CLayer* floor = Room_Current()->AddLayer(50, "floor", false);
    // Creating the ship by layer id puts its element on the "walls" layer, which is the place the
    // state records.
    CInstance* a = Command_CreateOnLayerId(ship, 0, 0, walls->id, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    Save();
    a->layer = floor->id;  // a layer id its element does not sit on
    ASSERT_TRUE(Load());
    EXPECT_EQ(a->layer, walls->id);
    EXPECT_EQ(layersys::CLayerManager::GetInstanceLayerID(&Room_Current()->layers, a->id), walls->id);
}

}  // namespace rollback_state_test
