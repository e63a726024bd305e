// The bounded walk over the keys of one track type through a sequence's whole track tree.
#include "anim/track_walk.h"

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"

namespace {

class KeyWalk {
public:
    KeyWalk(const CSequence* played, int32_t served, const std::function<void(CTrackKeyBase*)>& handle)
        : played_(played), served_(served), handle_(handle)
    {
    }

    void Tracks(CSequenceBaseTrack* first, int32_t depth)
    {
        for (CSequenceBaseTrack* t = first; t && Spend(); t = t->next) One(t, depth);
    }

private:
    // One track on the path: its keys, or what it leads to, then its children. A clip mask's mask
    // and subject tracks (set by a script) stand on the path after it, each before its own children,
    // as drawing and evaluation find them; their siblings are not the clip's to walk.
    void One(CSequenceBaseTrack* t, int32_t depth)
    {
        SequenceTrackStack::Push(t);
        if (t->type == served_) {
            Keys(t->GetKeyStore(), [&](CTrackKeyBase* key) { handle_(key); });
        } else if (t->type == TRACK_CLIPMASK && SequenceTrackStack::RoomBelow(played_)) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
            if (clip->mask && Spend()) One(clip->mask, depth);
            if (clip->subject && Spend()) One(clip->subject, depth);
        } else if (t->type == TRACK_SEQUENCE && depth < kSequenceNestingLimit) {
            Keys(t->GetKeyStore(), [&](CTrackKeyBase* base) { Nested(static_cast<CSequenceTrackKey*>(base), depth); });
        }
        if (t->firstChild && SequenceTrackStack::RoomBelow(played_)) Tracks(t->firstChild, depth);
        SequenceTrackStack::Pop();
    }

    // One more track or key; false (said once) when the walk has visited its share.
    bool Spend()
    {
        if (left_ > 0) {
            --left_;
            return true;
        }
        Sequence_ReportNesting(SequenceNestingFault::kTooLarge, played_);
        return false;
    }

    // Each keyframe of the store, and each of its keys, on the path while `visit` runs.
    template <class Visit>
    void Keys(IKeyframeStore* store, const Visit& visit)
    {
        for (int32_t i = 0; store && i < store->count; ++i) {
            KeyframeBase* k = store->At(i);
            if (!k->channels) continue;
            SequenceTrackStack::Push(k);
            for (auto& entry : *k->channels) {
                if (!Spend()) break;
                auto* key = static_cast<CTrackKeyBase*>(entry.value);
                SequenceTrackStack::Push(key);
                visit(key);
                SequenceTrackStack::Pop();
            }
            SequenceTrackStack::Pop();
        }
    }

    void Nested(CSequenceTrackKey* key, int32_t depth)
    {
        CSequence* q = SequenceManager::GetSequence(key->sequenceIndex);
        if (!q) return;
        if (SequenceTrackStack::Contains(q)) {
            Sequence_ReportNesting(SequenceNestingFault::kCycle, q);
            return;
        }
        SequenceTrackStack::Push(q);
        Tracks(q->firstTrack, depth + 1);
        SequenceTrackStack::Pop();
    }

    const CSequence* played_;
    int32_t served_;
    const std::function<void(CTrackKeyBase*)>& handle_;
    int32_t left_ = kSequenceTreeLimit;
};

}  // namespace

void SequenceTrack_WalkKeys(const CSequence* played, CSequenceBaseTrack* first, int32_t servedType,
                            const std::function<void(CTrackKeyBase*)>& handle)
{
    KeyWalk(played, servedType, handle).Tracks(first, 0);
}
