#pragma once
// Sprites: the image assets of the game. A sprite is a numbered, named set of frames of one size
// with an origin (the frame point placed at the drawing position), a bounding box (frame pixels,
// right and bottom inclusive), optional per-frame bit masks, a playback speed and a kind (bitmap,
// vector, skeleton). Frames of game-data sprites are texture page entries used in place in the
// loaded game data; sprites made at run time own theirs, with one texture per frame.
//
// Also here: the sprite table, the per-pixel tests of a placed frame against a point, a rectangle,
// an ellipse, a line or another placed frame (collisions), and the draw family. Every draw member
// picks and wraps its frame, culls against the view unless culling is off, and hands the frame to
// the page-entry (or texture) drawer; a failed draw prints "Error attempting to draw sprite ..." on
// the debug console and drawing goes on. Members that cannot draw nine-slice sprites report "This
// function can't be used to draw sprites that have nine-slice drawing enabled".
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/bitmap.h"

struct TexturePageEntry;

// An axis-aligned rectangle in room pixels (an instance's bounding box, a query rectangle).
struct SpriteRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Collision kinds of a sprite.
constexpr int32_t SPRITE_COLLISION_BOX = 0;
constexpr int32_t SPRITE_COLLISION_PRECISE = 1;
constexpr int32_t SPRITE_COLLISION_ROTATED_RECT = 2;

// Sprite kinds.
constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

// Playback speed types of a sprite.
constexpr int32_t SPRITE_SPEED_PER_SECOND = 0;
constexpr int32_t SPRITE_SPEED_PER_FRAME = 1;

class CSprite;

// One frame of a sprite placed in the room, as the sprite-against-sprite tests take it.
struct SpritePlacement {
    const CSprite* sprite = nullptr;
    int32_t frame = 0;
    SpriteRect box;  // the instance's current bounding box
    float x = 0, y = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;  // degrees, counter-clockwise on screen
};

class CNineSliceData;  // gfx/nine_slice.h
class CSkeletonSprite; // world/skeletons/skeleton_sprite.h
class QZObjectBase;    // core/object.h
struct VectorData;     // gfx/vector_sprite.h

// What the instance drawing passes of an instance.
struct SpriteInstanceDraw {
    float imageIndex = 0;
    float x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

class CSprite {
public:
    CSprite();
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    int32_t width = 1, height = 1;
    int32_t xoffset = 0, yoffset = 0;  // origin
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frames = 0;
    bool precise = false;      // pixel-mask collisions
    bool rotatedRect = false;  // rotated-rectangle collisions ("rotated_bounds")
    int32_t kind = SPRITE_KIND_BITMAP;
    // Animation rate of the sprite's frames: playbackSpeed frames per game frame when
    // playbackSpeedType is SPRITE_SPEED_PER_FRAME, else frames per second.
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    // False: every frame uses the first mask.
    bool perFrameMasks = true;
    // One bit per pixel, rows of (width + 7) / 8 bytes, bit 0x80 the leftmost pixel of a byte.
    // Fewer masks than frames repeat; none means every pixel of the frame is set. Masks made at run
    // time come first; without them the masks of the game data are read in place.
    std::vector<std::vector<uint8_t>> masks;
    const uint8_t* dataMasks = nullptr;
    int32_t dataMaskCount = 0;

