// Object definitions: the objects chunk read back from our writer, parents and inherited handlers,
// the expansion of collision handlers to descendants, and malformed chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "core/variable_names.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/event_handler.h"
#include "shell/game_file.h"
#include "support/error_capture.h"
#include "support/game_unload.h"
#include "support/object_fixture.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"

namespace object_test {

using gamedata::ObjectEventRecord;
using gamedata::ObjectRecord;
using Objects = ObjectRecords;

// Each handler is written as {event, sub-event, code indexes of its actions}, and parent -1 means
// no parent. Tests that need sprite, physics or other fields set them on the returned record.
ObjectRecord Obj(const char* name, int32_t parent = -1, std::vector<ObjectEventRecord> events = {})
{
    return ObjectFixture_Record(name, parent, std::move(events));
}

// Reads an objects chunk written by our writer straight into the object table.
class ObjectChunk : public ::testing::Test {
protected:
    // The object table is global, so whatever a test loaded or added is dropped before the next
    // one runs.
    void TearDown() override { Object_FreeAll(); }

    // True when the chunk loaded; `error` holds the reader's message otherwise.
    bool Load(const Objects& objects, GameLoadContext context = {}) { return ObjectFixture_Load(objects, context, &error); }
    static CObject* O(int32_t index) { return Object_FindByIndex(index); }

