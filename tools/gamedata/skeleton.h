#pragma once
// Skeleton texts for skeletal sprites: the skeleton JSON and the atlas that the runner's skeleton
// runtime reads (fx/skeleton_runtime.h describes both formats), written from a small description.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

struct SkeletonBone {
    std::string name, parent;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct SkeletonSlot {
    std::string name, bone, attachment;
    std::string color = "ffffffff";
    std::string dark;  // "" none
    std::string blend = "normal";
};

struct SkeletonAttachment {
    std::string slot, name;
    std::string type = "region";  // region, mesh, boundingbox, clipping
    std::string path;             // region name when it differs from the attachment name
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    std::string color;
    std::vector<float> vertices, uvs, triangles;
    std::vector<float> weights;  // in place of vertices: per vertex a count, then bone, x, y, weight
    std::string end;  // clipping: the slot where clipping ends
};

struct SkeletonSkin {
    std::string name;
    std::vector<SkeletonAttachment> attachments;
};

struct SkeletonEvent {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One keyed value of an animation: kind "rotate" (a), "translate" / "scale" (a, b) of a bone,
// "color" (text) or "attachment" (text) of a slot, "event" (target: the event's name, text: its
// string when not empty), "drawOrder" (target: a slot moved by offset a in the draw order; the
// keys of one time make one draw-order key, listed in slot order; a target "" keeps the setup
// order).
struct SkeletonKey {
    std::string kind, target;
    float time = 0, a = 0, b = 0;
    std::string text;
};

struct SkeletonAnimation {
    std::string name;
    float duration = 0;  // 0: the last key's time
    std::vector<SkeletonKey> keys;
};

struct SkeletonDesc {
    std::vector<SkeletonBone> bones;
    std::vector<SkeletonSlot> slots;
    std::vector<SkeletonSkin> skins;
    std::vector<SkeletonEvent> events;
    std::vector<SkeletonAnimation> animations;
};

std::string SkeletonJson(const SkeletonDesc& desc);

struct AtlasRegionDesc {
    std::string name;
    int32_t x = 0, y = 0, width = 1, height = 1;
};
struct AtlasPageDesc {
    std::string name;
    int32_t width = 1, height = 1;
    std::vector<AtlasRegionDesc> regions;
};
std::string SkeletonAtlas(const std::vector<AtlasPageDesc>& pages);

// The texts as the game data stores them (scrambled with core/skeleton_text.h).
std::vector<uint8_t> ScrambledSkeletonText(const std::string& text);

}  // namespace gamedata

namespace gamedata {

// A small skeleton the tests and benchmarks share: bones "root" and "body" (child of root); slots
// "body" (a 20 x 40 region "body" standing on the root: x -10..10, y 0..40 upwards), "hitbox"
// (bounding box of the same rectangle) and "glow" (additive, empty in the setup pose); skins
// "default" and "armour" (a region "glow" 8 x 8 at (0, 50) on slot "glow"); event "step" (int 3,
// float 1.5, string "left"); animations "idle" (1 s, no motion) and "walk" (1 s: the root moves
// from x 0 to 30, "step" at 0.5 s). Its atlas: one page "hero.png" 64 x 64 with "body" at (0, 0)
// and "glow" at (32, 0).
SkeletonDesc HeroSkeleton();
std::vector<AtlasPageDesc> HeroAtlas();

}  // namespace gamedata
