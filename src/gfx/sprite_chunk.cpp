// The sprite chunk: sprite records with their frames, masks and nine-slice settings.
#include "gfx/sprite_chunk.h"

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "gfx/draw_shapes.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"

namespace {

// n frame offsets: page entries used in place in the (writable) game data.
bool ReadFrames(GameFileCursor& r, uint32_t n, CSprite& s)
{
    if (uint64_t{n} * 4 > r.Remaining()) {
        r.Fail("sprite frame list of " + std::to_string(n) + " entries runs past the chunk");
        return false;
    }
    s.entries.assign(n, nullptr);
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        const uint32_t at = r.U32();
        if (at == 0) continue;
        if (at % 2 != 0) {
            r.Fail("sprite frame " + std::to_string(i) + " has its texture page entry at an odd offset");
            return false;
        }
        const uint8_t* bytes = r.AtFile(at).Bytes(sizeof(TexturePageEntry));
        if (!bytes) return false;
        auto* entry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(bytes));
        s.entries[i] = entry;
        TextureHandle_Register(entry);
    }
    return r.Ok();
}

// The mask count and the masks, kept in place.
bool ReadMasks(GameFileCursor& r, CSprite& s)
{
    const int32_t m = r.I32();
    if (!r.Ok() || m <= 0) return r.Ok();
    const uint64_t size = s.width > 0 && s.height > 0 ? uint64_t(s.MaskStride()) * uint64_t(s.height) : 0;
    if (size == 0) return true;  // a sprite without pixels has nothing to mask
    const uint8_t* bytes = r.Bytes(size * uint64_t(m));
    if (!bytes) return false;
    s.dataMasks = bytes;
    s.dataMaskCount = m;
    s.perFrameMasks = m == s.frames;
    return true;
}

void ReadNineSlice(const GameFileCursor& r, uint32_t at, CSprite& s)
{
    GameFileCursor n = r.AtFile(at);
    int32_t words[10];
    for (int32_t& w : words) w = n.I32();
    if (!n.Ok()) return;
    auto* slice = new CNineSliceData();
    slice->left = words[0], slice->top = words[1], slice->right = words[2], slice->bottom = words[3];
    slice->enabled = words[4] != 0;
    for (int i = 0; i < 5; ++i) slice->tileModes[i] = words[5 + i];
    s.SetNineSlice(slice);
}

// The skeleton runtime is not part of this build: a skeleton sprite keeps its atlas pages and
// reports its data as incomplete.
void ReportSkeleton(const CSprite& s)
{
    const std::string bang(77, '!');
    for (int i = 0; i < 2; ++i) OutputConsole->Output("%s\n", bang.c_str());
    OutputConsole->Output("Spine Error Detected: %s - %s\n", s.name ? s.name : "", "skeleton data is not supported by this runner");
    for (int i = 0; i < 2; ++i) OutputConsole->Output("%s\n", bang.c_str());
}

// The skeleton block after the page entries: form version, JSON length, atlas length, the two
// (scrambled) texts padded to 4 bytes together, the page count and per page width, height and an
// unused word. False when the skeleton was not made (the sprite is then reported); a block that
// runs past the chunk fails the cursor.
bool ReadSkeleton(GameFileCursor& r, CSprite& s)
{
    r.I32();  // the form version: every form written so far reads the same
    const uint32_t jsonLength = r.U32(), atlasLength = r.U32();
    if (!r.Ok()) return false;
    if (uint64_t{jsonLength} + atlasLength > r.Remaining()) {
        r.Fail("skeleton texts run past the chunk");
        return false;
    }
    const uint8_t* json = r.Bytes(jsonLength);
    const uint8_t* atlas = r.Bytes(atlasLength);
    r.Skip((4 - (jsonLength + atlasLength) % 4) % 4);
    const uint32_t n = r.U32();
    if (!r.Ok()) return false;
    if (uint64_t{n} * 12 > r.Remaining()) {
        r.Fail("skeleton page list runs past the chunk");
        return false;
    }
    std::vector<SkeletonPageSize> pages(n);
    for (SkeletonPageSize& p : pages) p.width = r.I32(), p.height = r.I32(), p.unused = r.I32();
    if (!r.Ok()) return false;
    const auto load = Sprite_SkeletonHooks().loadFromData;
    return load && (json || jsonLength == 0) && (atlas || atlasLength == 0) && load(s, json, jsonLength, atlas, atlasLength, pages);
}

