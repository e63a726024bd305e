// The sprites chunk and texture pages made from pixels.
#include "gamedata/sprt.h"

#include "gamedata/skeleton.h"

#include <algorithm>
#include <cmath>

namespace gamedata {

// Writes sprite records, packs their frames into texture pages and builds collision masks.
// PixelPages::Sprite places the frames and returns a record holding their labels and full-frame
// bounds; SetMasks then uses those bounds, and WriteSprites writes the labels as frame offsets.
// PixelPages::Write passes on the same labels with the page entries and draws the page images, so
// all frames must be added before it runs. Missing sprites keep their index with a blank label.
// Nine-slice and sequence data follow the body of their sprite and are reached through labels.
Chunk WriteSprites(Writer& writer, const std::vector<std::optional<SpriteRecord>>& sprites)
{
    Chunk c = writer.AddChunk("SPRT");
    std::vector<Label> records(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i]) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        const SpriteRecord& s = *sprites[i];
        c.Bind(records[i]).String(s.name).I32(s.width).I32(s.height);
        c.I32(s.bboxLeft).I32(s.bboxRight).I32(s.bboxBottom).I32(s.bboxTop);
        c.Bool32(s.transparent).Bool32(s.smooth).Bool32(s.preload).I32(s.bboxMode).I32(s.collisionKind);
        c.I32(s.originX).I32(s.originY);
        const Label nine = s.nineSlice ? writer.NewLabel() : Label{};
        const Label sequence = s.sequence ? writer.NewLabel() : Label{};
        if (s.extended) {
            // The -1 stands where a plain record has its frame count, so the two forms differ at
            // this word.
            c.I32(-1).I32(s.layoutVersion).I32(s.kind).F32(s.playbackSpeed).I32(s.playbackSpeedType);
            // These words exist only from their layout version on: version 2 has the sequence
            // offset alone, version 3 has both in this order. Without the data, a blank label is
            // written.
            if (s.layoutVersion >= 2) c.Offset(sequence);
            if (s.layoutVersion >= 3) c.Offset(nine);
        }
        if (s.extended && s.kind == 1) {
            c.I32(s.vectorVersion);
            // Below version 8 the frame count and offsets are left out altogether, not written as
            // 0.
            if (s.vectorVersion >= 8) {
                c.U32(static_cast<uint32_t>(s.frames.size()));
                for (Label f : s.frames) c.Offset(f);
            }
            c.Bytes(s.vectorBlock);
            c.Align(4);
        } else if (s.extended && s.kind == 2) {
            c.U32(static_cast<uint32_t>(s.frames.size()));
            for (Label f : s.frames) c.Offset(f);
            // The plain texts' sizes can be used because scrambling keeps the length.
            c.I32(2).U32(static_cast<uint32_t>(s.skeletonJson.size())).U32(static_cast<uint32_t>(s.skeletonAtlas.size()));
            c.Bytes(ScrambledSkeletonText(s.skeletonJson)).Bytes(ScrambledSkeletonText(s.skeletonAtlas));
            c.Align(4);
            c.U32(static_cast<uint32_t>(s.skeletonPages.size()));
            for (const auto& page : s.skeletonPages) c.I32(page[0]).I32(page[1]).I32(0);
        } else {
            c.U32(static_cast<uint32_t>(s.frames.size()));
            for (Label f : s.frames) c.Offset(f);
            c.U32(static_cast<uint32_t>(s.masks.size()));
            // Masks follow each other without gaps; padding comes once, after the last.
            for (const std::vector<uint8_t>& m : s.masks) c.Bytes(m);
            c.Align(4);
        }
        if (s.nineSlice) {
            const NineSliceRecord& n = *s.nineSlice;
            c.Bind(nine).I32(n.left).I32(n.top).I32(n.right).I32(n.bottom).Bool32(n.enabled);
            for (int32_t mode : n.tileModes) c.I32(mode);
        }
        if (s.sequence) {
            c.Bind(sequence).U32(1);
            WriteSequenceRecord(c, *s.sequence);
        }
    }
    return c;
}

