#pragma once
// Sprites as the instance code uses them for collisions: the sprite table, each sprite's size,
// origin, bounding box (frame pixels, right and bottom inclusive), frame count, collision kind and
// per-frame bit masks, and the per-pixel tests of a placed frame against a point, a rectangle, an
// ellipse, a line or another placed frame.
#include <cstdint>
#include <memory>
#include <vector>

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

class CSprite {
public:
    int32_t width = 0, height = 0;
    int32_t xoffset = 0, yoffset = 0;  // origin
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frames = 0;
    bool precise = false;      // pixel-mask collisions
    bool rotatedRect = false;  // rotated-rectangle collisions ("rotated_bounds")
    int32_t kind = SPRITE_KIND_BITMAP;
    // Animation rate of the sprite's frames: playbackSpeed frames per game frame when
    // playbackSpeedType is SPRITE_SPEED_PER_FRAME, else frames per second.
    float playbackSpeed = 1.0f;
    int32_t playbackSpeedType = SPRITE_SPEED_PER_FRAME;
    // False: every frame uses the first mask.
    bool perFrameMasks = true;
    // One bit per pixel, rows of (width + 7) / 8 bytes, bit 0x80 the leftmost pixel of a byte.
    // Fewer masks than frames repeat; none means every pixel of the frame is set.
    std::vector<std::vector<uint8_t>> masks;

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
// Frees the sprite and empties its slot.
void Sprite_Delete(int32_t index);
// Frees every sprite.
void Sprite_ClearTable();
// Frames that the sprite's image index cycles through: 0 for a missing sprite, 1 for a skeletal
// sprite (no skeleton animation is loaded, so it shows a single pose), else its frame count.
int32_t Sprite_GetAnimFrameCount(int32_t index);