    // ---- the resource ----
    const char* name = nullptr;  // in the game data (or a constant)
    int32_t index = 0;
    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    bool transparent = true, smooth = false, preload = true;
    bool fromGameData = false;
    // Frames made at run time keep their pixels here (one bitmap per frame); game-data sprites have
    // none until they are read back from their texture pages.
    std::vector<CBitmap32> bitmaps;
    bool runtimeMasksBuilt = false;
    // The shapes and frame table of a vector sprite (kind 1).
    std::unique_ptr<VectorData> vector;
    // Frames: page entries (one per frame; null for a frame without one), else textures.
    std::vector<TexturePageEntry*> entries;
    std::vector<std::unique_ptr<TexturePageEntry>> ownedEntries;
    std::vector<int32_t> textures;  // owned texture ids, -1 for a freed slot
    int32_t cullRadius = 0;
    // The file offset of the sequence that times the frames (0: none); a sprite with one draws
    // nothing for a negative frame.
    uint32_t sequenceOffset = 0;
    // The sprite's own sequence (a sequence object of the sequence subsystem), read from that
    // offset when a reader is installed; a collector root while the sprite holds it and the
    // collector is on, else deleted with the sprite.
    QZObjectBase* sequence = nullptr;
    // Nine-slice settings (a script-visible object; a collector root while the sprite holds it).
    CNineSliceData* nineSlice = nullptr;
    // The skeleton of a skeletal sprite (kind 2), made and freed through the skeleton hooks.
    CSkeletonSprite* skeleton = nullptr;
    void FreeSkeleton();

    bool HasSequence() const { return sequenceOffset != 0; }
    // Attaches nine-slice settings (null detaches); the previous object is left to the collector.
    void SetNineSlice(CNineSliceData* slice);
    // Attaches the sprite's own sequence (null detaches); the previous one is left to the collector
    // (deleted while the collector is off).
    void SetSequence(QZObjectBase* sequenceObject);
    // Nine-slice settings attached and on. Read in place: every draw and every box asks, and most
    // sprites have no settings.
    bool NineSliceEnabled() const { return nineSlice && NineSliceOn(); }
    bool NineSliceOn() const;  // the attached settings' own switch (gfx/nine_slice.h)
    // The distance from the origin to the farthest frame corner, rounded up.
    void ComputeCullRadius();
    // An integer frame wrapped into 0 .. frames - 1 (a negative one counts back from the end).
    int32_t WrapFrame(double frame) const
    {
        // A frame already inside 0..frames-1 (the common case) is its own whole part.
        if (frame >= 0 && frame < static_cast<double>(frames)) return static_cast<int32_t>(frame);
        return WrapFrameOutside(frame);
    }
    int32_t WrapFrameOutside(double frame) const;  // any other frame
    // The page entry of a frame (wrapped) for sprites with entries, else its texture id as a handle;
    // -1 for vector sprites and sprites without frames.
    intptr_t GetFrameHandle(int32_t frame) const;
    // Frees what the sprite owns and returns to the initial values (the data masks stay pointed at).
    void Clear();
    // Frees every texture the sprite holds (shutdown).
    void FreeTextures();
    // Frames from RGBA pixels (rows top first, frame after frame): one texture and one owned page
    // entry per frame, the box the whole frame and the cull radius recomputed.
    void SetFramesFromPixels(int32_t frameWidth, int32_t frameHeight, int32_t count, const uint8_t* rgba);
    // Whether the page entries were made by this sprite (run-time frames) rather than read in place.
    // Frees the page entries this sprite made (they leave the script handle registry).
    void FreeOwnedEntries();
    bool FramesOwned() const { return !ownedEntries.empty(); }
    bool HasForeignFrames() const { return !entries.empty() && ownedEntries.empty(); }

    // ---- run-time frames (the common steps after bitmaps were made) ----
    // Cuts one image into `count` frames side by side (0 or less: 1; remainder columns dropped).
    // keepAlpha: the pixels as they are; else the background removal and smoothing of the flags.
    void LoadStrip(const uint8_t* rgba, int32_t imageWidth, int32_t imageHeight, int32_t count, bool removeBackground, bool smooth,
                   bool keepAlpha);
    // One texture per bitmap frame (nothing for frames read in place); loaded at once with preload.
    void CreateTextures();
    // One owned page entry per bitmap frame (nothing for frames read in place).
    void CreateFrameEntries();
    // Textures, entries, bounding box and precise masks from the bitmaps.
    void FinishBitmapFrames();
    // A one-frame sprite of an image of pixels (rows top first, 4 bytes each).
    void SetFromPixels(const uint8_t* rgba, int32_t w, int32_t h, int32_t count, bool precise, bool removeBackground, bool smooth,
                       int32_t ox, int32_t oy, bool keepAlpha);
    // One frame from a 32-bit bitmap; direct keeps its alpha, else the treatments of the flags.
    void SetFromBitmap(const IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t ox, int32_t oy,
                       bool direct);
    // Appends a frame (resized to the sprite's size); needs bitmaps.
    void AddFrameFromBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth, bool direct);
    // Appends the source's frames (resized); runtime errors when either has no bitmaps.
    void Merge(const CSprite& source);
    // Bitmap i takes its alpha from the source's bitmap i mod its frame count.
    void SetAlphaFromSprite(const CSprite& source);
    // The copy of sprite_assign and sprite_duplicate (vector and skeleton sources copy nothing).
    void CopyFrom(const CSprite& source);
    // Reads the frames back from their texture pages into bitmaps; false when one cannot be read.
    bool GenerateBitmapData();

