// Files built by the game data writer, read back through the bounds-checked cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/gen8.h"
#include "gamedata/sprt.h"
#include "gamedata/writer.h"

namespace gamedata_writer_test {

using gamedata::Chunk;
using gamedata::Gen8;
using gamedata::Label;
using gamedata::Writer;

std::vector<GameFileChunk> WalkAll(GameFileImage& image)
{
    std::vector<GameFileChunk> chunks;
    GameFileChunk c;
    for (GameFileChunkWalk walk(image); walk.Next(c);) chunks.push_back(c);
    return chunks;
}

TEST(GameDataWriter, RoundTripHeaderStringsAndRecordList)
{
    Writer w;
    Gen8 h;
    h.gameName = "Orvandel";
    h.projectName = "orvandel_project";
    h.displayName = "Orvandel Window";
    h.gameId = 0xC0FFEE;
    h.windowWidth = 400;
    h.windowHeight = 240;
    h.roomOrder = {3, 0, 7};
    h.gameSpeed = 30.0f;
    gamedata::WriteGen8(w, h);

    // A chunk of records: an offset list with an empty slot, each record holding string
    // references (one text shared with the header) and values of each width.
    Chunk recs = w.AddChunk("RECS");
    recs.U8(0xAB);  // leaves the list unaligned; records are aligned explicitly below
    const std::vector<Label> slots = {w.NewLabel(), Label{}, w.NewLabel()};
    recs.OffsetList(slots);
    recs.Align(4).Bind(slots[0]).String("alpha").I32(-5).F64(2.5).String("Orvandel");
    recs.Bind(slots[2]).StringOrNone("").I16(-2).U8(9).U8(0).U64(0x1122334455667788ull).String("beta");
    const std::vector<uint8_t> bytes = w.Bytes();
    const uint32_t offset2 = w.OffsetOf(slots[2]);

    std::vector<uint8_t> image(bytes);
    GameFileImage file(image.data(), image.size());
    ASSERT_EQ(GameFile_CheckForm(file), GameFileForm::kOk);
    auto chunks = WalkAll(file);
    ASSERT_FALSE(file.Failed()) << file.Error();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_STREQ(chunks[0].name, "GEN8");
    EXPECT_EQ(chunks[0].tag, GameFile_Tag("GEN8"));
    EXPECT_EQ(chunks[0].tag, 0x384E4547u);
    EXPECT_STREQ(chunks[1].name, "RECS");
    EXPECT_STREQ(chunks[2].name, "STRG");  // placed last when not placed explicitly
    for (const auto& c : chunks) {
        EXPECT_EQ(c.offset % 4, 0u) << c.name;
        EXPECT_EQ(c.size % 4, 0u) << c.name;
    }
    EXPECT_EQ(chunks[2].offset + chunks[2].size, image.size());

    // Header: game name at 4, room order count at 128 for this version, game speed after it.
    GameFileCursor gen(file, chunks[0]);
    EXPECT_EQ(gen.U8(), 1);
    EXPECT_EQ(gen.U8(), 17);
    gen.Skip(2);
    EXPECT_STREQ(gen.String(), "Orvandel");
    EXPECT_STREQ(gen.String(), "Default");
    EXPECT_EQ(gen.Seek(chunks[0].offset + 20).U32(), 0xC0FFEEu);
    EXPECT_STREQ(gen.Seek(chunks[0].offset + 40).String(), "orvandel_project");
    EXPECT_EQ(gen.U32(), 2u);
    EXPECT_EQ(gen.Seek(chunks[0].offset + 60).U32(), 400u);
    EXPECT_EQ(gen.U32(), 240u);
    EXPECT_STREQ(gen.Seek(chunks[0].offset + 100).String(), "Orvandel Window");
    EXPECT_EQ(gen.Seek(chunks[0].offset + 112).U64(), ~uint64_t{0});
    gen.Seek(chunks[0].offset + 128);
    ASSERT_EQ(gen.U32(), 3u);
    EXPECT_EQ(gen.I32(), 3);
    EXPECT_EQ(gen.I32(), 0);
    EXPECT_EQ(gen.I32(), 7);
    EXPECT_EQ(gen.F32(), 30.0f);
    EXPECT_EQ(gen.Remaining(), 0u);

    // Records through the offset list.
    GameFileCursor rc(file, chunks[1]);
    EXPECT_EQ(rc.U8(), 0xAB);
    GameFileOffsetList list = rc.OffsetList();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Offset(1), 0u);
    EXPECT_EQ(list.Offset(2), offset2);
    GameFileCursor r0 = rc.At(list.Offset(0));
    EXPECT_EQ(r0.Pos() % 4, 0u);
    const char* alpha = r0.String();
    EXPECT_STREQ(alpha, "alpha");
    EXPECT_EQ(r0.I32(), -5);
    EXPECT_EQ(r0.F64(), 2.5);
    const char* shared = r0.String();
    GameFileCursor r2 = rc.At(list.Offset(2));
    EXPECT_EQ(r2.String(), nullptr);
    EXPECT_EQ(r2.I16(), -2);
    EXPECT_EQ(r2.U8(), 9);
    EXPECT_EQ(r2.U8(), 0);
    EXPECT_EQ(r2.U64(), 0x1122334455667788ull);
    EXPECT_STREQ(r2.String(), "beta");
    EXPECT_EQ(r2.Remaining(), 0u);

