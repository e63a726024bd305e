// Layers of a room: ids and names, depth order, dynamic layers made, moved, merged and removed as
// instance depths change, element insertion order, lookup and removal, pools and tilemap resize.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/game_file_cursor.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "gamedata/room_layers.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/gc_watch.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/layers/layer_script.h"

using namespace layersys;

namespace layer_test {

// These two are globals because the hook functions below are free functions and cannot reach the
// fixture. TearDown empties the instances and SetUp the destroyed ids, so nothing carries over
// between tests.
std::vector<CInstance*> g_instances;
std::vector<int32_t> g_destroyed;

CInstance* FindInstance(int32_t id)
{
    for (CInstance* inst : g_instances)
        if (inst->id == id) return inst;
    return nullptr;
}
// Destroying only records the id, and the instance stays usable. A test can therefore still look
// at its flags and layer after its layer has been removed.
void DestroyInstance(CInstance* inst) { g_destroyed.push_back(inst->id); }

// The fixture stands in for the running game. Its hooks let the layer code look up and destroy
// instances made by Make, and layer mode is on by default. Tests change the room through
// CLayerManager and then compare Order and Elements, which write the layer and element lists out
// as short strings. Hooks, id counters and the timing mode are global, so each test sets them
// anew.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Layer_Hooks();
        // Starting from empty hooks matters to tests that need one to be absent: the sequence test
        // expects set-up to fail until it installs createSequenceInstance itself.
        Layer_Hooks() = LayerHooks{};
        Layer_Hooks().findInstance = FindInstance;
        Layer_Hooks().destroyInstance = DestroyInstance;
        GameSpeed_SetVersion2Timing(true);
        // Several tests name exact ids, such as elements 0, 1, 2 or layer 1001, and these hold
        // only when the counters start over.
        CLayerManager::ResetIds();
        g_destroyed.clear();
    }
    void TearDown() override
    {
        // The layers are cleared while the instances are still rooted and still listed in
        // g_instances, so the element records and the instance lookup stay valid during the
        // clearing.
        CLayerManager::ClearRoomLayers(&room);
        // The collector owns the instances: unrooted, they are freed by a later collection.
        for (CInstance* inst : g_instances) GC_RemoveRoot(inst);
        g_instances.clear();
        Layer_Hooks() = saved_;
        GameSpeed_SetVersion2Timing(false);
    }

    CInstance* Make(float depth, uint32_t flags = 0)
    {
        // The id offset is the instance's place in g_instances, and Elements prints that offset:
        // the second instance made in a test shows as i1. Table tests that call Make in a loop do
        // not start over at i0, because the list is emptied only in TearDown.
        auto* inst = new CInstance(INSTANCE_ID_FIRST + static_cast<int32_t>(g_instances.size()), 0);
        GC_AddRoot(inst);
        inst->depth = depth;
        // The flags are set before the instance meets a layer, because they decide where its
        // element goes: active ones to the front, deactivated ones to the end.
        inst->instanceFlags |= flags;
        g_instances.push_back(inst);
        return inst;
    }
    // Depths of the room's layers in list order, each with a D suffix for dynamic layers.
    std::string Order() const
    {
        std::string s;
        for (CLayer* l = room.first; l; l = l->next) s += (s.empty() ? "" : " ") + std::to_string(l->depth) + (l->dynamic ? "D" : "");
        return s;
    }
    // Kinds of a layer's elements in list order; instance elements by their instance id offset.
    static std::string Elements(const CLayer* layer)
    {
        // Other elements print as k and their kind number. The numbers met in the tests are k1
        // background, k4 sprite, k5 tilemap, k6 particles, k7 tile and k8 sequence.
        std::string s;
        for (const CLayerElement* e = layer->firstElement; e; e = e->next) {
            if (!s.empty()) s += " ";
            if (e->kind == LAYER_ELEMENT_INSTANCE)
                s += "i" + std::to_string(static_cast<const CLayerInstanceElement*>(e)->instanceId - INSTANCE_ID_FIRST);
            else s += "k" + std::to_string(e->kind);
        }
        return s;
    }
    // The layer is looked up by id on each call, so the result is null once that layer is gone,
    // where a kept pointer would dangle.
    CLayer* LayerOf(const CInstance* inst) { return CLayerManager::GetLayerFromID(&room, inst->layer); }

    CLayerSet room;
    LayerHooks saved_;
};

// The id counter belongs to the manager, not to a room: the second room goes on with 1002. Setting
// a maximum can only push the counter up, so 10 has no effect after 1002, while 2000 makes the
// next id 2001.
TEST_F(LayerTest, RunTimeLayerIdsFollowTheLargestRoomDataIdAcrossRooms)
{
    CLayerManager::SetRoomDataMaxLayerID(1000);
    EXPECT_EQ(CLayerManager::AddLayer(&room, 0, "a")->id, 1001);
    CLayerSet other;
    EXPECT_EQ(CLayerManager::CreateDynamicLayer(&other, 5)->id, 1002);
    // A smaller room-data maximum met later never brings an id back.
    CLayerManager::SetRoomDataMaxLayerID(10);
    EXPECT_EQ(CLayerManager::AddLayer(&room, 0, nullptr)->id, 1003);
    CLayerManager::SetRoomDataMaxLayerID(2000);
    CLayer* unlinked = CLayerManager::AddLayer(nullptr, 0, nullptr);
    EXPECT_EQ(unlinked->id, 2001);
    EXPECT_EQ(unlinked->next, nullptr);
    // A layer made without a room is in no list, so clearing the room would not reach it and it
    // has to be released by hand.
    CLayerManager::ReleaseLayer(unlinked);
}

TEST_F(LayerTest, NamesAreOwnCopiesAndFoundIgnoringCaseSmallestDepthFirst)
{
    char name[] = "Foreground";
    CLayer* deep = CLayerManager::AddLayer(&room, 50, name);
    CLayer* shallow = CLayerManager::AddLayer(&room, -10, "FOREground");
    // Changing the caller's buffer after the call shows that the layer holds a copy of the name.
    name[0] = 'X';
    EXPECT_STREQ(deep->name, "Foreground");
    // Both names match when case is ignored. The list runs from the smallest depth up, so the
    // layer at -10 is found first although it was made second.
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, "foreground"), shallow);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, "back"), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, nullptr), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromName(nullptr, "foreground"), nullptr);
    EXPECT_EQ(CLayerManager::CreateDynamicLayer(&room, 3)->name, nullptr);
}

// Layer b has the same depth as a and lands behind it, which keeps the order of creation among
// equals. The last layer is the one at 20, so two steps back from it lead past b to a.
TEST_F(LayerTest, NewLayersGoAfterLayersOfEqualDepth)
{
    CLayer* a = CLayerManager::AddLayer(&room, 10, "a");
    CLayerManager::AddLayer(&room, -5, nullptr);
    CLayer* b = CLayerManager::CreateDynamicLayer(&room, 10);
    CLayerManager::AddLayer(&room, 20, nullptr);
    EXPECT_EQ(Order(), "-5 10 10D 20");
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(room.count, 4);
    EXPECT_EQ(room.last->prev->prev, a);
}

// Where a moved layer lands among equals depends on the direction it comes from. From 30 to 10 it
// stops in front of both layers at 10; from 0 to 10 it passes them and stops behind.
TEST_F(LayerTest, LayerDepthChangeResortsBeforeOrAfterEqualDepths)
{
    struct Case {
        int32_t from, to;
        const char* order;
    } cases[] = {
        {30, 10, "0 5 10 10 10 20"},                               // smaller: before the layers of equal depth
        {30, 20, "0 5 10 10 20 20"}, {0, 10, "5 10 10 10 20 30"},  // greater: after the layers of equal depth
        {0, 40, "5 10 10 20 30 40"}, {20, -1, "-1 0 5 10 10 30"},  // to the front
        {5, 5, "0 5 10 10 20 30"},                                 // unchanged
    };
    for (const Case& c : cases) {
        CLayerManager::ClearRoomLayers(&room);
        CLayer* moved = nullptr;
        for (int32_t d : {0, 5, 10, 10, 20, 30}) {
            CLayer* l = CLayerManager::AddLayer(&room, d, nullptr);
            if (d == c.from) moved = l;
        }
        CLayerManager::SetLayerDepth(&room, moved, c.to, false);
        EXPECT_EQ(Order(), c.order) << c.from << " -> " << c.to;
        // Order prints only depths and cannot tell which of three layers at 10 was moved. The
        // neighbour of the moved layer shows on which side of its equals it was linked.
        if (c.to == 10 && c.from > 10) {
            EXPECT_EQ(moved->next->depth, 10);
        }
        if (c.to == 10 && c.from < 10) {
            EXPECT_EQ(moved->prev->depth, 10);
        }
        // Relinking at either end must keep the list closed. The moves from 0 and to -1 change the
        // first layer, and the moves from and to the largest depth change the last one.
        EXPECT_EQ(room.first->prev, nullptr);
        EXPECT_EQ(room.last->next, nullptr);
    }
}

