// The skeleton runtime: reading writer-made texts, posing, animation state with mixing and events,
// bounds and clipping.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "fx/skeleton_runtime.h"
#include "gamedata/skeleton.h"
#include "support/fuzz_regression.h"

namespace skeleton_runtime_test {

// Checks the skeleton runtime against texts that the gamedata writers produce from plain
// descriptions. Load reads the atlas first and hands it to the skeleton reader, which looks up
// region paths in it. Tests then build an SkSkeleton over the data, place it or apply an animation
// state, and call UpdateWorldTransform before asking for world vertices. Skeletons and states are
// given raw pointers to the data, so the Loaded value has to outlive them. The y direction is a
// global switch, set around each test by the test fixture.
struct Loaded {
    std::unique_ptr<SkAtlas> atlas;
    std::unique_ptr<SkSkeletonData> data;
};

// ASSERT macros cannot be used in a function that returns a value, so a failed read is only
// recorded here and comes back as a null pointer; a test that must stop checks data itself.
Loaded Load(const gamedata::SkeletonDesc& desc = gamedata::HeroSkeleton(), const std::vector<gamedata::AtlasPageDesc>& pages = gamedata::HeroAtlas())
{
    Loaded l;
    const std::string atlas = gamedata::SkeletonAtlas(pages), json = gamedata::SkeletonJson(desc);
    std::string error;
    l.atlas = SkAtlas::Create(atlas.data(), atlas.size(), "", {}, nullptr, &error);
    EXPECT_TRUE(l.atlas) << error;
    l.data = SkSkeletonData::ReadJson(json.data(), json.size(), l.atlas.get(), &error);
    EXPECT_TRUE(l.data) << error;
    return l;
}

// TearDown sets false rather than a remembered value, so later tests find y-down off even after
// one that switched it midway.
class SkeletonRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { Skeleton_SetYDown(true); }
    void TearDown() override { Skeleton_SetYDown(false); }
};

TEST_F(SkeletonRuntimeTest, ReadsNamesInDataOrderAndRegionsOfThePage)
{
    Loaded l = Load();
    ASSERT_TRUE(l.data);
    std::vector<std::string> names;
    for (const auto& b : l.data->bones) names.push_back(b.name);
    for (const auto& s : l.data->slots) names.push_back(s.name);
    for (const auto& s : l.data->skins) names.push_back(s->name);
    for (const auto& a : l.data->animations) names.push_back(a->name);
    EXPECT_EQ(names, (std::vector<std::string>{"root", "body", "body", "hitbox", "glow", "default", "armour", "idle", "walk"}));
    ASSERT_TRUE(l.data->defaultSkin);
    EXPECT_EQ(l.data->defaultSkin->name, "default");
    EXPECT_FLOAT_EQ(l.data->FindAnimation("walk")->duration, 1.0f);
    EXPECT_EQ(l.data->FindSlot("glow")->blendMode, SkBlendMode::kAdditive);
    const SkAtlasRegion* glow = l.atlas->FindRegion("glow");
    ASSERT_TRUE(glow);
    // 0.5 is 32 of 64, so the region runs from 32 to 40 across and ends 8 down.
    EXPECT_FLOAT_EQ(glow->u, 0.5f);
    EXPECT_FLOAT_EQ(glow->u2, 40.0f / 64);
    EXPECT_FLOAT_EQ(glow->v2, 8.0f / 64);
}

TEST_F(SkeletonRuntimeTest, RegionStandsOnItsBoneWithYDown)
{
    Loaded l = Load();
    SkSkeleton sk(l.data.get());
    sk.x = 100, sk.y = 200;
    sk.UpdateWorldTransform();
    const SkSlot* body = sk.FindSlot("body");
    ASSERT_TRUE(body && body->attachment);
    float w[8];
    SkSkeleton::ComputeRegionWorld(*static_cast<const SkRegionAttachment*>(body->attachment), *body->bone, w);
    // Bottom-left, top-left, top-right, bottom-right: the region rises from the root upwards.
    const float expected[8] = {90, 200, 90, 160, 110, 160, 110, 200};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(w[i], expected[i], 1e-4) << i;
    // Scale -1 mirrors it about the root; without y-down it hangs below the root.
    sk.scaleX = -2;
    // The bone transforms are computed again before the corners are read. The bottom-left corner
    // lies 10 left of the root, so its x becomes 100 + (-10 * -2) = 120.
    sk.UpdateWorldTransform();
    SkSkeleton::ComputeRegionWorld(*static_cast<const SkRegionAttachment*>(body->attachment), *body->bone, w);
    EXPECT_NEAR(w[0], 120, 1e-4);
    Skeleton_SetYDown(false);
    sk.scaleX = 1;
    sk.UpdateWorldTransform();
    SkSkeleton::ComputeRegionWorld(*static_cast<const SkRegionAttachment*>(body->attachment), *body->bone, w);
    EXPECT_NEAR(w[3], 240, 1e-4);
}

