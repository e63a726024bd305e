#pragma once
// Writer of the game data file: a "FORM" container of four-letter chunks, built in memory.
//
// Chunks are added in file order; each one is an append-only byte buffer. Every value that depends
// on where something ends up in the finished file (offsets of records, string references, sizes,
// chains of occurrences) is written as a placeholder and filled in when the file is laid out by
// Bytes() or Save(). Positions are named by labels, which may be bound before or after they are
// referred to, in any chunk.
//
// Layout rules this writer follows:
// - integers little-endian; offsets are 32-bit byte offsets from the first byte of the file;
// - "FORM", the size of the rest of the file, then the chunks back to back; each chunk is its tag,
//   the 32-bit data length, then the data; the data of every chunk is padded with zero bytes to a
//   multiple of 4 and the padding counts in the length, so every chunk starts 4-aligned;
// - a string reference is the offset of the first byte of a NUL-terminated UTF-8 text, 0 = none.
//   All referenced texts live in the "STRG" chunk: a 32-bit count, that many string references,
//   then one entry per text: its 32-bit byte length (without the NUL), the bytes, the NUL, zero
//   padding to a multiple of 4. The references point at the text, not at the length word.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

// A position in the file, bound once to a place in a chunk. The default label is "none": an offset
// to it is written as 0.
struct Label {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class Writer;

// Final positions of a laid-out file, handed to deferred fields.
class Layout {
public:
    // File offset of a bound label; 0 for the empty label. Throws std::logic_error when unbound.
    uint32_t Offset(Label label) const;
    // File offset of the text of pooled string number `index` (its STRG table index).
    uint32_t StringOffset(uint32_t index) const;
    // File offset of the header (tag) of chunk number `index` in the order they were added.
    uint32_t ChunkOffset(size_t index) const;
    uint32_t FileSize() const { return fileSize_; }

private:
    friend class Writer;
    const Writer* writer_ = nullptr;
    std::vector<uint32_t> chunkData_;   // file offset of each chunk's data
    std::vector<uint32_t> chunkSize_;   // padded data length of each chunk
    std::vector<uint32_t> stringText_;  // file offset of each pooled text
    size_t stringChunk_ = 0;            // index of the STRG chunk (chunks_.size() when virtual)
    uint32_t fileSize_ = 0;
};

// A 32-bit value computed once the file is laid out; `field` is the file offset of the value itself.
using DeferredValue = std::function<uint32_t(const Layout& layout, uint32_t field)>;

// Handle to one chunk of a Writer. Cheap to copy; valid while its Writer lives. All writes append.
class Chunk {
public:
    Chunk& U8(uint8_t v);
    Chunk& U16(uint16_t v);
    Chunk& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    Chunk& U32(uint32_t v);
    Chunk& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Chunk& U64(uint64_t v);
    Chunk& I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
    Chunk& F32(float v);
    Chunk& F64(double v);
    Chunk& Bool32(bool v) { return U32(v ? 1 : 0); }
    Chunk& Bytes(const void* data, size_t size);
    Chunk& Bytes(std::span<const uint8_t> data) { return Bytes(data.data(), data.size()); }
    // Text bytes and a NUL written here (not pooled), for records that embed their text.
    Chunk& InlineText(std::string_view text);
    Chunk& Zeros(size_t count);
    // Zero bytes up to a multiple of `alignment` from the start of the chunk data. Chunk data
    // starts 4-aligned in the file, so alignments of 2 and 4 are also file alignments.
    Chunk& Align(size_t alignment);

    // A string reference to `text` in the string pool.
    Chunk& String(std::string_view text);
    // A string reference of 0 (no string).
    Chunk& NoString() { return U32(0); }
    // String reference to `text`, or 0 when `text` is empty.
    Chunk& StringOrNone(std::string_view text) { return text.empty() ? NoString() : String(text); }

    // The file offset of `target` (0 for the empty label), filled in at layout.
    Chunk& Offset(Label target);
    // A 32-bit value computed at layout.
    Chunk& Deferred(DeferredValue value);

    // Binds `label` to the current end of this chunk.
    Chunk& Bind(Label label);
    // A new label bound to chunk-relative `position` (already written or not).
    Label LabelAt(uint32_t position);
    // A new label bound to the current end of this chunk.
    Label Here();

    // The list-of-offsets pattern: a 32-bit count, then one offset per target (0 for an empty
    // label). The first form makes `count` new labels for the caller to bind where each record
    // is written.
    std::vector<Label> OffsetList(size_t count);
    Chunk& OffsetList(std::span<const Label> targets);

    // Bytes written so far; also the chunk-relative position of the next byte.
    uint32_t Size() const;
    // Overwrites 4 bytes already written at chunk-relative `position`.
    Chunk& PutU32At(uint32_t position, uint32_t v);
    // The 4 bytes already written at chunk-relative `position`.
    uint32_t U32At(uint32_t position) const;

    std::string_view Tag() const;
    size_t Index() const { return index_; }
    Writer& Owner() const { return *writer_; }

private:
    friend class Writer;
    Chunk(Writer* writer, size_t index) : writer_(writer), index_(index) {}
    std::vector<uint8_t>& Data() const;
    Writer* writer_;
    size_t index_;
};

class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Appends a chunk with a four-letter tag (std::invalid_argument otherwise).
    Chunk AddChunk(std::string_view tag);
    // Places the "STRG" chunk here (once). Its contents are the whole string pool, including texts
    // pooled after this call. Without this call the STRG chunk goes last, when any text was pooled.
    void AddStringChunk();

    Label NewLabel();
    // Pools `text` (once per distinct text) and returns its index in the STRG table.
    uint32_t StringIndex(std::string_view text);
    size_t StringCount() const { return strings_.size(); }
    size_t ChunkCount() const { return chunks_.size(); }
    Chunk ChunkAt(size_t index) { return Chunk(this, index); }

    // Lays the file out as it stands now. Throws std::logic_error on an unbound label and
    // std::length_error when the file would not fit 32-bit offsets.
    Layout Lay() const;
    // The finished file as it stands now; may be called again after adding more.
    std::vector<uint8_t> Bytes() const;
    // Writes Bytes() to `path`; false when the file cannot be written.
    bool Save(const std::string& path) const;

    // Shortcuts into Lay() for tests that patch bytes of a finished file.
    uint32_t OffsetOf(Label label) const { return Lay().Offset(label); }
    uint32_t StringOffset(std::string_view text) const;
    // File offset of the header of the first chunk with this tag; std::out_of_range when absent.
    uint32_t ChunkOffset(std::string_view tag) const;

private:
    friend class Chunk;
    friend class Layout;
    struct ChunkData {
        char tag[4];
        bool strings = false;  // the STRG chunk: contents come from the pool
        std::vector<uint8_t> data;
    };
    struct LabelData {
        size_t chunk = SIZE_MAX;  // SIZE_MAX while unbound
        uint32_t position = 0;
    };
    struct Patch {
        size_t chunk;
        uint32_t position;
        DeferredValue value;
    };
    void BindLabel(Label label, size_t chunk, uint32_t position);
    std::vector<uint8_t> StringChunkData(const Layout& layout) const;

    std::vector<ChunkData> chunks_;
    std::vector<LabelData> labels_;  // index id - 1
    std::vector<Patch> patches_;
    std::vector<std::string> strings_;
    std::map<std::string, uint32_t, std::less<>> stringIndex_;
};

}  // namespace gamedata
