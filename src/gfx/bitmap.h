#pragma once
// CPU-side images in two forms.
//
// TBitmap (behind IBitmap) is the exchange form between surface read-back, the image loader and the
// sprite code: a width, a height, a pixel format and one block that holds a 52-byte header (the
// pixel offset at byte 8, then a BITMAPINFOHEADER-shaped record: size 40, width, height, planes 1,
// bits per pixel, compression 0) followed by the pixel rows, top row first, without padding.
// Formats 1 to 7 stand for 1, 4, 8, 15, 16, 24 and 32 bits per pixel; only 6 and 7 ever hold pixels.
// A change counter (from -1) counts every setter, FreePixels, CopyFrom and the destructor, so that
// holders can notice a change.
//
// CBitmap32 is the working form of sprite frames: width x height 32-bit pixels (four bytes, the
// fourth alpha; a pixel is transparent exactly when its alpha is 0), rows top first, with the
// operations the sprite code needs. An invalid CBitmap32 (a failed conversion, a rectangle outside
// its source) has size 0 and no pixels; the sprite code keeps such bitmaps as empty frames.
//
// BitmapLoader (behind IBitmapLoader) hands out the one frame of a decoded image as TBitmaps.
//
// No messages: conversions that cannot be done give an invalid bitmap or null. Main thread only;
// decode jobs produce plain pixel blocks that the main thread wraps afterwards.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kBitmapHeaderSize = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    // The first pixel row, allocating the block (pitch x height + 52 bytes) when there is none; the
    // pitch and the address of row `row` go to the outputs that are given.
    virtual uint8_t* Lock(int32_t row, uint8_t** rowOut, int32_t* pitchOut) = 0;
    virtual void Unlock(void* token) = 0;
    // Takes a copy of the other's block (or no pixels when it has none).
    virtual void CopyFrom(const IBitmap& other) = 0;
    virtual void FreePixels() = 0;
    virtual void* GetSource() const = 0;
    // Takes ownership of a block with a header; a block whose header does not fit its size is freed
    // and the bitmap stays without pixels.
    virtual void Attach(std::unique_ptr<uint8_t[]> block, int32_t size) = 0;
    // The block and its byte size (null and 0 without pixels).
    virtual const uint8_t* GetBlock() const = 0;
    virtual int32_t GetBlockSize() const = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override { ++changes_; }
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return width_; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return height_; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return format_; }
    uint8_t* Lock(int32_t row, uint8_t** rowOut, int32_t* pitchOut) override;
    void Unlock(void*) override {}
    void CopyFrom(const IBitmap& other) override;
    void FreePixels() override;
    void* GetSource() const override { return nullptr; }
    void Attach(std::unique_ptr<uint8_t[]> block, int32_t size) override;
    const uint8_t* GetBlock() const override { return block_.get(); }
    int32_t GetBlockSize() const override { return blockSize_; }

    int32_t GetPitch() const { return pitch_; }
    const uint8_t* GetPixels() const { return pixels_; }
    int32_t ChangeCount() const { return changes_; }

private:
    void Recompute();

    std::unique_ptr<uint8_t[]> block_;
    uint8_t* pixels_ = nullptr;
    int32_t blockSize_ = 0;
    int32_t format_ = 7;
    int32_t width_ = 0, height_ = 0, pitch_ = 0;
    int32_t changes_ = -1;
};

std::unique_ptr<TBitmap> TBitmap_Create();
// Bits per pixel of a TBitmap format, and the format of a bit count (anything unknown: 7).
int32_t TBitmap_FormatBits(int32_t format);
int32_t TBitmap_FormatOfBits(int32_t bits);

class CBitmap32 {
public:
    CBitmap32() = default;  // invalid
    CBitmap32(const CBitmap32& other) { Assign(other); }
    CBitmap32& operator=(const CBitmap32& other)
    {
        Assign(other);
        return *this;
    }
    CBitmap32(CBitmap32&&) = default;
    CBitmap32& operator=(CBitmap32&&) = default;

    // max(width, 1) x max(height, 1) pixels whose bytes are colour bits 16..23, 8..15, 0..7, then 255.
    static CBitmap32 FromSize(int32_t width, int32_t height, uint32_t colour);
    // Formats 6 and 7: the first three bytes of each pixel with alpha 255, then the treatments
    // (remove background; smooth only together with it). Anything else: invalid.
    static CBitmap32 ConvertTBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32 FromTBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth);
    // Format 7 only: the pixels byte for byte (alpha kept), then the treatments.
    static CBitmap32 FromTBitmapDirect(const IBitmap* bitmap, bool removeBackground, bool smooth);
    // keepAlpha: FromTBitmapDirect, else FromTBitmap.
    static CBitmap32 FromImage(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // A width x height part of a valid source at (x, y); invalid when it does not lie inside it.
    static CBitmap32 FromRect(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);

    CBitmap32 Copy() const { return *this; }
    void Assign(const CBitmap32& other);

    bool IsValid() const { return valid_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // The pixels and their byte size (width x height x 4).
    const uint8_t* GetData(int32_t* byteSize) const;
    uint8_t* Data() { return pixels_.data(); }
    // Left, top, right, bottom of the pixels whose alpha is not 0: (width - 1, height - 1, 0, 0)
    // when there are none; (0, 0, 0, 0) for an invalid or empty bitmap.
    std::array<float, 4> GetOpaqueBBox() const;
    // A format-7 TBitmap holding the pixels byte for byte; null for an invalid bitmap.
    std::unique_ptr<TBitmap> ToTBitmap() const;
    // Over the part both have, alpha = min(alpha, average of the other's first three bytes).
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-pixel resampling; nothing when invalid or when the size is unchanged.
    void Resize(int32_t width, int32_t height);

private:
    static CBitmap32 Blank(int32_t width, int32_t height);
    void RemoveBackground();
    void Smooth();
    void Treat(bool removeBackground, bool smooth);

    bool valid_ = false;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    // A new TBitmap of frame n, null past the frame count; the caller owns it.
    virtual std::unique_ptr<IBitmap> GetFrame(int32_t n) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height);
    bool IsMultiFrame() const override { return false; }
    int32_t GetFrameCount() const override { return frames_; }
    std::unique_ptr<IBitmap> GetFrame(int32_t n) const override;

private:
    std::vector<uint8_t> block_;  // a 32-bit TBitmap block holding the image
    int32_t frames_ = 1;
};

// A loader of one frame holding a copy of width x height RGBA pixels.
std::unique_ptr<BitmapLoader> BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height);
