// CPU bitmaps: TBitmap with its header block, CBitmap32 with the sprite code's operations, and the
// one-frame BitmapLoader.
#include "gfx/bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps images as blocks that carry their own header and as plain arrays of four-byte pixels, and
// converts between the two. Blocks are built by Lock and by the loader's constructor, or taken
// over by CopyFrom and Attach, which let PixelsOf test the header against the byte size before
// they keep a block. The conversions to CBitmap32 run the same test, fill a bitmap made by Blank
// and finish in Treat, which clears the background before it softens the edges. ToTBitmap goes the
// other way through the setters and Lock.
uint32_t ReadU32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
// Copies in the machine's own byte order, while ReadU32 takes the low byte first, so the two agree
// on a little-endian machine.
void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The 52-byte header of a block of the given size and bit count.
void WriteHeader(uint8_t* block, int32_t width, int32_t height, int32_t bits)
{
    std::memset(block, 0, kBitmapHeaderSize);
    WriteU32(block + 8, kBitmapHeaderSize);
    // The 40-byte record starts at byte 12 and so ends at 52, exactly where the pixels begin. Its
    // fields that are not written below stay 0 from the memset.
    WriteU32(block + 12, 40);
    WriteU32(block + 16, static_cast<uint32_t>(width));
    WriteU32(block + 20, static_cast<uint32_t>(height));
    WriteU16(block + 24, 1);
    WriteU16(block + 26, static_cast<uint16_t>(bits));
}

// Where the pixels of a block start, or null when its header does not fit `size` bytes holding
// `pitch`-byte rows.
uint8_t* PixelsOf(uint8_t* block, int32_t size, int32_t pitch, int32_t height)
{
    if (!block || size < kBitmapHeaderSize || pitch < 0 || height < 0) return nullptr;
    const uint32_t offset = ReadU32(block + 8);
    // The offset is tested first, so that size - offset cannot go negative, and the product is
    // taken in 64 bits so that it cannot overflow. For 2 x 2 pixels of 4 bytes the rows need 16
    // bytes: with offset 52 a size of 68 passes and 67 gives null.
    if (offset < uint32_t(kBitmapHeaderSize) || offset > uint32_t(size) || int64_t{pitch} * height > int64_t{size} - offset) return nullptr;
    return block + offset;
}

}  // namespace

// ---- TBitmap --------------------------------------------------------------------------------------

int32_t TBitmap_FormatBits(int32_t format)
{
    // Entry 0 only fills the slot, since the range test below lets just 1 to 7 index the table.
    static const int32_t kBits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
    return format >= 1 && format <= 7 ? kBits[format] : 32;
}

int32_t TBitmap_FormatOfBits(int32_t bits)
{
    switch (bits) {
        case 1: return 1;
        case 4: return 2;
        case 8: return 3;
        case 15: return 4;
        case 16: return 5;
        case 24: return 6;
        default: return 7;
    }
}

std::unique_ptr<TBitmap> TBitmap_Create() { return std::make_unique<TBitmap>(); }

// Pitch depends on width and format only. Whatever changes either must call this, because Lock
// sizes the block and steps between rows by pitch_.
void TBitmap::Recompute()
{
    switch (format_) {
        case 1: pitch_ = width_ / 8; break;
        case 2: pitch_ = width_ / 2; break;
        case 3: pitch_ = width_; break;
        case 4:
        case 5: pitch_ = 2 * width_; break;
        case 6: pitch_ = 3 * width_; break;
        default: pitch_ = 4 * width_; break;
    }
}

void TBitmap::SetWidth(int32_t width)
{
    ++changes_;
    width_ = width;
    Recompute();
}

void TBitmap::SetHeight(int32_t height)
{
    ++changes_;
    height_ = height;
    Recompute();
}

void TBitmap::SetFormat(int32_t format)
{
    ++changes_;
    format_ = format;
    Recompute();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowOut, int32_t* pitchOut)
{
    // Only the first call allocates; later calls return the same block until FreePixels, CopyFrom
    // or Attach replaces it.
    if (!block_) {
        const int64_t bytes = int64_t{pitch_} * height_;
        // The limit leaves room for the header, so blockSize_ still fits 32 bits. On this return
        // the outputs are left unwritten.
        if (pitch_ < 0 || height_ < 0 || bytes > INT32_MAX - kBitmapHeaderSize) return nullptr;
        blockSize_ = static_cast<int32_t>(bytes) + kBitmapHeaderSize;
        // make_unique zeroes the array, so new pixels start as all zero bytes.
        block_ = std::make_unique<uint8_t[]>(size_t(blockSize_));
        WriteHeader(block_.get(), width_, height_, TBitmap_FormatBits(format_));
        pixels_ = block_.get() + kBitmapHeaderSize;
    }
    if (pitchOut) *pitchOut = pitch_;
    // A row outside the bitmap gives a null row address, yet the call still returns the first row.
    if (rowOut) *rowOut = row >= 0 && row < height_ ? pixels_ + size_t(row) * pitch_ : nullptr;
    return pixels_;
}