    // The string chunk: count, references to the texts, each text preceded by its length. A text
    // used twice is pooled once.
    gen.Seek(chunks[0].offset + 4);
    EXPECT_EQ(gen.U32(), static_cast<uint32_t>(shared - reinterpret_cast<const char*>(image.data())));
    GameFileCursor strg(file, chunks[2]);
    GameFileOffsetList table = strg.OffsetList();
    ASSERT_EQ(table.Count(), w.StringCount());
    const std::vector<std::string> expected = {"Orvandel", "Default", "orvandel_project", "Orvandel Window", "alpha", "beta"};
    ASSERT_EQ(table.Count(), expected.size());
    for (uint32_t i = 0; i < table.Count(); ++i) {
        uint32_t ref = table.Offset(i);
        EXPECT_EQ(ref, w.StringOffset(expected[i]));
        EXPECT_STREQ(strg.StringAt(ref), expected[i].c_str());
        EXPECT_EQ(strg.At(ref - 4).U32(), expected[i].size());
    }
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(alpha) - image.data(), w.StringOffset("alpha"));
    EXPECT_FALSE(file.Failed()) << file.Error();
}

// Labels bound later and in other chunks, a STRG chunk placed mid-file that still takes texts
// pooled after it, a chain of occurrences written as distances, and an empty chunk.
TEST(GameDataWriter, ForwardReferencesAcrossChunks)
{
    Writer w;
    Label target = w.NewLabel();
    Chunk a = w.AddChunk("AAAA");
    a.Offset(target).String("first").U32(w.StringIndex("second"));
    w.AddStringChunk();
    w.AddChunk("NONE");  // stays empty
    Chunk b = w.AddChunk("BBBB");
    // Three words, each holding the distance to the next occurrence in its low 27 bits under a
    // kept top 5 bits; the last holds 0.
    std::vector<Label> occ = {w.NewLabel(), w.NewLabel(), w.NewLabel()};
    for (size_t i = 0; i < occ.size(); ++i) {
        b.Zeros(4 * i).Bind(occ[i]);
        Label next = i + 1 < occ.size() ? occ[i + 1] : Label{};
        b.Deferred([next](const gamedata::Layout& l, uint32_t field) { return 0xA8000000u | (next ? l.Offset(next) - field : 0u); });
    }
    b.Bind(target).String("late").Offset(occ[0]);
    const std::vector<uint8_t> bytes = w.Bytes();
    EXPECT_EQ(w.Bytes(), bytes);  // laying out again gives the same file

    std::vector<uint8_t> image(bytes);
    GameFileImage file(image.data(), image.size());
    ASSERT_EQ(GameFile_CheckForm(file), GameFileForm::kOk);
    auto chunks = WalkAll(file);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_STREQ(chunks[1].name, "STRG");
    EXPECT_STREQ(chunks[2].name, "NONE");
    EXPECT_EQ(chunks[2].size, 0u);

    GameFileCursor ca(file, chunks[0]);
    uint32_t targetOffset = ca.U32();
    EXPECT_EQ(targetOffset, w.OffsetOf(target));
    EXPECT_STREQ(ca.String(), "first");
    EXPECT_EQ(ca.U32(), 1u);  // STRG index of "second"

    GameFileCursor rec = ca.AtFile(targetOffset);
    EXPECT_STREQ(rec.String(), "late");
    uint32_t at = rec.U32();
    int words = 0;
    while (at != 0 && words < 10) {
        uint32_t word = rec.AtFile(at).U32();
        EXPECT_EQ(word >> 27, 0xA8000000u >> 27);
        uint32_t distance = word & 0x07FFFFFF;
        at = distance ? at + distance : 0;
        ++words;
    }
    EXPECT_EQ(words, 3);

    GameFileCursor strg(file, chunks[1]);
    GameFileOffsetList table = strg.OffsetList();
    ASSERT_EQ(table.Count(), 3u);
    EXPECT_STREQ(strg.StringAt(table.Offset(1)), "second");
    EXPECT_STREQ(strg.StringAt(table.Offset(2)), "late");
    EXPECT_FALSE(file.Failed()) << file.Error();
}

