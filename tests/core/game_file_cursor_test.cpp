// The bounds-checked cursor and container walk on good files and on damaged copies of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/gen8.h"
#include "gamedata/writer.h"

namespace game_file_cursor_test {

using Bytes = std::vector<uint8_t>;

// A small good file: GEN8, an empty chunk, a chunk of two records behind an offset list (each a
// string reference and an int), then STRG. Remembers where the fields that the tests damage lie.
struct Fixture {
    Bytes bytes;
    uint32_t recsHead = 0;  // file offset of the RECS chunk's tag
    uint32_t listHead = 0;  // file offset of the offset list's count
    uint32_t refField = 0;  // file offset of record 0's string reference
    uint32_t slot1 = 0;     // file offset of the list's second entry
    uint32_t lastText = 0;  // file offset of the text of the last pooled string
};

// Builds the file with labels, whose offsets are asked for once everything has been written. The
// tests can then damage a field by its position without fixed numbers that would change with the
// layout.
Fixture MakeFixture()
{
    gamedata::Writer w;
    gamedata::Gen8 h;
    h.gameName = "Cursor";
    h.roomOrder = {0};
    gamedata::WriteGen8(w, h);
    w.AddChunk("NULL");
    gamedata::Chunk r = w.AddChunk("RECS");
    gamedata::Label head = r.Here();
    // Reserves the count and two entries, 12 bytes; binding slots[0] and slots[1] below makes the
    // entries point to the records.
    std::vector<gamedata::Label> slots = r.OffsetList(2);
    gamedata::Label ref = w.NewLabel();
    r.Bind(slots[0]).Bind(ref).String("alpha").I32(1);
    r.Bind(slots[1]).String("zeta").I32(2);
    Fixture f;
    f.bytes = w.Bytes();
    f.recsHead = w.ChunkOffset("RECS");
    f.listHead = w.OffsetOf(head);
    f.refField = w.OffsetOf(ref);
    // The count takes 4 bytes and entry 0 another 4, so entry 1 lies 8 bytes after the count.
    f.slot1 = f.listHead + 8;
    f.lastText = w.StringOffset("zeta");
    return f;
}

// Stores v with its lowest byte first, so 0x7FFF9F01 becomes 01 9F FF 7F. at() throws for a
// position outside the file, so a wrong offset in a test cannot write elsewhere.
void Put32(Bytes& b, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Cuts the file and sets the FORM size to match, so only the chunk walk can notice.
void Truncate(Bytes& b, size_t size)
{
    b.resize(size);
    // The size field at offset 4 does not count the 8 bytes of tag and size: a file of 100 bytes
    // stores 92.
    Put32(b, 4, static_cast<uint32_t>(size - 8));
}

// Gives upper-case digits without padding, as the messages do: 12 becomes "0xC". The longest
// result, "0x" and 16 digits with the terminator, needs 19 bytes.
std::string Hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Reads a file the way a chunk reader does: container, walk, the record list, then one check.
struct LoadResult {
    // Empty if the file was read without a failure, otherwise the first message.
    std::string error;
    std::vector<std::string> chunks;
    std::vector<std::string> texts;
    std::vector<int32_t> values;
};

// Takes the bytes by value: the image works directly on this memory, so the copy must last as long
// as the image, and the caller's fixture is left alone. What is returned consists of copies and
// does not point into it.
LoadResult Load(Bytes bytes)
{
    LoadResult out;
    GameFileImage file(bytes.data(), bytes.size());
    // The walk relies on a FORM head that matches the file's size, so a file that fails here
    // yields no chunks at all.
    if (GameFile_CheckForm(file) != GameFileForm::kOk) {
        out.error = file.Error();
        return out;
    }
    GameFileChunk c;
    // Next returns false at the end of the file as well as on a damaged chunk head; only
    // file.Error() tells the two apart.
    for (GameFileChunkWalk walk(file); walk.Next(c);) {
        out.chunks.push_back(c.name + std::string(":") + std::to_string(c.size));
        // Each chunk is recorded above, but only RECS is read further.
        if (c.size == 0 || c.tag != GameFile_Tag("RECS")) continue;
        GameFileCursor r(file, c);
        GameFileOffsetList list = r.OffsetList();
        // A list whose count was rejected reports 0 entries, and Ok() ends the loop as soon as one
        // record has failed.
        for (uint32_t i = 0; i < list.Count() && r.Ok(); ++i) {
            GameFileCursor rec = list.Record(i);
            const char* text = rec.String();
            // String() gives null for a failed read and also for a stored reference of 0, which is
            // no failure; both appear as "(none)".
            out.texts.push_back(text ? text : "(none)");
            out.values.push_back(rec.I32());
        }
    }
    // Failures are kept in the image, so this one look covers the walk, the list and the records.
    out.error = file.Error();
    return out;
}

TEST(GameFileCursor, GoodFileReadsWhole)
{
    Fixture f = MakeFixture();
    LoadResult r = Load(f.bytes);
    EXPECT_EQ(r.error, "");
    // GEN8, NULL, RECS and STRG, in file order.
    ASSERT_EQ(r.chunks.size(), 4u);
    EXPECT_EQ(r.chunks[1], "NULL:0");  // an empty chunk is walked and the walk goes on
    EXPECT_EQ(r.chunks[2].substr(0, 5), "RECS:");
    EXPECT_EQ(r.texts, (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_EQ(r.values, (std::vector<int32_t>{1, 2}));
}

TEST(GameFileCursor, DamagedFilesGiveOneClearMessage)
{
    const Fixture f = MakeFixture();
    const size_t size = f.bytes.size();
    // Record 0 starts at refField and each record is 8 bytes, so refField + 16 is the end of the
    // chunk. Its start is 8 bytes after the tag, which makes the size 28.
    const uint32_t recsSize = f.refField + 16 - (f.recsHead + 8);  // list (12) + two records (16)
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string message;
    };
    // Expected messages are built from the fixture's offsets, so they follow a change of layout.
    // For the list that is one entry too long, 28 / 4 gives 7 entries, or 28 bytes, where only 24
    // follow the count; 6 would still fit. A record offset equal to the chunk's end is accepted as
    // an offset and fails only when the record is read.
    const std::vector<Case> cases = {
        {"shorter than the container head", [](Bytes& b) { b.resize(5); },
         "Bad data file: chunk FORM offset 0x0: file of 5 bytes is too short for the FORM head"},
        {"not a FORM container", [](Bytes& b) { b[0] = 'X'; }, "Bad data file: chunk FORM offset 0x0: not a FORM container"},
        {"FORM size one word too large", [&](Bytes& b) { Put32(b, 4, static_cast<uint32_t>(size - 8 + 4)); },
         "Error attempting to load wad file with unexpected size " + std::to_string(size) + " szFORM " + std::to_string(size - 8 + 4) +
             "\n"},
        {"cut inside a chunk, FORM size left alone", [&](Bytes& b) { b.resize(f.refField + 2); },
         "Error attempting to load wad file with unexpected size " + std::to_string(f.refField + 2) + " szFORM " +
             std::to_string(size - 8) + "\n"},
        {"cut inside a chunk's data", [&](Bytes& b) { Truncate(b, f.refField + 2); },
         "Bad data file: chunk RECS offset " + Hex(f.recsHead) + ": chunk size " + std::to_string(recsSize) +
             " runs past the end of the file (" + std::to_string(f.refField + 2 - f.recsHead - 8) + " bytes left)"},
        {"cut inside a chunk head", [&](Bytes& b) { Truncate(b, f.recsHead + 5); },
         "Bad data file: chunk FORM offset " + Hex(f.recsHead) + ": chunk head of 8 bytes past the end of the file (5 bytes left)"},
        {"chunk size near 4 GiB", [&](Bytes& b) { Put32(b, f.recsHead + 4, 0xFFFFFFF8u); },
         "Bad data file: chunk RECS offset " + Hex(f.recsHead) + ": chunk size 4294967288 runs past the end of the file (" +
             std::to_string(size - f.recsHead - 8) + " bytes left)"},
        {"chunk tag that is no text: named by its value",
         [&](Bytes& b) {
             // These bytes are not printable text, so the message has to give the tag as a number.
             Put32(b, f.recsHead, 0x7FFF9F01u);
             // Also makes the chunk fail, so that its name appears in a message. 0xFFFFFFF8 plus
             // the 8-byte head is 2^32, which would wrap to 0 in 32-bit arithmetic.
             Put32(b, f.recsHead + 4, 0xFFFFFFF8u);
         },
         "Bad data file: chunk 0x7FFF9F01 offset " + Hex(f.recsHead) + ": chunk size 4294967288 runs past the end of the file (" +
             std::to_string(size - f.recsHead - 8) + " bytes left)"},
        {"string reference past the end", [&](Bytes& b) { Put32(b, f.refField, static_cast<uint32_t>(size + 16)); },
         "Bad data file: chunk RECS offset " + Hex(f.refField) + ": string reference " + Hex(size + 16) + " past the end of the file"},
        {"string reference at the end", [&](Bytes& b) { Put32(b, f.refField, static_cast<uint32_t>(size)); },
         "Bad data file: chunk RECS offset " + Hex(f.refField) + ": string reference " + Hex(size) + " past the end of the file"},
        {"unterminated string",
         [&](Bytes& b) {
             // Overwrites everything from the last text to the end of the file, so no later zero
             // byte can end the string.
             for (size_t i = f.lastText; i < b.size(); ++i) b[i] = 'x';
             Put32(b, f.refField, f.lastText);
         },
         "Bad data file: chunk RECS offset " + Hex(f.refField) + ": string at " + Hex(f.lastText) +
             " has no terminating NUL before the end of the file"},
        {"offset list one entry too long", [&](Bytes& b) { Put32(b, f.listHead, recsSize / 4); },
         "Bad data file: chunk RECS offset " + Hex(f.listHead) + ": offset list count " + std::to_string(recsSize / 4) +
             " overflows the chunk (" + std::to_string(recsSize - 4) + " bytes left)"},
        // 0x40000001 * 4 wraps to 4 in 32-bit arithmetic.
        {"offset list count that wraps", [&](Bytes& b) { Put32(b, f.listHead, 0x40000001u); },
         "Bad data file: chunk RECS offset " + Hex(f.listHead) + ": offset list count 1073741825 overflows the chunk (" +
             std::to_string(recsSize - 4) + " bytes left)"},
        {"record offset outside the chunk", [&](Bytes& b) { Put32(b, f.slot1, 12); },
         "Bad data file: chunk RECS offset " + Hex(f.slot1) + ": record offset 0xC outside " + Hex(f.recsHead + 8) + ".." +
             Hex(f.recsHead + 8 + recsSize)},
        {"record at the chunk end reads past it", [&](Bytes& b) { Put32(b, f.slot1, f.recsHead + 8 + recsSize); },
         "Bad data file: chunk RECS offset " + Hex(f.recsHead + 8 + recsSize) + ": read of 4 bytes past the end of the chunk"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case damages a fresh copy, so no damage carries over to the next.
        Bytes b = f.bytes;
        k.damage(b);
        LoadResult r = Load(b);
        // Compares the complete text, so a second message added after the first would fail too.
        EXPECT_EQ(r.error, k.message);
    }
}

// After the first failure every read gives its default and the first message stays.
TEST(GameFileCursor, FailureIsStickyAndReadsGiveDefaults)
{
    Fixture f = MakeFixture();
    GameFileImage file(f.bytes.data(), f.bytes.size());
    // The range ends 6 bytes after the list's count: enough for one U32, with 2 bytes left for the
    // second.
    GameFileCursor c(file, "RECS", f.listHead, f.listHead + 6);
    EXPECT_EQ(c.U32(), 2u);
    EXPECT_EQ(c.U32(), 0u);  // only 2 bytes left
    // Kept as a copy, to be compared after further failing reads.
    const std::string first = file.Error();
    EXPECT_EQ(first, "Bad data file: chunk RECS offset " + Hex(f.listHead + 4) + ": read of 4 bytes past the end of the chunk");
    EXPECT_EQ(c.U16(), 0u);  // would fit, but the image has failed
    EXPECT_EQ(c.F64(), 0.0);
    EXPECT_EQ(c.Bytes(1), nullptr);
    EXPECT_EQ(c.OffsetList().Count(), 0u);
    // A new cursor at a good position fails as well, because the failure belongs to the image and
    // not to one cursor.
    GameFileCursor other = file.Cursor(f.refField, "RECS");
    EXPECT_EQ(other.String(), nullptr);
    GameFileCursor none = other.At(f.refField);
    EXPECT_FALSE(none.Ok());
    EXPECT_EQ(none.U32(), 0u);
    EXPECT_EQ(file.Error(), first);
}

TEST(GameFileCursor, SeekSkipAndPatch)
{
    Fixture f = MakeFixture();
    GameFileImage file(f.bytes.data(), f.bytes.size());
    GameFileCursor c = file.Cursor(f.refField, "RECS");
    c.PutU32(0);  // the record loses its name
    // Goes back to the field just patched. A reference of 0 reads as null without marking the
    // image as failed, so the reads after it still work.
    EXPECT_EQ(c.Seek(f.refField).String(), nullptr);
    // Reading the reference moved the cursor 4 bytes on, to the record's untouched number.
    EXPECT_EQ(c.I32(), 1);
    // Skipping to exactly the end of the file is allowed and leaves 0 bytes; the seek to one byte
    // further is what fails.
    EXPECT_EQ(c.Skip(f.bytes.size() - c.Pos()).Remaining(), 0u);
    EXPECT_TRUE(c.Ok());
    c.Seek(f.bytes.size() + 1);
    // The offset in the message is where the cursor stood before the seek, here the end of the
    // file, and the refused target follows it.
    EXPECT_EQ(file.Error(), "Bad data file: chunk RECS offset " + Hex(f.bytes.size()) + ": seek to " + Hex(f.bytes.size() + 1) +
                                " outside 0x0.." + Hex(f.bytes.size()));
    // The patch went into f.bytes itself, so reading the file afresh shows record 0 without a name
    // and record 1 unchanged.
    EXPECT_EQ(Load(f.bytes).texts, (std::vector<std::string>{"(none)", "zeta"}));
}

}  // namespace game_file_cursor_test
