// CPU bitmaps: the TBitmap block and its change counter, the CBitmap32 conversions and treatments,
// and the one-frame loader.
#include "gfx/bitmap.h"

#include <gtest/gtest.h>

namespace bitmap_test {

using Bytes = std::vector<uint8_t>;

// An invalid bitmap gives an empty vector, so a failed conversion never compares equal to expected
// pixels.
Bytes Data(const CBitmap32& b)
{
    int32_t size = 0;
    const uint8_t* p = b.GetData(&size);
    return p ? Bytes(p, p + size) : Bytes{};
}

// A format-7 TBitmap of RGBA bytes.
std::unique_ptr<TBitmap> Make(int32_t w, int32_t h, const Bytes& rgba)
{
    // A new TBitmap already has format 7, four bytes a pixel, so only the size is set. The copy
    // takes its length from `rgba`, which must therefore hold exactly w * h * 4 bytes.
    auto t = TBitmap_Create();
    t->SetWidth(w);
    t->SetHeight(h);
    uint8_t* p = t->Lock(0, nullptr, nullptr);
    std::memcpy(p, rgba.data(), rgba.size());
    return t;
}

}  // namespace bitmap_test
using namespace bitmap_test;

TEST(Bitmap, TBitmapBlockPitchAndChangeCounter)
{
    auto t = TBitmap_Create();
    EXPECT_EQ(t->GetFormat(), 7);
    EXPECT_EQ(t->ChangeCount(), -1);
    // Pairs of format and bytes per row at 16 pixels: format 1 packs 8 pixels into a byte (2
    // bytes), format 6 takes 3 bytes a pixel (48).
    const int32_t pitches[8][2] = {{1, 2}, {2, 8}, {3, 16}, {4, 32}, {5, 32}, {6, 48}, {7, 64}, {9, 64}};
    for (const auto& [format, pitch] : pitches) {
        t->SetFormat(format);
        t->SetWidth(16);
        EXPECT_EQ(t->GetPitch(), pitch) << format;
    }
    // Sixteen setter calls took the counter from -1 to 15; setting the width to 16 again counts
    // too.
    EXPECT_EQ(t->ChangeCount(), 15);
    t->SetFormat(6);
    t->SetHeight(3);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    // The return value is the start of the pixels, whichever row is asked for; `row` points at row
    // 2, 2 * 48 = 96 bytes further on.
    uint8_t* pixels = t->Lock(2, &row, &pitch);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pitch, 48);
    EXPECT_EQ(row, pixels + 96);
    EXPECT_EQ(t->GetBlockSize(), 52 + 48 * 3);
    const uint8_t* block = t->GetBlock();
    EXPECT_EQ(block[8], 52);
    EXPECT_EQ(block[26], 24) << "bits per pixel of format 6";

    TBitmap copy;
    copy.CopyFrom(*t);
    EXPECT_EQ(copy.GetFormat(), 6);
    EXPECT_EQ(copy.GetWidth(), 16);
    EXPECT_EQ(copy.GetHeight(), 3);
    EXPECT_EQ(copy.GetBlockSize(), t->GetBlockSize());
    // The copy counts its own changes instead of taking over the source's count.
    EXPECT_EQ(copy.ChangeCount(), 0);
    copy.FreePixels();
    EXPECT_EQ(copy.GetBlock(), nullptr);
    EXPECT_EQ(copy.ChangeCount(), 1);
}

TEST(Bitmap, AttachRefusesABlockItsHeaderDoesNotFit)
{
    // The temporary vector dies at the end of this statement, so the loader has to copy the pixels
    // while it is created.
    auto loader = BitmapLoader_Create(Bytes(2 * 2 * 4, 7).data(), 2, 2);
    std::unique_ptr<IBitmap> frame = loader->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    auto block = std::make_unique<uint8_t[]>(size_t(frame->GetBlockSize()));
    std::memcpy(block.get(), frame->GetBlock(), size_t(frame->GetBlockSize()));
    // The 2x2 frame carries 16 bytes of pixels, while rows of 200 four-byte pixels would need
    // 1600. Attach has to leave the bitmap empty, or later reads would run past the block.
    block[16] = 200;  // the header now claims 200 pixels a row
    TBitmap t;
    t.Attach(std::move(block), frame->GetBlockSize());
    EXPECT_EQ(t.GetBlock(), nullptr);
    EXPECT_EQ(t.GetWidth(), 0);
}