std::vector<uint8_t> RawImageBlock(const PixelImage& image)
{
    std::vector<uint8_t> out;
    auto word = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const char c : {'R', 'A', 'W', ' '}) out.push_back(static_cast<uint8_t>(c));
    word(static_cast<uint32_t>(image.width));
    word(static_cast<uint32_t>(image.height));
    word(0);
    // The low byte goes first, so alpha, the top byte, ends each pixel. A 2 x 1 image takes 16 + 8
    // = 24 bytes.
    for (uint32_t p : image.rgba) word(p);
    return out;
}

void PixelPages::NewPage() { pages_.emplace_back(); }

// Reserves room and returns the top left corner. The caller must then append the frame to the last
// page, because the packing test below looks at whether that page has frames.
std::array<int32_t, 2> PixelPages::Place(int32_t width, int32_t height)
{
    if (pages_.empty()) NewPage();
    if (pageSize_ > 0) {
        // Shelf packing: next in the row, else a new row, else a new page.
        Page* p = &pages_.back();
        // On a 64-pixel page with rowX 40, a frame 30 wide would reach 70, so it starts a new row
        // below the tallest frame of this one.
        if (p->rowX + width > pageSize_) p->rowY += p->rowHeight, p->rowX = 0, p->rowHeight = 0;
        // An empty page takes the frame even if it is too tall, since a new page would not help.
        // The pointer is fetched again because adding a page can move the others.
        if (p->rowY + height > pageSize_ && !p->frames.empty()) NewPage(), p = &pages_.back();
    }
    Page& p = pages_.back();
    // Without a page size, frames form one strip: widths 20 and 8 land at x 0 and 20, and the page
    // grows to 28.
    const int32_t fx = pageSize_ > 0 ? p.rowX : p.width, fy = pageSize_ > 0 ? p.rowY : 0;
    p.rowX = fx + width;
    p.rowHeight = std::max(p.rowHeight, height);
    p.width = std::max(p.width, fx + width);
    p.height = std::max(p.height, fy + height);
    return {fx, fy};
}

Label PixelPages::AddFrame(Writer& writer, const PixelImage& frame)
{
    const std::array<int32_t, 2> at = Place(frame.width, frame.height);
    // Taken after Place, which may have started a new page.
    Page& p = pages_.back();
    TexturePageEntry e;
    e.x = static_cast<uint16_t>(at[0]);
    e.y = static_cast<uint16_t>(at[1]);
    // Frames are stored uncropped, so source, target and bounding sizes are equal. All of them,
    // like the position, must fit 16 bits.
    e.width = e.targetWidth = e.boundingWidth = static_cast<uint16_t>(frame.width);
    e.height = e.targetHeight = e.boundingHeight = static_cast<uint16_t>(frame.height);
    e.texture = static_cast<int16_t>(pages_.size() - 1);
    p.at.push_back(at);
    p.frames.push_back(frame);
    entries_.push_back(e);
    // Labels and entries share an index, so they must be added together.
    labels_.push_back(writer.NewLabel());
    return labels_.back();
}

// Takes up space and puts pixels on the page, but creates no entry or label that a sprite could
// use.
void PixelPages::Fill(const PixelImage& frame)
{
    const std::array<int32_t, 2> at = Place(frame.width, frame.height);
    pages_.back().at.push_back(at);
    pages_.back().frames.push_back(frame);
}

SpriteRecord PixelPages::Sprite(Writer& writer, const std::string& name, const std::vector<PixelImage>& frames, int32_t originX,
                                int32_t originY)
{
    SpriteRecord s;
    s.name = name;
    if (!frames.empty()) s.width = frames[0].width, s.height = frames[0].height;
    // The bounds are inclusive: a first frame 16 wide gives a right edge of 15.
    s.bboxRight = s.width - 1, s.bboxBottom = s.height - 1;
    s.bboxMode = 1;
    s.originX = originX, s.originY = originY;
    for (const PixelImage& f : frames) s.frames.push_back(AddFrame(writer, f));
    return s;
}

