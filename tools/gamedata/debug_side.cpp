/*
 * Packs code positions and source texts into a separate container, plus instance names when there
 * are some. Entry i of the input keeps index i in both DBGI and SCPT, which is how a position
 * record and its text are matched. Both chunks write their offset table through labels first and
 * bind each label when its record follows.
 */
#include "gamedata/debug_side.h"

#include "gamedata/writer.h"

namespace gamedata {

std::vector<uint8_t> WriteDebugSide(const std::vector<DebugSideEntry>& entries, const std::vector<std::string>& instanceNames)
{
    Writer w;
    const auto n = static_cast<uint32_t>(entries.size());
    Chunk dbgi = w.AddChunk("DBGI");
    dbgi.U32(n);
    for (uint32_t i = 0; i < n; ++i) dbgi.U32(i);
    dbgi.U32(n);
    std::vector<Label> records;
    for (uint32_t i = 0; i < n; ++i) {
        records.push_back(w.NewLabel());
        dbgi.Offset(records.back());
    }
    for (uint32_t i = 0; i < n; ++i) {
        const DebugSideEntry& e = entries[i];
        dbgi.Bind(records[i]);
        // Counts words, not pairs: 3 positions give 6. The pairs go out in the order given, so the
        // caller must have sorted them.
        dbgi.U32(static_cast<uint32_t>(e.positions.size() * 2));
        for (const auto& [offset, position] : e.positions) dbgi.I32(offset).I32(position);
    }
    Chunk scpt = w.AddChunk("SCPT");
    std::vector<Label> texts;
    for (uint32_t i = 0; i < n; ++i) {
        texts.push_back(w.NewLabel());
        scpt.Offset(texts.back());
    }
    for (uint32_t i = 0; i < n; ++i) scpt.Bind(texts[i]).String(entries[i].source);
    // Without names the chunk is left out altogether, not written with a count of 0.
    if (!instanceNames.empty()) {
        Chunk inst = w.AddChunk("INST");
        inst.U32(static_cast<uint32_t>(instanceNames.size()));
        for (const std::string& name : instanceNames) inst.StringOrNone(name);
    }
    return w.Bytes();
}

}  // namespace gamedata