    // ---- bounding boxes and masks ----
    // The box for the bbox mode (0 automatic from the pixels, 1 full image, 2 manual kept), and the
    // cull radius.
    void ComputeBoundingBox();
    // sprite_collision_mask: mode, box, kind (0 precise, 1 rectangle, 2 ellipse, 3 diamond) and the
    // alpha tolerance in the top byte.
    void SetCollisionMask(bool separate, int32_t mode, float left, float top, float right, float bottom, int32_t maskKind,
                          uint32_t tolerance);
    void SetBBox(float left, float top, float right, float bottom);
    void SetBBoxMode(int32_t mode);
    // One runtime mask per bitmap frame, for precise transparent bitmap sprites.
    void BuildPreciseMasks();
    // Fills `target` (height x stride bytes) for a mask kind from a bitmap, ORing `other` in.
    void BuildMask(const std::vector<uint8_t>* other, std::vector<uint8_t>& target, const CBitmap32* bitmap, int32_t maskKind) const;
    void FreeMasks();
    // The box relative to the instance position for the instance's scales (nine-slice aware);
    // `legacy` moves right and bottom one pixel in.
    SpriteRect GetScaledBBox(float xscale, float yscale, bool legacy = false) const;

    // ---- vector sprites ----
    // Reads a vector data block (game data payload or ".qzs" file) with the given origin; false for
    // null or malformed data (the sprite is then unchanged).
    bool LoadVectorData(const uint8_t* data, size_t size, int32_t ox, int32_t oy);
    // A ".qzs" file of the save area or the game folder; sets the kind to vector.
    bool LoadVectorFile(const char* name, int32_t ox, int32_t oy);
    // One frame's placed shapes, with the origin in pixels, scales, angle (degrees), colour, alpha.
    void DrawVectorFrame(int32_t frame, float ox, float oy, float x, float y, float xs, float ys, float angle, uint32_t colour,
                         float alpha) const;
    // Copies of a frame repeated by the scaled sprite size over an area, without rotation (the
    // vector form of DrawTiled).
    void DrawVectorTiled(int32_t frame, float x, float y, float xs, float ys, bool tileH, bool tileV, float areaLeft, float areaTop,
                         float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    // ---- drawing ----
    // floor(frame), culled with the radius times the larger scale.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    // trunc(frame), unscaled, white and the draw alpha at (x - origin, y - origin).
    void DrawSimple(float frame, float x, float y) const;
    // The instance's image values; the frame is its image index truncated. The caller culls first
    // (Sprite_InstanceMayShow, gfx/sprite_cull.h); the Simple form is for scales 1, angle 0, white
    // and alpha 1.
    void DrawForInstance(const SpriteInstanceDraw& inst) const;
    void DrawForInstanceSimple(const SpriteInstanceDraw& inst) const;
    // Stretched to width x height from the frame's top-left corner (the origin is not applied).
    void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale, float yscale, uint32_t colour,
                  float alpha) const;
    void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale, float yscale, float angle,
                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, uint32_t colour,
                 float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    int32_t CollisionKind() const
    {
        return rotatedRect ? SPRITE_COLLISION_ROTATED_RECT : precise ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_BOX;
    }
    int32_t MaskStride() const { return (width + 7) / 8; }
    // The mask of a frame (wrapped into the masks held), or null when the sprite has none.
    const uint8_t* GetMaskData(int32_t frame) const;
    // True without a mask; else the bit of pixel (x, y), which the caller keeps inside the frame.
    bool MaskBitSet(int32_t x, int32_t y, const uint8_t* mask) const;
    // Makes one clear mask per frame (a sprite's masks are then all present).
    void AllocateMasks();
    // Sets or clears one pixel of a frame's mask (ignored outside the frame or without masks).
    void SetMaskBit(int32_t frame, int32_t x, int32_t y, bool on);

