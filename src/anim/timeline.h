#pragma once
// Timelines: lists of moments, each a step number with something to run when an instance's
// timeline position passes it (world/events/timeline_pass.h runs them), and the global timeline table
// with its names, filled from the "TMLN" chunk (anim/anim_chunk.h) and changed by the timeline
// built-ins.
//
// "TMLN" payload: an int32 count N and N file offsets of timeline records (0: an empty slot, no
// timeline and no name). A record: name (string reference), an int32 moment count M, then per
// moment its int32 step and the file offset of an event record laid out as an object's event
// record (int32 subtype, not used here, then the action list). The moment's event is attached to
// its code exactly as an object's event is (CEvent::AttachCode).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_chunk.h"  // TimeLine_Init, TimeLine_LoadChunk

class CEvent;
struct GameLoadContext;  // core/game_load_context.h

// What one moment runs: an event read from the game data (owned by the timeline; shared so that a
// running moment keeps it while its code clears or deletes the timeline), a script function given
// by index, or nothing (a moment whose event was deleted).
struct TimeLineMomentEvent {
    std::shared_ptr<CEvent> event;
    bool isScript = false;
    int32_t script = 0;  // script function index (an index or a script id) when isScript

    bool Empty() const { return !event && !isScript; }
};

class CTimeLine {
public:
    CTimeLine();
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // No moments.
    void Clear();
    // Replaces the moments with those of a timeline record at the cursor (after its name): the
    // moment count, then the step and event record offset of each, the events attached to their
    // code as the objects chunk's are. A malformed record fails the cursor; false then.
    bool Load(GameFileCursor record, const GameLoadContext& context);

    // Index of the moment at exactly that step; -1 when none.
    int32_t FindMoment(int32_t step) const;
    // 0 without moments; the moment count when the position is beyond the last step; otherwise the
    // first moment whose step is at least the position.
    int32_t FindMomentAtOrAfter(double position) const;
    // -1 without moments or below the first step; otherwise the last moment whose step is at most
    // the position.
    int32_t FindMomentAtOrBefore(double position) const;
    // The moment's event entry; null when the index is out of range.
    const TimeLineMomentEvent* GetMomentEvent(int32_t index) const;
    // The moment's step; 0 when the index is out of range.
    int32_t GetMomentTime(int32_t index) const;
    int32_t GetMomentCount() const { return static_cast<int32_t>(events_.size()); }

    // The event of the moment at that step, made (without code, at its place among the steps) when
    // the step has no moment or the moment has no event; for moments the runner or a test sets up.
    CEvent* AddMomentEvent(int32_t step);
    // Inserts a moment running script n at step s, after the moments of lower steps; nothing when a
    // moment at s exists already.
    void AddMomentScript(int32_t step, int32_t script);
    // The moment at exactly that step runs script n from now on; nothing when there is none.
    void SetMomentScript(int32_t step, int32_t script);
    // Removes the event of the moment at exactly that step and moves the later events and steps
    // down one place. The moment count does not change: the last moment keeps its step and is left
    // without an event.
    void DeleteMoment(int32_t step);

private:
    std::vector<TimeLineMomentEvent> events_;
    std::vector<int32_t> steps_;  // ascending, one per moment
};

// ---- the table ----
// TimeLine_Init (anim/anim_chunk.h): an empty table. TimeLine_LoadChunk (anim/anim_chunk.h): fills
// it from the chunk with what the game data file being read says about its code (TimeLine_Load).

// Replaces the table with the timelines of a "TMLN" chunk. A malformed chunk fails the load with a
// message naming the chunk and offset and leaves the table empty; false then.
bool TimeLine_Load(GameFileCursor chunk, const GameLoadContext& context);

// Appends an empty timeline named "__newtimeline<n>" and answers its index n (the table length
// before the call).
int32_t TimeLine_Add();
// False for an index that holds no timeline. Otherwise deletes the timeline and its name, moves
// every later timeline and name down one slot and leaves the last slot empty (the table length
// does not change).
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);  // null for an index that holds no timeline
bool TimeLine_Exists(int32_t index);
// Index of the first timeline whose name equals the text exactly; -1 when none.
int32_t TimeLine_FindByName(const char* name);
// The name; "<undefined>" when the index holds no timeline.
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_GetTableSize();
// Game preparation: each timeline in index order, each of its moments with the current event set
// to the moment (type 100000, number its step, object the timeline index) and restored after.
// Always true.
bool TimeLine_PrepareAll();
// Deletes every timeline and name (game end).
void TimeLine_FreeAll();

// Registers timeline_exists, timeline_get_name, timeline_add, timeline_delete,
// timeline_moment_clear, timeline_clear, timeline_moment_add, timeline_moment_add_script,
// timeline_size and timeline_max_moment, in that order (Resource_RegisterFunctions calls it at
// their place among the resource rows).
void TimeLine_RegisterBuiltins();
