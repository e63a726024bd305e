// Writes the objects chunk "OBJT".
#include "gamedata/objt.h"

#include <algorithm>

namespace gamedata {

namespace {

// The least number of lists written; a type with no handlers still gets a list, with count 0.
constexpr int32_t kEventTypeCount = 15;

// Writes two levels of tables: one offset per event type, then under each type one offset per
// event. The outer table is indexed by type, so empty types cannot be skipped without moving the
// later ones.
void WriteEventLists(Chunk& c, const std::vector<ObjectEventRecord>& events)
{
    int32_t types = kEventTypeCount;
    // A highest type of 16 gives 17 lists. Types must be 0 or more, since the loop below matches
    // them against t from 0 upwards.
    for (const ObjectEventRecord& e : events) types = std::max(types, e.type + 1);
    std::vector<Label> lists = c.OffsetList(static_cast<size_t>(types));
    for (int32_t t = 0; t < types; ++t) {
        std::vector<const ObjectEventRecord*> ofType;
        for (const ObjectEventRecord& e : events)
            if (e.type == t) ofType.push_back(&e);
        c.Bind(lists[static_cast<size_t>(t)]);
        std::vector<Label> records = c.OffsetList(ofType.size());
        for (size_t i = 0; i < ofType.size(); ++i) {
            c.Bind(records[i]);
            WriteEventRecord(c, ofType[i]->subtype, ofType[i]->codeIndices);
        }
    }
}

}  // namespace

// Starts writing at the current position, so a caller that points at the record binds its label
// just before the call, as WriteEventLists does.
Chunk& WriteEventRecord(Chunk& c, int32_t subtype, const std::vector<int32_t>& codeIndices)
{
    c.I32(subtype);
    std::vector<Label> actions = c.OffsetList(codeIndices.size());
    // Eight zero words and the code index make 36 bytes per action.
    for (size_t a = 0; a < codeIndices.size(); ++a) c.Bind(actions[a]).Zeros(32).I32(codeIndices[a]);
    return c;
}

Chunk WriteObjt(Writer& writer, uint8_t version, const std::vector<std::optional<ObjectRecord>>& objects)
{
    Chunk c = writer.AddChunk("OBJT");
    // Labels exist only for objects that are present, and have to be made before the table that
    // refers to them is written.
    std::vector<Label> slots(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]) slots[i] = writer.NewLabel();
    }
    c.OffsetList(slots);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) continue;
        const ObjectRecord& o = *objects[i];
        c.Bind(slots[i]).StringOrNone(o.name).I32(o.sprite).Bool32(o.visible).Bool32(o.managed).Bool32(o.solid);
        c.I32(o.depth).Bool32(o.persistent).I32(o.parent).I32(o.mask);
        if (version >= 6) {
            c.Bool32(o.physics).Bool32(o.sensor).I32(o.shape).F32(o.density).F32(o.restitution).I32(o.group);
            c.F32(o.linearDamping).F32(o.angularDamping);
            // An override leaves the points alone: with 5 claimed and 2 held, the event lists
            // begin where a third point would be expected. From version 9 on, three more words
            // stand between this count and the points.
            c.I32(o.pointCount.value_or(static_cast<int32_t>(o.points.size())));
            if (version >= 9) c.F32(o.friction).Bool32(o.awake).Bool32(o.kinematic);
            for (const ObjectPhysicsPoint& p : o.points) c.F32(p.x).F32(p.y);
        }
        WriteEventLists(c, o.events);
    }
    return c;
}

}  // namespace gamedata
