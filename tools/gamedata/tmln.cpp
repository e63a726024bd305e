// Writes the timelines chunk "TMLN".
#include "gamedata/tmln.h"

#include "gamedata/objt.h"

namespace gamedata {

// Writes each timeline as a name and a table of step and offset pairs, with the event records
// behind the table.
Chunk WriteTmln(Writer& writer, const std::vector<std::optional<TimelineRecord>>& timelines)
{
    Chunk c = writer.AddChunk("TMLN");
    std::vector<Label> slots(timelines.size());
    for (size_t i = 0; i < timelines.size(); ++i) {
        if (timelines[i]) slots[i] = writer.NewLabel();
    }
    c.OffsetList(slots);
    for (size_t i = 0; i < timelines.size(); ++i) {
        if (!timelines[i]) continue;
        const TimelineRecord& t = *timelines[i];
        c.Bind(slots[i]).StringOrNone(t.name);
        // An override changes only this number: a count of 5 over 2 moments is still followed by 2
        // pairs.
        c.I32(t.momentCount.value_or(static_cast<int32_t>(t.moments.size())));
        std::vector<Label> events(t.moments.size());
        for (size_t m = 0; m < t.moments.size(); ++m) {
            // Without a label the offset is 0 and the loop below writes no event record.
            if (!t.moments[m].noEvent) events[m] = writer.NewLabel();
            c.I32(t.moments[m].step).Offset(events[m]);
        }
        for (size_t m = 0; m < t.moments.size(); ++m) {
            if (!events[m]) continue;
            c.Bind(events[m]);
            WriteEventRecord(c, t.moments[m].step, t.moments[m].codeIndices);
        }
    }
    return c;
}

}  // namespace gamedata
