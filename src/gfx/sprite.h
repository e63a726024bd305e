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
#include <vector>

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

// Nine-slice settings of a sprite (the slices themselves are drawn whole in this build).
struct SpriteNineSlice {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {};
};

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
    // Frames: page entries (one per frame; null for a frame without one), else textures.
    std::vector<TexturePageEntry*> entries;
    std::vector<std::unique_ptr<TexturePageEntry>> ownedEntries;
    std::vector<int32_t> textures;  // owned texture ids, -1 for a freed slot
    int32_t cullRadius = 0;
    // The file offset of the sequence that times the frames (0: none). Sequences are not read by
    // this build; a sprite with one still draws nothing for a negative frame.
    uint32_t sequenceOffset = 0;
    std::unique_ptr<SpriteNineSlice> nineSlice;

    bool HasSequence() const { return sequenceOffset != 0; }
    bool NineSliceEnabled() const { return nineSlice && nineSlice->enabled; }
    // The distance from the origin to the farthest frame corner, rounded up.
    void ComputeCullRadius();
    // An integer frame wrapped into 0 .. frames - 1 (a negative one counts back from the end).
    int32_t WrapFrame(double frame) const;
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

    // ---- drawing ----
    // floor(frame), culled with the radius times the larger scale.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    // trunc(frame), unscaled, white and the draw alpha at (x - origin, y - origin).
    void DrawSimple(float frame, float x, float y) const;
    // The instance's image values; the frame is its image index truncated.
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
    bool MaskHitPoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px, int32_t py) const;
    bool MaskHitRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                          const SpriteRect& rect) const;
    // The ellipse inscribed in `rect`.
    bool MaskHitEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                        const SpriteRect& rect) const;
    // The segment (x1, y1) to (x2, y2) with x1 <= x2.
    bool MaskHitLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2) const;
    // Two placed frames: samples pixel centres of the overlap of the two boxes. A sprite that is not
    // precise counts as its own bounding box.
    static bool MaskHitSprite(const SpritePlacement& a, const SpritePlacement& b);
    // The whole-pixel form: integer pixels of the overlap of the two boxes.
    static bool MaskHitSpriteWholePixel(const SpritePlacement& a, const SpritePlacement& b);
};

// The sprite table. Sprite_Get answers null for an index outside the table or an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// Takes the sprite into the first free slot; returns its index.
int32_t Sprite_Add(std::unique_ptr<CSprite> sprite);
// Puts the sprite at an index (the table grows to it; a sprite there is freed).
void Sprite_Place(int32_t index, std::unique_ptr<CSprite> sprite);
int32_t Sprite_Count();
// Frees the sprite (and its textures) and empties its slot.
void Sprite_Delete(int32_t index);
// Frees every sprite with its textures, and forgets the page entries handed to scripts.
void Sprite_ClearTable();
// Frames that the sprite's image index cycles through: 0 for a missing sprite, 1 for a skeletal
// sprite (no skeleton animation is loaded, so it shows a single pose), else its frame count.
int32_t Sprite_GetAnimFrameCount(int32_t index);
