#pragma once
// The sprites chunk "SPRT" of the game data file, and texture pages made from pixels.
//
// SPRT: a 32-bit count, one file offset per sprite index (0 for an empty index), then the records.
// Record (32-bit words): name (string reference), width, height, bbox left, right, bottom, top,
// transparent, smooth, preload, bbox mode, collision kind (1 precise, 2 rotated rectangle, else
// the box), origin x, origin y, then
// - short layout: the frame count n and n offsets of texture page entries (TPAG records), then the
//   mask block;
// - extended layout (written for version-2 games): -1, layout version v, kind (0 bitmap), playback
//   speed (f32), speed type, a sequence offset when v >= 2, a nine-slice offset when v >= 3, then
//   the frame count, the frame offsets and the mask block.
// Mask block: a count m, then m masks of height x ((width + 7) / 8) bytes, one bit per pixel, rows
// top first, the leftmost pixel in bit 0x80 of its byte; the block is padded to 4 bytes.
// Nine-slice record (right after the sprite record when present): left, top, right, bottom,
// enabled, five tile modes. The sprite's own sequence follows (a word, then a sequence record,
// gamedata/seqn.h).
//
// Pixel pages: frames given as RGBA words (red in the low byte) are laid side by side on one
// texture page, stored as a "RAW " image: the magic "RAW ", width, height, 0 (8-bit channels), then
// width x height pixels of 4 bytes, rows top first.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/seqn.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"

namespace gamedata {

struct NineSliceRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    std::array<int32_t, 5> tileModes{};
};

struct SpriteRecord {
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;
    int32_t originX = 0, originY = 0;
    std::vector<Label> frames;  // TPAG records (empty label: a frame without an entry)
    std::vector<std::vector<uint8_t>> masks;
    bool extended = true;  // the extended layout (version-2 games only)
    int32_t layoutVersion = 1;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    std::optional<NineSliceRecord> nineSlice;  // needs layoutVersion >= 3
    std::optional<SequenceRecord> sequence;    // the sprite's own sequence; needs layoutVersion >= 2
    // Kind 1 (extended layout only): the vector format version, then for 8 and above the frames,
    // then the vector block (gamedata/vector.h) in place of frames and masks.
    int32_t kind = 0;
    int32_t vectorVersion = 6;
    std::vector<uint8_t> vectorBlock;
    // Kind 2 (extended layout only): after the frames (one page entry per atlas page) the skeleton
    // block: form version 2, JSON length, atlas length, the texts scrambled (gamedata/skeleton.h)
    // and padded to 4 bytes together, the page count and per page width, height and 0.
    std::string skeletonJson, skeletonAtlas;
    std::vector<std::array<int32_t, 2>> skeletonPages;
};

// One entry per sprite index; an empty entry writes offset 0.
Chunk WriteSprites(Writer& writer, const std::vector<std::optional<SpriteRecord>>& sprites);

// An image of RGBA words, rows top first.
struct PixelImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgba;
};
// The "RAW " image block of a page.
std::vector<uint8_t> RawImageBlock(const PixelImage& image);

// Texture pages of a game: frames added one by one are laid side by side on pages of their own
// texture index; Write adds the TPAG and TXTR chunks (in that order). With a page size, frames are
// packed in rows (shelves) onto square pages of at most that many pixels a side: a frame that no
// longer fits the row starts a new row below, and one that no longer fits the page starts a page.
class PixelPages {
public:
    PixelPages() = default;
    explicit PixelPages(int32_t pageSize) : pageSize_(pageSize) {}

    // Starts a new page; later frames go on it.
    void NewPage();
    // Lays one frame on the current page; returns the label of its TPAG record.
    Label AddFrame(Writer& writer, const PixelImage& frame);
    // Lays a frame's pixels on the current page without a page entry: its place holds its picture,
    // which nothing draws from, and the frames after it stand where they would after AddFrame.
    void Fill(const PixelImage& frame);
    // A sprite record of these frames (all of the first frame's size), with its box the whole frame.
    SpriteRecord Sprite(Writer& writer, const std::string& name, const std::vector<PixelImage>& frames, int32_t originX = 0,
                        int32_t originY = 0);
    // Writes the chunks; each page's image data is `encode` of the page (null: the "RAW " block).
    void Write(Writer& writer, const std::function<std::vector<uint8_t>(const PixelImage&)>& encode = nullptr) const;

private:
    // The top-left corner of the next place of this size, on a new page when the current one is full.
    std::array<int32_t, 2> Place(int32_t width, int32_t height);

    struct Page {
        std::vector<PixelImage> frames;
        std::vector<std::array<int32_t, 2>> at;  // top-left corner of each frame on the page
        int32_t width = 0, height = 0;
        int32_t rowY = 0, rowX = 0, rowHeight = 0;  // the open shelf
    };
    int32_t pageSize_ = 0;  // 0: one row per page, as wide as its frames
    std::vector<Page> pages_;
    std::vector<TexturePageEntry> entries_;
    std::vector<Label> labels_;
};

// Collision masks as the game data carries them, one per frame: precise (a bit for every pixel whose
// alpha is not 0), rectangle (no masks: the collision kind is the box), ellipse and diamond inside
// the sprite's box (centre (l + r) / 2, half size centre - l + 0.5; a pixel is in when
// dx^2 + dy^2 < 1, or |dx| + |dy| < 1).
enum class MaskKind { kPrecise, kRectangle, kEllipse, kDiamond };
std::vector<uint8_t> BuildMask(const PixelImage& frame, MaskKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Gives the record one mask per frame of that kind (none for kRectangle) and the matching
// collision kind (1 precise for every kind that has masks, else the box).
void SetMasks(SpriteRecord& record, const std::vector<PixelImage>& frames, MaskKind kind);

// A w x h frame of one colour.
PixelImage SolidImage(int32_t width, int32_t height, uint32_t rgba);

}  // namespace gamedata
