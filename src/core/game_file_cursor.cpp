// Bounds-checked reading of the game data file image.
#include "core/game_file_cursor.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

// Bytes from 0x80 up fail one of the two tests whether char is signed or not.
bool Printable(char ch) { return ch >= 0x20 && ch < 0x7F; }

// A chunk name the code gives (a tag or a chunk's label), at least four characters (blanks added),
// cut to the room; anything not printable shows as '?'.
void CopyName(char (&out)[kGameFileChunkNameSize], std::string_view name)
{
    size_t i = 0;
    // The last byte is kept for the terminator, so at most 10 characters are copied. "AB" becomes
    // "AB" and two blanks.
    for (; i < kGameFileChunkNameSize - 1 && (i < 4 || i < name.size()); ++i) {
        const char ch = i < name.size() ? name[i] : ' ';
        out[i] = Printable(ch) ? ch : '?';
    }
    out[i] = 0;
}

uint64_t ReadLE(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    // Each byte is widened to 64 bits before the shift, so up to 8 bytes can be joined, at any
    // alignment.
    for (int i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

// The label of a tag read from the file: its letters, or its value in hexadecimal.
void TagLabel(char (&out)[kGameFileChunkNameSize], const uint8_t* tag)
{
    if (std::all_of(tag, tag + 4, [](uint8_t b) { return Printable(static_cast<char>(b)); })) {
        CopyName(out, std::string_view(reinterpret_cast<const char*>(tag), 4));
        return;
    }
    // "0x" and eight digits are 10 characters, which with the terminator fill the 11 bytes
    // exactly.
    std::snprintf(out, sizeof out, "0x%08X", static_cast<unsigned>(ReadLE(tag, 4)));
}

std::string Hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Brings a 64-bit value under both the limit and the 32-bit range before it is narrowed, so it is
// never cut to its low bits.
uint32_t Clamp32(uint64_t v, uint64_t limit) { return static_cast<uint32_t>(std::min({v, limit, uint64_t{UINT32_MAX}})); }

}  // namespace

// ---- GameFileImage ----

void GameFileImage::Fail(std::string_view chunk, uint64_t offset, std::string_view what)
{
    // Returning here also saves building the text for failures that follow from the first one.
    if (failed_) return;
    char name[kGameFileChunkNameSize];
    CopyName(name, chunk);
    FailWith("Bad data file: chunk " + std::string(name) + " offset " + Hex(offset) + ": " + std::string(what));
}

void GameFileImage::FailWith(std::string message)
{
    // Tested again because this is also called directly, not only through Fail.
    if (failed_) return;
    failed_ = true;
    error_ = std::move(message);
}

GameFileCursor GameFileImage::Cursor(uint64_t offset, std::string_view chunk)
{
    GameFileCursor c(*this, chunk, 0, size_);
    // An offset past the file's end records a failure and leaves the cursor at 0, no longer Ok.
    c.Seek(offset);
    return c;
}

// ---- GameFileCursor ----

GameFileCursor::GameFileCursor(GameFileImage& image, std::string_view chunk, uint64_t begin, uint64_t end) : image_(&image)
{
    CopyName(chunk_, chunk);
    // end_ is clamped first and begin_ against it, which sets up begin_ <= pos_ <= end_ <= image
    // size, the rule the other methods rely on. A window of 100 to 500 over a 300-byte image
    // becomes 100 to 300, without a failure.
    end_ = Clamp32(end, image.Size());
    begin_ = Clamp32(begin, end_);
    pos_ = begin_;
}

GameFileCursor::GameFileCursor(GameFileImage& image, const GameFileChunk& chunk)
    : GameFileCursor(image, chunk.name, chunk.offset, uint64_t{chunk.offset} + chunk.size)
{
}

void GameFileCursor::Fail(std::string_view what) const { FailAt(pos_, what); }

void GameFileCursor::FailAt(uint64_t offset, std::string_view what) const
{
    // The error lives in the image, so even a const cursor can record one. An empty cursor has no
    // image and records nothing.
    if (image_) image_->Fail(chunk_, offset, what);
}

GameFileCursor& GameFileCursor::Seek(uint64_t offset)
{
    if (!Ok()) return *this;
    // A rejected seek leaves the position where it was.
    if (offset < begin_ || offset > end_) {
        Fail("seek to " + Hex(offset) + " outside " + Hex(begin_) + ".." + Hex(end_));
        return *this;
    }
    pos_ = static_cast<uint32_t>(offset);
    return *this;
}

GameFileCursor& GameFileCursor::Skip(uint64_t count)
{
    if (!Ok()) return *this;
    if (count > Remaining()) {
        // A chunk that ends where the file ends is reported as "file".
        Fail("skip of " + std::to_string(count) + " bytes past the end of the " + (end_ == image_->Size() ? "file" : "chunk"));
        return *this;
    }
    pos_ += static_cast<uint32_t>(count);
    return *this;
}

// The typed reads and PutU32 pass through here: the bytes are checked against the window, then the
// position advances. On failure it returns null and the position stays, so the message names the
// start of the read.
const uint8_t* GameFileCursor::Take(uint32_t count, const char* what)
{
    if (!Ok()) return nullptr;
    if (count > Remaining()) {
        Fail(std::string("read of ") + what + " past the end of the " + (end_ == image_->Size() ? "file" : "chunk"));
        return nullptr;
    }
    const uint8_t* p = image_->Data() + pos_;
    pos_ += count;
    return p;
}

uint8_t GameFileCursor::U8()
{
    const uint8_t* p = Take(1, "1 byte");
    return p ? *p : 0;
}

uint16_t GameFileCursor::U16()
{
    const uint8_t* p = Take(2, "2 bytes");
    return p ? static_cast<uint16_t>(ReadLE(p, 2)) : 0;
}

uint32_t GameFileCursor::U32()
{
    const uint8_t* p = Take(4, "4 bytes");
    return p ? static_cast<uint32_t>(ReadLE(p, 4)) : 0;
}

uint64_t GameFileCursor::U64()
{
    const uint8_t* p = Take(8, "8 bytes");
    return p ? ReadLE(p, 8) : 0;
}

float GameFileCursor::F32() { return std::bit_cast<float>(U32()); }

double GameFileCursor::F64() { return std::bit_cast<double>(U64()); }

const uint8_t* GameFileCursor::Bytes(uint64_t count)
{
    // A count of 0 gives null without recording a failure, so null alone does not mean an error;
    // Ok() tells the two apart.
    if (count == 0 || !Ok()) return nullptr;
    if (count > Remaining()) {
        Fail("block of " + std::to_string(count) + " bytes past the end of the " + (end_ == image_->Size() ? "file" : "chunk"));
        return nullptr;
    }
    return Take(static_cast<uint32_t>(count), "a block");
}

GameFileCursor& GameFileCursor::PutU32(uint32_t v)
{
    const uint8_t* p = Take(4, "4 bytes");
    if (p) {
        // Take returns a const pointer, so the same address is formed again from the image's
        // writable data. The write changes the caller's memory, and other cursors over the image
        // see it.
        uint8_t* w = image_->Data() + (p - image_->Data());
        for (int i = 0; i < 4; ++i) w[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    return *this;
}

const char* GameFileCursor::String()
{
    uint32_t ref = U32();
    if (ref == 0 || !Ok()) return nullptr;
    // U32 has moved past the reference; StringAt reports pos_, which would otherwise name the next
    // field.
    pos_ -= 4;  // name the field in a message
    const char* text = StringAt(ref);
    // Done after a failure too, so the position ends behind the field either way.
    pos_ += 4;
    return text;
}

const char* GameFileCursor::StringAt(uint32_t ref)
{
    if (ref == 0 || !Ok()) return nullptr;
    // Checked against the whole file and not the window, since the text may lie in another chunk.
    if (ref >= image_->Size()) {
        Fail("string reference " + Hex(ref) + " past the end of the file");
        return nullptr;
    }
    const uint8_t* text = image_->Data() + ref;
    // The search stops at the file's end, so the returned pointer is known to be a terminated
    // string.
    if (!std::memchr(text, 0, image_->Size() - ref)) {
        Fail("string at " + Hex(ref) + " has no terminating NUL before the end of the file");
        return nullptr;
    }
    return reinterpret_cast<const char*>(text);
}

GameFileOffsetList GameFileCursor::OffsetList()
{
    GameFileOffsetList list;
    uint32_t head = pos_;
    uint32_t count = U32();
    if (!Ok()) return list;
    // The product is taken in 64 bits: a count of 0x40000001 would wrap to 4 in 32 bits and pass.
    // The failure names the count's own offset, kept in head.
    if (uint64_t{count} * 4 > Remaining()) {
        FailAt(head,
               "offset list count " + std::to_string(count) + " overflows the chunk (" + std::to_string(Remaining()) + " bytes left)");
        return list;
    }
    // Copied before the position moves past the table. The copy carries the window that Record
    // later checks offsets against.
    list.source_ = *this;
    list.table_ = pos_;
    list.count_ = count;
    pos_ += count * 4;
    return list;
}

GameFileCursor GameFileCursor::At(uint64_t offset) const { return Reach(offset, pos_, false); }

GameFileCursor GameFileCursor::AtFile(uint64_t offset) const { return Reach(offset, pos_, true); }

GameFileCursor GameFileCursor::Reach(uint64_t offset, uint64_t field, bool wholeFile) const
{
    if (!Ok()) return {};
    // The copy keeps the chunk name, so a failure in the record is still reported under the chunk
    // that refers to it.
    GameFileCursor c = *this;
    if (wholeFile) {
        c.begin_ = 0;
        c.end_ = Clamp32(image_->Size(), image_->Size());
    }
    if (offset < c.begin_ || offset > c.end_) {
        // Names the place that holds the offset, not the bad target, because that is where the
        // wrong value stands in the file.
        FailAt(field, "record offset " + Hex(offset) +
                          (wholeFile ? std::string(" past the end of the file") : " outside " + Hex(begin_) + ".." + Hex(end_)));
        return {};
    }
    c.pos_ = static_cast<uint32_t>(offset);
    return c;
}

// ---- GameFileOffsetList ----

uint32_t GameFileOffsetList::Offset(uint32_t i) const
{
    // A list from a failed OffsetList holds an empty source_, so it ends here too.
    if (!source_.Ok()) return 0;
    if (i >= count_) {
        source_.FailAt(table_, "offset list index " + std::to_string(i) + " not below its count " + std::to_string(count_));
        return 0;
    }
    // No further bounds check is needed: OffsetList has shown that all count_ words lie inside the
    // window, and i is below count_.
    return static_cast<uint32_t>(ReadLE(source_.image_->Data() + table_ + 4 * uint64_t{i}, 4));
}

GameFileCursor GameFileOffsetList::Record(uint32_t i) const
{
    uint32_t offset = Offset(i);
    // Passes the entry's own file offset for messages: with the table at 0x100, entry 3 is named
    // as 0x10C.
    return offset ? source_.Reach(offset, table_ + 4 * uint64_t{i}, false) : GameFileCursor{};
}

GameFileCursor GameFileOffsetList::RecordInFile(uint32_t i) const
{
    uint32_t offset = Offset(i);
    return offset ? source_.Reach(offset, table_ + 4 * uint64_t{i}, true) : GameFileCursor{};
}

// ---- Container ----

uint32_t GameFile_FormSize(const GameFileImage& image) { return image.Size() < 8 ? 0 : static_cast<uint32_t>(ReadLE(image.Data() + 4, 4)); }

std::string GameFile_UnexpectedSizeMessage(size_t byteCount, uint32_t formSize)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "Error attempting to load wad file with unexpected size %d szFORM %d\n", static_cast<int>(byteCount),
                  static_cast<int>(formSize));
    return buf;
}

GameFileForm GameFile_CheckForm(GameFileImage& image)
{
    // Must come first, as the tag comparison and the size field read the first 8 bytes.
    if (image.Size() < 8) {
        image.Fail("FORM", 0, "file of " + std::to_string(image.Size()) + " bytes is too short for the FORM head");
        return GameFileForm::kNotForm;
    }
    if (std::memcmp(image.Data(), "FORM", 4) != 0) {
        image.Fail("FORM", 0, "not a FORM container");
        return GameFileForm::kNotForm;
    }
    uint32_t formSize = GameFile_FormSize(image);
    // Added in 64 bits so that a size near the 32-bit limit cannot wrap. A file of 1000 bytes must
    // state 992.
    if (uint64_t{formSize} + 8 != image.Size()) {
        image.FailWith(GameFile_UnexpectedSizeMessage(image.Size(), formSize));
        return GameFileForm::kSizeMismatch;
    }
    return GameFileForm::kOk;
}

// Steps from one chunk head to the next. It does not look at the FORM head itself;
// GameFile_CheckForm does that.
bool GameFileChunkWalk::Next(GameFileChunk& chunk)
{
    if (image_.Failed() || pos_ >= image_.Size()) return false;
    const uint64_t size = image_.Size();
    // pos_ is below size here, so the subtraction cannot wrap.
    if (size - pos_ < 8) {
        image_.Fail("FORM", pos_, "chunk head of 8 bytes past the end of the file (" + std::to_string(size - pos_) + " bytes left)");
        return false;
    }
    // Keeps the data offset within the 32 bits that GameFileChunk has for it.
    if (pos_ + 8 > UINT32_MAX) {
        image_.Fail("FORM", pos_, "chunk past the 32-bit offset range");
        return false;
    }
    const uint8_t* head = image_.Data() + pos_;
    GameFileChunk c;
    TagLabel(c.name, head);
    c.tag = static_cast<uint32_t>(ReadLE(head, 4));
    c.size = static_cast<uint32_t>(ReadLE(head + 4, 4));
    // At least 8 bytes are known to be left, so this cannot wrap either. Data ending exactly at
    // the file's end passes.
    if (c.size > size - pos_ - 8) {
        image_.Fail(
            c.name, pos_,
            "chunk size " + std::to_string(c.size) + " runs past the end of the file (" + std::to_string(size - pos_ - 8) + " bytes left)");
        return false;
    }
    c.offset = static_cast<uint32_t>(pos_ + 8);
    // With the head at 8 and a size of 100, the data starts at 16 and the next head is at 116.
    pos_ += 8 + uint64_t{c.size};
    // The caller's chunk is written only on success; after false it still holds what it held
    // before.
    chunk = c;
    return true;
}