TEST_F(SkeletonRuntimeTest, AnimationStatePosesMixesAndReportsEventsOncePerPass)
{
    Loaded l = Load();
    SkSkeleton sk(l.data.get());
    SkAnimationStateData stateData(l.data.get());
    SkAnimationState state(&stateData);
    // Static, so the listener can use it without a capture; it keeps its contents if the test is
    // repeated, hence the clear.
    static std::vector<std::string> seen;
    seen.clear();
    state.listener = [](SkAnimationState&, SkEventType type, SkTrackEntry* entry, const SkEvent* e) {
        if (type == SkEventType::kEvent) seen.push_back(e->data->name + "@" + std::to_string(entry->trackIndex) + ":" + e->stringValue);
    };
    const SkAnimation* walk = l.data->FindAnimation("walk");
    const SkAnimation* idle = l.data->FindAnimation("idle");
    state.SetAnimation(0, walk, true);
    // walk moves the root 30 per second over a 1 s loop, and the deltas add up to track times
    // 0.25, 0.5, 0.75, 1.25, 0.75 and 3.75. The fourth wraps to 0.25, which gives 7.5. The event
    // lies after 0.25 and no later than 0.5 in a pass: stepping back to 0.75 adds none, and the
    // jump to 3.75 crosses it in three passes, making 1 + 3 = 4.
    struct Step {
        float delta, rootX;
        size_t events;
    } const steps[] = {{0.25f, 7.5f, 0}, {0.25f, 15, 1}, {0.25f, 22.5f, 1}, {0.5f, 7.5f, 1}, {-0.5f, 22.5f, 1}, {3.0f, 22.5f, 4}};
    for (const Step& s : steps) {
        state.Update(s.delta);
        state.Apply(sk);
        EXPECT_NEAR(sk.bones[0].x, s.rootX, 1e-3) << s.delta;
        EXPECT_EQ(seen.size(), s.events) << s.delta;
    }
    EXPECT_EQ(seen.front(), "step@0:left");
    // A mix of 0.5 s from walk to idle: half way the root has come half way back to its setup x.
    stateData.SetMix(walk, idle, 0.5f);
    state.SetAnimation(0, idle, true);
    state.Update(0.125f);
    state.Apply(sk);
    // 0.125 of 0.5 s is a quarter of the mix, so walk keeps 0.75. Walk has run on from 3.75 to
    // 3.875, which wraps to 0.875 and puts its root at 26.25; the result is about 19.69.
    EXPECT_NEAR(sk.bones[0].x, 0.75f * 26.25f, 1e-3);  // walk at 0.875 s weighted 0.75
    state.Update(0.5f);
    state.Apply(sk);
    EXPECT_FALSE(state.GetCurrent(0)->mixingFrom);
    EXPECT_NEAR(sk.bones[0].x, 0, 1e-4);
    // Without a mix the same animation again restarts at once.
    state.SetAnimation(0, idle, false);
    // Read straight after SetAnimation, with no Update between: the new entry is already current
    // and has nothing to mix from.
    EXPECT_EQ(state.GetCurrent(0)->trackTime, 0);
    EXPECT_FALSE(state.GetCurrent(0)->mixingFrom);
}

