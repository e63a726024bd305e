#pragma once
// Bounds-checked reading of the game data file image.
//
// The image is the whole file in memory (pointer and size; not copied, not owned). Every offset,
// count and length taken from the file is checked before use. The first failed check records one
// message of the form
//   "Bad data file: chunk STRG offset 0x1234: string reference past the end of the file"
// and from then on every read of every cursor over that image returns a safe default (0, null, an
// empty list) without touching memory. No exceptions are thrown: a reader runs its loop, then
// checks Failed() once and stops.
//
// Offsets in the file count from its first byte. Integers are little-endian and may lie unaligned.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A chunk tag as the 32-bit value of its four letters in reading order ("GEN8" -> 0x384E4547).
constexpr uint32_t GameFile_Tag(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
}

class GameFileCursor;

// The game file image and its error state.
class GameFileImage {
public:
    GameFileImage(uint8_t* data, size_t size) : data_(data), size_(size) {}
    GameFileImage(const GameFileImage&) = delete;
    GameFileImage& operator=(const GameFileImage&) = delete;

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    const uint8_t* End() const { return data_ + size_; }

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    // Records a failure unless one is recorded already (the first one is the cause).
    void Fail(std::string_view chunk, uint64_t offset, std::string_view what);
    // Records a message as it stands (for messages with a fixed text of their own).
    void FailWith(std::string message);

    // A cursor over the whole file, named `chunk` in messages, positioned at `offset`.
    GameFileCursor Cursor(uint64_t offset = 0, std::string_view chunk = "FORM");

private:
    uint8_t* data_;
    size_t size_;
    bool failed_ = false;
    std::string error_;
};

// Room for a chunk's name in messages: four printable letters, or "0x" and eight hex digits.
constexpr size_t kGameFileChunkNameSize = 11;

// One chunk of the container: its tag, the file offset of its data and the data length.
struct GameFileChunk {
    // The tag's four letters when all are printable ASCII, else its 32-bit value in hexadecimal
    // ("0x7FFF9F01"): no byte of a foreign file reaches a message as it stands.
    char name[kGameFileChunkNameSize] = {};
    uint32_t tag = 0;   // the tag as a 32-bit value (GameFile_Tag)
    uint32_t offset = 0;
    uint32_t size = 0;
};

class GameFileOffsetList;

// A read position inside a window [begin, end) of the image, usually one chunk's data. Copies are
// independent positions over the same image and error state.
class GameFileCursor {
public:
    GameFileCursor() = default;
    GameFileCursor(GameFileImage& image, std::string_view chunk, uint64_t begin, uint64_t end);
    // A cursor over the data of one chunk, named after it.
    GameFileCursor(GameFileImage& image, const GameFileChunk& chunk);

    bool Ok() const { return image_ && !image_->Failed(); }
    GameFileImage* Image() const { return image_; }
    const char* ChunkName() const { return chunk_; }
    uint32_t Pos() const { return pos_; }
    uint32_t Begin() const { return begin_; }
    uint32_t End() const { return end_; }
    uint32_t Remaining() const { return pos_ <= end_ ? end_ - pos_ : 0; }

    // Moves to a file offset inside the window (the end itself is allowed).
    GameFileCursor& Seek(uint64_t offset);
    GameFileCursor& Skip(uint64_t count);

    uint8_t U8();
    uint16_t U16();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    int64_t I64() { return static_cast<int64_t>(U64()); }
    float F32();
    double F64();
    bool Bool32() { return U32() != 0; }
    // `count` raw bytes in place; null when they do not fit the window (or count is 0).
    const uint8_t* Bytes(uint64_t count);
    // Writes a 32-bit value at the position and advances (for loaders that patch the image).
    GameFileCursor& PutU32(uint32_t v);

    // Reads a string reference and returns the text in place; null for reference 0 and on failure.
    const char* String();
    // The text at string reference `ref` (null for 0); a failure names the cursor's position.
    const char* StringAt(uint32_t ref);

    // Reads a 32-bit count and checks that that many 32-bit offsets follow inside the window; the
    // cursor moves past them.
    GameFileOffsetList OffsetList();

    // A cursor at file offset `offset`, which must lie inside this cursor's window, with the same
    // window: for records that an offset of this chunk points at.
    GameFileCursor At(uint64_t offset) const;
    // A cursor at file offset `offset` anywhere in the file (window = the whole file), keeping this
    // cursor's chunk name: for records that a chunk refers to in another chunk.
    GameFileCursor AtFile(uint64_t offset) const;

    // Records a failure at the position, naming this cursor's chunk.
    void Fail(std::string_view what) const;
    void FailAt(uint64_t offset, std::string_view what) const;

private:
    friend class GameFileOffsetList;
    const uint8_t* Take(uint32_t count, const char* what);
    // A cursor at `offset` inside this window (or the whole file); a failure names `field`.
    GameFileCursor Reach(uint64_t offset, uint64_t field, bool wholeFile) const;

    GameFileImage* image_ = nullptr;
    char chunk_[kGameFileChunkNameSize] = {};
    uint32_t begin_ = 0;
    uint32_t end_ = 0;
    uint32_t pos_ = 0;
};

// A list of 32-bit offsets read through GameFileCursor::OffsetList: `count` words at `table`,
// already checked to lie inside the cursor's window. An entry of 0 means "none".
class GameFileOffsetList {
public:
    uint32_t Count() const { return count_; }
    // File offset of the first entry.
    uint32_t Table() const { return table_; }
    // Entry i; 0 (with a recorded failure) when i is not below Count().
    uint32_t Offset(uint32_t i) const;
    // A cursor at the record entry i points at, which must lie inside the window of the cursor the
    // list was read from; a failure names the entry. An entry of 0 gives an empty cursor (not Ok,
    // reads give defaults, no failure recorded): test Offset(i) first where 0 means "none".
    GameFileCursor Record(uint32_t i) const;
    // The same for records that may lie anywhere in the file.
    GameFileCursor RecordInFile(uint32_t i) const;

private:
    friend class GameFileCursor;
    GameFileCursor source_;
    uint32_t table_ = 0;
    uint32_t count_ = 0;
};

// Result of checking the container head.
enum class GameFileForm {
    kOk,           // "FORM" and its size matches the file
    kNotForm,      // too short for the head, or the tag is not "FORM" (a bad data file)
    kSizeMismatch  // "FORM", but the byte count is not the FORM size + 8
};

// Checks the container head of the image. On kNotForm a "Bad data file" message is recorded. On
// kSizeMismatch the recorded message is the load report line itself,
// "Error attempting to load wad file with unexpected size %d szFORM %d\n" filled in with the byte
// count and the FORM size; the caller reports it and reads no chunk.
GameFileForm GameFile_CheckForm(GameFileImage& image);
// The FORM size field (0 when the file is shorter than the head).
uint32_t GameFile_FormSize(const GameFileImage& image);
// The report line for a FORM size that does not match the byte count.
std::string GameFile_UnexpectedSizeMessage(size_t byteCount, uint32_t formSize);

// Walks the chunks from offset 8 while the position is below the file size. Each chunk's head and
// data are checked to lie inside the file; a chunk of length 0 is returned like any other (the
// caller skips it).
class GameFileChunkWalk {
public:
    explicit GameFileChunkWalk(GameFileImage& image) : image_(image) {}
    // The next chunk; false at the end of the file or after a failure (check image.Failed()).
    bool Next(GameFileChunk& chunk);

private:
    GameFileImage& image_;
    uint64_t pos_ = 8;
};
