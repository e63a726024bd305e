// libFuzzer target: the skeleton runtime's JSON reader over arbitrary text, against the shared
// writer-made atlas. What it accepts is posed through every animation with events and bounds, and
// its region and mesh attachments are clipped against every clipping attachment.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "fx/skeleton_runtime.h"
#include "gamedata/skeleton.h"

namespace {
// Built once at start and kept for the whole run, since each input's read borrows it through a raw
// pointer.
std::unique_ptr<SkAtlas> g_atlas;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string atlas = gamedata::SkeletonAtlas(gamedata::HeroAtlas());
    g_atlas = SkAtlas::Create(atlas.data(), atlas.size(), "", {}, nullptr);
    gamedata::SkeletonDesc meshes = gamedata::HeroSkeleton();
    // One triangle: three x, y pairs, three matching texture coordinate pairs, and indices 0 to 2
    // into them.
    gamedata::SkeletonAttachment mesh;
    mesh.slot = "glow", mesh.name = "mesh", mesh.type = "mesh", mesh.path = "body";
    mesh.vertices = {0, 0, 10, 0, 0, 10}, mesh.uvs = {0, 0, 1, 0, 0, 1}, mesh.triangles = {0, 1, 2};
    gamedata::SkeletonAttachment clip;
    clip.slot = "body", clip.name = "clip", clip.type = "clipping";
    clip.vertices = {-5, 0, 5, 0, 0, 30};
    meshes.skins[0].attachments.push_back(mesh);
    meshes.skins[0].attachments.push_back(clip);
    // Drawing looks only at the attachment a slot currently holds, so the clip is also named on
    // the first slot, not just listed in the skin.
    meshes.slots[0].attachment = "clip";
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"hero", gamedata::SkeletonJson(gamedata::HeroSkeleton())},
        {"meshes", gamedata::SkeletonJson(meshes)},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto skeletonData = SkSkeletonData::ReadJson(reinterpret_cast<const char*>(data), size, g_atlas.get(), &error);
    if (!skeletonData) {
        // A refusal is a fine outcome, but it must come with a message.
        if (error.empty()) std::abort();
        return 0;
    }
    Skeleton_SetYDown(true);
    // The skeleton, state data and state are built on raw pointers to what is declared before
    // them; being destroyed in reverse order, none outlives what it points to.
    SkSkeleton skeleton(skeletonData.get());
    if (skeletonData->defaultSkin) skeleton.SetSkin(skeletonData->defaultSkin);
    SkAnimationStateData stateData(skeletonData.get());
    stateData.defaultMix = 0.1f;
    SkAnimationState state(&stateData);
    state.listener = [](SkAnimationState&, SkEventType, SkTrackEntry* entry, const SkEvent* event) {
        // Each call of the listener must bring a track entry and an event that has its data.
        if (!entry || !event || !event->data) std::abort();
    };
    SkBounds bounds;
    SkClipper clipper;
    std::vector<float> world;
    for (const auto& animation : skeletonData->animations) {
        state.SetAnimation(0, animation.get(), true);
        // The steps add up to 0.05, 0.55, 0.25 and 2.25, so time also runs backwards once; the
        // first step is shorter than the 0.1 mix set above.
        for (float step : {0.05f, 0.5f, -0.3f, 2.0f}) {
            state.Update(step);
            state.Apply(skeleton);
            // World transforms follow from the pose just applied, and the bounds and mesh vertices
            // below are computed after them.
            skeleton.UpdateWorldTransform();
            bounds.Update(skeleton, true);
            bounds.ContainsPoint(1, 1);
            for (SkSlot* slot : skeleton.drawOrder) {
                SkAttachment* a = slot->attachment;
                if (!a) continue;
                if (a->type == SkAttachmentType::kClipping) clipper.ClipStart(*slot, *static_cast<SkClippingAttachment*>(a));
                // Meshes met while no clip is open are passed over, so draw order decides what
                // gets clipped.
                if (a->type == SkAttachmentType::kMesh && clipper.IsClipping()) {
                    auto* mesh = static_cast<SkMeshAttachment*>(a);
                    // The buffer is reused between meshes, so it is sized to this one before its
                    // vertices are written.
                    world.resize(mesh->WorldLength());
                    SkSkeleton::ComputeVertexWorld(*mesh, *slot->bone, world.data());
                    clipper.ClipTriangles(world.data(), mesh->uvs.data(), mesh->triangles.data(), mesh->triangles.size());
                }
                clipper.ClipEnd(*slot);
            }
            // Closes a clip still open after the last slot, so that it can't carry over into the
            // next step.
            clipper.ClipEnd();
        }
    }
    return 0;
}