// Finding a layer by depth passes over the designed layer at 100 and makes a dynamic one behind
// it. The fraction is cut off, so 100.7 and 100 share that layer. New active instances are linked
// at the front, which gives "i1 i0".
TEST_F(LayerTest, InstancesByDepthGoToDynamicLayersOnly)
{
    CLayer* designed = CLayerManager::AddLayer(&room, 100, "Instances");
    CInstance* a = Make(100.7f);
    CInstance* b = Make(100);
    CLayerManager::AddInstance(&room, a);
    CLayerManager::AddInstance(&room, b);
    EXPECT_EQ(Order(), "100 100D");
    CLayer* dyn = designed->next;
    EXPECT_EQ(a->layer, dyn->id);
    EXPECT_EQ(b->layer, dyn->id);
    EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(a->depth, 100.0f);  // takes the layer's depth
    EXPECT_EQ(Elements(dyn), "i1 i0");
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, a->id), dyn->id);

    // An instance whose layer id names a layer joins that layer whatever its depth.
    CInstance* c = Make(-3);
    // Setting the layer id before AddInstance chooses the layer directly. The depth of -3 is then
    // overwritten by the layer's 100 instead of being used for a search.
    c->layer = designed->id;
    CLayerManager::AddInstance(&room, c);
    EXPECT_EQ(LayerOf(c), designed);
    EXPECT_EQ(c->depth, 100.0f);
    // A layer id that names no layer falls back to the depth.
    CInstance* d = Make(-3);
    d->layer = 424242;
    CLayerManager::AddInstance(&room, d);
    EXPECT_EQ(Order(), "-3D 100 100D");
    EXPECT_EQ(LayerOf(d), room.first);
}

TEST_F(LayerTest, AddingAnInstanceAlreadyOnALayerChangesNothing)
{
    CInstance* a = Make(10);
    CLayerManager::AddInstance(&room, a);
    CLayer* first = LayerOf(a);
    CLayer* other = CLayerManager::AddLayer(&room, 50, "other");
    // The on-layer flag is enough to turn the instance away: it neither moves to the other layer
    // nor gets a second element, whether a layer is named or not.
    CLayerManager::AddInstanceToLayer(&room, other, a);
    CLayerManager::AddInstance(&room, a);
    EXPECT_EQ(LayerOf(a), first);
    EXPECT_EQ(other->elementCount, 0);
    EXPECT_EQ(first->elementCount, 1);

    // An element bound to the instance while its on-layer flag was lost is reported, not doubled.
    ConsoleCapture console(OutputConsole);
    // Clearing the flag by hand gets past that first check. The element already bound to the
    // instance is still found by its id, so the second barrier reports it and adds nothing.
    a->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
    CLayerManager::AddInstanceToLayer(&room, other, a);
    EXPECT_EQ(console.text(), "Attempting to add instance 100000 multiple times to a layer\n");
    EXPECT_EQ(other->elementCount, 0);
}

TEST_F(LayerTest, NothingIsPlacedOutsideLayerMode)
{
    // With layer mode off AddInstance returns before making a layer or touching the flag. The two
    // calls with a null argument only have to return.
    GameSpeed_SetVersion2Timing(false);
    CInstance* a = Make(10);
    CLayerManager::AddInstance(&room, a);
    EXPECT_EQ(room.count, 0);
    EXPECT_FALSE(a->HasFlag(INSTANCE_FLAG_ON_LAYER));
    CLayerManager::AddInstance(nullptr, a);
    CLayerManager::AddInstance(&room, nullptr);
}

// Each case starts from "0D 50 100D 200D" with one instance alone on the layer at 100. A move of
// 19 counts as near and takes the layer along with its id; one of 30 or more in these cases is far
// and gives the instance a new layer, and the emptied one is removed. Depths are compared after
// truncation, so 100.5 is no change.
TEST_F(LayerTest, DepthChangesMoveMergeOrReplaceDynamicLayers)
{
    struct Case {
        const char* what;
        float newDepth;
        bool sameLayer;     // the instance's layer keeps its id
        const char* order;  // layers afterwards
    } cases[] = {
        {"alone, near: the layer follows", 110, true, "0D 50 110D 200D"},
        {"alone, near, fraction truncated", 119.9f, true, "0D 50 119D 200D"},
        {"alone, far: a new layer, the old one goes", 130, false, "0D 50 130D 200D"},
        {"alone, far, onto the designed depth: a dynamic layer after it", 50, false, "0D 50 50D 200D"},
        {"alone, near, smaller", 81, true, "0D 50 81D 200D"},
        {"same truncated depth: nothing", 100.5f, true, "0D 50 100D 200D"},
    };
    for (const Case& c : cases) {
        CLayerManager::ClearRoomLayers(&room);
        CLayerManager::AddLayer(&room, 50, "designed");
        CInstance* a = Make(100);
        CLayerManager::AddInstance(&room, a);
        CInstance* z = Make(0);
        CLayerManager::AddInstance(&room, z);
        CInstance* y = Make(200);
        CLayerManager::AddInstance(&room, y);
        // The id is kept rather than the layer pointer, because in the far cases the old layer no
        // longer exists when the checks run.
        const int32_t id = a->layer;
        a->depth = c.newDepth;
        CLayerManager::ApplyDepthChange(&room, a);
        EXPECT_EQ(Order(), c.order) << c.what;
        EXPECT_EQ(a->layer == id, c.sameLayer) << c.what;
        EXPECT_EQ(LayerOf(a)->depth, static_cast<int32_t>(c.newDepth)) << c.what;
        EXPECT_EQ(CLayerManager::GetLayerFromID(&room, id) != nullptr, c.sameLayer) << c.what;
    }
}

TEST_F(LayerTest, DepthChangeOfOneOfSeveralInstancesMovesOnlyThatInstance)
{
    CInstance* a = Make(100);
    CInstance* b = Make(100);
    CLayerManager::AddInstance(&room, a);
    CLayerManager::AddInstance(&room, b);
    const int32_t shared = a->layer;
    // The distance of 5 alone would let the layer follow. Moving the shared layer would drag b
    // along to 105, so the instance leaves instead and b keeps its layer.
    a->depth = 105;  // near, but the layer holds two: a layer of its own
    CLayerManager::ApplyDepthChange(&room, a);
    EXPECT_EQ(Order(), "100D 105D");
    EXPECT_EQ(b->layer, shared);
    EXPECT_NE(a->layer, shared);
}

// Moving by 5 is near, but a dynamic layer at 105 already exists. The lone instance joins it and
// its own layer is removed, so there are never two dynamic layers of one depth here. The two cases
// come from below and from above.
TEST_F(LayerTest, LoneDynamicLayerMovedOntoAnotherDynamicLayerMerges)
{
    struct Case {
        float from, to;
    } cases[] = {{100, 105}, {110, 105}};
    for (const Case& c : cases) {
        CLayerManager::ClearRoomLayers(&room);
        CInstance* target = Make(105);
        CInstance* other = Make(105, INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_DEACTIVATED);
        CLayerManager::AddInstance(&room, target);
        CLayerManager::AddInstance(&room, other);
        CInstance* a = Make(c.from);
        CLayerManager::AddInstance(&room, a);
        const int32_t old = a->layer;
        a->depth = c.to;
        CLayerManager::ApplyDepthChange(&room, a);
        EXPECT_EQ(Order(), "105D") << c.from;
        EXPECT_EQ(a->layer, target->layer);
        EXPECT_EQ(CLayerManager::GetLayerFromID(&room, old), nullptr);
        EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, a->id), target->layer);
        // Active instance elements lead; the deactivated one stays last.
        CLayer* merged = LayerOf(a);
        EXPECT_EQ(merged->elementCount, 3);
        // The merged layer holds a, target and other in that order. The active newcomer goes to
        // the front, and the instance that was deactivated when added keeps its place at the end.
        EXPECT_EQ(merged->lastElement->prev->prev, merged->firstElement);
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(merged->firstElement)->instance, a);
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(merged->lastElement)->instance, other);
    }
}

