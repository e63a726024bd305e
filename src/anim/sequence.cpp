// Sequences, sequence instances and evaluation nodes: construction, ownership, the tables and the
// end of a game.
#include "anim/sequence.h"

#include "anim/anim_curve.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"

namespace {

// Creates, links, marks and destroys sequences, their instances and the evaluation nodes.
// SequenceManager places new objects in the global tables, and the slot index is how other code,
// including an instance naming its sequence, refers to them. A sequence holds its two event stores
// and a linked list of tracks; an instance holds a tree of evaluation nodes that point back at
// tracks and sequences. With the collector on, the Mark methods report these links and the
// destructors leave the children alone; with it off, the destructors delete what their object
// owns. Sequence_Shutdown empties the tables.
const char* const kEventMembers[] = {"event_create",     "event_destroy",  "event_clean_up",     "event_step",
                                     "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};

// The table keeps the new object, so callers get a borrowed pointer and must not delete it
// themselves.
template <class T>
T* CreateIn(SequenceObjectTable<T>& table)
{
    auto* obj = new T();
    table.Place(table.FreeSlot(), obj);
    return obj;
}

// Empties a table: each object leaves it, then leaves the roots (collector on) or is deleted.
template <class T>
void EmptyTable(SequenceObjectTable<T>& table)
{
    // The loop walks table.slots while Remove works on the same table, so Remove must not add or
    // erase slots. An object that Remove turns down is not deleted.
    for (T* obj : table.slots) {
        if (!obj || !table.Remove(obj)) continue;
        if (!GC_IsOn()) delete obj;
    }
    table.slots.clear();
    table.count = 0;
}

}  // namespace

// The slot is an index into kEventMembers, so reordering that array renumbers the events, and it
// must hold SEQ_EVENT_SLOTS names.
const char* Sequence_EventMemberName(int32_t slot) { return slot >= 0 && slot < SEQ_EVENT_SLOTS ? kEventMembers[slot] : nullptr; }

// ---- sequences ------------------------------------------------------------------------------------

CSequence::CSequence()
{
    objectKind = OBJKIND_SEQUENCE;
    SequenceStruct_Bind(this, SequenceStructs::sequence);
    messageEventKeyframes = new CKeyFrameStore<CMessageEventKey>();
    GC_WriteBarrier(this, messageEventKeyframes);
    momentKeyframes = new CKeyFrameStore<CMomentEventKey>();
    GC_WriteBarrier(this, momentKeyframes);
    // All event members exist from the start with the value -1, before any function is assigned.
    for (const char* member : kEventMembers) AddReal(member, -1, 0);
}

CSequence::~CSequence()
{
    if (!GC_IsOn()) {
        delete messageEventKeyframes;
        delete momentKeyframes;
        for (CSequenceBaseTrack* t = firstTrack; t;) {
            // The link is read first because it is gone once t is deleted.
            CSequenceBaseTrack* following = t->next;
            delete t;
            t = following;
        }
    }
    // The pointers are cleared in both modes; with the collector on, the stores and tracks
    // themselves are left to it.
    messageEventKeyframes = nullptr;
    momentKeyframes = nullptr;
    firstTrack = lastTrack = nullptr;
    eventFunctions.Free();
}

bool CSequence::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    GC_QueueMark(messageEventKeyframes, false);
    GC_QueueMark(momentKeyframes, false);
    // The whole list is walked here, so a track stays reachable without relying on its neighbour
    // to mark it.
    for (CSequenceBaseTrack* t = firstTrack; t; t = t->next) GC_QueueMark(t, false);
    return true;
}

void CSequence::PushTrackFront(CSequenceBaseTrack* track)
{
    // The track's old links are overwritten, so it must not be in another list. Pushing A and then
    // B gives the order B, A, and lastTrack stays on A.
    track->previous = nullptr;
    track->next = firstTrack;
    if (firstTrack) firstTrack->previous = track;
    else lastTrack = track;
    firstTrack = track;
    GC_WriteBarrier(this, track);
}

// ---- evaluation nodes -----------------------------------------------------------------------------

TrackEvalNode::TrackEvalNode()
{
    objectKind = OBJKIND_SEQUENCE_EVAL_NODE;
    SequenceStruct_Bind(this, SequenceStructs::evalNode);
}

TrackEvalNode::~TrackEvalNode()
{
    if (GC_IsOn()) return;
    // A node deletes its children but not its next sibling; whoever holds the head of a list walks
    // it. The track and sequence pointers are borrowed and left alone.
    for (TrackEvalNode* n = firstChild; n;) {
        TrackEvalNode* following = n->next;
        delete n;
        n = following;
    }
}

bool TrackEvalNode::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    GC_QueueMark(track, false);
    GC_QueueMark(sequence, false);
    // Nodes pass the mark on to their sibling and first child, so marking the head of a list
    // reaches the whole tree.
    GC_QueueMark(next, false);
    GC_QueueMark(firstChild, false);
    return true;
}

// ---- sequence instances ---------------------------------------------------------------------------

// Each element's address rotated by its position, exclusive-or'ed together.
size_t TrackPathHash::operator()(const TrackPath& path) const
{
    uint32_t h = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path[i]));
        const uint32_t d = static_cast<uint32_t>((i + 7) % 32);
        h ^= (v >> d) | (v << (31 - d));
    }
    return h & 0x7FFFFFFFu;
}

CSequenceInstance::CSequenceInstance()
{
    objectKind = OBJKIND_SEQUENCE_INSTANCE;
    SequenceStruct_Bind(this, SequenceStructs::sequenceInstance);
}

CSequenceInstance::~CSequenceInstance()
{
    if (GC_IsOn()) return;
    for (TrackEvalNode* n = activeTracks; n;) {
        TrackEvalNode* following = n->next;
        delete n;
        n = following;
    }
    activeTracks = nullptr;
}

bool CSequenceInstance::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    // The instance stores a table index, not a pointer, so the sequence is looked up again at each
    // mark.
    GC_QueueMark(SequenceManager::GetSequence(sequence), false);
    GC_QueueMark(activeTracks, false);
    return true;
}

// ---- the tables -----------------------------------------------------------------------------------

CSequence* SequenceManager::CreateSequence() { return CreateIn(g_Sequences.sequences); }
CSequenceInstance* SequenceManager::CreateInstance() { return CreateIn(g_Sequences.instances); }
CSequence* SequenceManager::GetSequence(int32_t index) { return g_Sequences.sequences.Get(index); }
CSequenceInstance* SequenceManager::GetInstance(int32_t index) { return g_Sequences.instances.Get(index); }

void SequenceManager::DestroySequence(CSequence* sequence)
{
    // Remove comes first and decides: a sequence that is not in the table is not deleted, and a
    // deleted one no longer has a slot.
    if (g_Sequences.sequences.Remove(sequence) && !GC_IsOn()) delete sequence;
}

bool Sequence_Exists(int32_t index) { return SequenceManager::GetSequence(index) != nullptr; }

int32_t Sequence_FindByName(const char* name) { return g_Sequences.sequences.FindByName(name); }

const char* Sequence_GetName(int32_t index)
{
    const CSequence* s = SequenceManager::GetSequence(index);
    return s ? OwnedText_Get(s->name) : nullptr;
}

void Sequence_Shutdown()
{
    // Sequences may go before the instances whose nodes still point at them, because the node and
    // instance destructors here follow only the links between nodes.
    EmptyTable(g_Sequences.sequences);
    EmptyTable(g_Sequences.instances);
    EmptyTable(g_Sequences.curves);
    g_Sequences.nestingReported.clear();
}