// The bounds are taken from world positions, so UpdateWorldTransform comes before Update. With the
// root at (50, 50) the hitbox covers x 40 to 60 and y 10 to 50, rising 40 from the root because y
// points down.
TEST_F(SkeletonRuntimeTest, BoundsFollowTheBoundingBoxAndSkinsAddAttachments)
{
    Loaded l = Load();
    SkSkeleton sk(l.data.get());
    sk.x = 50, sk.y = 50;
    sk.SetSkinByName("default");
    sk.UpdateWorldTransform();
    SkBounds bounds;
    bounds.Update(sk, true);
    ASSERT_EQ(bounds.polygons.size(), 1u);
    EXPECT_EQ(bounds.attachments[0]->name, "hitbox");
    EXPECT_FLOAT_EQ(bounds.minX, 40);
    EXPECT_FLOAT_EQ(bounds.maxX, 60);
    EXPECT_FLOAT_EQ(bounds.minY, 10);
    EXPECT_FLOAT_EQ(bounds.maxY, 50);
    EXPECT_TRUE(bounds.ContainsPoint(50, 30));
    EXPECT_FALSE(bounds.ContainsPoint(65, 30));
    EXPECT_TRUE(bounds.IntersectsSegment(0, 30, 100, 30));
    EXPECT_FALSE(bounds.IntersectsSegment(45, 20, 55, 40));  // wholly inside: no edge crossed
    EXPECT_FALSE(bounds.IntersectsSegment(0, 0, 100, 0));
    // A combined skin shares the attachments of both.
    SkSkin combined("both");
    combined.AddSkin(*l.data->FindSkin("default"));
    combined.AddSkin(*l.data->FindSkin("armour"));
    EXPECT_TRUE(combined.GetAttachment(l.data->FindSlot("glow")->index, "glow"));
    EXPECT_TRUE(combined.GetAttachment(l.data->FindSlot("body")->index, "body"));
}

// The clip polygon is written with y up, so its y of 0 to 10 becomes -10 to 0 in the world. The
// bones must be posed before ClipStart, which is given the slot to place the polygon by.
TEST_F(SkeletonRuntimeTest, ClipperCutsTrianglesToThePolygon)
{
    gamedata::SkeletonDesc d = gamedata::HeroSkeleton();
    gamedata::SkeletonAttachment clip;
    clip.slot = "glow", clip.name = "clip", clip.type = "clipping";
    clip.vertices = {0, 0, 10, 0, 10, 10, 0, 10};
    d.skins[0].attachments.push_back(clip);
    Loaded l = Load(d);
    SkSkeleton sk(l.data.get());
    sk.UpdateWorldTransform();
    const SkSlot& slot = *sk.FindSlot("glow");
    SkClipper clipper;
    clipper.ClipStart(slot, *static_cast<const SkClippingAttachment*>(sk.GetAttachment(slot.data->index, "clip")));
    ASSERT_TRUE(clipper.IsClipping());
    // A triangle from (-10, 0) to (20, 0) to (-10, -30) in y-down world space: the part inside the
    // square (0..10, -10..0) is kept, with texture coordinates interpolated.
    const float v[6] = {-10, 0, 20, 0, -10, -30}, uv[6] = {0, 0, 1, 0, 0, 1};
    const uint16_t tri[3] = {0, 1, 2};
    clipper.ClipTriangles(v, uv, tri, 3);
    ASSERT_GE(clipper.clippedTriangles.size(), 3u);
    // Vertices and texture coordinates are parallel lists of pairs, hence the step of 2. u runs
    // from 0 at x = -10 to 1 at x = 20, so a cut at x = 10 gets 20 / 30 = 0.667. The triangle has
    // no point with y above 0, so that side needs no bound.
    for (size_t i = 0; i < clipper.clippedVertices.size(); i += 2) {
        EXPECT_GE(clipper.clippedVertices[i], -1e-3f);
        EXPECT_LE(clipper.clippedVertices[i], 10 + 1e-3f);
        EXPECT_GE(clipper.clippedVertices[i + 1], -10 - 1e-3f);
        EXPECT_NEAR(clipper.clippedUVs[i], (clipper.clippedVertices[i] + 10) / 30, 1e-4);
    }
    clipper.ClipEnd(*sk.FindSlot("body"));  // not the end slot: clipping goes on to the end
    EXPECT_TRUE(clipper.IsClipping());
    clipper.ClipEnd();
    EXPECT_FALSE(clipper.IsClipping());
}