// The layer first reads "i0 k4 i1": active instance, sprite, deactivated instance. A deactivated
// newcomer that merges goes in front of the first deactivated element, not to the very end, which
// gives "i0 k4 i2 i1".
TEST_F(LayerTest, DeactivatedInstanceMergesBeforeOtherDeactivatedElements)
{
    CInstance* target = Make(105);
    CInstance* off = Make(105, INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_DEACTIVATED);
    CLayerManager::AddInstance(&room, target);
    CLayerManager::AddInstance(&room, off);
    CLayer* layer = LayerOf(target);
    auto* sprite = CLayerManager::AllocSpriteElement();
    CLayerManager::AddNewElement(&room, layer, sprite, false);
    CInstance* a = Make(100, INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_DEACTIVATED);
    CLayerManager::AddInstance(&room, a);
    a->depth = 105;
    CLayerManager::ApplyDepthChange(&room, a);
    EXPECT_EQ(Elements(layer), "i0 k4 i2 i1");
}

// The dynamic layer at depth 0 holds a and b, and it has to survive the removal of a and vanish
// with b. The designed layer stays when c leaves it empty. Taking an instance off a layer does not
// destroy it, so the list of destroyed ids stays empty.
TEST_F(LayerTest, RemovingTheLastElementRemovesOnlyDynamicLayers)
{
    CLayer* designed = CLayerManager::AddLayer(&room, 10, "designed");
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    CInstance* c = Make(0);
    c->layer = designed->id;
    for (CInstance* i : {a, b, c}) CLayerManager::AddInstance(&room, i);
    const int32_t dyn = a->layer;
    CLayerManager::RemoveInstance(&room, a);
    EXPECT_NE(CLayerManager::GetLayerFromID(&room, dyn), nullptr);
    EXPECT_FALSE(a->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(a->layer, -1);
    CLayerManager::RemoveInstance(&room, b);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, dyn), nullptr);
    CLayerManager::RemoveInstance(&room, c);
    EXPECT_EQ(Order(), "10");
    EXPECT_EQ(designed->elementCount, 0);
    EXPECT_TRUE(g_destroyed.empty());

    // An instance whose layer is gone only loses its on-layer flag.
    CInstance* d = Make(0);
    // The flag and an id that names no layer are set by hand. Removal must still reset both, or
    // the instance could not be placed on a layer again.
    d->SetFlag(INSTANCE_FLAG_ON_LAYER, true);
    d->layer = 999;
    CLayerManager::RemoveInstance(&room, d);
    EXPECT_FALSE(d->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(d->layer, -1);
}

// The third argument of RemoveElement decides whether a dynamic layer left empty goes too. The
// element is made at depth 7 with no layer there, so the call creates the dynamic layer that is
// under test.
TEST_F(LayerTest, RemoveElementByIdWithOrWithoutTheEmptyDynamicLayer)
{
    for (bool removeLayer : {false, true}) {
        CLayerManager::ClearRoomLayers(&room);
        auto* sprite = CLayerManager::AllocSpriteElement();
        const int32_t id = CLayerManager::AddNewElementAtDepth(&room, 7, sprite, false, true);
        const int32_t layerId = room.first->id;
        CLayerManager::RemoveElement(&room, id, removeLayer, false);
        EXPECT_EQ(CLayerManager::GetElementFromID(&room, id), nullptr);
        EXPECT_EQ(CLayerManager::GetLayerFromID(&room, layerId) == nullptr, removeLayer);
    }
    // An unknown id and a missing room are both accepted and change nothing.
    CLayerManager::RemoveElement(&room, 123456, true, true);  // unknown: nothing
    CLayerManager::RemoveElement(nullptr, 0, true, true);
}

// Removing a layer goes through its elements from the front and destroys each named instance.
// Since b was linked in front of a, b is destroyed first. Afterwards both lookup maps must be
// empty, or later searches would find freed elements.
TEST_F(LayerTest, RemovingALayerDestroysItsInstances)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 10, "doomed");
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    a->layer = b->layer = layer->id;
    CLayerManager::AddInstance(&room, a);
    CLayerManager::AddInstance(&room, b);
    CLayerManager::AddNewElement(&room, layer, CLayerManager::AllocTileElement(), false);
    // An element that names no instance to destroy.
    auto* keep = CLayerManager::AllocInstanceElement();
    // This id marks an element without an instance behind it, so it must not show up among the
    // destroyed ids.
    keep->instanceId = LAYER_INSTANCE_ID_NO_DESTROY;
    CLayerManager::AddNewElement(&room, layer, keep, false);
    const int32_t id = layer->id;
    CLayerManager::RemoveLayer(&room, id);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, id), nullptr);
    EXPECT_EQ(room.count, 0);
    EXPECT_EQ(g_destroyed, (std::vector<int32_t>{b->id, a->id}));
    EXPECT_FALSE(a->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(b->layer, -1);
    EXPECT_EQ(room.elementMap.count, 0);
    EXPECT_EQ(room.instanceElementMap.count, 0);
}

// A Destroy event that removes the layer being removed, or adds to it, leaves a consistent room.
TEST_F(LayerTest, RemovalStartedFromADestroyEventDoesNothing)
{
    // A lambda without captures can still use static locals, so the room and the layer id are
    // passed to the hook this way.
    static CLayerSet* s_room;
    static int32_t s_layer;
    s_room = &room;
    Layer_Hooks().destroyInstance = [](CInstance* inst) {
        g_destroyed.push_back(inst->id);
        // The layer is already being removed when this runs, so the nested call has to return at
        // once. If it went ahead, it would destroy the same instance again and unlink the layer
        // twice; the single recorded id shows that it did not.
        CLayerManager::RemoveLayer(s_room, s_layer);
    };
    CLayer* layer = CLayerManager::CreateDynamicLayer(&room, 3);
    s_layer = layer->id;
    CInstance* a = Make(3);
    CLayerManager::AddInstance(&room, a);
    EXPECT_EQ(LayerOf(a), layer);
    CLayerManager::RemoveLayer(&room, s_layer);
    EXPECT_EQ(g_destroyed.size(), 1u);
    EXPECT_EQ(room.count, 0);
}

// Elements other than instances go right behind the run of active instances at the front. Each new
// one takes that same spot, so the background added after the sprite stands before it: "i1 i0 k1
// k4 i2".
TEST_F(LayerTest, ElementsInsertAfterTheLeadingActiveInstances)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "L");
    CInstance* on1 = Make(0);
    CInstance* on2 = Make(0);
    CInstance* off = Make(0, INSTANCE_FLAG_IN_DEACTIVATED_LIST | INSTANCE_FLAG_DEACTIVATED);
    for (CInstance* i : {on1, on2, off}) {
        i->layer = layer->id;
        CLayerManager::AddInstance(&room, i);
    }
    EXPECT_EQ(Elements(layer), "i1 i0 i2");
    CLayerManager::AddNewElement(&room, layer, CLayerManager::AllocSpriteElement(), false);
    CLayerManager::AddNewElement(&room, layer, CLayerManager::AllocBackgroundElement(), false);
    EXPECT_EQ(Elements(layer), "i1 i0 k1 k4 i2");
    // An unbound instance element (room data waiting for its instance) goes to the front and
    // stops the leading run.
    auto* waiting = CLayerManager::AllocInstanceElement();
    // Nothing is bound to this element, so it does not count as an active instance. With it at the
    // front the leading run is empty, and the tile added next goes to the very front.
    waiting->instanceId = INSTANCE_ID_FIRST + 7;
    CLayerManager::AddNewElement(&room, layer, waiting, false);
    CLayerManager::AddNewElement(&room, layer, CLayerManager::AllocTileElement(), false);
    EXPECT_EQ(Elements(layer), "k7 i7 i1 i0 k1 k4 i2");

    // Activation changes move an instance's element to the front or the end.
    on2->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
    CLayerManager::ReorderInstanceElement(&room, on2);
    off->SetFlag(INSTANCE_FLAG_DEACTIVATED, false);
    CLayerManager::ReorderInstanceElement(&room, off);
    EXPECT_EQ(Elements(layer), "i2 k7 i7 i0 k1 k4 i1");
    EXPECT_EQ(layer->elementCount, 7);
}