TEST(Bitmap, FromSizeAndConversions)
{
    // Sizes below 1 are raised to 1, and the low byte of the colour lands in the third byte of the
    // pixel.
    const CBitmap32 one = CBitmap32::FromSize(0, -5, 0x0000FF);
    ASSERT_TRUE(one.IsValid());
    EXPECT_EQ(one.GetWidth(), 1);
    EXPECT_EQ(one.GetHeight(), 1);
    EXPECT_EQ(Data(one), (Bytes{0x00, 0x00, 0xFF, 0xFF}));

    auto t = Make(2, 1, {1, 2, 3, 0, 4, 5, 6, 0});
    // ConvertTBitmap forces alpha to 255, while the direct conversion keeps the stored zeros.
    EXPECT_EQ(Data(CBitmap32::ConvertTBitmap(t.get(), false, false)), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_EQ(Data(CBitmap32::FromTBitmapDirect(t.get(), false, false)), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(Data(CBitmap32::FromImage(t.get(), false, false, true)), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));

    auto rgb = TBitmap_Create();
    rgb->SetFormat(6);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    std::memcpy(rgb->Lock(0, nullptr, nullptr), Bytes{9, 8, 7, 6, 5, 4}.data(), 6);
    EXPECT_EQ(Data(CBitmap32::FromTBitmap(rgb.get(), false, false)), (Bytes{9, 8, 7, 255, 6, 5, 4, 255}));
    // The direct conversion takes no three-byte pixels; FromTBitmap widens them and adds the
    // alpha.
    EXPECT_FALSE(CBitmap32::FromTBitmapDirect(rgb.get(), false, false).IsValid());
    rgb->SetFormat(3);
    EXPECT_FALSE(CBitmap32::FromTBitmap(rgb.get(), false, false).IsValid());
    EXPECT_FALSE(CBitmap32::FromTBitmap(nullptr, false, false).IsValid());

    const std::unique_ptr<TBitmap> back = CBitmap32::FromTBitmapDirect(t.get(), false, false).ToTBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), 7);
    EXPECT_EQ(Bytes(back->GetPixels(), back->GetPixels() + 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(CBitmap32().ToTBitmap(), nullptr);
}

TEST(Bitmap, RemoveBackgroundBleedsAndSmooths)
{
    const Bytes a = {10, 20, 30, 255}, b = {200, 100, 50, 255};
    Bytes aba = a;
    aba.insert(aba.end(), b.begin(), b.end());
    aba.insert(aba.end(), a.begin(), a.end());
    auto t = Make(3, 1, aba);
    // The first pixel's colour is the background: both pixels of that colour turn transparent and
    // take over the colour of their opaque neighbour.
    EXPECT_EQ(Data(CBitmap32::ConvertTBitmap(t.get(), true, false)), (Bytes{200, 100, 50, 0, 200, 100, 50, 255, 200, 100, 50, 0}));

    auto abc = Make(3, 1, {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255});
    const Bytes smoothed = Data(CBitmap32::ConvertTBitmap(abc.get(), true, true));
    EXPECT_EQ(smoothed[3], 0);
    // The pixel beside the removed one loses about an eighth of its alpha, 255 to 223; the last
    // has no transparent neighbour and stays opaque.
    EXPECT_EQ(smoothed[7], 223);
    EXPECT_EQ(smoothed[11], 255);
    EXPECT_EQ(Data(CBitmap32::ConvertTBitmap(abc.get(), false, true)), (Bytes{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}))
        << "smooth alone changes nothing";
}

TEST(Bitmap, BoxesRectanglesResizeAndAlpha)
{
    CBitmap32 b = CBitmap32::FromSize(4, 4, 0);
    uint8_t* p = b.Data();
    // FromSize makes opaque pixels, so alpha is cleared first. With nothing opaque the box comes
    // back inverted, its left and top at 3 and its right and bottom at 0.
    for (int i = 0; i < 16; ++i) p[i * 4 + 3] = 0;
    EXPECT_EQ(b.GetOpaqueBBox(), (std::array<float, 4>{3, 3, 0, 0}));
    p[(1 * 4 + 2) * 4 + 3] = 255;
    EXPECT_EQ(b.GetOpaqueBBox(), (std::array<float, 4>{2, 1, 2, 1}));
    EXPECT_EQ(CBitmap32().GetOpaqueBBox(), (std::array<float, 4>{0, 0, 0, 0}));

    for (int i = 0; i < 16; ++i) p[i * 4] = static_cast<uint8_t>(i);
    CBitmap32 small = b.Copy();
    small.Resize(2, 2);
    // Each pixel's first byte is its index, y * 4 + x. Halving picks every second pixel of every
    // second row without averaging: 0, 2, 8, 10.
    const Bytes s = Data(small);
    EXPECT_EQ((Bytes{s[0], s[4], s[8], s[12]}), (Bytes{0, 2, 8, 10}));

    const CBitmap32 part = CBitmap32::FromRect(b, 1, 2, 3, 2);
    ASSERT_TRUE(part.IsValid());
    // Column 1 of row 2 is index 2 * 4 + 1 = 9. The rectangle ends exactly at the right edge, 1 +
    // 3 = 4, which is still allowed.
    EXPECT_EQ(Data(part)[0], 9);
    EXPECT_FALSE(CBitmap32::FromRect(b, 2, 0, 3, 1).IsValid()) << "one past the source width";
    EXPECT_FALSE(CBitmap32::FromRect(b, -1, 0, 1, 1).IsValid());

    CBitmap32 target = CBitmap32::FromSize(2, 2, 0);
    const CBitmap32 mask = CBitmap32::FromSize(1, 1, 0x0A141E);  // bytes 30, 20, 10: average 20
    target.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(Data(target)[3], 20);
    EXPECT_EQ(Data(target)[7], 255) << "outside the other bitmap";
}

TEST(Bitmap, LoaderHandsOutIndependentCopiesOfOneFrame)
{
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    auto loader = BitmapLoader_Create(rgba.data(), 2, 1);
    EXPECT_FALSE(loader->IsMultiFrame());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    std::unique_ptr<IBitmap> a = loader->GetFrame(0), b = loader->GetFrame(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->GetBlock(), b->GetBlock());
    EXPECT_EQ(a->GetWidth(), 2);
    EXPECT_EQ(a->GetFormat(), 7);
    // The direct conversion is needed here, as ConvertTBitmap would replace the alphas 4 and 8
    // with 255.
    EXPECT_EQ(Data(CBitmap32::FromTBitmapDirect(a.get(), false, false)), rgba);
}