    std::string error;
};

TEST_F(ObjectChunk, RecordsReadBackByVersion)
{
    // The numbers differ from field to field, so a value read from a neighbouring offset shows up
    // as a wrong one.
    ObjectRecord full = Obj("o_full", 0, {{3, 0, {}}, {2, 3, {}}});
    full.sprite = 12;
    full.visible = false;
    full.managed = true;
    full.solid = true;
    full.depth = -40;
    full.persistent = true;
    full.mask = 7;
    full.physics = true;
    full.sensor = true;
    full.shape = 2;
    full.density = 1.5f;
    full.restitution = 0.25f;
    full.group = -3;
    full.linearDamping = 0.5f;
    full.angularDamping = 0.75f;
    full.friction = 0.9f;
    full.awake = false;
    full.kinematic = true;
    full.points = {{1, 2}, {3, 4}, {5, 6}};

    struct Case {
        uint8_t version;
        bool physics;
        float friction;
        bool awake, kinematic;
    };
    // One record is written in three layouts. Version 17 carries everything; version 8 has physics
    // but no friction, awake or kinematic, which fall back to 0.2, true and false; version 5 has
    // no physics at all.
    for (const Case& k : {Case{17, true, 0.9f, false, true}, Case{8, true, 0.2f, true, false}, Case{5, false, 0.2f, true, false}}) {
        SCOPED_TRACE(int(k.version));
        GameLoadContext context;
        context.version = k.version;
        ASSERT_TRUE(Load({Obj("o_base"), std::nullopt, full, std::nullopt}, context)) << error;

        // Four records, two of them empty, plus the internal object that loading appends. Empty
        // records keep their slots, so o_full stays at index 2 and the internal object gets 4.
        EXPECT_EQ(Object_Count(), 5);
        EXPECT_FALSE(Object_Exists(1));
        EXPECT_FALSE(Object_Exists(3));
        EXPECT_STREQ(Object_GetName(3), "<undefined>");
        EXPECT_EQ(Object_InternalIndex(), 4);
        EXPECT_STREQ(Object_GetName(4), "__QZInternalObject__4");
        EXPECT_EQ(Object_FindByName("o_full"), 2);
        EXPECT_EQ(Object_FindByName("O_FULL"), -1);
        // One managed object is enough; o_base is left as it was made.
        EXPECT_TRUE(Object_AnyManaged());

        const CObject& o = *O(2);
        // Equality, and not a test of single bits, also shows that no other flag of the low byte
        // is set.
        EXPECT_EQ(o.flags & 0xFF, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED | OBJECT_FLAG_TREE_ENABLED |
                                      OBJECT_FLAG_COLLISIONS_EXPANDED);
        EXPECT_EQ(o.sprite_index, 12);
        EXPECT_EQ(o.depth, -40);
        EXPECT_EQ(o.parent_index, 0);
        EXPECT_EQ(o.parent, O(0));
        EXPECT_EQ(o.mask_index, 7);
        EXPECT_EQ(o.physics, k.physics);
        if (k.physics) {
            EXPECT_TRUE(o.physics_sensor);
            EXPECT_EQ(o.physics_shape, 2);
            EXPECT_FLOAT_EQ(o.physics_density, 1.5f);
            EXPECT_FLOAT_EQ(o.physics_restitution, 0.25f);
            EXPECT_EQ(o.physics_group, -3);
            EXPECT_FLOAT_EQ(o.physics_linear_damping, 0.5f);
            EXPECT_FLOAT_EQ(o.physics_angular_damping, 0.75f);
            EXPECT_FLOAT_EQ(o.physics_friction, k.friction);
            EXPECT_EQ(o.physics_awake, k.awake);
            EXPECT_EQ(o.physics_kinematic, k.kinematic);
            ASSERT_EQ(o.physics_point_count, 3);
            EXPECT_FLOAT_EQ(o.physics_points[2].x, 5);
            EXPECT_FLOAT_EQ(o.physics_points[2].y, 6);
        } else {
            EXPECT_EQ(o.physics_point_count, 0);
        }
        // The event lists come after the physics block whatever its length.
        ASSERT_NE(o.GetOwnEvent(2, 3), nullptr);
        EXPECT_EQ(o.GetOwnEvent(2, 3)->owner_index, 2);
        EXPECT_EQ(o.GetOwnEvent(2, 3)->code, nullptr);  // no code in this game
        EXPECT_TRUE(o.HasEvent(3, 0));
        EXPECT_FALSE(o.HasEvent(3, 1));
        EXPECT_EQ(O(0)->flags & 0xFF, OBJECT_FLAGS_DEFAULT | OBJECT_FLAG_COLLISIONS_EXPANDED);
        // The next version must load into an empty table, or leftovers of this one could satisfy
        // its checks.
        Object_FreeAll();
    }
}

TEST_F(ObjectChunk, SpriteMarkerBit)
{
    struct Case {
        uint32_t field;
        int32_t sprite;
        bool marker;
    };
    // 0x80000005 splits into the marker and sprite 5. All bits set is plain -1 and no marker,
    // although its top bit is set too. 0x90000005 is kept whole, so the top bit alone does not
    // decide. The marker is true after the first case and must be false after each later one, so a
    // load also has to reset it.
    for (const Case& k :
         {Case{0x80000005u, 5, true}, Case{0xFFFFFFFFu, -1, false}, Case{0x90000005u, int32_t(0x90000005u), false}, Case{5, 5, false}}) {
        ObjectRecord o = Obj("o");
        o.sprite = static_cast<int32_t>(k.field);
        ASSERT_TRUE(Load({o})) << error;
        EXPECT_EQ(O(0)->sprite_index, k.sprite) << std::hex << k.field;
        EXPECT_EQ(Object_SpriteMarker(), k.marker) << std::hex << k.field;
        Object_FreeAll();
    }
}

TEST_F(ObjectChunk, EventCodeAndDuplicateKeys)
{
    // Ten entries put every code index used here, up to 9, within range.
    GameLoadContext context;
    context.hasCode = true;
    context.codeEntryCount = 10;
    // Only the first action counts; a later record of the same key wins; no action: no code.
    ASSERT_TRUE(Load({Obj("o", -1, {{0, 0, {4, 9}}, {3, 0, {1}}, {3, 0, {2}}, {8, 64, {}}})}, context)) << error;
    const CObject& o = *O(0);
    ASSERT_NE(o.GetEvent(0, 0)->code, nullptr);
    // The handler lists actions 4 and 9, and 4 is taken.
    EXPECT_EQ(o.GetEvent(0, 0)->code->codeIndex, 4);
    EXPECT_EQ(o.GetEvent(3, 0)->code->codeIndex, 2);
    // A handler without actions still exists with null code, which differs from having no handler
    // at all.
    ASSERT_NE(o.GetEvent(8, 64), nullptr);
    EXPECT_EQ(o.GetEvent(8, 64)->code, nullptr);
    // Four records but three keys: the second (3, 0) replaced the first and was not added beside
    // it.
    EXPECT_EQ(o.events.count, 3);
}

TEST_F(ObjectChunk, InheritanceNearestAncestorWins)
{
    // 0 grandparent: step, alarm 3; 1 parent: its own step; 2 child: nothing; 3 grandchild: draw.
    ASSERT_TRUE(Load({Obj("gp", -1, {{3, 0, {}}, {2, 3, {}}}), Obj("p", 0, {{3, 0, {}}}), Obj("c", 1), Obj("g", 2, {{8, 0, {}}})}))
        << error;
    CObject *gp = O(0), *p = O(1), *c = O(2), *g = O(3);
    EXPECT_EQ(p->GetEvent(3, 0)->owner_index, 1);
    // Inherited handlers are the very same objects as the ancestor's, not copies, so pointers are
    // compared and owner_index goes on naming the object that defined them.
    EXPECT_EQ(c->GetEvent(3, 0), p->GetEvent(3, 0));
    EXPECT_EQ(g->GetEvent(3, 0), p->GetEvent(3, 0));
    // The alarm comes down three levels, while the step stops at the parent's version, which hides
    // the grandparent's.
    EXPECT_EQ(g->GetEvent(2, 3), gp->GetEvent(2, 3));
    // GetEvent sees inherited handlers and GetOwnEvent does not.
    EXPECT_EQ(c->GetOwnEvent(3, 0), nullptr);
    EXPECT_FALSE(c->HasEvent(8, 0));
    EXPECT_EQ(p->children.count, 1);
    // Only direct children are counted: the grandparent has three descendants but one child.
    EXPECT_EQ(gp->children.count, 1);

    EXPECT_TRUE(g->IsDescendantOf(0));
    EXPECT_TRUE(g->IsDescendantOf(2));
    // An object is not its own descendant, and the relation does not run upwards.
    EXPECT_FALSE(g->IsDescendantOf(3));
    EXPECT_FALSE(p->IsDescendantOf(2));

    // Removing leaves only the object's own draw handler. Inheriting again brings back the
    // parent's step and the grandparent's alarm, three in all, so the pair can be used to rebuild
    // the list.
    g->RemoveInheritedEvents();
    EXPECT_EQ(g->events.count, 1);
    EXPECT_TRUE(g->HasEvent(8, 0));
    g->InheritEvents();
    EXPECT_EQ(g->events.count, 3);
    EXPECT_EQ(g->GetEvent(3, 0), p->GetEvent(3, 0));

    // A parent index naming no object leaves the parent unset and inherits nothing.
    ASSERT_TRUE(Load({Obj("a", 7, {{3, 0, {}}}), Obj("b", 0)})) << error;
    EXPECT_EQ(O(0)->parent, nullptr);
    // The index keeps the value from the file although it resolves to nothing, so code that needs
    // a real parent has to look at the pointer.
    EXPECT_EQ(O(0)->parent_index, 7);
    EXPECT_EQ(O(1)->GetEvent(3, 0), O(0)->GetEvent(3, 0));
}

TEST_F(ObjectChunk, CollisionHandlersReachDescendants)
{
    // 0 b (handlers below), 1 p, 2 c1 < p, 3 c2 < p, 4 g < c1, 5 bb < b (no handlers of its own).
    enum { B, P, C1, C2, G, BB };
    // The nearest match going up from the other object wins. With handlers against p and c1, c1
    // uses its own, c2 goes up to p, and g goes up to c1 before it gets to p, so the row reads C1,
    // P, C1.
    struct Case {
        const char* what;
        std::vector<int32_t> against;  // b's own collision handlers, by other object
        // For c1, c2, g: the other object whose handler of b's applies (-1: none).
        int32_t c1, c2, g;
    };
    const Case cases[] = {
        {"against the parent", {P}, P, P, P},
        {"own handler against one child", {P, C1}, C1, P, C1},
        {"own handler against the grandchild", {P, G}, P, P, G},
        {"against a child only", {C1}, C1, -1, C1},
        {"against a leaf", {C2}, -1, C2, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<ObjectEventRecord> handlers;
        // For event 4 the sub-event is the index of the other object.
        for (int32_t other : k.against) handlers.push_back({4, other, {}});
        ASSERT_TRUE(Load({Obj("b", -1, handlers), Obj("p"), Obj("c1", P), Obj("c2", P), Obj("g", C1), Obj("bb", B)})) << error;
        // bb has no handlers and must answer exactly as its parent b does, so expansion and
        // inheritance are checked together.
        for (const CObject* holder : {O(B), O(BB)}) {
            SCOPED_TRACE(holder->name);
            const int32_t expected[] = {k.c1, k.c2, k.g};
            const int32_t targets[] = {C1, C2, G};
            for (int i = 0; i < 3; ++i) {
                const CEvent* got = holder->GetEvent(4, targets[i]);
                // The expected handler is looked up in b for both holders, so bb must share b's
                // handler and not hold a copy.
                if (expected[i] < 0) EXPECT_EQ(got, nullptr) << targets[i];
                else EXPECT_EQ(got, O(B)->GetOwnEvent(4, expected[i])) << targets[i];
            }
            // Handlers filled in by the expansion do not count as own. Only b has an own one
            // against c1, and only in the cases that list it.
            EXPECT_EQ(holder->GetOwnEvent(4, C1) != nullptr, holder == O(B) && O(B)->GetOwnEvent(4, C1) != nullptr);
        }
        // The other side is not given anything.
        EXPECT_EQ(O(P)->events.count + O(C1)->events.count + O(G)->events.count, 0);
        Object_FreeAll();
    }
}

TEST_F(ObjectChunk, HandlersSetUpByTheRunnerAfterRelinking)
{
    // No chunk is loaded here, so the table has to be set up by hand before objects are added.
    Object_Init();
    const int32_t grand = Object_Add("grand", -1)->index, parent = Object_Add("parent", grand)->index;
    const int32_t child = Object_Add("child", parent)->index, lone = Object_Add("lone", -1)->index;
    CEvent* step = O(grand)->AddOwnEvent(3, 0);
    Object_LinkParents();
    // Added after the first link, so it covers only parent itself until the links are rebuilt; the
    // second Object_LinkParents carries it on to child.
    CEvent* hit = O(lone)->AddOwnEvent(4, parent);
    EXPECT_EQ(O(lone)->AddOwnEvent(4, parent), hit);  // one own handler per key
    Object_LinkParents();
    EXPECT_EQ(O(child)->GetEvent(3, 0), step);
    EXPECT_EQ(O(lone)->GetEvent(4, child), hit);
    // Relinking again changes nothing.
    Object_LinkParents();
    // One entry against parent and one expanded to child; a relink that added without checking
    // would raise this count. The child keeps only the inherited step, and parent still lists its
    // child once.
    EXPECT_EQ(O(lone)->events.count, 2);
    EXPECT_EQ(O(child)->events.count, 1);
    EXPECT_EQ(O(parent)->children.count, 1);
}

TEST_F(ObjectChunk, MarkTrackedStopsAtMarkedSubtrees)
{
    ASSERT_TRUE(Load({Obj("a"), Obj("b", 0), Obj("c", 1), Obj("d", 0)})) << error;
    // The tree is a over b and d, with c under b. Marking b cuts its whole branch off: c stays
    // untracked although it has no mark of its own, while the sibling d is still reached.
    O(1)->flags |= OBJECT_FLAG_COLLIDES;
    O(0)->MarkTracked();
    EXPECT_TRUE(O(0)->flags & OBJECT_FLAG_TRACKED);
    EXPECT_FALSE(O(1)->flags & OBJECT_FLAG_TRACKED);
    EXPECT_FALSE(O(2)->flags & OBJECT_FLAG_TRACKED);
    EXPECT_TRUE(O(3)->flags & OBJECT_FLAG_TRACKED);
}

TEST_F(ObjectChunk, OwnAndDescendantInstanceLists)
{
    ASSERT_TRUE(Load({Obj("a"), Obj("b", 0), Obj("c", 1)})) << error;
    // These instances live on the stack and the object lists only point to them, so they must be
    // taken out again before the test ends.
    CInstance x(100001, 2), y(100002, 0);
    CObject::AddInstance(O(2), &x);
    CObject::AddInstance(O(0), &y);
    EXPECT_EQ(x.object, O(2));
    EXPECT_EQ(O(0)->instances.Count(), 1);
    // The descendant list includes the object's own instances: y from a itself and x from two
    // levels below. The plain list holds only y.
    EXPECT_EQ(O(0)->descendant_instances.Count(), 2);
    EXPECT_TRUE(O(1)->descendant_instances.Contains(&x));
    EXPECT_EQ(O(1)->instances.Count(), 0);
    CObject::RemoveInstance(O(2), &x);
    CObject::RemoveInstance(O(0), &y);
    // Removal has to undo every level, since adding x put it in the lists of its ancestors as
    // well.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(O(i)->instances.Count() + O(i)->descendant_instances.Count(), 0);
}

TEST_F(ObjectChunk, MalformedChunksFailWithAMessage)
{
    ObjectRecord tooManyPoints = Obj("o");
    tooManyPoints.points = {{1, 1}};
    // The count is set apart from the points, so the chunk claims a million points and holds one.
    tooManyPoints.pointCount = 1000000;
    ObjectRecord negativePoints = Obj("o");
    negativePoints.pointCount = -2;
    GameLoadContext withCode;
    withCode.hasCode = true;
    // Valid indexes are 0 to 2, which makes 3 the first one out of range.
    withCode.codeEntryCount = 3;
    struct Case {
        const char* what;
        Objects objects;
        GameLoadContext context;
        const char* message;
    };
    const Case cases[] = {
        {"points past the chunk", {tooManyPoints}, {}, "physics point count 1000000"},
        {"negative point count", {negativePoints}, {}, "physics point count -2"},
        {"code index out of range", {Obj("o", -1, {{3, 0, {3}}})}, withCode, "event code index 3 is not below the 3"},
        {"negative code index", {Obj("o", -1, {{3, 0, {-1}}})}, withCode, "event code index -1"},
        {"parent cycle", {Obj("a", 1), Obj("b", 0)}, {}, "object 0 is its own ancestor"},
        {"own parent", {Obj("a"), Obj("b", 1)}, {}, "object 1 is its own ancestor"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(Load(k.objects, k.context));
        // The offset differs from case to case, so only the text before it is matched; the case's
        // own message is checked separately.
        EXPECT_NE(error.find("Bad data file: chunk OBJT offset 0x"), std::string::npos) << error;
        EXPECT_NE(error.find(k.message), std::string::npos) << error;
        Object_FreeAll();
    }
}

TEST_F(ObjectChunk, DamagedChunksNeverReadOutsideTheFile)
{
    // A chunk with every kind of record, then words of it overwritten with small, negative, huge
    // and offset-like values: the load either succeeds or fails with a message.
    ObjectRecord physical = Obj("p", 0, {{4, 0, {1}}, {8, 0, {2, 0}}});
    physical.physics = true;
    physical.points = {{1, 2}, {3, 4}};
    gamedata::Writer w;
    gamedata::WriteObjt(w, 17, {Obj("a", -1, {{0, 0, {0}}, {2, 3, {}}}), std::nullopt, physical, Obj("c", 2, {{4, 2, {1}}})});
    const std::vector<uint8_t> original = w.Bytes();
    // The 8 bytes skipped are the chunk's tag and size. Damage stays within the contents, so the
    // chunk can still be found and the object reader itself meets the bad words.
    const uint32_t begin = w.ChunkOffset("OBJT") + 8, end = begin + w.ChunkAt(0).Size();
    GameLoadContext context;
    context.hasCode = true;
    context.codeEntryCount = 3;
    // A fixed seed makes every run damage the same words, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = original;
        // One, two or three words are damaged in turn.
        for (int k = 0; k < 1 + round % 3; ++k) {
            // Picks a whole word: with 100 bytes of contents there are 25 words, giving offsets 0,
            // 4 and so on up to 96. The shift drops the low bits, which repeat quickly in a
            // generator of this kind.
            const uint32_t at = begin + (next() >> 8) % ((end - begin) / 4) * 4;
            // The sixth value imitates an offset, from 0 to 63 bytes past the end of the contents,
            // so it can land on real data as well as just outside it.
            const uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, next() % (end + 64), next() >> 16};
            const uint32_t v = values[(next() >> 8) % 7];
            std::memcpy(&bytes[at], &v, 4);
        }
        GameFileImage image(bytes.data(), bytes.size());
        GameFileChunk chunk;
        for (GameFileChunkWalk walk(image); walk.Next(chunk);)
            if (chunk.tag == GameFile_Tag("OBJT")) break;
        if (!Object_Load(GameFileCursor(image, chunk), context)) {
            ++failures;
            EXPECT_NE(image.Error().find("Bad data file: chunk OBJT"), std::string::npos) << image.Error();
        }
        Object_FreeAll();
    }
    // Guards the test itself: if the damage rarely reached a check, the loop would pass without
    // having tried the error paths.
    EXPECT_GT(failures, 100);
}

// Through the game data reader: the chunk is read in the second pass, and a bad one fails the load.
class ObjectChunkLoad : public ::testing::Test {
protected:
    void TearDown() override
    {
        Test_UnloadGame();
        Object_FreeAll();
    }
    // `codeEntries` > 0: a code chunk with that many entries.
    bool LoadGame(const Objects& objects, int codeEntries = 0)
    {
        gamedata::Writer w;
        gamedata::Gen8 header;
        // One room in the order, matched by the single r_start asset below, gives the load the
        // room it starts from.
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::WriteAssetList(w, "ROOM", {"r_start"});
        gamedata::WriteObjt(w, header.version, objects);
        std::vector<gamedata::CodeEntry> code;
        for (int i = 0; i < codeEntries; ++i) code.push_back({"mvl_Object_o_" + std::to_string(i), std::vector<uint8_t>(8, 0)});
        // Without entries no code chunk is written at all, which is a different file from one with
        // an empty chunk.
        if (codeEntries > 0) gamedata::WriteCode(w, header.version, code);
        // Held in a member so that the buffer lives on after this function, while the test looks
        // at the loaded game.
        bytes_ = w.Bytes();
        GameFile_OpenImage(bytes_, {});
        // The second step runs only if the first pass succeeded, so false can come from either.
        return GameFile_ReadFirstPass() && LoadGameData();
    }
    std::vector<uint8_t> bytes_;
    ErrorScope errors{false};
};

TEST_F(ObjectChunkLoad, ReadInTheSecondPassAndBadChunksFailTheLoad)
{
    ASSERT_TRUE(LoadGame({Obj("o_player", -1, {{0, 0, {}}}), std::nullopt, Obj("o_hero", 0)})) << GameFile_Error();
    // Three records, the empty one included, and the internal object at index 3.
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_EQ(Object_FindByName("o_hero"), 2);
    EXPECT_EQ(Object_FindByIndex(2)->GetEvent(0, 0), Object_FindByIndex(0)->GetOwnEvent(0, 0));
    EXPECT_STREQ(Object_GetName(3), "__QZInternalObject__3");
    GameFile_Free();

    // With a code chunk, handlers get the code entry of their first action.
    ASSERT_TRUE(LoadGame({Obj("o", -1, {{3, 0, {1}}})}, 2)) << GameFile_Error();
    ASSERT_NE(Object_FindByIndex(0)->GetEvent(3, 0)->code, nullptr);
    // With two entries, index 1 is the last valid one; the loop below uses 2, one past it.
    EXPECT_EQ(Object_FindByIndex(0)->GetEvent(3, 0)->code->codeIndex, 1);
    GameFile_Free();

    // A parent cycle fails while linking, an out-of-range code index while reading handlers; both
    // have to stop the whole load with a message that names the chunk.
    for (const Objects& bad : {Objects{Obj("a", 1), Obj("b", 0)}, Objects{Obj("o", -1, {{3, 0, {2}}})}}) {
        EXPECT_FALSE(LoadGame(bad, 2));
        EXPECT_NE(GameFile_Error().find("Bad data file: chunk OBJT"), std::string::npos) << GameFile_Error();
        GameFile_Free();
    }
    errors.Take();
}

}  // namespace object_test