// For each vertex, weights holds a bone count, then a bone index, x, y and weight per bone: 5, 9
// and 5 numbers here. Index 2 is tip, added after root and body.
TEST_F(SkeletonRuntimeTest, WeightedVerticesFollowEveryBoneTheyAreBoundTo)
{
    gamedata::SkeletonDesc desc = gamedata::HeroSkeleton();
    gamedata::SkeletonBone tip;
    tip.name = "tip", tip.parent = "body", tip.y = 40;
    desc.bones.push_back(tip);
    gamedata::SkeletonAttachment cloth;
    cloth.slot = "glow", cloth.name = "cloth", cloth.type = "mesh", cloth.path = "glow";
    // The root's origin; half the root's (10, 0) and half the tip's (10, 0); the tip's origin.
    cloth.weights = {1, 0, 0, 0, 1, 2, 0, 10, 0, 0.5f, 2, 10, 0, 0.5f, 1, 2, 0, 0, 1};
    cloth.uvs = {0, 0, 1, 0, 1, 1};
    cloth.triangles = {0, 1, 2};
    desc.skins[0].attachments.push_back(cloth);
    Loaded l = Load(desc);
    ASSERT_TRUE(l.data);
    SkSkeleton sk(l.data.get());
    sk.x = 100, sk.y = 200;
    const SkSlot& slot = *sk.FindSlot("glow");
    const auto* mesh = static_cast<const SkMeshAttachment*>(sk.GetAttachment(slot.data->index, "cloth"));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->WorldLength(), 6u);
    // The middle vertex averages two bones. With tipX 0, x is 0.5 * 110 + 0.5 * 110 = 110 and y is
    // 0.5 * 200 + 0.5 * 160 = 180. With tipX 10 the tip's share moves to x 120, giving 115, while
    // the vertex on the root alone stays put.
    struct Case {
        float tipX;
        float world[6];
    } const cases[] = {{0, {100, 200, 110, 180, 100, 160}}, {10, {100, 200, 115, 180, 110, 160}}};
    for (const Case& c : cases) {
        sk.FindBone("tip")->x = c.tipX;
        sk.UpdateWorldTransform();
        float w[6];
        SkSkeleton::ComputeVertexWorld(*mesh, *slot.bone, w);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], c.world[i], 1e-4) << c.tipX << " " << i;
    }
    // Weights naming a bone the skeleton lacks fail the read.
    desc.skins[0].attachments.back().weights[1] = 7;
    // Entry 1 is the first vertex's bone index, and 7 is beyond the three bones, numbered 0 to 2.
    const std::string atlas = gamedata::SkeletonAtlas(gamedata::HeroAtlas()), json = gamedata::SkeletonJson(desc);
    std::string error;
    EXPECT_FALSE(SkSkeletonData::ReadJson(json.data(), json.size(), l.atlas.get(), &error));
    EXPECT_EQ(error, "attachment cloth weighs a bone that does not exist");
}

// The key's offset of 2 moves body from place 0 to place 2, and hitbox and glow close up in their
// own order. Apply has to restore the setup order as well, when a loop wraps to a time before the
// key.
TEST_F(SkeletonRuntimeTest, DrawOrderKeysReorderTheSlotsUntilReplaced)
{
    gamedata::SkeletonDesc desc = gamedata::HeroSkeleton();
    gamedata::SkeletonKey front;
    front.kind = "drawOrder", front.target = "body", front.time = 0.5f, front.a = 2;
    desc.animations.push_back({"swap", 1, {front}});
    Loaded l = Load(desc);
    ASSERT_TRUE(l.data);
    SkSkeleton sk(l.data.get());
    SkAnimationStateData stateData(l.data.get());
    SkAnimationState state(&stateData);
    auto order = [&] {
        std::vector<std::string> names;
        for (const SkSlot* s : sk.drawOrder) names.push_back(s->data->name);
        return names;
    };
    const std::vector<std::string> setup{"body", "hitbox", "glow"}, moved{"hitbox", "glow", "body"};
    state.SetAnimation(0, l.data->FindAnimation("swap"), true);
    struct Step {
        float delta;
        const std::vector<std::string>& want;
    } const steps[] = {{0.25f, setup}, {0.5f, moved}, {0.5f, setup}};  // 0.25, 0.75, then 1.25 wraps to 0.25
    for (const Step& st : steps) {
        state.Update(st.delta);
        state.Apply(sk);
        EXPECT_EQ(order(), st.want);
    }
    state.Update(0.5f);
    state.Apply(sk);
    ASSERT_EQ(order(), moved);
    state.SetAnimation(0, l.data->FindAnimation("idle"), true);
    // No Update runs and no mix is set from swap to idle, so this first Apply must already undo
    // the order swap left.
    state.Apply(sk);
    EXPECT_EQ(order(), setup);
}