// Frames packed in rows onto square pages: a frame that does not fit its row opens a row below, one
// that does not fit the page opens a page; each page goes through the encoder given.
TEST(GameDataWriter, PixelPagesPackFramesInRowsOntoSquarePages)
{
    Writer w;
    gamedata::PixelPages pages(32);
    for (uint32_t i = 0; i < 5; ++i) pages.AddFrame(w, gamedata::SolidImage(16, 16, 0xFF000000u | (i + 1)));
    pages.AddFrame(w, gamedata::SolidImage(8, 8, 0xFF00FF00u));
    std::vector<gamedata::PixelImage> encoded;
    pages.Write(w, [&](const gamedata::PixelImage& page) {
        encoded.push_back(page);
        return gamedata::RawImageBlock(page);
    });
    ASSERT_EQ(encoded.size(), 2u);
    auto pixel = [&](size_t page, int32_t x, int32_t y) { return encoded[page].rgba[static_cast<size_t>(y * encoded[page].width + x)]; };
    EXPECT_EQ(encoded[0].width, 32);
    EXPECT_EQ(encoded[0].height, 32);
    EXPECT_EQ(encoded[1].width, 24);
    EXPECT_EQ(encoded[1].height, 16);
    EXPECT_EQ(pixel(0, 0, 0), 0xFF000001u);
    EXPECT_EQ(pixel(0, 31, 15), 0xFF000002u);
    EXPECT_EQ(pixel(0, 0, 16), 0xFF000003u);
    EXPECT_EQ(pixel(0, 31, 31), 0xFF000004u);
    EXPECT_EQ(pixel(1, 15, 15), 0xFF000005u);
    EXPECT_EQ(pixel(1, 23, 7), 0xFF00FF00u);
    EXPECT_EQ(pixel(1, 16, 8), 0u) << "a page is empty where no frame lies";

    // The page entries say where each frame went: x, y (u16 at 0 and 2) and the page (i16 at 20).
    std::vector<uint8_t> image = w.Bytes();
    GameFileImage file(image.data(), image.size());
    ASSERT_EQ(GameFile_CheckForm(file), GameFileForm::kOk);
    const std::vector<GameFileChunk> chunks = WalkAll(file);
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_STREQ(chunks[0].name, "TPAG");
    GameFileCursor tpag(file, chunks[0]);
    GameFileOffsetList list = tpag.OffsetList();
    ASSERT_EQ(list.Count(), 6u);
    const int32_t expected[6][3] = {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}, {16, 16, 0}, {0, 0, 1}, {16, 0, 1}};
    for (uint32_t i = 0; i < 6; ++i) {
        GameFileCursor e = list.Record(i);
        const int32_t x = e.U16(), y = e.U16();
        e.Skip(16);
        EXPECT_EQ(x, expected[i][0]) << i;
        EXPECT_EQ(y, expected[i][1]) << i;
        EXPECT_EQ(e.I16(), expected[i][2]) << i;
    }
    EXPECT_FALSE(file.Failed()) << file.Error();
}

