#pragma once
// Skeletal instances: the skeleton, animation state with tracks and mixing, skin, bounding polygons
// and animation events of one instance whose sprite is skeletal (CInstance::skeleton, made on first
// need by SkeletonInstance_Get). Times: the runner counts frames, the runtime seconds; fps is the
// game speed (version-2 games) or the room speed (30 without a room). Poses use the y-down switch.
//
// The current instance (SkeletonCurrentScope) is the instance whose skeleton is being posed or
// drawn: its sprite is used for frame counts and it receives the animation events (Other event 59
// with event_data holding "name", "track", "integer", "float" and "string").
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/skeleton_runtime.h"

class CInstance;
class CSprite;
struct SpriteRect;
class CSkeletonSprite;
class CSkeletonSkin;

constexpr int32_t EV_OTHER_ANIMATION_UPDATE = 58;
constexpr int32_t EV_OTHER_ANIMATION_EVENT = 59;

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    // A record over the same skeleton data showing what the source shows: its track-0 animation,
    // skin, custom attachments, slot attachments, mixes and collision drawing, posed where the
    // source was last posed.
    static std::unique_ptr<CSkeletonInstance> CopyFrom(const CSkeletonInstance& source);
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // ---- animation ----
    bool SetAnimation(const char* name, bool loop, CInstance* instance);
    bool SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    std::string GetTrackAnimationName(int32_t track) const;
    bool IsTrackFinished(int32_t track) const;
    bool IsTrackLooping(int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frame);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;
    // fps x the duration of the track's animation (the sprite's speed for per-second sprites of
    // version-2 games); 0 for an empty track.
    float GetAnimationFrameCount(const CSprite* sprite, int32_t track) const;

    // ---- pose and bounds ----
    void Pose(float imageIndex, float x, float y, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite);
    void Refresh();
    bool GetBoundingBox(float box[4], float imageIndex, float x, float y, float xscale, float yscale, float angle);
    bool GetMinMax(float box[4]);
    int32_t GetBoundsCount();
    bool GetBoundsPolygon(int32_t n, std::string* name, std::vector<float>* points);
    // Hit tests against the bounding polygons, each posing first with the instance's values.
    bool ContainsPoint(CInstance* instance, float px, float py);
    bool HitLine(CInstance* instance, float x1, float y1, float x2, float y2);
    bool HitRectangle(CInstance* instance, float x1, float y1, float x2, float y2);
    // The whole-pixel points inside both the ellipse of the box (x1, y1)-(x2, y2) and the bounds box
    // that a polygon contains.
    bool HitEllipse(CInstance* instance, float x1, float y1, float x2, float y2);
    // Every edge of the other skeleton's polygons (posed for its instance) against these polygons.
    bool HitSkeleton(CInstance* instance, CSkeletonInstance& other, CInstance* otherInstance);
    // The whole-pixel points of the overlap of the bounds box and the sprite's box (`rect`) that are
    // set in the frame's mask (placed at x, y with its scales and angle) and inside a polygon.
    bool HitSprite(CInstance* instance, const CSprite* sprite, int32_t frame, const SpriteRect& rect, float x, float y, float xscale,
                   float yscale, float angle);

    // ---- skins, attachments and slots ----
    void SetSkinByName(const char* name);
    void SetCustomSkin(CSkeletonSkin* skin);
    std::string GetSkinName() const;
    std::string GetAttachmentName(const char* slot) const;
    void SetAttachment(const char* slot, const char* name, bool skinsToo);
    bool FindAttachment(const char* slot, const char* name, bool customOnly) const;
    // A region attachment made by a script over a texture: texture coordinates (left, top, right,
    // bottom), placement in bone space and colour; an existing name is an error unless replacing,
    // which switches every slot showing the old one over.
    void CreateCustomAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height, const float uv[4],
                                float x, float y, float xscale, float yscale, float rotation, const SkColor& colour, bool replace);
    // The same from a sprite's frame (its origin given in frame pixels).
    void CreateAttachmentFromSprite(const char* name, int32_t sprite, int32_t frame, float xorigin, float yorigin, float xscale,
                                    float yscale, float rotation, uint32_t colour, float alpha, bool replace);
    bool DestroyCustomAttachment(const char* name);
    float GetSlotAlpha(const char* slot) const;
    uint32_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    void MapSlots(int32_t list) const;
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    float lastFrame = 0;
    int32_t direction = 0;
    bool drawCollision = false;
    bool dirty = false;
    float angle = 0;
    const CSkeletonSprite* sprite;
    const SkSkeletonData* data = nullptr;
    std::unique_ptr<SkSkeleton> skeleton;
    std::unique_ptr<SkBounds> bounds;
    const SkAnimation* currentAnimation = nullptr;
    std::unique_ptr<SkAnimationStateData> stateData;
    std::unique_ptr<SkAnimationState> state;
    CSkeletonSkin* customSkin = nullptr;
    // Attachments made by scripts, each with its one-page atlas.
    struct CustomAttachment {
        std::unique_ptr<SkAtlas> atlas;
        std::unique_ptr<SkRegionAttachment> attachment;
    };
    std::vector<CustomAttachment> customAttachments;

    // The custom attachment of that name, null when none.
    SkRegionAttachment* FindCustom(const char* name) const;

private:
    // The attachment a slot shows by that name: the current skin's, then (with skinsToo) every
    // skin's of the data in data order, then the custom one.
    SkAttachment* LookupAttachment(const SkSlot& slot, const char* name, bool skinsToo) const;
    void ReleaseCustomSkin();
    bool PoseFor(CInstance* instance);
};

// skeleton_find_slot: clears the list, then adds the names of the slots whose attachment (region,
// bounding box or mesh) lies strictly around the point, topmost first. The instance's own record is
// used when it shows the sprite (a temporary one otherwise), with the animation and skin set when
// named, posed at the image index, position, scales and angle.
void SkeletonInstance_FindSlotsAt(const CSkeletonSprite& sprite, CInstance* instance, const char* animation, const char* skin,
                                  float imageIndex, float x, float y, float xscale, float yscale, float angle, float px, float py,
                                  int32_t list);

// The instance's skeleton record, made when its sprite is skeletal (null otherwise).
CSkeletonInstance* SkeletonInstance_Get(CInstance* instance);
void SkeletonInstance_Free(CSkeletonInstance* record);
// The frame rate of skeletal animation (game speed, else room speed, else 30).
double SkeletonInstance_FPS();

// The instance whose skeleton is in use (see above); saved and restored around each use.
CInstance* SkeletonInstance_Current();
class SkeletonCurrentScope {
public:
    explicit SkeletonCurrentScope(CInstance* instance);
    ~SkeletonCurrentScope();
    SkeletonCurrentScope(const SkeletonCurrentScope&) = delete;
    SkeletonCurrentScope& operator=(const SkeletonCurrentScope&) = delete;

private:
    CInstance* saved_;
};

// The sprite hooks of world/skeletons/skeleton_sprite.cpp: the width and height of a newly skeletal sprite
// measured from a temporary instance's setup pose, the image count of the current instance's
// animation, and drawing (world/skeletons/skeleton_draw.cpp).
void SkeletonSprite_MeasureSprite(CSprite& sprite);
int32_t SkeletonSprite_FrameCountHook(const CSprite& sprite);
void SkeletonSprite_DrawHook(const CSprite& sprite, float imageIndex, float x, float y, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
