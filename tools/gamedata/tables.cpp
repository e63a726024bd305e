// Writes the small chunks: strings, scripts, globals, game end and the rest.
#include "gamedata/tables.h"

#include "gamedata/bgnd.h"
#include "gamedata/room.h"

namespace gamedata {

// Writes small chunks of the game data file, one function per chunk, each appending to the Writer
// and handing back the chunk. Chunks with records follow one order: make the labels, write the
// count and offsets from them, then bind each label where its record starts. A slot that is left
// out keeps a default Label, which tests false, so the record loop skips it while later slots keep
// their index. WriteAssetList passes rooms and backgrounds on to their full writers, and
// WriteTexturePages makes labels for WriteTexturePagesAt to bind.
Chunk WriteScripts(Writer& writer, const std::vector<ScriptRecord>& scripts)
{
    Chunk c = writer.AddChunk("SCPT");
    std::vector<Label> records(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        if (!scripts[i].name.empty()) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < scripts.size(); ++i)
        if (records[i]) c.Bind(records[i]).String(scripts[i].name).I32(scripts[i].codeIndex);
    return c;
}

// The indices follow the count directly, with no offsets between, so an empty vector gives a chunk
// holding just the count 0.
Chunk WriteCodeIndexList(Writer& writer, std::string_view tag, const std::vector<int32_t>& indices)
{
    Chunk c = writer.AddChunk(tag);
    c.U32(static_cast<uint32_t>(indices.size()));
    for (int32_t i : indices) c.I32(i);
    return c;
}

// An empty feature name still takes a place in the list, so the count always matches the
// references written.
Chunk WriteFeatures(Writer& writer, const std::vector<std::string>& features)
{
    Chunk c = writer.AddChunk("FEAT");
    c.U32(static_cast<uint32_t>(features.size()));
    for (const auto& f : features) c.StringOrNone(f);
    return c;
}

// The position in `names` is the asset index. For tags other than ROOM and BGND a record is
// nothing but its name.
Chunk WriteAssetList(Writer& writer, std::string_view tag, const std::vector<std::string>& names)
{
    // Rooms and backgrounds are read in full: their lists hold whole default records of those names
    // (rooms of 1024 x 768 at speed 60 without lists or layers).
    if (tag == "ROOM") {
        std::vector<std::optional<RoomRecord>> rooms(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            // Skipping leaves the optional empty but in place, so the rooms after it keep their
            // index.
            if (names[i].empty()) continue;
            rooms[i].emplace();
            rooms[i]->name = names[i];
            rooms[i]->width = 1024;
            rooms[i]->height = 768;
            rooms[i]->speed = 60;
        }
        return WriteRoom(writer, rooms);
    }
    if (tag == "BGND") {
        std::vector<std::optional<BackgroundRecord>> backgrounds(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) backgrounds[i].emplace().name = names[i];
        return WriteBgnd(writer, backgrounds);
    }
    Chunk c = writer.AddChunk(tag);
    std::vector<Label> records(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < names.size(); ++i)
        if (records[i]) c.Bind(records[i]).String(names[i]);
    return c;
}

// Entries and image data have separate labels. A slot that is not present has neither; a present
// entry without data has a record with length 0 and no data label.
Chunk WriteTextures(Writer& writer, const std::vector<TextureEntry>& textures)
{
    Chunk c = writer.AddChunk("TXTR");
    std::vector<Label> records(textures.size()), data(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        if (!textures[i].present) continue;
        records[i] = writer.NewLabel();
        if (!textures[i].data.empty()) data[i] = writer.NewLabel();
    }
    c.OffsetList(records);
    for (size_t i = 0; i < textures.size(); ++i) {
        if (!records[i]) continue;
        const TextureEntry& t = textures[i];
        // The length is the unpadded size, since the alignment after the image bytes is not
        // counted.
        c.Bind(records[i]).U32(t.flags).U32(t.value4).U32(static_cast<uint32_t>(t.data.size()));
        // Going through uint16_t stops sign extension: a stored width of -1 becomes 0x0000FFFF,
        // not 0xFFFFFFFF.
        c.U32(static_cast<uint16_t>(t.width)).U32(static_cast<uint16_t>(t.height)).U32(t.value20).Offset(data[i]);
    }
    // A second pass puts the images behind all the entries. Each is padded afterwards so that the
    // next starts on a 4-byte boundary; a 10-byte image gets 2 bytes.
    for (size_t i = 0; i < textures.size(); ++i)
        if (data[i]) c.Bind(data[i]).Bytes(textures[i].data).Align(4);
    return c;
}

Chunk WriteTexturePages(Writer& writer, const std::vector<TexturePageEntry>& pages, std::vector<Label>* labels)
{
    std::vector<Label> records(pages.size());
    for (Label& l : records) l = writer.NewLabel();
    // The caller gets copies of the same labels that are bound below, so other chunks can point at
    // the page records.
    if (labels) *labels = records;
    return WriteTexturePagesAt(writer, pages, records);
}

// The written count comes from `records` but the loop runs over `pages`, so both must have the
// same length: each label is bound to the page of its index.
Chunk WriteTexturePagesAt(Writer& writer, const std::vector<TexturePageEntry>& pages, std::span<const Label> records)
{
    Chunk c = writer.AddChunk("TPAG");
    c.OffsetList(records);
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePageEntry& p = pages[i];
        c.Bind(records[i]).U16(p.x).U16(p.y).U16(p.width).U16(p.height);
        c.U16(p.targetX).U16(p.targetY).U16(p.targetWidth).U16(p.targetHeight);
        // Eleven 16-bit fields make 22 bytes; the alignment brings each record to 24.
        c.U16(p.boundingWidth).U16(p.boundingHeight).I16(p.texture).Align(4);
    }
    return c;
}

