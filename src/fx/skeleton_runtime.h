#pragma once
// The skeleton runtime: skeletal animation data and its evaluation, free of the runner (no
// instances, sprites, textures or console). Texture pages reach the runner through the page hooks
// an atlas is created with; the world ties skeletons to sprites, instances and the vertex batch.
//
// Two texts describe a skeleton:
// - the atlas, lines of words: "page <name> <width> <height>" opens a page; "region <name> <x> <y>
//   <width> <height> [<original width> <original height> <offset x> <offset y>]" adds a region of
//   the last page (pixels, top-left origin). Blank lines and lines starting with "#" are skipped;
//   names hold no spaces. Anything else, a region before any page, or a size that is not positive
//   fails the atlas.
// - the skeleton, a JSON object: "bones" (name, parent, length, x, y, rotation, scaleX, scaleY;
//   parents come before their children), "slots" (name, bone, color "rrggbbaa", dark "rrggbb",
//   attachment, blend "normal" | "additive" | "multiply" | "screen"), "skins" (name, attachments:
//   slot name -> attachment name -> {type "region" | "mesh" | "boundingbox" | "clipping", path, x,
//   y, rotation, scaleX, scaleY, width, height, color, uvs, triangles, vertices, weights, end}),
//   where "weights" replaces "vertices" for vertices bound to several bones: per vertex a count n,
//   then n times bone index, x, y (in that bone's space) and weight,
//   "events" (name, int, float, string), "animations" (name, bones: bone name -> {rotate:
//   [{time, value}], translate and scale: [{time, x, y}]}, slots: slot name -> {color: [{time,
//   color}], attachment: [{time, name}]}, events: [{time, name, int, float, string}], drawOrder:
//   [{time, offsets: [{slot, offset}]}], each key moving the listed slots (in slot order) by their
//   offsets in the draw order and keeping the others in order around them). Lists keep
//   data order; a skin named "default" is the default skin. Skeleton coordinates grow upwards;
//   with the y-down switch on (Skeleton_SetYDown) world y grows downwards.
//
// Main thread, except that an atlas and skeleton data may be built on a worker and handed over.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SkColor {
    float r = 1, g = 1, b = 1, a = 1;
};

// ---- atlas ----
struct SkAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    void* rendererObject = nullptr;  // the runner's page record (the page hooks)
};

struct SkAtlasRegion {
    std::string name;
    SkAtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0, offsetX = 0, offsetY = 0;
    float u = 0, v = 0, u2 = 1, v2 = 1;
};

class SkAtlas;
// Page hooks: create is called for every page while an atlas is read (with the page's path: the
// atlas folder followed by the page name); dispose for every page when the atlas is destroyed.
struct SkPageHooks {
    void (*create)(SkAtlas& atlas, SkAtlasPage& page, const std::string& path) = nullptr;
    void (*dispose)(SkAtlasPage& page) = nullptr;
};

class SkAtlas {
public:
    // Null with `error` set when the text is malformed. `owner` stays with the atlas for the hooks.
    static std::unique_ptr<SkAtlas> Create(const char* text, size_t length, const std::string& folder, const SkPageHooks& hooks,
                                           void* owner, std::string* error = nullptr);
    ~SkAtlas();
    // After the texts are recomputed from the pages' sizes (a hook that changed a page's size).
    void UpdateRegionCoordinates();
    const SkAtlasRegion* FindRegion(const std::string& name) const;

    std::vector<std::unique_ptr<SkAtlasPage>> pages;
    std::vector<std::unique_ptr<SkAtlasRegion>> regions;
    void* owner = nullptr;
    SkPageHooks hooks;
};

// ---- data ----
enum class SkBlendMode { kNormal, kAdditive, kMultiply, kScreen };
enum class SkAttachmentType { kRegion, kMesh, kBoundingBox, kClipping };

struct SkAttachment {
    explicit SkAttachment(SkAttachmentType t) : type(t) {}
    virtual ~SkAttachment() = default;
    SkAttachmentType type;
    std::string name;
};

struct SkRegionAttachment : SkAttachment {
    SkRegionAttachment() : SkAttachment(SkAttachmentType::kRegion) {}
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    SkColor color;
    const SkAtlasRegion* region = nullptr;
    void* rendererObject = nullptr;  // the page of the region (SkAtlasPage*)
    float offset[8] = {};            // corner offsets in bone space: bottom-left, top-left, top-right, bottom-right
    float uvs[8] = {};
    // Corner offsets and texture coordinates from the size, placement and region.
    void UpdateOffset();
    void SetRegion(const SkAtlasRegion* r);
};

// Vertices of a mesh, bounding box or clipping polygon: bone-local x, y pairs of the slot's bone,
// or, when `bones` is not empty, weighted: per vertex `bones` holds a count n then n bone indices,
// and `vertices` holds x, y, weight for each of them.
struct SkVertexAttachment : SkAttachment {
    using SkAttachment::SkAttachment;
    std::vector<float> vertices;
    std::vector<int32_t> bones;
    size_t weightedLength = 0;  // world floats of a weighted attachment
    // The number of floats of its world vertices (x, y pairs).
    size_t WorldLength() const { return bones.empty() ? vertices.size() : weightedLength; }
};

