// Writes the paths chunk "PATH".
#include "gamedata/path.h"

namespace gamedata {

Chunk WritePath(Writer& writer, const std::vector<std::optional<PathRecord>>& paths)
{
    Chunk c = writer.AddChunk("PATH");
    // A missing path keeps a default Label and so offset 0, while the paths after it keep their
    // index.
    std::vector<Label> slots(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i]) slots[i] = writer.NewLabel();
    }
    c.OffsetList(slots);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        const PathRecord& p = *paths[i];
        c.Bind(slots[i]).StringOrNone(p.name).I32(p.kind).U32(p.closed).I32(p.precision);
        // An override changes the stored count only: 5 claimed with 2 held still writes 24 bytes
        // of points.
        c.I32(p.pointCount.value_or(static_cast<int32_t>(p.points.size())));
        for (const PathPointRecord& pt : p.points) c.F32(pt.x).F32(pt.y).F32(pt.speed);
    }
    return c;
}

}  // namespace gamedata