void TBitmap::CopyFrom(const IBitmap& other)
{
    block_.reset();
    pixels_ = nullptr;
    blockSize_ = 0;
    width_ = other.GetWidth();
    height_ = other.GetHeight();
    ++changes_;
    const uint8_t* source = other.GetBlock();
    const int32_t size = other.GetBlockSize();
    // Without a usable block the other's width and height are taken over, but this bitmap keeps
    // its own format, so the pitch is worked out from that mix.
    if (!source || size < kBitmapHeaderSize) {
        Recompute();
        return;
    }
    auto copy = std::make_unique<uint8_t[]>(size_t(size));
    std::memcpy(copy.get(), source, size_t(size));
    // From here the copied header decides the size and format, not the other's getters.
    const auto width = static_cast<int32_t>(ReadU32(copy.get() + 16)), height = static_cast<int32_t>(ReadU32(copy.get() + 20));
    const int32_t format = TBitmap_FormatOfBits(copy[26] | copy[27] << 8);
    // The header's values have to go into the members before the test, because Recompute derives
    // the pitch that PixelsOf needs from them. These copies, with the width and height from the
    // getters, allow a way back.
    const int32_t keepW = width_, keepH = height_, keepF = format_;
    width_ = width;
    height_ = height;
    format_ = format;
    Recompute();
    uint8_t* pixels = PixelsOf(copy.get(), size, pitch_, height_);
    if (!pixels) {  // a header that does not describe its block: no pixels
        width_ = keepW;
        height_ = keepH;
        format_ = keepF;
        Recompute();
        return;
    }
    block_ = std::move(copy);
    blockSize_ = size;
    pixels_ = pixels;
}

// Width, height, format and pitch stay, so the next Lock allocates a zeroed block of the same
// shape.
void TBitmap::FreePixels()
{
    block_.reset();
    pixels_ = nullptr;
    blockSize_ = 0;
    ++changes_;
}

void TBitmap::Attach(std::unique_ptr<uint8_t[]> block, int32_t size)
{
    // No member changes until every test has passed. On an early return the block is freed with
    // the parameter and the bitmap is as it was before.
    if (!block || size < kBitmapHeaderSize) return;
    const auto width = static_cast<int32_t>(ReadU32(block.get() + 16)), height = static_cast<int32_t>(ReadU32(block.get() + 20));
    // The upper limit on width keeps 4 * width below from overflowing.
    if (width < 0 || height < 0 || width > INT32_MAX / 4) return;
    uint8_t* pixels = PixelsOf(block.get(), size, 4 * width, height);
    if (!pixels) return;
    // Moving the pointer does not move the memory, so the address found by PixelsOf stays good.
    block_ = std::move(block);
    pixels_ = pixels;
    blockSize_ = size;
    width_ = width;
    height_ = height;
    // The header's bit count is not consulted: an attached block is taken as 32 bits per pixel, as
    // the test with 4 * width assumed.
    format_ = 7;
    pitch_ = 4 * width;
}

// ---- CBitmap32 ------------------------------------------------------------------------------------

CBitmap32 CBitmap32::Blank(int32_t width, int32_t height)
{
    // The zero fill makes every pixel transparent black. Callers must pass sizes that are not
    // negative, since the cast to size_t would turn them into huge ones; 0 gives a valid bitmap
    // without pixels.
    CBitmap32 b;
    b.valid_ = true;
    b.width_ = width;
    b.height_ = height;
    b.pixels_.assign(size_t(width) * size_t(height) * 4, 0);
    return b;
}

void CBitmap32::Assign(const CBitmap32& other)
{
    if (this == &other) return;
    valid_ = other.valid_;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
}

CBitmap32 CBitmap32::FromSize(int32_t width, int32_t height, uint32_t colour)
{
    CBitmap32 b = Blank(std::max(width, 1), std::max(height, 1));
    // Colour 0x112233 becomes the bytes 0x11, 0x22, 0x33, 255; the top eight bits of the colour
    // are dropped.
    const uint8_t pixel[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour), 255};
    for (size_t i = 0; i < b.pixels_.size(); i += 4) std::memcpy(&b.pixels_[i], pixel, 4);
    return b;
}