    // Pixel tests of frame `frame` drawn at (x, y) with scales and angle (degrees). Each answers
    // whether a set mask pixel meets the shape; a frame without a mask counts as solid. `box` is the
    // instance's bounding box, which bounds the pixels examined.
    bool CollidePoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px, int32_t py) const;
    bool CollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                          const SpriteRect& rect) const;
    // The ellipse inscribed in `rect`.
    bool CollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                        const SpriteRect& rect) const;
    // The segment (x1, y1) to (x2, y2) with x1 <= x2.
    bool CollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2) const;
    // Two placed frames: samples pixel centres of the overlap of the two boxes. A sprite that is not
    // precise counts as its own bounding box.
    static bool CollideSprite(const SpritePlacement& a, const SpritePlacement& b);
    // The whole-pixel form: integer pixels of the overlap of the two boxes.
    static bool CollideSpriteLegacy(const SpritePlacement& a, const SpritePlacement& b);
};

// The sprite table. Sprite_Get answers null for an index outside the table or an empty slot.
// Indices are never reused: new sprites are appended and a deleted slot stays empty. Every drawn
// instance and many built-ins look a sprite up, so the look-up reads the slots in place.
extern std::vector<std::unique_ptr<CSprite>> g_SpriteSlots;
inline CSprite* Sprite_Get(int32_t index)
{
    return static_cast<uint32_t>(index) < g_SpriteSlots.size() ? g_SpriteSlots[static_cast<uint32_t>(index)].get() : nullptr;
}
bool Sprite_Exists(int32_t index);
// Appends the sprite; returns its index. Its name (when it has one) enters the name lookup.
int32_t Sprite_Add(std::unique_ptr<CSprite> sprite);
// Puts the sprite at an index (the table grows to it; a sprite there is freed).
void Sprite_Place(int32_t index, std::unique_ptr<CSprite> sprite);
int32_t Sprite_Count();
// Slots that hold a sprite.
int32_t Sprite_CountLive();
// Frees the sprite (and its textures), empties its slot and forgets its name; false for a bad
// index or an empty slot.
bool Sprite_Delete(int32_t index);
// Frees every sprite with its textures, and forgets the page entries handed to scripts.
void Sprite_ClearTable();
// Frames that the sprite's image index cycles through: 0 for a missing sprite, for a skeletal sprite
// what the skeleton hook counts (1 without one), else its frame count.
int32_t Sprite_GetAnimFrameCount(int32_t index);
// The index of a name, -1 when unknown; the name of an index, "<undefined>" for a bad or empty one.
int32_t Sprite_FindByName(const char* name);
const char* Sprite_GetName(int32_t index);

// ---- run-time sprites ----
// Files are looked for in the save area first, then in the game folder. Run-time sprites are named
// "__newsprite<index>". A failed add gives its slot back (the next add gets the same index).
// An empty sprite appended to the table; its index.
int32_t Sprite_CreateEmpty();
// sprite_add: a PNG, JPEG or GIF file cut into `frames` frames; -1 when missing or unreadable.
// Addresses starting "http://" or "https://" are not fetched by this runner: -1.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload, int32_t ox,
                   int32_t oy);