// AddInstance first looks for an element that already carries the instance's id. It finds the
// waiting one, so neither a second element nor a dynamic layer at 40 is made, and the element
// keeps its id.
TEST_F(LayerTest, WaitingRoomDataElementIsReusedForItsInstance)
{
    CLayer* designed = CLayerManager::AddLayer(&room, 40, "placed");
    CLayerManager::AddNewElement(&room, designed, CLayerManager::AllocSpriteElement(), false);
    CInstance* a = Make(40);
    auto* waiting = CLayerManager::AllocInstanceElement();
    waiting->instanceId = a->id;
    const int32_t id = CLayerManager::AddNewElement(&room, designed, waiting, false);
    // The instance carries a depth only; it still joins the element waiting for it.
    CLayerManager::AddInstance(&room, a);
    EXPECT_EQ(room.count, 1);
    EXPECT_EQ(LayerOf(a), designed);
    EXPECT_EQ(waiting->instance, a);
    EXPECT_TRUE(waiting->runtimeReady);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, id), waiting);
    EXPECT_EQ(designed->elementCount, 2);
}

// The last argument of AddNewElement asks for run-time set-up. For an instance element that means
// finding the instance through the hook, taking it off its previous layer and binding it here. An
// instance has one element at a time, so the older one is removed.
TEST_F(LayerTest, RuntimeSetUpBindsAnInstanceAndDropsItsOlderElement)
{
    CLayer* from = CLayerManager::AddLayer(&room, 1, "from");
    CLayer* to = CLayerManager::AddLayer(&room, 2, "to");
    CInstance* a = Make(0);
    a->layer = from->id;
    CLayerManager::AddInstance(&room, a);
    // Only the id is kept, since the set-up below removes the old element and its record returns
    // to the pool.
    const int32_t oldElement = from->firstElement->id;
    auto* e = CLayerManager::AllocInstanceElement();
    e->instanceId = a->id;
    CLayerManager::AddNewElement(&room, to, e, true);
    EXPECT_TRUE(e->runtimeReady);
    EXPECT_EQ(LayerOf(a), to);
    EXPECT_EQ(from->elementCount, 0);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, oldElement), nullptr);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, a->id), to->id);

    // No instance of that id: the element stays unbound and not set up.
    auto* orphan = CLayerManager::AllocInstanceElement();
    // FindInstance knows no instance 999 and returns null. The element stays linked to the layer,
    // still waiting, and not marked as ready.
    orphan->instanceId = 999;
    CLayerManager::AddNewElement(&room, to, orphan, true);
    EXPECT_FALSE(orphan->runtimeReady);
    EXPECT_EQ(orphan->instance, nullptr);
}

// Without the createSequenceInstance hook the set-up fails, but the element stays on its layer
// with runtimeReady false, so InitElementRuntime can simply be called again later.
TEST_F(LayerTest, SequenceSetUpFailureIsReportedAndRetried)
{
    ConsoleCapture console(OutputConsole);
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    auto* seq = CLayerManager::AllocSequenceElement();
    CLayerManager::AddNewElement(&room, layer, seq, true);
    EXPECT_FALSE(seq->runtimeReady);
    EXPECT_EQ(console.text(), "Couldn't create new sequence instance for layer element\n");
    Layer_Hooks().createSequenceInstance = [](CLayerSequenceElement*) { return 3; };
    CLayerManager::InitElementRuntime(&room, layer, seq);
    EXPECT_TRUE(seq->runtimeReady);
    EXPECT_EQ(seq->instanceIndex, 3);
    // The room lists its sequence elements by id once they are set up. Removal has to take the id
    // out again, or the list would name an element that is gone.
    EXPECT_EQ(room.sequenceElementIds, std::vector<int32_t>{seq->id});
    CLayerManager::RemoveElement(&room, seq->id, false, false);
    EXPECT_TRUE(room.sequenceElementIds.empty());
}

TEST_F(LayerTest, ElementIdsGrowAndLookupsForgetRemovedElements)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(CLayerManager::AddNewElement(&room, layer, CLayerManager::AllocTileElement(), false));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
    CLayer* found = nullptr;
    // This lookup makes element 1 the remembered last hit. Removing it next checks that the
    // shortcut is cleared as well as the map; otherwise the second lookup would return a freed
    // record.
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, 1, &found)->id, 1);  // now the last hit
    EXPECT_EQ(found, layer);
    CLayerManager::RemoveElement(&room, 1, true, false);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, 1), nullptr);
    EXPECT_EQ(CLayerManager::AddNewElement(&room, layer, CLayerManager::AllocTileElement(), false), 3);  // never reused
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, 1), nullptr);

    // Across rooms the counter goes on.
    CLayerSet other;
    // The other room's first element gets id 4, because the counter is shared. Ids are thus unique
    // across rooms, while a lookup still covers one room: id 4 is not found in the first.
    CLayer* o = CLayerManager::AddLayer(&other, 0, nullptr);
    EXPECT_EQ(CLayerManager::AddNewElement(&other, o, CLayerManager::AllocSpriteElement(), false), 4);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, 4), nullptr);
    CLayerElement* loose = CLayerManager::AllocSpriteElement();
    // Without a room the element is not linked and -1 comes back, so the caller still holds the
    // record and has to return it to the pool.
    EXPECT_EQ(CLayerManager::AddNewElement(nullptr, o, loose, false), -1);
    CLayerManager::FreeElement(nullptr, o, loose, false);  // not linked: only back to its pool
    EXPECT_EQ(o->elementCount, 1);
}

TEST_F(LayerTest, AddAtDepthTakesTheFirstMatchingLayer)
{
    CLayer* designed = CLayerManager::AddLayer(&room, 20, "designed");
    // The last argument decides what counts as a match. With false the first layer of that depth
    // is used, designed or not, and without one the call returns -1. With true a designed layer is
    // passed over and a dynamic one is made when needed.
    EXPECT_EQ(CLayerManager::AddNewElementAtDepth(&room, 30, CLayerManager::AllocSpriteElement(), false, false), -1);
    EXPECT_EQ(room.count, 1);
    CLayerManager::AddNewElementAtDepth(&room, 20, CLayerManager::AllocSpriteElement(), false, false);
    EXPECT_EQ(designed->elementCount, 1);
    CLayerManager::AddNewElementAtDepth(&room, 20, CLayerManager::AllocSpriteElement(), false, true);
    CLayerManager::AddNewElementAtDepth(&room, 20, CLayerManager::AllocSpriteElement(), false, true);
    EXPECT_EQ(Order(), "20 20D");
    // The first of the two calls made the dynamic layer and the second found it, so both sprites
    // share it.
    EXPECT_EQ(room.last->elementCount, 2);
}

// The instance sits on its own dynamic layer at 5, not on the named one. The mismatch is printed,
// and neither the flag nor the layer that really holds the element is touched.
TEST_F(LayerTest, RemoveFromTheWrongLayerReportsAndChangesNothing)
{
    ConsoleCapture console(OutputConsole);
    CLayer* other = CLayerManager::AddLayer(&room, 0, "other");
    CInstance* a = Make(5);
    CLayerManager::AddInstance(&room, a);
    CLayerManager::RemoveInstanceFromLayer(&room, other, a);
    EXPECT_EQ(console.text(), "Layer system integrity compromised, instance 100000 not on layer " + std::to_string(other->id) + "\n");
    EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(LayerOf(a)->elementCount, 1);
}

TEST_F(LayerTest, UnusualDepthsMapToLayerDepthsSafely)
{
    struct Case {
        float depth;
        int32_t layerDepth;
    } cases[] = {{-0.9f, 0}, {-1.5f, -1}, {NAN, 0}, {1e20f, 2147483647}, {-1e20f, -2147483647 - 1}};
    for (const Case& c : cases) {
        CLayerManager::ClearRoomLayers(&room);
        CInstance* a = Make(c.depth);
        CLayerManager::AddInstance(&room, a);
        EXPECT_EQ(LayerOf(a)->depth, c.layerDepth) << c.depth;
    }
}