CBitmap32 CBitmap32::ConvertTBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth)
{
    if (!bitmap || (bitmap->GetFormat() != 6 && bitmap->GetFormat() != 7)) return {};
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const uint8_t* block = bitmap->GetBlock();
    const size_t step = bitmap->GetFormat() == 6 ? 3 : 4;
    if (w < 0 || h < 0) return {};
    // The cast only suits PixelsOf's parameter; the block is just read here.
    uint8_t* pixels = PixelsOf(const_cast<uint8_t*>(block), bitmap->GetBlockSize(), static_cast<int32_t>(step) * w, h);
    CBitmap32 b = Blank(w, h);
    // Rows have no padding, so one index runs through the whole image: with 3-byte pixels, pixel 5
    // is read at byte 15. If the block is missing or too short the loop does not run, and the
    // result is a valid, fully transparent bitmap.
    for (size_t i = 0; pixels && i < size_t(w) * h; ++i) {
        std::memcpy(&b.pixels_[i * 4], pixels + i * step, 3);
        b.pixels_[i * 4 + 3] = 255;
    }
    b.Treat(removeBackground, smooth);
    return b;
}

CBitmap32 CBitmap32::FromTBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth)
{
    // Other formats would be copied into a new TBitmap of the same format and converted, which
    // gives an invalid bitmap just the same.
    return ConvertTBitmap(bitmap, removeBackground, smooth);
}

CBitmap32 CBitmap32::FromTBitmapDirect(const IBitmap* bitmap, bool removeBackground, bool smooth)
{
    if (!bitmap || bitmap->GetFormat() != 7 || bitmap->GetWidth() < 0 || bitmap->GetHeight() < 0) return {};
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const uint8_t* pixels = PixelsOf(const_cast<uint8_t*>(bitmap->GetBlock()), bitmap->GetBlockSize(), 4 * w, h);
    CBitmap32 b = Blank(w, h);
    // PixelsOf has already checked for 4 * w * h bytes, the very size Blank allocated.
    if (pixels) std::memcpy(b.pixels_.data(), pixels, b.pixels_.size());
    b.Treat(removeBackground, smooth);
    return b;
}

CBitmap32 CBitmap32::FromImage(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha)
{
    // The flag also decides which formats work: a format 6 image converts without keepAlpha but
    // gives an invalid bitmap with it.
    return keepAlpha ? FromTBitmapDirect(bitmap, removeBackground, smooth) : FromTBitmap(bitmap, removeBackground, smooth);
}

CBitmap32 CBitmap32::FromRect(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The sums are taken in 64 bits so that a large x or y cannot wrap round. In a source 10 wide,
    // x = 8 with width 2 fits and width 3 does not.
    if (!source.valid_ || x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t{x} + width > source.width_ ||
        int64_t{y} + height > source.height_)
        return {};
    CBitmap32 b = Blank(width, height);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&b.pixels_[size_t(row) * width * 4], &source.pixels_[(size_t(y + row) * source.width_ + x) * 4], size_t(width) * 4);
    return b;
}

const uint8_t* CBitmap32::GetData(int32_t* byteSize) const
{
    if (byteSize) *byteSize = static_cast<int32_t>(pixels_.size());
    // The pointer refers to the bitmap's own storage, so it must not be used after Resize or
    // Assign has replaced the pixels.
    return pixels_.empty() ? nullptr : pixels_.data();
}

void CBitmap32::Treat(bool removeBackground, bool smooth)
{
    // The size test matters because RemoveBackground reads a pixel of the last row at once.
    if (!removeBackground || !valid_ || width_ <= 0 || height_ <= 0) return;
    RemoveBackground();
    if (smooth) Smooth();
}

void CBitmap32::RemoveBackground()
{
    uint8_t* p = pixels_.data();
    // The first pixel of the last row, the bottom left corner, supplies the background colour. At
    // 4 x 3 it starts at byte 4 * 2 * 4 = 32.
    const size_t bg = size_t(width_) * (height_ - 1) * 4;
    const uint8_t key[3] = {p[bg], p[bg + 1], p[bg + 2]};
    // Every pixel of that colour is cleared, inside the shape as well as around it. The others
    // keep the alpha they had.
    for (size_t i = 0; i < pixels_.size(); i += 4)
        if (std::memcmp(p + i, key, 3) == 0) p[i + 3] = 0;
    // Colour bleed: a transparent pixel takes the colour of its first opaque neighbour (left,
    // right, above, below), so that filtering at shape edges samples shape colours.
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            uint8_t* px = p + (size_t(y) * width_ + x) * 4;
            if (px[3] != 0) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= width_ || ny[k] >= height_) continue;
                const uint8_t* q = p + (size_t(ny[k]) * width_ + nx[k]) * 4;
                if (q[3] == 0) continue;
                // Only the colour is copied. Alpha stays 0, so a filled pixel never serves as a
                // source for the next one and the bleed reaches just one pixel out.
                std::memcpy(px, q, 3);
                break;
            }
        }
    }
}