// Groups have no empty slots, so OffsetList makes one label per group itself and returns them for
// binding.
Chunk WriteTextureGroups(Writer& writer, const std::vector<TextureGroupRecord>& groups, int32_t version)
{
    Chunk c = writer.AddChunk("TGIN");
    c.I32(version);
    const std::vector<Label> records = c.OffsetList(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupRecord& g = groups[i];
        // This order fixes which offset in the record belongs to which list; it must stay
        // textures, sprites, fonts, tilesets.
        const std::vector<int32_t>* lists[4] = {&g.textures, &g.sprites, &g.fonts, &g.tilesets};
        Label labels[4];
        c.Bind(records[i]).String(g.name);
        // A missing directory differs from an empty one: only the missing one becomes reference 0
        // through NoString.
        if (g.directory) c.String(*g.directory);
        else c.NoString();
        if (g.extension) c.String(*g.extension);
        else c.NoString();
        c.I32(g.loadType);
        // All four offsets are written before the first list, which keeps the fixed part of the
        // record in one piece. An empty list still gets its label and a count of 0.
        for (Label& l : labels) c.Offset(l = writer.NewLabel());
        for (int k = 0; k < 4; ++k) {
            c.Bind(labels[k]).U32(static_cast<uint32_t>(lists[k]->size()));
            for (int32_t v : *lists[k]) c.I32(v);
        }
    }
    return c;
}

// Records nest here: a package points at a file list and an option list, and each of those at its
// own records. Absent packages keep their slot without a record.
Chunk WriteExtensions(Writer& writer, const std::vector<ExtensionPackage>& packages)
{
    Chunk c = writer.AddChunk("EXTN");
    std::vector<Label> records(packages.size());
    for (size_t i = 0; i < packages.size(); ++i)
        if (packages[i].present) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < packages.size(); ++i) {
        if (!records[i]) continue;
        const ExtensionPackage& p = packages[i];
        const Label files = writer.NewLabel(), options = writer.NewLabel();
        c.Bind(records[i]).StringOrNone(p.folder).StringOrNone(p.name).StringOrNone(p.version).StringOrNone(p.fourth);
        c.Offset(files).Offset(options);
        std::vector<Label> fileRecords(p.files.size()), optionRecords(p.options.size());
        // Both offset lists come before any file or option record, and the returned labels are
        // bound in the loops below.
        c.Bind(files);
        fileRecords = c.OffsetList(p.files.size());
        c.Bind(options);
        optionRecords = c.OffsetList(p.options.size());
        for (size_t k = 0; k < p.files.size(); ++k) {
            const ExtensionFile& f = p.files[k];
            c.Bind(fileRecords[k]).StringOrNone(f.name).StringOrNone(f.finalFunction).StringOrNone(f.initFunction).I32(f.kind);
            // A file's function list stands right behind its kind, without an offset of its own;
            // the function records follow it.
            std::vector<Label> fns = c.OffsetList(f.functions.size());
            for (size_t n = 0; n < f.functions.size(); ++n) {
                const ExtensionFunction& fn = f.functions[n];
                c.Bind(fns[n]).StringOrNone(fn.name).I32(fn.id).I32(fn.kind).I32(fn.resultType).StringOrNone(fn.externalName);
                c.U32(static_cast<uint32_t>(fn.argumentTypes.size()));
                for (int32_t t : fn.argumentTypes) c.I32(t);
            }
        }
        for (size_t k = 0; k < p.options.size(); ++k) {
            const ExtensionOption& o = p.options[k];
            c.Bind(optionRecords[k]).StringOrNone(o.name).StringOrNone(o.value).I32(o.kind);
        }
    }
    return c;
}

}  // namespace gamedata