TEST_F(LayerTest, PoolsGrowByDoublingAndReuseTheLastReturnedRecord)
{
    CLayerManager::Init();
    std::vector<CLayerInstanceElement*> taken;
    while (CLayerManager::PoolStats(LAYER_ELEMENT_INSTANCE).freeCount > 0) taken.push_back(CLayerManager::AllocInstanceElement());
    // The loop before this has emptied the pool, so the next Alloc must grow it. It adds growCount
    // records, hands one out and doubles growCount for the next time, which leaves grow - 1 free.
    const int32_t grow = CLayerManager::PoolStats(LAYER_ELEMENT_INSTANCE).growCount;
    EXPECT_GE(grow, 256);
    taken.push_back(CLayerManager::AllocInstanceElement());
    EXPECT_EQ(CLayerManager::PoolStats(LAYER_ELEMENT_INSTANCE).freeCount, grow - 1);
    EXPECT_EQ(CLayerManager::PoolStats(LAYER_ELEMENT_INSTANCE).growCount, grow * 2);
    // Returned records come back reset, last returned first.
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    CLayerInstanceElement* e = taken.back();
    taken.pop_back();
    // A value is written before the record goes back, so that the -1 read from it later proves the
    // reset and is not just left over from the first allocation.
    e->instanceId = 77;
    CLayerManager::AddNewElement(&room, layer, e, false);
    CLayerManager::RemoveElement(&room, e->id, false, false);
    CLayerInstanceElement* again = CLayerManager::AllocInstanceElement();
    EXPECT_EQ(again, e);
    EXPECT_EQ(again->instanceId, -1);
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(again->layer, nullptr);
    EXPECT_EQ(again->kind, LAYER_ELEMENT_INSTANCE);
    taken.push_back(again);
    // Each record taken above goes back to its pool by being linked and freed, so the test keeps
    // none of them.
    for (CLayerInstanceElement* t : taken) {
        CLayerManager::AddNewElement(&room, layer, t, false);
        CLayerManager::FreeElement(&room, layer, t, false);
    }
}

// Each cell holds row * 100 + column + 1, so its value tells where it came from and 0 can only
// mean a new cell. Going from 10 x 10 to 5 x 20 keeps columns 0 to 4 of rows 0 to 9, moved to the
// new row width, and clears rows 10 to 19.
TEST_F(LayerTest, TilemapResizeKeepsTheOverlap)
{
    std::vector<TileWord> data(100);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) data[static_cast<size_t>(r * 10 + c)] = static_cast<TileWord>(r * 100 + c + 1);
    CLayerTilemapElement tm;
    tm.width = tm.height = 10;
    // The cells belong to the vector, so Resize may copy from them but not free them. Afterwards
    // cellsOwned is true, because the element has a buffer of its own.
    tm.cells = data.data();  // as if in the game data: never freed
    tm.Resize(5, 20);
    ASSERT_EQ(tm.width, 5);
    ASSERT_EQ(tm.height, 20);
    EXPECT_TRUE(tm.cellsOwned);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(tm.cells[r * 5 + c], r < 10 ? static_cast<TileWord>(r * 100 + c + 1) : 0u) << r << "," << c;
    // A size of 0 is raised to 1, so there is still a cell, and the top left value survives.
    // Asking for the size the map already has keeps the very same buffer.
    tm.Resize(0, 0);
    EXPECT_EQ(tm.width, 1);
    EXPECT_EQ(tm.height, 1);
    EXPECT_EQ(tm.cells[0], 1u);
    TileWord* same = tm.cells;
    tm.Resize(1, 1);
    EXPECT_EQ(tm.cells, same);
    // Freed with the element.
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    CLayerTilemapElement* e = CLayerManager::AllocTilemapElement();
    *e = tm;
    CLayerManager::AddNewElement(&room, layer, e, false);
    CLayerManager::FreeElement(&room, layer, e, false);
    // Mirror, flip and rotate bits do not make a cell count as filled; only the tile index does,
    // as the last line shows with index 1.
    EXPECT_TRUE(Tile_IsEmpty(0));
    EXPECT_TRUE(Tile_IsEmpty(TILE_MIRROR | TILE_FLIP | TILE_ROTATE));
    EXPECT_FALSE(Tile_IsEmpty(TILE_FLIP | 1));
}

TEST_F(LayerTest, TileListBlocksHoldThirtyTwoTilesEach)
{
    std::vector<RoomTileRecord> records(40);
    for (int i = 0; i < 40; ++i) records[static_cast<size_t>(i)] = RoomTileRecord{i, 2 * i, 3, 0, 0, 16, 16, 5, i, 1, 1, 0x80FF0000u};
    // The list is a header followed by room for 40 pointers. It comes from MemoryManager_Alloc
    // because the element takes it over and frees it; the records it points to stay with the
    // vector.
    auto* list =
        static_cast<RoomTileList*>(MemoryManager_Alloc(sizeof(RoomTileList) + 40 * sizeof(RoomTileRecord*), __FILE__, __LINE__, true));
    list->count = 40;
    for (int i = 0; i < 40; ++i) list->tiles[i] = &records[static_cast<size_t>(i)];
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    CLayerTileListElement* e = CLayerManager::AllocTileListElement();
    e->source = list;
    CLayerManager::AddNewElement(&room, layer, e, true);
    // 40 tiles need two blocks, 32 in the first and 8 in the last. Entry 1 of the last block is
    // therefore record 33, with x = 33 and y = 66.
    ASSERT_EQ(e->blockCount, 2);
    EXPECT_EQ(e->tileCount, 40);
    EXPECT_EQ(e->firstBlock->used, 32);
    EXPECT_EQ(e->lastBlock->used, 8);
    const RoomTile& t = e->lastBlock->tiles[1];
    EXPECT_EQ(t.x, 33.0f);
    EXPECT_EQ(t.y, 66.0f);
    // The record's colour 0x80FF0000 is split: the low 24 bits become the blend colour and the top
    // byte the alpha, 0x80 = 128 out of 255.
    EXPECT_EQ(t.blend, 0xFF0000u);
    EXPECT_NEAR(t.alpha, 128.0f / 255.0f, 1e-6);
    EXPECT_TRUE(t.visible);
    // Index -1 asks for the pool of tile blocks. Freeing the element must return both of its
    // blocks there.
    const int32_t freeBlocks = CLayerManager::PoolStats(-1).freeCount;
    CLayerManager::FreeElement(&room, layer, e, false);  // frees the source list too
    EXPECT_EQ(CLayerManager::PoolStats(-1).freeCount, freeBlocks + 2);
}

// A copy needs its own name, parameter array and value buffers, since the original and the copy
// are freed separately. Comparing the pointers as well as the contents shows that nothing is
// shared.
TEST_F(LayerTest, EffectInfoCopiesDeeply)
{
    LayerEffectInfo info;
    info.effectName = static_cast<char*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true));
    std::strcpy(info.effectName, "_blur");
    info.paramCount = 1;
    info.params = new LayerEffectParam[1];
    info.params[0].kind = 1;
    info.params[0].count = 2;
    auto* values = static_cast<float*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true));
    values[0] = 0.5f;
    values[1] = 2;
    info.params[0].values = values;
    info.affectsSingleLayer = false;
    LayerEffectInfo* copy = LayerEffectInfo::Copy(&info);
    EXPECT_STREQ(copy->effectName, "_blur");
    EXPECT_NE(copy->effectName, info.effectName);
    EXPECT_NE(copy->params[0].values, info.params[0].values);
    EXPECT_EQ(static_cast<float*>(copy->params[0].values)[1], 2.0f);
    EXPECT_FALSE(copy->affectsSingleLayer);
    // A layer owns its initial effect and frees it with itself.
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    layer->initialEffect = copy;
    CLayerManager::RemoveLayer(&room, layer->id);
    // The layer has already freed the copy it was given. The original is still the test's to free,
    // piece by piece, each with the counterpart of the call that allocated it.
    MemoryManager_Free(values);
    MemoryManager_Free(info.effectName);
    delete[] info.params;
}

