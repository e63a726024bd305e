// Timelines: moments with their code, the timeline table and the "TMLN" chunk reader.
#include "anim/timeline.h"

#include <string>

#include "core/game_load_context.h"
#include "script/event_handler.h"
#include "script/event_state.h"

// ---- CTimeLine ------------------------------------------------------------------------------------

CTimeLine::CTimeLine() = default;
CTimeLine::~CTimeLine() = default;

void CTimeLine::Clear()
{
    // Both vectors are emptied together since one index serves both. An event whose shared_ptr is
    // also held elsewhere outlives this.
    events_.clear();
    steps_.clear();
}

bool CTimeLine::Load(GameFileCursor r, const GameLoadContext& context)
{
    Clear();
    // Kept so that a bad count is reported at its own position, not after it.
    const uint32_t countAt = r.Pos();
    const int32_t count = r.I32();
    if (!r.Ok()) return false;
    // Each moment takes 8 bytes, a step and an offset: a count of 3 needs 24, so 20 remaining
    // bytes fail. Checking before the resize keeps a corrupt count from asking for a huge
    // allocation, and the 64-bit product cannot overflow.
    if (count < 0 || uint64_t(count) * 8 > r.Remaining()) {
        r.FailAt(countAt, "moment count " + std::to_string(count) + " does not fit the chunk");
        return false;
    }
    events_.resize(static_cast<size_t>(count));
    steps_.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        // Steps are stored in record order without sorting; the searches by position rely on them
        // ascending.
        steps_[static_cast<size_t>(i)] = r.I32();
        const uint32_t offset = r.U32();
        auto event = std::make_shared<CEvent>();
        // With offset 0 the moment still gets an event object, only without code attached, so it
        // does not count as Empty().
        if (offset != 0) {
            // An object's event record: its subtype, then the action list the code comes from.
            GameFileCursor record = r.At(offset);
            // Reads past the subtype so that the cursor stands at the action list.
            record.I32();
            CEvent::AttachCode(event.get(), record, context.hasCode, context.codeEntryCount);
        }
        events_[static_cast<size_t>(i)].event = std::move(event);
    }
    if (r.Ok()) return true;
    // Drops the moments read before the failure, so a failed load leaves none.
    Clear();
    return false;
}

int32_t CTimeLine::FindMoment(int32_t step) const
{
    // With equal steps the first one is found. DeleteMoment can leave such a pair at the end,
    // where the first of the two holds the moved event.
    for (size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i] == step) return static_cast<int32_t>(i);
    return -1;
}

int32_t CTimeLine::FindMomentAtOrAfter(double position) const
{
    const int32_t count = GetMomentCount();
    // For steps 10, 20, 30 a position of 20.5 gives 2 and 31 gives 3, which is not a valid index;
    // callers must check before using it.
    for (int32_t i = 0; i < count; ++i)
        if (static_cast<double>(steps_[static_cast<size_t>(i)]) >= position) return i;
    return count;
}

int32_t CTimeLine::FindMomentAtOrBefore(double position) const
{
    // Searches from the end, so among equal steps the last is found. For steps 10, 20, 30 a
    // position of 20.5 gives 1 and 5 gives -1.
    for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
        if (static_cast<double>(steps_[static_cast<size_t>(i)]) <= position) return i;
    return -1;
}

const TimeLineMomentEvent* CTimeLine::GetMomentEvent(int32_t index) const
{
    if (index < 0 || index >= GetMomentCount()) return nullptr;
    // Points into the vector, so it holds only until moments are added or cleared.
    return &events_[static_cast<size_t>(index)];
}

int32_t CTimeLine::GetMomentTime(int32_t index) const
{
    if (index < 0 || index >= GetMomentCount()) return 0;
    return steps_[static_cast<size_t>(index)];
}

CEvent* CTimeLine::AddMomentEvent(int32_t step)
{
    int32_t index = FindMoment(step);
    if (index < 0) {
        // One past the last lower step keeps the order: 20 into 10, 30 finds index 0 and goes in
        // at 1. Below the first step, -1 becomes 0, the front.
        index = FindMomentAtOrBefore(step) + 1;
        steps_.insert(steps_.begin() + index, step);
        events_.insert(events_.begin() + index, TimeLineMomentEvent{});
    }
    // Taken after the insertion, which may move the elements.
    TimeLineMomentEvent& moment = events_[static_cast<size_t>(index)];
    // Also reached for a moment that ran a script: it changes over to the new, codeless event.
    if (!moment.event) {
        moment.event = std::make_shared<CEvent>();
        moment.isScript = false;
    }
    return moment.event.get();
}

void CTimeLine::AddMomentScript(int32_t step, int32_t script)
{
    const int32_t before = FindMomentAtOrBefore(step);
    if (before >= 0 && steps_[static_cast<size_t>(before)] == step) return;
    // The moment found has a lower step here, or there was none and before is -1, so this is the
    // insertion place in both vectors.
    const size_t at = static_cast<size_t>(before + 1);
    steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(at), step);
    TimeLineMomentEvent moment;
    moment.isScript = true;
    moment.script = script;
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), std::move(moment));
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script)
{
    const int32_t index = FindMoment(step);
    if (index < 0) return;
    // The replaced event belongs to no other timeline or object: it goes now.
    TimeLineMomentEvent& moment = events_[static_cast<size_t>(index)];
    moment.event.reset();
    moment.isScript = true;
    moment.script = script;
}