// A filled place holds its frame's pixels like a laid frame, without a page entry.
TEST(GameDataWriter, PixelPagesFillPlacesWithoutEntries)
{
    Writer w;
    gamedata::PixelPages pages(32);
    pages.AddFrame(w, gamedata::SolidImage(16, 16, 0xFF000001u));
    pages.Fill(gamedata::SolidImage(16, 16, 0xFF000002u));
    pages.AddFrame(w, gamedata::SolidImage(16, 16, 0xFF000003u));
    std::vector<gamedata::PixelImage> encoded;
    pages.Write(w, [&](const gamedata::PixelImage& page) {
        encoded.push_back(page);
        return gamedata::RawImageBlock(page);
    });
    ASSERT_EQ(encoded.size(), 1u);
    auto pixel = [&](int32_t x, int32_t y) { return encoded[0].rgba[static_cast<size_t>(y * encoded[0].width + x)]; };
    EXPECT_EQ(pixel(0, 0), 0xFF000001u);
    EXPECT_EQ(pixel(16, 0), 0xFF000002u);
    EXPECT_EQ(pixel(0, 16), 0xFF000003u);
    std::vector<uint8_t> image = w.Bytes();
    GameFileImage file(image.data(), image.size());
    const std::vector<GameFileChunk> chunks = WalkAll(file);
    ASSERT_STREQ(chunks[0].name, "TPAG");
    GameFileCursor tpag(file, chunks[0]);
    GameFileOffsetList list = tpag.OffsetList();
    ASSERT_EQ(list.Count(), 2u);
    GameFileCursor second = list.Record(1);
    EXPECT_EQ(second.U16(), 0);
    EXPECT_EQ(second.U16(), 16) << "the frame after the filled place";
    EXPECT_FALSE(file.Failed()) << file.Error();
}

// The room order count sits where the format version puts it; fields the version lacks are absent.
TEST(GameDataWriter, HeaderLayoutFollowsFormatVersion)
{
    struct Case {
        uint8_t version;
        uint32_t roomOrderAt;
        bool hasDisplayName;
    };
    const Case cases[] = {{7, 44, false},  {8, 100, false}, {9, 100, false}, {10, 104, true}, {11, 112, true},
                          {12, 120, true}, {13, 124, true}, {14, 128, true}, {17, 128, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.version));
        Writer w;
        Gen8 h;
        h.version = k.version;
        h.displayName = "Shown";
        h.roomOrder = {4, 5};
        h.gameSpeed.reset();
        gamedata::WriteGen8(w, h);
        std::vector<uint8_t> image = w.Bytes();
        GameFileImage file(image.data(), image.size());
        GameFileChunk c;
        GameFileChunkWalk walk(file);
        ASSERT_TRUE(walk.Next(c));
        EXPECT_EQ(c.size, k.roomOrderAt + 12);  // count and two rooms, no speed
        GameFileCursor gen(file, c);
        gen.Seek(c.offset + k.roomOrderAt);
        EXPECT_EQ(gen.U32(), 2u);
        EXPECT_EQ(gen.I32(), 4);
        EXPECT_EQ(gen.I32(), 5);
        EXPECT_EQ(w.StringCount(), k.hasDisplayName ? 2u : 1u);  // "Default" and maybe "Shown"
        if (k.hasDisplayName) {
            EXPECT_STREQ(gen.Seek(c.offset + 100).String(), "Shown");
        }
        EXPECT_FALSE(file.Failed()) << file.Error();
    }
}

TEST(GameDataWriter, MisuseIsReported)
{
    Writer w;
    EXPECT_THROW(w.AddChunk("TOOLONG"), std::invalid_argument);
    Label never = w.NewLabel();
    w.AddChunk("AAAA").Offset(never);
    EXPECT_THROW(w.Bytes(), std::logic_error);
    Chunk b = w.AddChunk("BBBB");
    b.Bind(never);
    EXPECT_THROW(b.Bind(never), std::logic_error);
    EXPECT_NO_THROW(w.Bytes());
    EXPECT_THROW(b.PutU32At(0, 1), std::out_of_range);
    w.AddStringChunk();
    EXPECT_THROW(w.AddStringChunk(), std::logic_error);
    EXPECT_THROW(w.StringIndex(std::string("a\0b", 3)), std::invalid_argument);
}

TEST(GameDataWriter, SaveWritesTheBytes)
{
    Writer w;
    w.AddChunk("AAAA").String("saved").U8(1);
    const std::string path = ::testing::TempDir() + "gamedata_writer_save.win";
    ASSERT_TRUE(w.Save(path));
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, w.Bytes());
    std::remove(path.c_str());
    EXPECT_FALSE(w.Save(::testing::TempDir() + "no/such/folder/x.win"));
}

}  // namespace gamedata_writer_test