struct SkMeshAttachment : SkVertexAttachment {
    SkMeshAttachment() : SkVertexAttachment(SkAttachmentType::kMesh) {}
    std::string path;
    std::vector<float> regionUVs;  // 0..1 within the region
    std::vector<float> uvs;        // 0..1 within the page
    std::vector<uint16_t> triangles;
    SkColor color;
    const SkAtlasRegion* region = nullptr;
    void* rendererObject = nullptr;
    void UpdateUVs();
};

struct SkBoundingBoxAttachment : SkVertexAttachment {
    SkBoundingBoxAttachment() : SkVertexAttachment(SkAttachmentType::kBoundingBox) {}
};

struct SkClippingAttachment : SkVertexAttachment {
    SkClippingAttachment() : SkVertexAttachment(SkAttachmentType::kClipping) {}
    int32_t endSlot = -1;  // the slot after which clipping ends (-1: the end of the draw order)
};

struct SkBoneData {
    int32_t index = 0;
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SkSlotData {
    int32_t index = 0;
    std::string name;
    int32_t bone = 0;
    SkColor color;
    bool hasDark = false;
    SkColor dark{0, 0, 0, 1};
    std::string attachmentName;
    SkBlendMode blendMode = SkBlendMode::kNormal;
};

class SkSkin {
public:
    explicit SkSkin(std::string skinName) : name(std::move(skinName)) {}
    // Takes ownership when `own` (attachments shared from another skin are not owned).
    void SetAttachment(int32_t slot, const std::string& name, SkAttachment* attachment, bool own = true);
    SkAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    // Adds every attachment of the other skin (shared, not copied).
    void AddSkin(const SkSkin& other);
    struct Entry {
        int32_t slot;
        std::string name;
        SkAttachment* attachment;
    };
    const std::vector<Entry>& Entries() const { return entries_; }
    std::string name;

private:
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<SkAttachment>> owned_;
};

struct SkEventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SkEvent {
    const SkEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

// A keyed value: time then up to four values.
struct SkKey {
    float time = 0;
    float v[4] = {};
};

enum class SkTimelineType { kRotate, kTranslate, kScale, kColor, kAttachment, kEvent, kDrawOrder };

struct SkTimeline {
    SkTimelineType type = SkTimelineType::kRotate;
    int32_t target = 0;  // bone or slot index
    std::vector<SkKey> keys;
    std::vector<std::string> names;  // attachment timelines: one per key ("" shows nothing)
    std::vector<SkEvent> events;     // event timelines: one per key
    std::vector<std::vector<int32_t>> drawOrders;  // draw-order timelines: slot indices per key
};

struct SkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
    const SkTimeline* EventTimeline() const;
};

class SkSkeletonData {
public:
    // Null with `error` set when the text is not a skeleton. Region and mesh paths (their names when
    // there is no path) are looked up in the atlas; a missing region fails the read.
    static std::unique_ptr<SkSkeletonData> ReadJson(const char* text, size_t length, const SkAtlas* atlas, std::string* error);

    const SkBoneData* FindBone(const std::string& name) const;
    const SkSlotData* FindSlot(const std::string& name) const;
    SkSkin* FindSkin(const std::string& name) const;
    const SkAnimation* FindAnimation(const std::string& name) const;
    const SkEventData* FindEvent(const std::string& name) const;
    // Recomputes the texture coordinates of every region and mesh attachment of the skins (after
    // the atlas's region coordinates changed).
    void UpdateRegions();

    std::vector<SkBoneData> bones;
    std::vector<SkSlotData> slots;
    std::vector<std::unique_ptr<SkSkin>> skins;
    std::vector<SkEventData> events;
    std::vector<std::unique_ptr<SkAnimation>> animations;
    SkSkin* defaultSkin = nullptr;
    float width = 0, height = 0;  // the setup pose's bounds of region attachments
};

// ---- posed skeleton ----
void Skeleton_SetYDown(bool on);
bool Skeleton_YDown();

struct SkBone {
    const SkBoneData* data = nullptr;
    SkBone* parent = nullptr;
    const SkBone* skeletonBones = nullptr;  // the first bone of its skeleton (weighted vertices)
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;  // world transform
    float appliedRotation = 0;
    void SetToSetupPose();
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    void WorldToLocal(float wx, float wy, float& lx, float& ly) const;
};

struct SkSlot {
    const SkSlotData* data = nullptr;
    SkBone* bone = nullptr;
    SkColor color;
    bool hasDark = false;
    SkColor dark;
    SkAttachment* attachment = nullptr;
};

class SkSkeleton {
public:
    explicit SkSkeleton(const SkSkeletonData* data);
    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Null for no skin: slots then show only attachments of the default skin.
    void SetSkin(SkSkin* skin);
    bool SetSkinByName(const std::string& name);
    // The skin's attachment, else the default skin's.
    SkAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    SkBone* FindBone(const std::string& name);
    SkSlot* FindSlot(const std::string& name);
    // A region's four world corners (x, y pairs) from its slot's bone.
    static void ComputeRegionWorld(const SkRegionAttachment& region, const SkBone& bone, float* out);
    // World x, y pairs of a vertex attachment's vertices (out holds WorldLength() floats); the bone
    // is the slot's (weighted vertices use the bones of its skeleton).
    static void ComputeVertexWorld(const SkVertexAttachment& attachment, const SkBone& bone, float* out);