bool LoadRecord(GameFileCursor r, bool version2, CSprite& s)
{
    s.name = r.String();
    s.width = r.I32(), s.height = r.I32();
    s.bboxLeft = static_cast<float>(r.I32()), s.bboxRight = static_cast<float>(r.I32());
    s.bboxBottom = static_cast<float>(r.I32()), s.bboxTop = static_cast<float>(r.I32());
    s.transparent = r.Bool32(), s.smooth = r.Bool32(), s.preload = r.Bool32();
    s.bboxMode = r.I32();
    const int32_t collision = r.I32();
    s.precise = collision == 1;
    s.rotatedRect = collision == 2;
    s.xoffset = r.I32(), s.yoffset = r.I32();
    const int32_t head = r.I32();
    if (!r.Ok()) return false;
    if (head != -1) {
        uint32_t n = static_cast<uint32_t>(head);
        if (n == 0 && version2) n = r.U32();
        if (!r.Ok() || !ReadFrames(r, n, s)) return false;
        s.frames = static_cast<int32_t>(n);
        if (!ReadMasks(r, s)) return false;
        s.ComputeCullRadius();
        return true;
    }
    const int32_t version = r.I32();
    s.kind = r.I32();
    uint32_t sequenceAt = 0, nineSliceAt = 0;
    if (version2) {
        s.playbackSpeed = r.F32();
        s.playbackSpeedType = r.I32();
        if (version >= 2) sequenceAt = r.U32();
        if (version >= 3) nineSliceAt = r.U32();
    }
    if (!r.Ok()) return false;
    switch (s.kind) {
        case SPRITE_KIND_BITMAP:
            if (version2) {
                const uint32_t n = r.U32();
                if (!r.Ok() || !ReadFrames(r, n, s)) return false;
                s.frames = static_cast<int32_t>(n);
            }
            if (!ReadMasks(r, s)) return false;
            s.ComputeCullRadius();
            break;
        case SPRITE_KIND_VECTOR: {
            // The shapes follow the (from version 8) pre-rendered frames; the block runs to the end of
            // the chunk at most, and a malformed one leaves the sprite without shapes.
            s.fromGameData = true;
            const int32_t vectorVersion = r.I32();
            if (vectorVersion >= 8) {
                const uint32_t k = r.U32();
                if (!r.Ok() || !ReadFrames(r, k, s)) return false;
            }
            if (!r.Ok()) return false;
            s.frames = 0;
            const uint32_t rest = r.Remaining();
            const uint8_t* block = r.Bytes(rest);
            if (!s.LoadVectorData(block, block ? rest : 0, s.xoffset, s.yoffset)) s.frames = 0;
            break;
        }
        case SPRITE_KIND_SKELETON: {
            const uint32_t k = r.U32();
            if (!r.Ok() || !ReadFrames(r, k, s)) return false;
            s.frames = 0x7FFFFFFF;
            if (!ReadSkeleton(r, s)) ReportSkeleton(s);
            break;
        }
        default: break;  // an unknown kind keeps no frames
    }
    if (!r.Ok()) return false;
    if (version2) {
        s.sequenceOffset = sequenceAt;
        if (nineSliceAt != 0) ReadNineSlice(r, nineSliceAt, s);
        if (sequenceAt != 0)
            if (SpriteSequenceReader read = Sprite_GetSequenceReader()) {
                GameFileCursor record = r.AtFile(sequenceAt);
                record.Skip(4);  // the record begins after a word
                s.SetSequence(read(record));
            }
    }
    return r.Ok();
}

}  // namespace

void Sprite_Init() { Sprite_ClearTable(); }

bool Sprite_LoadChunk(GameFileCursor chunk, bool version2)
{
    Sprite_ClearTable();
    GameFileOffsetList list = chunk.OffsetList();
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        sprite->index = static_cast<int32_t>(i);
        if (!LoadRecord(list.RecordInFile(i), version2, *sprite)) break;
        Sprite_Place(static_cast<int32_t>(i), std::move(sprite));
    }
    return chunk.Ok();
}