// Each transparent pixel takes 32 from the alpha of its neighbours, diagonals included, so a pixel
// fades more the more transparent ones it touches. On a straight edge 255 meets three of them and
// drops to 159.
void CBitmap32::Smooth()
{
    uint8_t* p = pixels_.data();
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            if (p[(size_t(y) * width_ + x) * 4 + 3] != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height_ - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width_ - 1); ++nx) {
                    uint8_t& alpha = p[(size_t(ny) * width_ + nx) * 4 + 3];
                    // The test stops the byte from wrapping below 0. Starting from 255, seven
                    // steps lead to 31 and an eighth changes nothing, so such a pixel never
                    // becomes transparent itself during the scan.
                    if (alpha >= 32) alpha = static_cast<uint8_t>(alpha - 32);
                }
        }
    }
}

std::array<float, 4> CBitmap32::GetOpaqueBBox() const
{
    if (!valid_ || width_ <= 0 || height_ <= 0) return {0, 0, 0, 0};
    // The box starts inside out, so the first opaque pixel sets all four sides. Right and bottom
    // are inclusive: a lone pixel at (2, 3) gives 2, 3, 2, 3.
    int32_t left = width_ - 1, top = height_ - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            if (pixels_[(size_t(y) * width_ + x) * 4 + 3] == 0) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    return {float(left), float(top), float(right), float(bottom)};
}

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const
{
    if (!valid_) return nullptr;
    auto t = TBitmap_Create();
    // Format and size must be set before Lock, which sizes the block and writes its header from
    // them.
    t->SetFormat(7);
    t->SetWidth(width_);
    t->SetHeight(height_);
    uint8_t* pixels = t->Lock(0, nullptr, nullptr);
    // Both sides hold unpadded 4-byte pixels, top row first, so one copy does. If Lock returned
    // null, the result has its size but no pixels.
    if (pixels && !pixels_.empty()) std::memcpy(pixels, pixels_.data(), pixels_.size());
    t->Unlock(nullptr);
    return t;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!valid_ || !other) return;
    // An invalid other has size 0, so the loops do not run and no separate test is needed.
    const int32_t w = std::min(width_, other->width_), h = std::min(height_, other->height_);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* q = &other->pixels_[(size_t(y) * other->width_ + x) * 4];
            uint8_t& alpha = pixels_[(size_t(y) * width_ + x) * 4 + 3];
            // Taking the minimum means that alpha can only fall. Bytes 90, 120 and 150 average
            // 120, so alpha 255 becomes 120 while alpha 50 stays.
            alpha = std::min<uint8_t>(alpha, static_cast<uint8_t>((q[0] + q[1] + q[2]) / 3));
        }
}

void CBitmap32::Resize(int32_t width, int32_t height)
{
    if (!valid_ || width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    // Filled apart from pixels_, because the old pixels and the old width_ and height_ are read
    // until the last pixel is done.
    std::vector<uint8_t> resized(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The division rounds down, so the source index stays below the old size. From 4 to 2
            // columns it picks 0 and 2; from 2 to 4 it picks 0, 0, 1, 1.
            const size_t sx = size_t(x) * width_ / width, sy = size_t(y) * height_ / height;
            std::memcpy(&resized[(size_t(y) * width + x) * 4], &pixels_[(sy * width_ + sx) * 4], 4);
        }
    pixels_ = std::move(resized);
    width_ = width;
    height_ = height;
}

// ---- BitmapLoader ---------------------------------------------------------------------------------

BitmapLoader::BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height)
{
    // Negative sizes count as 0, which leaves a block of just the header.
    width = std::max(width, 0);
    height = std::max(height, 0);
    block_.assign(kBitmapHeaderSize + size_t(width) * height * 4, 0);
    WriteHeader(block_.data(), width, height, 32);
    // Without pixels the zero fill stands and the frame is fully transparent. Otherwise the source
    // must hold width * height * 4 bytes.
    if (pixels) std::memcpy(block_.data() + kBitmapHeaderSize, pixels, size_t(width) * height * 4);
}

std::unique_ptr<IBitmap> BitmapLoader::GetFrame(int32_t n) const
{
    if (n < 0 || n >= frames_) return nullptr;
    // Each call hands out its own copy, so a caller may change or free its frame without touching
    // block_ or other frames.
    auto copy = std::make_unique<uint8_t[]>(block_.size());
    std::memcpy(copy.get(), block_.data(), block_.size());
    auto t = TBitmap_Create();
    // Attach reads the width and height back from the header the constructor wrote.
    t->Attach(std::move(copy), static_cast<int32_t>(block_.size()));
    return t;
}

std::unique_ptr<BitmapLoader> BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height)
{
    return std::make_unique<BitmapLoader>(pixels, width, height);
}