// sprite_replace: the slot's sprite (made when the slot is empty) from a file; false when missing.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                    int32_t ox, int32_t oy);
// sprite_duplicate: a copy appended to the table (bitmaps read back from pages when needed).
int32_t Sprite_Duplicate(int32_t index);
// sprite_assign: copies src into dest (made when empty); false for bad indices.
bool Sprite_Assign(int32_t dest, int32_t src);
// sprite_add_ext: the file is read now and decoded on a job worker; the sprite is filled on the
// main thread by Sprite_UpdateImageRequests, which posts the Image Loaded event (asynchronous
// subtype 60) with "filename", "id", "http_status" and "status". A missing file posts status -3 and
// gives -1; a block no decoder takes posts status -5 later. A ".json" file starts a skeletal load
// (the skeleton hooks), which posts status 0, or -3 (sprite gone), -4 (a file of the pair missing or
// unreadable) or -6 (incomplete).
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t ox, int32_t oy, bool prefetch);
// Finishes the decoded image requests (once per frame); returns how many ended.
int32_t Sprite_UpdateImageRequests();
// Requests still decoding.
int32_t Sprite_PendingImageRequests();

constexpr int32_t ASYNC_IMAGE_LOADED = 60;

// The world marks instances that show a sprite for box recomputation when the sprite changes.
using SpriteInstancesDirtyHook = void (*)(int32_t sprite);
void Sprite_SetInstancesDirtyHook(SpriteInstancesDirtyHook hook);
void Sprite_MarkInstancesBBoxDirty(int32_t sprite);
// The image index (floored) of the instance running the current built-in: sprite_get_uvs and
// sprite_get_texture take it for a negative frame. Installed by the world.
using SpriteCallerFrameHook = int32_t (*)();
void Sprite_SetCallerFrameHook(SpriteCallerFrameHook hook);
// The legacy collision option (one-pixel adjustment of scaled boxes, the legacy sprite test).
void Sprite_SetLegacyCollision(bool on);
bool Sprite_LegacyCollision();

// Skeletal sprites are built, drawn and freed by the world, which ties the skeleton runtime to
// sprites, textures and the vertex batch; the sprite code reaches it through these hooks.
struct SkeletonPageSize {
    int32_t width = 0, height = 0, unused = 0;
};
struct SpriteSkeletonHooks {
    // sprite_add of a ".json" file or a name without extension: makes the sprite skeletal from
    // "<name>.atlas" and "<name>.json"; false when it is not loaded.
    bool (*loadFiles)(CSprite& sprite, const char* path) = nullptr;
    // A skeletal sprite of the game data: its scrambled texts and its page sizes (the pages take
    // the sprite's page entries in order).
    bool (*loadFromData)(CSprite& sprite, const uint8_t* json, size_t jsonLength, const uint8_t* atlas, size_t atlasLength,
                         const std::vector<SkeletonPageSize>& pages) = nullptr;
    void (*destroy)(CSkeletonSprite* skeleton) = nullptr;
    // The skeletal path of the draw members (the image index unwrapped).
    void (*draw)(const CSprite& sprite, float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha) = nullptr;
    int32_t (*frameCount)(const CSprite& sprite) = nullptr;
    // sprite_add_ext of a ".json" file: starts loading the pair on job workers and gives the load
    // (null when it cannot start); `state` advances it on the main thread (once per frame) and
    // answers its image-request state (6 ready, 12 and above failed); `finish` gives a ready load's
    // skeleton and page textures to the sprite (false when incomplete); `free` drops the load.
    void* (*startLoad)(const char* path) = nullptr;
    int32_t (*loadState)(void* load) = nullptr;
    bool (*finishLoad)(CSprite& sprite, void* load) = nullptr;
    void (*freeLoad)(void* load) = nullptr;
    // sprite_get_info of a skeletal sprite: adds the skeleton's members to the struct.
    void (*info)(const CSprite& sprite, QZObjectBase* info) = nullptr;
};
void Sprite_SetSkeletonHooks(const SpriteSkeletonHooks& hooks);
const SpriteSkeletonHooks& Sprite_SkeletonHooks();