    const SkSkeletonData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<SkSlot*> drawOrder;
    SkSkin* skin = nullptr;
    SkColor color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
};

// ---- animation state ----
class SkAnimationStateData {
public:
    explicit SkAnimationStateData(const SkSkeletonData* d) : data(d) {}
    void SetMix(const SkAnimation* from, const SkAnimation* to, float seconds);
    bool SetMix(const std::string& from, const std::string& to, float seconds);
    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
    void CopyMixesFrom(const SkAnimationStateData& other) { mixes_ = other.mixes_; }
    const SkSkeletonData* data;
    float defaultMix = 0;

private:
    struct PairHash {
        size_t operator()(const std::pair<const SkAnimation*, const SkAnimation*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    std::unordered_map<std::pair<const SkAnimation*, const SkAnimation*>, float, PairHash> mixes_;
};

struct SkTrackEntry {
    const SkAnimation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0;     // seconds since the entry started (negative steps rewind)
    float animationLast = -1;  // the animation time events were fired up to
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<SkTrackEntry> mixingFrom;
    float AnimationTime() const;
};

enum class SkEventType { kStart, kInterrupt, kEnd, kComplete, kDispose, kEvent };

class SkAnimationState;
using SkStateListener = void (*)(SkAnimationState& state, SkEventType type, SkTrackEntry* entry, const SkEvent* event);

class SkAnimationState {
public:
    explicit SkAnimationState(SkAnimationStateData* data) : data(data) {}
    SkTrackEntry* SetAnimation(int32_t track, const SkAnimation* animation, bool loop);
    void ClearTrack(int32_t track);
    void ClearTracks();
    SkTrackEntry* GetCurrent(int32_t track) const;
    // Advances every track (mixes too) by delta seconds.
    void Update(float delta);
    // Poses the skeleton: the setup pose, then every track in order (a mixing track blends from the
    // entry it replaces); event keys passed since the last apply are reported to the listener.
    void Apply(SkSkeleton& skeleton);
    int32_t TrackCount() const { return static_cast<int32_t>(tracks_.size()); }

    SkAnimationStateData* data;
    SkStateListener listener = nullptr;
    void* owner = nullptr;

private:
    void ApplyEntry(SkTrackEntry& entry, SkSkeleton& skeleton, float alpha, bool events);
    struct Pending {
        SkTrackEntry* entry;
        int32_t track;
        const SkEvent* event;
    };
    std::vector<std::unique_ptr<SkTrackEntry>> tracks_;
    std::vector<Pending> pending_;
    std::vector<const SkAnimation*> retired_;
};

// Applies an animation at a time (looping wraps the time) with a mix weight.
void SkAnimation_Apply(const SkAnimation& animation, SkSkeleton& skeleton, float time, bool loop, float alpha);

// ---- bounds ----
class SkBounds {
public:
    // The world polygons of the bounding-box attachments the slots show; with `box` their box too.
    void Update(const SkSkeleton& skeleton, bool box);
    void ComputeBox();
    bool ContainsPoint(float x, float y) const;
    // Whether a polygon contains the point (even-odd rule).
    static bool PolygonContains(const std::vector<float>& polygon, float x, float y);
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
    static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

    std::vector<std::vector<float>> polygons;
    std::vector<const SkBoundingBoxAttachment*> attachments;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// ---- clipping ----
// Clips triangles against the polygon of a clipping attachment (taken as convex: a concave
// polygon clips to its convex parts as given by its winding, not exactly).
class SkClipper {
public:
    void ClipStart(const SkSlot& slot, const SkClippingAttachment& clip);
    void ClipEnd(const SkSlot& slot);
    void ClipEnd();
    bool IsClipping() const { return clipAttachment_ != nullptr; }
    // World x, y pairs, uv pairs and triangle indices in; the clipped set in the members below.
    void ClipTriangles(const float* vertices, const float* uvs, const uint16_t* triangles, size_t triangleCount);

    std::vector<float> clippedVertices, clippedUVs;
    std::vector<uint16_t> clippedTriangles;

private:
    const SkClippingAttachment* clipAttachment_ = nullptr;
    std::vector<float> polygon_;  // world x, y, counter-clockwise
};
