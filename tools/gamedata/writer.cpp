// The writer of the game data file: a "FORM" container of chunks built in memory.
#include "gamedata/writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace gamedata {
namespace {

uint64_t Pad4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

void PutLE(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendLE(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bytes of one pooled text inside the STRG chunk: length word, text, NUL, padding.
uint64_t StringEntrySize(const std::string& text) { return Pad4(4 + text.size() + 1); }

}  // namespace

// ---- Layout ----

uint32_t Layout::Offset(Label label) const
{
    if (!label) return 0;
    if (label.id > writer_->labels_.size()) throw std::logic_error("gamedata: unknown label");
    const auto& l = writer_->labels_[label.id - 1];
    if (l.chunk == SIZE_MAX) throw std::logic_error("gamedata: label " + std::to_string(label.id) + " was never bound");
    return chunkData_[l.chunk] + l.position;
}

uint32_t Layout::StringOffset(uint32_t index) const { return stringText_.at(index); }

uint32_t Layout::ChunkOffset(size_t index) const { return chunkData_.at(index) - 8; }

// ---- Chunk ----

std::vector<uint8_t>& Chunk::Data() const
{
    auto& c = writer_->chunks_[index_];
    if (c.strings) throw std::logic_error("gamedata: the STRG chunk is written from the string pool");
    return c.data;
}

Chunk& Chunk::U8(uint8_t v) { return Bytes(&v, 1); }

Chunk& Chunk::U16(uint16_t v)
{
    AppendLE(Data(), v, 2);
    return *this;
}

Chunk& Chunk::U32(uint32_t v)
{
    AppendLE(Data(), v, 4);
    return *this;
}

Chunk& Chunk::U64(uint64_t v)
{
    AppendLE(Data(), v, 8);
    return *this;
}

Chunk& Chunk::F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }

Chunk& Chunk::F64(double v) { return U64(std::bit_cast<uint64_t>(v)); }

Chunk& Chunk::Bytes(const void* data, size_t size)
{
    auto& d = Data();
    const auto* p = static_cast<const uint8_t*>(data);
    d.insert(d.end(), p, p + size);
    return *this;
}

Chunk& Chunk::InlineText(std::string_view text)
{
    Bytes(text.data(), text.size());
    return U8(0);
}

Chunk& Chunk::Zeros(size_t count)
{
    auto& d = Data();
    d.resize(d.size() + count, 0);
    return *this;
}

Chunk& Chunk::Align(size_t alignment)
{
    if (alignment == 0) return *this;
    size_t n = Data().size() % alignment;
    return n == 0 ? *this : Zeros(alignment - n);
}

Chunk& Chunk::String(std::string_view text)
{
    uint32_t index = writer_->StringIndex(text);
    return Deferred([index](const Layout& l, uint32_t) { return l.StringOffset(index); });
}

Chunk& Chunk::Offset(Label target)
{
    if (!target) return U32(0);
    return Deferred([target](const Layout& l, uint32_t) { return l.Offset(target); });
}

Chunk& Chunk::Deferred(DeferredValue value)
{
    writer_->patches_.push_back({index_, Size(), std::move(value)});
    return U32(0);
}

Chunk& Chunk::Bind(Label label)
{
    writer_->BindLabel(label, index_, Size());
    return *this;
}

Label Chunk::LabelAt(uint32_t position)
{
    Label l = writer_->NewLabel();
    writer_->BindLabel(l, index_, position);
    return l;
}

Label Chunk::Here()
{
    Label l = writer_->NewLabel();
    Bind(l);
    return l;
}

std::vector<Label> Chunk::OffsetList(size_t count)
{
    std::vector<Label> labels(count);
    for (auto& l : labels) l = writer_->NewLabel();
    OffsetList(labels);
    return labels;
}

Chunk& Chunk::OffsetList(std::span<const Label> targets)
{
    U32(static_cast<uint32_t>(targets.size()));
    for (Label l : targets) Offset(l);
    return *this;
}

uint32_t Chunk::Size() const { return static_cast<uint32_t>(Data().size()); }

Chunk& Chunk::PutU32At(uint32_t position, uint32_t v)
{
    auto& d = Data();
    if (uint64_t{position} + 4 > d.size()) throw std::out_of_range("gamedata: PutU32At past the end");
    PutLE(d.data() + position, v, 4);
    return *this;
}

uint32_t Chunk::U32At(uint32_t position) const
{
    const auto& d = Data();
    if (uint64_t{position} + 4 > d.size()) throw std::out_of_range("gamedata: U32At past the end");
    return uint32_t{d[position]} | uint32_t{d[position + 1]} << 8 | uint32_t{d[position + 2]} << 16 | uint32_t{d[position + 3]} << 24;
}

std::string_view Chunk::Tag() const { return {writer_->chunks_[index_].tag, 4}; }

// ---- Writer ----

Chunk Writer::AddChunk(std::string_view tag)
{
    if (tag.size() != 4) throw std::invalid_argument("gamedata: a chunk tag has four letters");
    ChunkData c;
    std::memcpy(c.tag, tag.data(), 4);
    chunks_.push_back(std::move(c));
    return Chunk(this, chunks_.size() - 1);
}

void Writer::AddStringChunk()
{
    for (const auto& c : chunks_)
        if (c.strings) throw std::logic_error("gamedata: the STRG chunk is already placed");
    ChunkData c;
    std::memcpy(c.tag, "STRG", 4);
    c.strings = true;
    chunks_.push_back(std::move(c));
}

Label Writer::NewLabel()
{
    labels_.push_back({});
    return Label{static_cast<uint32_t>(labels_.size())};
}

void Writer::BindLabel(Label label, size_t chunk, uint32_t position)
{
    if (!label || label.id > labels_.size()) throw std::logic_error("gamedata: binding an unknown label");
    auto& l = labels_[label.id - 1];
    if (l.chunk != SIZE_MAX) throw std::logic_error("gamedata: label bound twice");
    l.chunk = chunk;
    l.position = position;
}

uint32_t Writer::StringIndex(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) throw std::invalid_argument("gamedata: a pooled text cannot hold a NUL");
    auto it = stringIndex_.find(text);
    if (it != stringIndex_.end()) return it->second;
    auto index = static_cast<uint32_t>(strings_.size());
    strings_.emplace_back(text);
    stringIndex_.emplace(strings_.back(), index);
    return index;
}