// A region attachment whose field cannot be read fails the read with the field's name, and the
// attachment half made is freed (the leak checker watches).
TEST_F(SkeletonRuntimeTest, ARegionWithABadFieldFailsTheReadAndFreesTheRegion)
{
    struct Case {
        const char* name;
        void (*spoil)(gamedata::SkeletonAttachment&);
        const char* error;
    };
    const Case cases[] = {
        {"x", [](gamedata::SkeletonAttachment& a) { a.x = 1e30f; }, "\"x\" is out of range"},
        {"width", [](gamedata::SkeletonAttachment& a) { a.width = 1e30f; }, "\"width\" is out of range"},
        {"height", [](gamedata::SkeletonAttachment& a) { a.height = -1e30f; }, "\"height\" is out of range"},
        {"colour", [](gamedata::SkeletonAttachment& a) { a.color = "12345"; }, "bad colour \"12345\""},
    };
    const std::string atlasText = gamedata::SkeletonAtlas(gamedata::HeroAtlas());
    auto atlas = SkAtlas::Create(atlasText.data(), atlasText.size(), "", {}, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh description in each round keeps one spoiled field out of the next case, so the
        // exact error compared below has a single cause.
        gamedata::SkeletonDesc desc = gamedata::HeroSkeleton();
        gamedata::SkeletonAttachment& body = desc.skins[0].attachments[0];
        ASSERT_EQ(body.type, "region");
        c.spoil(body);
        const std::string json = gamedata::SkeletonJson(desc);
        if (std::string(c.name) == "width") FuzzRegression_Keep("skeleton_json", "region_width_out_of_range", json);
        std::string error;
        EXPECT_FALSE(SkSkeletonData::ReadJson(json.data(), json.size(), atlas.get(), &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(SkeletonRuntimeTest, MalformedTextsFailWithAReason)
{
    const char* atlases[] = {"", "region a 0 0 1 1\npage p 4 4\n", "page p 0 4\n", "page p 4 4\nregion a 0 0 -1 1\n", "pages p 4 4\n",
                             "page p 4 4\nregion a x 0 1 1\n"};
    for (const char* text : atlases) {
        std::string error;
        EXPECT_FALSE(SkAtlas::Create(text, std::strlen(text), "", {}, nullptr, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    const std::string atlasText = gamedata::SkeletonAtlas(gamedata::HeroAtlas());
    auto atlas = SkAtlas::Create(atlasText.data(), atlasText.size(), "", {}, nullptr);
    // These cover names that lead nowhere (parent, slot bone, region path, event), a bone name
    // used twice, a triangle index of 2 with just two vertices, a string where a number belongs,
    // key times running from 1 back to 0, and 1e300, which fits a double but not a float.
    const char* jsons[] = {
        "",
        "[1]",
        "{\"bones\":[{\"name\":\"a\"},{\"name\":\"b\",\"parent\":\"zz\"}]}",
        "{\"bones\":[{\"name\":\"a\"},{\"name\":\"a\",\"parent\":\"a\"}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"q\"}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\"skins\":[{\"name\":\"default\",\"attachments\":"
        "{\"s\":{\"x\":{\"type\":\"region\",\"path\":\"nowhere\"}}}}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\"skins\":[{\"name\":\"default\",\"attachments\":"
        "{\"s\":{\"m\":{\"type\":\"mesh\",\"path\":\"body\",\"vertices\":[0,0,1,1],\"uvs\":[0,0,1,1],\"triangles\":[0,1,2]}}}}]}",
        "{\"bones\":[{\"name\":\"a\",\"x\":\"1\"}]}",
        "{\"bones\":[{\"name\":\"a\"}],\"animations\":[{\"name\":\"n\",\"bones\":{\"a\":{\"rotate\":[{\"time\":1},{\"time\":0}]}}}]}",
        "{\"animations\":[{\"name\":\"n\",\"events\":[{\"time\":0,\"name\":\"missing\"}]}]}",
        "{\"bones\":[{\"name\":\"a\",\"x\":1e300}]}",
    };
    for (const char* text : jsons) {
        // Declared inside the loop, so text left by an earlier failure cannot satisfy the check
        // that a reason was given.
        std::string error;
        EXPECT_FALSE(SkSkeletonData::ReadJson(text, std::strlen(text), atlas.get(), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace skeleton_runtime_test