std::vector<uint8_t> BuildMask(const PixelImage& frame, MaskKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Rows are padded to whole bytes, so a width of 10 takes 2.
    const int32_t w = frame.width, h = frame.height, stride = (w + 7) / 8;
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * static_cast<size_t>(std::max(h, 0)), 0);
    // The leftmost pixel is the highest bit: x 10 sets 0x20 in the row's second byte.
    auto set = [&](int32_t x, int32_t y) { mask[static_cast<size_t>(y * stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x & 7)); };
    // Looks at alpha alone, over the whole frame, and ignores the bounds passed in. Any alpha
    // above 0 counts as solid.
    if (kind == MaskKind::kPrecise) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((frame.rgba[static_cast<size_t>(y * w + x)] >> 24) != 0) set(x, y);
    } else if (kind == MaskKind::kEllipse || kind == MaskKind::kDiamond) {
        // The extra half pixel makes the shape reach the outer pixel edges and keeps hx and hy
        // above 0 for a box one pixel wide. Bounds 0 to 3 give centre 1.5 and half-width 2.
        const double cx = (left + right) / 2.0, hx = cx - left + 0.5, cy = (top + bottom) / 2.0, hy = cy - top + 0.5;
        // The loops are cut to the frame, but the shape still follows the full bounds.
        for (int32_t y = std::max(top, 0); y <= bottom && y < h; ++y)
            for (int32_t x = std::max(left, 0); x <= right && x < w; ++x) {
                const double dx = (x - cx) / hx, dy = (y - cy) / hy;
                // In a 4 x 4 box, pixel (1, 0) has dx -0.25 and dy -0.75: the ellipse sums to
                // 0.625 and sets it, while the diamond reaches exactly 1 and does not.
                if (kind == MaskKind::kEllipse ? dx * dx + dy * dy < 1 : std::fabs(dx) + std::fabs(dy) < 1) set(x, y);
            }
    }
    return mask;
}

// The record's bounds must be set beforehand, as ellipses and diamonds are fitted to them. Calling
// it again replaces the earlier masks.
void SetMasks(SpriteRecord& record, const std::vector<PixelImage>& frames, MaskKind kind)
{
    record.masks.clear();
    record.collisionKind = kind == MaskKind::kRectangle ? 0 : 1;
    if (kind == MaskKind::kRectangle) return;
    for (const PixelImage& f : frames)
        record.masks.push_back(BuildMask(f, kind, record.bboxLeft, record.bboxTop, record.bboxRight, record.bboxBottom));
}

void PixelPages::Write(Writer& writer, const std::function<std::vector<uint8_t>(const PixelImage&)>& encode) const
{
    WriteTexturePagesAt(writer, entries_, labels_);
    std::vector<TextureEntry> textures;
    for (const Page& p : pages_) {
        // A page without frames still becomes a 1 x 1 image, so texture indices keep matching page
        // numbers.
        PixelImage whole{std::max(p.width, 1), std::max(p.height, 1), {}};
        whole.rgba.assign(static_cast<size_t>(whole.width) * static_cast<size_t>(whole.height), 0);
        for (size_t i = 0; i < p.frames.size(); ++i) {
            const PixelImage& f = p.frames[i];
            const size_t x0 = static_cast<size_t>(p.at[i][0]), y0 = static_cast<size_t>(p.at[i][1]);
            // Copies row by row, as page and frame widths differ. For a frame at x 20 on a page 28
            // wide, row 1 starts at pixel 48.
            for (int32_t y = 0; y < f.height; ++y)
                std::copy_n(
                    f.rgba.begin() + static_cast<ptrdiff_t>(y) * f.width, f.width,
                    whole.rgba.begin() + static_cast<ptrdiff_t>((y0 + static_cast<size_t>(y)) * static_cast<size_t>(whole.width) + x0));
        }
        TextureEntry t;
        t.width = static_cast<int16_t>(whole.width);
        t.height = static_cast<int16_t>(whole.height);
        // Without an encoder the page is stored as a raw block.
        t.data = encode ? encode(whole) : RawImageBlock(whole);
        textures.push_back(std::move(t));
    }
    WriteTextures(writer, textures);
}

PixelImage SolidImage(int32_t width, int32_t height, uint32_t rgba)
{
    return PixelImage{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), rgba)};
}

}  // namespace gamedata