Layout Writer::Lay() const
{
    Layout l;
    l.writer_ = this;
    uint64_t strgSize = 4 + 4 * uint64_t{strings_.size()};
    for (const auto& s : strings_) strgSize += StringEntrySize(s);

    uint64_t pos = 8;
    l.stringChunk_ = chunks_.size();
    auto place = [&](uint64_t size) {
        if (pos + 8 + size > UINT32_MAX) throw std::length_error("gamedata: file past 4 GiB");
        l.chunkData_.push_back(static_cast<uint32_t>(pos + 8));
        l.chunkSize_.push_back(static_cast<uint32_t>(size));
        pos += 8 + size;
    };
    for (size_t i = 0; i < chunks_.size(); ++i) {
        if (chunks_[i].strings) l.stringChunk_ = i;
        place(chunks_[i].strings ? strgSize : Pad4(chunks_[i].data.size()));
    }
    bool virtualStrings = l.stringChunk_ == chunks_.size() && !strings_.empty();
    if (virtualStrings) place(strgSize);
    l.fileSize_ = static_cast<uint32_t>(pos);

    if (l.stringChunk_ < l.chunkData_.size()) {
        uint64_t at = l.chunkData_[l.stringChunk_] + 4 + 4 * uint64_t{strings_.size()};
        for (const auto& s : strings_) {
            l.stringText_.push_back(static_cast<uint32_t>(at + 4));
            at += StringEntrySize(s);
        }
    }
    return l;
}

std::vector<uint8_t> Writer::StringChunkData(const Layout& layout) const
{
    std::vector<uint8_t> d;
    AppendLE(d, strings_.size(), 4);
    for (uint32_t i = 0; i < strings_.size(); ++i) AppendLE(d, layout.StringOffset(i), 4);
    for (const auto& s : strings_) {
        AppendLE(d, s.size(), 4);
        d.insert(d.end(), s.begin(), s.end());
        d.push_back(0);
        d.resize(Pad4(d.size()), 0);
    }
    return d;
}

std::vector<uint8_t> Writer::Bytes() const
{
    Layout l = Lay();
    std::vector<uint8_t> out(l.fileSize_, 0);
    std::memcpy(out.data(), "FORM", 4);
    PutLE(out.data() + 4, l.fileSize_ - 8, 4);
    for (size_t i = 0; i < l.chunkData_.size(); ++i) {
        uint8_t* head = out.data() + l.chunkData_[i] - 8;
        bool strings = i == l.stringChunk_;
        std::memcpy(head, strings ? "STRG" : chunks_[i].tag, 4);
        PutLE(head + 4, l.chunkSize_[i], 4);
        if (strings) {
            auto d = StringChunkData(l);
            std::copy(d.begin(), d.end(), head + 8);
        } else {
            std::copy(chunks_[i].data.begin(), chunks_[i].data.end(), head + 8);
        }
    }
    for (const auto& p : patches_) {
        uint32_t field = l.chunkData_[p.chunk] + p.position;
        PutLE(out.data() + field, p.value(l, field), 4);
    }
    return out;
}

bool Writer::Save(const std::string& path) const
{
    auto bytes = Bytes();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return static_cast<bool>(f);
}

uint32_t Writer::StringOffset(std::string_view text) const
{
    auto it = stringIndex_.find(text);
    if (it == stringIndex_.end()) throw std::out_of_range("gamedata: text not in the string pool");
    return Lay().StringOffset(it->second);
}

uint32_t Writer::ChunkOffset(std::string_view tag) const
{
    Layout l = Lay();
    for (size_t i = 0; i < l.chunkData_.size(); ++i) {
        std::string_view t = i == l.stringChunk_ ? std::string_view("STRG") : std::string_view(chunks_[i].tag, 4);
        if (t == tag) return l.ChunkOffset(i);
    }
    throw std::out_of_range("gamedata: no chunk " + std::string(tag));
}

}  // namespace gamedata