void CTimeLine::DeleteMoment(int32_t step)
{
    const int32_t count = GetMomentCount();
    if (count == 0) return;
    int32_t b = FindMomentAtOrAfter(step);
    // Beyond the last step the search answers the count; the clamp keeps the next access in range,
    // and the comparison then rejects the moment.
    if (b >= count) b = count - 1;
    if (steps_[static_cast<size_t>(b)] != step) return;
    // Deleting 10 from steps 10, 20, 30 leaves 20, 30, 30, with the events of 20 and 30 in the
    // first two places and the last one blank.
    for (int32_t i = b; i + 1 < count; ++i) {
        events_[static_cast<size_t>(i)] = std::move(events_[static_cast<size_t>(i + 1)]);
        steps_[static_cast<size_t>(i)] = steps_[static_cast<size_t>(i + 1)];
    }
    // Moving an entry copies its script fields, so the last one must be blanked or its script
    // would run twice. When the last moment itself is deleted, the loop does nothing and this
    // alone removes its event.
    events_.back() = TimeLineMomentEvent{};
}

// ---- the table ------------------------------------------------------------------------------------

namespace {

// Parallel slots: a timeline (null for an empty slot) and its name.
std::vector<std::unique_ptr<CTimeLine>> g_timelines;
std::vector<std::string> g_names;

// The range is tested before the slot is read, so any index may be passed.
bool Holds(int32_t index) { return index >= 0 && index < TimeLine_GetTableSize() && g_timelines[static_cast<size_t>(index)]; }

}  // namespace

void TimeLine_Init()
{
    g_timelines.clear();
    g_names.clear();
}

bool TimeLine_Load(GameFileCursor chunk, const GameLoadContext& context)
{
    GameFileOffsetList records = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    const size_t count = records.Count();
    // Cleared before the resize, which would otherwise keep old timelines in the slots that
    // remain.
    g_timelines.clear();
    g_names.clear();
    g_timelines.resize(count);
    g_names.resize(count);
    for (uint32_t i = 0; i < count && chunk.Ok(); ++i) {
        if (records.Offset(i) == 0) continue;
        GameFileCursor record = records.Record(i);
        // The name has to be read first, because the timeline's own reader starts at the moment
        // count.
        const char* name = record.String();
        auto timeline = std::make_unique<CTimeLine>();
        if (!timeline->Load(record, context)) break;
        g_names[i] = name ? name : "";
        // Entered only after a complete load, so a slot never holds a partly read timeline.
        g_timelines[i] = std::move(timeline);
    }
    if (chunk.Ok()) return true;
    TimeLine_Init();
    return false;
}

int32_t TimeLine_Add()
{
    // Slots emptied by a deletion are not reused: with a length of 5 the new timeline gets index
    // 5, whatever the slots before it hold.
    const int32_t index = TimeLine_GetTableSize();
    g_names.push_back("__newtimeline" + std::to_string(index));
    g_timelines.push_back(std::make_unique<CTimeLine>());
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!Holds(index)) return false;
    const size_t size = g_timelines.size();
    // Deleting index 0 of A, B, C leaves B, C and an empty slot, so indices held for later
    // timelines now name their neighbours. Only the owning pointers move; addresses of the
    // surviving timelines stay good.
    for (size_t i = static_cast<size_t>(index); i + 1 < size; ++i) {
        g_timelines[i] = std::move(g_timelines[i + 1]);
        g_names[i] = std::move(g_names[i + 1]);
    }
    // Does the actual deletion when the index was the last slot; otherwise the slot was already
    // emptied by the move. A moved-from string has no guaranteed content, hence the explicit clear
    // of the name.
    g_timelines.back().reset();
    g_names.back().clear();
    return true;
}

CTimeLine* TimeLine_Get(int32_t index) { return Holds(index) ? g_timelines[static_cast<size_t>(index)].get() : nullptr; }

bool TimeLine_Exists(int32_t index) { return Holds(index); }

int32_t TimeLine_FindByName(const char* name)
{
    if (!name) return -1;
    // Empty slots are skipped, so searching for an empty name cannot match the blank name of a
    // slot without a timeline.
    for (int32_t i = 0; i < TimeLine_GetTableSize(); ++i)
        if (Holds(i) && g_names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

// The text belongs to the table and may go stale once a timeline is added, deleted or loaded.
const char* TimeLine_GetName(int32_t index) { return Holds(index) ? g_names[static_cast<size_t>(index)].c_str() : "<undefined>"; }

int32_t TimeLine_GetTableSize() { return static_cast<int32_t>(g_timelines.size()); }

bool TimeLine_PrepareAll()
{
    // The loop overwrites these globals, so they are saved here for whatever event the caller is
    // in.
    const int32_t savedType = g_CurrentEventType, savedNumber = g_CurrentEventNumber, savedObject = g_CurrentEventObject;
    for (int32_t i = 0; i < TimeLine_GetTableSize(); ++i) {
        const CTimeLine* timeline = TimeLine_Get(i);
        if (!timeline) continue;
        g_CurrentEventObject = i;
        g_CurrentEventType = EV_TIMELINE_MOMENT;
        // Moments are compiled code linked at load: there is nothing more to prepare for each.
        for (int32_t m = 0; m < timeline->GetMomentCount(); ++m) g_CurrentEventNumber = timeline->GetMomentTime(m);
    }
    g_CurrentEventType = savedType, g_CurrentEventNumber = savedNumber, g_CurrentEventObject = savedObject;
    return true;
}

void TimeLine_FreeAll()
{
    // Swapping with an empty vector also gives back the storage, which the clear in TimeLine_Init
    // may keep.
    std::vector<std::unique_ptr<CTimeLine>>().swap(g_timelines);
    std::vector<std::string>().swap(g_names);
}