TEST_F(LayerTest, MovingAnElementKeepsTheOldLayerAndTheInstanceDepth)
{
    CLayer* target = CLayerManager::AddLayer(&room, 30, "target");
    CLayerManager::AddNewElement(&room, target, CLayerManager::AllocSpriteElement(), false);
    CInstance* a = Make(12.5f);
    CLayerManager::AddInstance(&room, a);
    CLayer* dyn = LayerOf(a);
    CLayerElement* e = dyn->firstElement;
    // Joining the dynamic layer set the depth to that layer's 12. The fraction is put back so that
    // the check below can tell whether the move touches the depth.
    a->depth = 12.5f;
    CLayerManager::MoveElementToLayer(&room, e, target);
    // The element keeps its id and record and is only relinked. As its instance is active it goes
    // to the front of the target, ahead of the sprite, and the instance gets the new layer id.
    EXPECT_EQ(Elements(target), "i0 k4");
    EXPECT_EQ(a->layer, target->id);
    EXPECT_EQ(a->depth, 12.5f);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, dyn->id), dyn);  // stays, though dynamic and empty
    EXPECT_EQ(dyn->elementCount, 0);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, e->id), e);
    CLayerManager::MoveElementToLayer(&room, e, target);  // onto its own layer: nothing
    EXPECT_EQ(target->elementCount, 2);
    // A deactivated instance's element goes to the end.
    CInstance* b = Make(30, INSTANCE_FLAG_DEACTIVATED);
    CLayerManager::AddInstance(&room, b);
    CLayerManager::MoveElementToLayer(&room, CLayerManager::GetElementFromID(&room, LayerOf(b)->firstElement->id), target);
    EXPECT_EQ(Elements(target), "i0 k4 i1");
}

// A template as the room data gives it: a layer of placed instances 3, 1, 2 (in record order) and
// an asset layer with a sprite and a tilemap whose cells live in the game data.
TEST_F(LayerTest, RunTimeRoomCopiesTheTemplateAndStartsInRecordOrder)
{
    // Static storage stands in for the game data: the name and the cells outlive the layers and
    // are not theirs to free.
    static const char kInstances[] = "Instances";
    static TileWord cells[4] = {1, 2, 3, 4};
    CLayerSet templ;
    CLayer* placed = CLayerManager::AllocLayer();
    placed->id = 7;
    placed->depth = 100;
    placed->name = kInstances;
    for (int n : {3, 1, 2}) {
        auto* e = CLayerManager::AllocInstanceElement();
        e->id = CLayerManager::NextElementID();
        e->instanceId = INSTANCE_ID_FIRST + n;
        // Inserting at the front leaves the template list reversed, as i2 i1 i3. Copying to a
        // run-time room turns the order round again, so the copy reads i3 i1 i2, the record order.
        CLayerManager::InsertElement(&templ, placed, e, false);
    }
    CLayerManager::LinkLayer(&templ, placed);
    CLayer* assets = CLayerManager::AddLayer(&templ, -50, "Assets");
    auto* sprite = CLayerManager::AllocSpriteElement();
    sprite->imageIndex = 2;
    CLayerManager::AddNewElement(&templ, assets, sprite, false);
    auto* tilemap = CLayerManager::AllocTilemapElement();
    tilemap->width = tilemap->height = 2;
    tilemap->cells = cells;
    CLayerManager::AddNewElement(&templ, assets, tilemap, false);

    for (int n = 0; n < 4; ++n) Make(100);  // instances 0 .. 3
    CInstance* extra = Make(-7);            // made by no placement
    CInstance* off = g_instances[1];
    off->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);

    // The second visit shows that nothing is left of the first: the dynamic layers are gone after
    // the new copy, the changed tilemap cell is back, and the instances can be bound again because
    // EndRoomLayers released them.
    for (int visit = 0; visit < 2; ++visit) {
        CLayerManager::CopyRoomLayers(&room, &templ);
        EXPECT_EQ(Order(), "-50 100");
        EXPECT_EQ(room.last->id, 7);
        EXPECT_EQ(room.last->name, kInstances);     // shared with the game data
        EXPECT_NE(room.first->name, assets->name);  // own copy of an own name
        EXPECT_STREQ(room.first->name, "Assets");
        EXPECT_EQ(Elements(room.last), "i3 i1 i2");
        EXPECT_EQ(Elements(room.first), "k4 k5");
        CLayerElement* copiedSprite = CLayerManager::GetElementFromID(&room, sprite->id);
        ASSERT_NE(copiedSprite, nullptr);
        EXPECT_NE(copiedSprite, sprite);
        EXPECT_EQ(static_cast<CLayerSpriteElement*>(copiedSprite)->sequenceHead, 2.0f);
        auto* copiedMap = static_cast<CLayerTilemapElement*>(CLayerManager::GetElementFromID(&room, tilemap->id));
        ASSERT_NE(copiedMap, nullptr);
        // The run-time tilemap has cells of its own. Writing to them must not reach the shared
        // data, or the change would still be there on the next visit.
        EXPECT_NE(copiedMap->cells, cells);
        copiedMap->cells[0] = 99;  // the next copy starts from the room data again
        EXPECT_EQ(cells[0], 1u);

        // Starting binds the waiting elements to their instances and then places the instances no
        // element names by depth. Instance 0 and the extra one get dynamic layers, at 100 and -7.
        CLayerManager::StartRoomLayers(&room, g_instances);
        CLayer* placedCopy = CLayerManager::GetLayerFromID(&room, 7);
        EXPECT_EQ(Elements(placedCopy), "i3 i2 i1");  // the deactivated instance's element at the end
        EXPECT_EQ(g_instances[3]->layer, 7);
        EXPECT_EQ(LayerOf(extra)->depth, -7);
        EXPECT_TRUE(LayerOf(extra)->dynamic);
        EXPECT_TRUE(LayerOf(g_instances[0])->dynamic);  // not placed: a dynamic layer of its depth
        EXPECT_EQ(Order(), "-50 -7D 100 100D");

        // Ending the room unbinds the instances but leaves the elements linked, so the placed
        // layer can still be read here. Clearing the on-layer flag is what lets an instance be
        // placed again.
        CLayerManager::EndRoomLayers(&room);
        EXPECT_FALSE(g_instances[3]->HasFlag(INSTANCE_FLAG_ON_LAYER));
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(placedCopy->firstElement)->instance, nullptr);
        EXPECT_FALSE(placedCopy->firstElement->runtimeReady);
    }
    CLayerManager::ClearRoomLayers(&room);
}

// Index -1 means the current room. Index 3 finds a template, and 5 finds none and falls back to
// the current room instead of returning null.
TEST_F(LayerTest, TargetRoomIsTheCurrentRoomUnlessATemplateIsNamed)
{
    static CLayerSet* s_current;
    static CLayerSet* s_template;
    CLayerSet templ;
    s_current = &room;
    s_template = &templ;
    Layer_Hooks().currentRoomLayers = [] { return s_current; };
    Layer_Hooks().templateRoomLayers = [](int32_t index) { return index == 3 ? s_template : nullptr; };
    struct Case {
        int32_t index;
        CLayerSet* expected;
    } cases[] = {{-1, &room}, {3, &templ}, {5, &room}};
    for (const Case& c : cases) {
        CLayerManager::SetTargetRoomIndex(c.index);
        EXPECT_EQ(CLayerManager::GetTargetRoomIndex(), c.index);
        EXPECT_EQ(CLayerManager::GetTargetRoom(), c.expected) << c.index;
    }
    // The target index is global to the manager, so it goes back to -1 for later tests. With no
    // hook for the current room there is nothing to return but null.
    CLayerManager::SetTargetRoomIndex(-1);
    Layer_Hooks().currentRoomLayers = nullptr;
    EXPECT_EQ(CLayerManager::GetTargetRoom(), nullptr);
}

// ---- layer lists of room records -------------------------------------------------------------------

// A file holding one layer list, written by the game data writer.
class LayerListFile {
public:
    explicit LayerListFile(const std::vector<gamedata::RoomLayerRecord>& layers)
    {
        gamedata::Writer w;
        gamedata::Label list = gamedata::WriteRoomLayers(w.AddChunk("ROOM"), layers);
        bytes = w.Bytes();
        listOffset = w.OffsetOf(list);
    }
    bool Load(CLayerSet* room)
    {
        // The image reads from this object's bytes without copying them, and loaded names and
        // tilemap cells point into them. The file object must therefore outlive the layers loaded
        // from it, and patches have to be written before loading.
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        return CLayerManager::LoadRoomLayers(room, image->Cursor(listOffset, "ROOM"));
    }
    bool InFile(const void* p) const { return p >= bytes.data() && p < bytes.data() + bytes.size(); }
    uint32_t Word(uint32_t offset) const
    {
        // Copying through memcpy works at any offset, without needing the word to be aligned.
        uint32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    void SetWord(uint32_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }
    // File offset of layer record i.
    uint32_t Record(uint32_t i) const { return Word(listOffset + 4 + 4 * i); }

    // Declared before the image, the bytes are destroyed after it, so the image never refers to
    // freed memory.
    std::vector<uint8_t> bytes;
    uint32_t listOffset = 0;
    std::unique_ptr<GameFileImage> image;
};

// The records are given out of order on purpose, and the layers come out sorted by depth: -10,
// 100, 150, 150, 200. The two at 150 keep their order in the file. The tiles layer without a
// tileset still becomes a layer, but gets no tilemap element.
TEST_F(LayerTest, RoomDataLayersLoadInDepthOrderWithTheirElements)
{
    gamedata::RoomLayerRecord placed;
    placed.name = "Instances";
    placed.id = 250;
    placed.depth = 100;
    placed.instances = {INSTANCE_ID_FIRST + 3, INSTANCE_ID_FIRST + 1, INSTANCE_ID_FIRST + 2};
    gamedata::RoomLayerRecord assets;
    assets.name = "Assets";
    assets.id = 5;
    assets.type = 3;
    assets.depth = -10;
    assets.tiles = {gamedata::LayerTileRecord{}};
    assets.tiles[0].x = 48;
    assets.tiles[0].colour = 0x80FF0000;
    assets.sprites = {gamedata::LayerSpriteRecord{}, gamedata::LayerSpriteRecord{}};
    assets.sprites[0].name = "tree";
    assets.sprites[0].imageIndex = 3;
    assets.sequences = {gamedata::LayerSequenceRecord{}};
    assets.particles = {gamedata::LayerParticleRecord{}};
    assets.particles[0].system = 4;
    gamedata::RoomLayerRecord background;
    background.name = "Backgrounds";
    background.id = 7;
    background.type = 1;
    background.depth = 200;
    background.bgSprite = 9;
    background.bgColour = 0x33123456;
    gamedata::RoomLayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 8;
    tiles.type = 4;
    tiles.depth = 150;
    tiles.tileset = 0;
    tiles.width = 3;
    tiles.height = 2;
    tiles.cells = {1, 2, 3, 4, 5, 6};
    gamedata::RoomLayerRecord noTiles = tiles;
    noTiles.id = 9;
    noTiles.tileset = -1;
    LayerListFile file({placed, assets, background, tiles, noTiles});
    CLayerSet templ;
    ASSERT_TRUE(file.Load(&templ));

    EXPECT_EQ(templ.count, 5);
    std::vector<int32_t> ids;
    for (CLayer* l = templ.first; l; l = l->next) ids.push_back(l->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 250, 8, 9, 7}));
    CLayer* placedLayer = CLayerManager::GetLayerFromID(&templ, 250);
    EXPECT_STREQ(placedLayer->name, "Instances");
    EXPECT_TRUE(file.InFile(placedLayer->name));  // in the game data, not copied
    EXPECT_FALSE(placedLayer->nameOwned);
    EXPECT_EQ(Elements(placedLayer), "i2 i1 i3");  // each made at the front
    // Tiles, sprites, sequences and particles are read in that order and each is linked at the
    // front. The tile, read first, is therefore last, and the first sprite record stands directly
    // before it.
    EXPECT_EQ(Elements(CLayerManager::GetLayerFromID(&templ, 5)), "k6 k8 k4 k4 k7");
    EXPECT_EQ(CLayerManager::GetLayerFromID(&templ, 9)->elementCount, 0);

    auto* tile = static_cast<CLayerTileElement*>(CLayerManager::GetLayerFromID(&templ, 5)->lastElement);
    EXPECT_EQ(tile->x, 48.0f);
    EXPECT_EQ(tile->blend, 0xFF0000u);
    EXPECT_NEAR(tile->alpha, 128.0f / 255.0f, 1e-6);
    EXPECT_TRUE(tile->visible);
    auto* tree = static_cast<CLayerSpriteElement*>(tile->prev);  // the first sprite record
    EXPECT_STREQ(tree->name, "tree");
    EXPECT_EQ(tree->sequenceHead, 3.0f);
    EXPECT_EQ(static_cast<CLayerParticleElement*>(CLayerManager::GetLayerFromID(&templ, 5)->firstElement)->assetIndex, 4);
    auto* bg = static_cast<CLayerBackgroundElement*>(CLayerManager::GetLayerFromID(&templ, 7)->firstElement);
    EXPECT_EQ(bg->name, CLayerManager::GetLayerFromID(&templ, 7)->name);
    EXPECT_EQ(bg->background->spriteIndex, 9);
    // The colour 0x33123456 splits into blend 0x123456 and alpha 0x33, which is 51 of 255 or 0.2.
    EXPECT_EQ(bg->background->blend, 0x123456u);
    EXPECT_NEAR(bg->background->alpha, 0x33 / 255.0f, 1e-6);
    auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::GetLayerFromID(&templ, 8)->firstElement);
    EXPECT_TRUE(file.InFile(map->cells));
    EXPECT_FALSE(map->cellsOwned);
    EXPECT_EQ(map->cells[5], 6u);

    // Run-time layer ids continue after the largest id of the room data.
    EXPECT_EQ(CLayerManager::AddLayer(&room, 0, nullptr)->id, 251);
    // A run-time copy holds the elements in record order.
    CLayerManager::CopyRoomLayers(&room, &templ);
    EXPECT_EQ(Elements(CLayerManager::GetLayerFromID(&room, 250)), "i3 i1 i2");
    EXPECT_EQ(Elements(CLayerManager::GetLayerFromID(&room, 5)), "k7 k4 k4 k8 k6");
    CLayerManager::ClearRoomLayers(&room);
    CLayerManager::ClearRoomLayers(&templ);  // the names and cells stay with the file
}

// A property is a type, a name and a text value. Neighbouring properties of one name merge into a
// single parameter, so the two g_Amount entries become one with the values 0.5 and 2. A colour
// becomes four floats, with FF read as 1 and 00 as 0, and a text that is no colour gives four
// zeros.
TEST_F(LayerTest, RoomDataEffectParameters)
{
    using P = gamedata::LayerEffectPropertyRecord;
    gamedata::RoomLayerRecord layer;
    layer.type = 2;
    layer.instances = {INSTANCE_ID_FIRST};
    layer.effect = "_filter_tint";
    layer.properties = {
        P{0, "g_Amount", "0.5"},        P{0, "g_Amount", "2"},  // one parameter, two values
        P{2, "g_Texture", "noise.png"},                         // a file: dropped
        P{1, "g_Tint", "#FF0000FF"},    P{1, "g_Dark", "red"}, P{2, "g_Sampler", "sampler_a"}, P{0, "g_Missing", ""},
    };
    gamedata::RoomLayerRecord effectLayer = layer;
    // The same effect on a layer of type 6 is not limited to a single layer, while on the instance
    // layer it is.
    effectLayer.type = 6;
    effectLayer.id = 1;
    gamedata::RoomLayerRecord without;  // properties without an effect are skipped over
    without.id = 2;
    without.properties = layer.properties;
    // The instance list is read after the properties. Finding instance 4 on this layer shows that
    // the skipped properties were stepped over by exactly their length.
    without.instances = {INSTANCE_ID_FIRST + 4};
    LayerListFile file({layer, effectLayer, without});
    CLayerSet templ;
    ASSERT_TRUE(file.Load(&templ));
    CLayer* l = CLayerManager::GetLayerFromID(&templ, 0);
    ASSERT_NE(l->initialEffect, nullptr);
    const LayerEffectInfo& info = *l->initialEffect;
    EXPECT_STREQ(info.effectName, "_filter_tint");
    EXPECT_TRUE(info.affectsSingleLayer);
    ASSERT_EQ(info.paramCount, 4);
    struct Expect {
        const char* name;
        int32_t kind;
        std::vector<float> floats;
    } expected[] = {{"g_Amount", 1, {0.5f, 2}}, {"g_Tint", 1, {1, 0, 0, 1}}, {"g_Dark", 1, {0, 0, 0, 0}}, {"g_Sampler", 4, {}}};
    for (int i = 0; i < 4; ++i) {
        const LayerEffectParam& p = info.params[i];
        EXPECT_STREQ(p.name, expected[i].name);
        EXPECT_EQ(p.kind, expected[i].kind) << p.name;
        // Kind 1 keeps its values as floats. The sampler is of kind 4 and keeps an array of string
        // pointers, which is checked separately below.
        if (p.kind == 1) {
            EXPECT_EQ(std::vector<float>(static_cast<float*>(p.values), static_cast<float*>(p.values) + p.count), expected[i].floats)
                << p.name;
        }
    }
    EXPECT_EQ(info.params[3].count, 1);
    EXPECT_STREQ(static_cast<char**>(info.params[3].values)[0], "sampler_a");
    EXPECT_EQ(Elements(l), "i0");
    EXPECT_FALSE(CLayerManager::GetLayerFromID(&templ, 1)->initialEffect->affectsSingleLayer);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&templ, 2)->initialEffect, nullptr);
    EXPECT_EQ(Elements(CLayerManager::GetLayerFromID(&templ, 2)), "i4");
}

// Each case damages one word of the first record. Loading must return false with a message and go
// no further, so the layer of the second record, id 1, must not exist.
TEST_F(LayerTest, BadLayerListsFailWithAMessage)
{
    gamedata::RoomLayerRecord tiles;
    tiles.type = 4;
    tiles.tileset = 0;
    tiles.width = tiles.height = 2;
    tiles.cells = {1, 2, 3, 4};
    gamedata::RoomLayerRecord placed;
    placed.id = 1;
    placed.instances = {INSTANCE_ID_FIRST};
    struct Case {
        const char* what;
        uint32_t word;  // word of record 0 to patch
        uint32_t value;
    } cases[] = {
        {"tilemap larger than the file", 14, 100000},
        {"negative tilemap size", 13, 0xFFFFFFFF},
        {"property count beyond the file", 11, 0x7FFFFFFF},
        {"effect name past the end", 10, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        LayerListFile file({tiles, placed});
        // Words are 4 bytes, so word 14 of a record lies 56 bytes after its start.
        file.SetWord(file.Record(0) + 4 * c.word, c.value);
        CLayerSet templ;
        EXPECT_FALSE(file.Load(&templ)) << c.what;
        EXPECT_NE(file.image->Error().find("Bad data file"), std::string::npos) << c.what << ": " << file.image->Error();
        EXPECT_EQ(CLayerManager::GetLayerFromID(&templ, 1), nullptr) << c.what;  // reading stopped
    }
    LayerListFile counted({placed});
    // Four times this count is 2 to the power of 32, which is 0 in 32-bit arithmetic. A size check
    // multiplied out in 32 bits would let it through.
    counted.SetWord(counted.Record(0) + 4 * 12, 0x40000000);  // instance count
    CLayerSet templ;
    EXPECT_FALSE(counted.Load(&templ));
    LayerListFile zero({placed});
    // The word after the count is the offset of record 0, so this leaves the list with one entry
    // that points to no record.
    zero.SetWord(zero.listOffset + 4, 0);
    EXPECT_FALSE(zero.Load(&templ));
    EXPECT_EQ(templ.count, 1);  // the layer of the broken record stays, empty
    EXPECT_EQ(CLayerManager::LoadRoomLayers(nullptr, GameFileCursor()), false);
}

// ---- script values -------------------------------------------------------------------------------

RValue ObjectValue(QZObjectBase* obj)
{
    // The value is filled in by hand and does not root the object. The object lives only as long
    // as something the collector knows about refers to it.
    RValue v;
    v.obj = obj;
    v.flags = 0;
    v.kind = KIND_OBJECT;
    return v;
}

// Numbers are accepted by type, and a negative one simply means no script, so it is neither
// runnable nor reported. Anything that is neither a number nor a script function is reported,
// under the name of the setter that was called, and is not runnable.
TEST(LayerScriptTest, RunnableScriptsAndInvalidReferences)
{
    ErrorScope errors(false);
    auto* method = new CScriptRef();
    auto* plain = new CWeakRef();  // an object that is no script function
    struct Case {
        const char* what;
        RValue value;
        bool runnable;
        bool reported;
    } cases[] = {
        {"real 0", Value::Real(0).v, true, false},         {"real -1", Value::Real(-1).v, false, false},
        {"int32 5", Value::Int32(5).v, true, false},       {"int64 -2", Value::Int64(-2).v, false, false},
        {"bool true", Value::Bool(true).v, true, false},   {"method", ObjectValue(method), true, false},
        {"other object", ObjectValue(plain), false, true}, {"undefined", Value::Undefined().v, false, true},
    };
    for (const Case& c : cases) {
        CLayer* layer = CLayerManager::AddLayer(nullptr, 0, nullptr);
        layer->SetBeginScript(c.value);
        EXPECT_EQ(errors.Take().find("layer_script_begin :: invalid script reference") != std::string::npos, c.reported) << c.what;
        layer->SetEndScript(c.value);
        EXPECT_EQ(errors.Take().find("layer_script_end :: invalid script reference") != std::string::npos, c.reported) << c.what;
        EXPECT_EQ(layer->HasBeginScript(), c.runnable) << c.what;
        EXPECT_EQ(layer->HasEndScript(), c.runnable) << c.what;
        EXPECT_EQ(layer->beginScript.kind, c.value.kind) << c.what;  // stored even when reported
        // The proxy is made for any object value, even one that was reported, because the layer
        // stores the value either way and the collector has to know about it.
        EXPECT_EQ(layer->gcProxy != nullptr, RValue_GetKind(&c.value) == KIND_OBJECT) << c.what;
        CLayerManager::ReleaseLayer(layer);
    }
    {
        // A string is refused even when it looks like a script name. The named Value keeps the
        // text alive while the layer uses it.
        Value text = Value::Str("scr_draw");
        CLayer* layer = CLayerManager::AddLayer(nullptr, 0, nullptr);
        layer->SetBeginScript(text.v);
        EXPECT_NE(errors.Take().find("layer_script_begin :: invalid script reference"), std::string::npos);
        EXPECT_FALSE(layer->HasBeginScript());
        CLayerManager::ReleaseLayer(layer);
    }
    // The method and the plain object are used in several cases without a root of their own, so
    // the full collection waits until the last case is over.
    GC_FullCollect();
}

// The collector does not see layers, so the layer's values are reached through a rooted proxy
// object. The weak reference shows the effect: its target stays while the proxy leads to the
// method and turns null at the first collection after that ends.
TEST(LayerScriptTest, ProxyKeepsLayerValuesAliveUntilTheLayerGoes)
{
    CLayerSet room;
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "scripts");
    auto* method = new CScriptRef();
    CWeakRef* watch = GC_Watch(method);
    layer->SetEndScript(ObjectValue(method));
    Layer_GCProxy* proxy = layer->gcProxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->objectKind, OBJKIND_CONTAINER);
    EXPECT_TRUE(GC_IsRoot(proxy));
    GC_FullCollect();
    EXPECT_EQ(watch->target, method);

    // Back to a number: the proxy stays, the method is no longer held.
    layer->SetEndScript(Value::Real(-1).v);
    EXPECT_EQ(layer->gcProxy, proxy);
    GC_FullCollect();
    EXPECT_EQ(watch->target, nullptr);

    // Removing the layer detaches its proxy and lets its values go.
    auto* second = new CScriptRef();
    CWeakRef* secondWatch = GC_Watch(second);
    layer->SetBeginScript(ObjectValue(second));
    GC_FullCollect();
    EXPECT_EQ(secondWatch->target, second);
    CLayerManager::RemoveLayer(&room, layer->id);
    // The pointer is still good here because no collection has run since the layer was removed.
    // After the next one the proxy may be freed, so it is not looked at again.
    EXPECT_FALSE(GC_IsRoot(proxy));
    GC_FullCollect();
    EXPECT_EQ(secondWatch->target, nullptr);
    // GC_Watch roots the weak references so that they survive the collections above. They have to
    // be unrooted by hand.
    GC_RemoveRoot(watch);
    GC_RemoveRoot(secondWatch);
}

// One instance serves as the script instance. It is made on the first call for a layer with a
// runnable script, reused by later calls and given up by LayerScript_Drop. A layer without scripts
// does not create it.
TEST(LayerScriptTest, ScriptInstanceIsMadeForRunnableScriptsOnlyAndDropped)
{
    CLayer* layer = CLayerManager::AddLayer(nullptr, 0, nullptr);
    LayerScript_EnsureFor(layer);
    EXPECT_EQ(LayerScript_Instance(), nullptr);
    layer->SetBeginScript(Value::Real(0).v);
    LayerScript_EnsureFor(layer);
    CInstance* inst = LayerScript_Instance();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->id, 0);
    EXPECT_EQ(inst->x, 0.0f);
    LayerScript_EnsureFor(layer);
    EXPECT_EQ(LayerScript_Instance(), inst);
    LayerScript_Drop();
    EXPECT_EQ(LayerScript_Instance(), nullptr);
    CLayerManager::ReleaseLayer(layer);
    GC_FullCollect();
}

}  // namespace layer_test
