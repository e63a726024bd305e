// Sequence playback: 1,000 sequence instances of one sequence whose graphic track has position,
// scale, rotation and colour tracks (two keyframes each, linear), each advanced one step and
// evaluated into its nodes (the goal: under 2 ms a step for all 1,000). Then one instance
// re-evaluated at a moving head with the channel caches unchanged, against the same evaluation
// after a key change that makes every cache rebuild. Printed at exit: the ratio rebuild / cached.
#include <benchmark/benchmark.h>

#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "ratio_report.h"

namespace {

RatioReport g_ratios{"cache rebuild time / cached evaluation time", "rebuild", "cached"};

constexpr int kInstances = 1000;

// Builds one parameter track with keys at frames 0 and 50 and hangs it under the parent. The fill
// callback sets the value of each channel's key from the frame number.
template <class Track, class Fill>
Track* Param(CSequenceBaseTrack* parent, int32_t property, int channels, Fill fill)
{
    auto* t = new Track();
    t->subType = property;
    t->interpolation = 1;
    for (float frame : {0.0f, 50.0f}) {
        KeyChannelMap* map = KeyChannelMap_New();
        for (int c = 0; c < channels; ++c) {
            // Takes the key class from the return type of the track's own store, so real and
            // colour tracks share this code. The expression inside decltype is never evaluated, so
            // the store may still be empty here.
            auto* key = new typename std::remove_pointer_t<decltype(t->keyframes->At(0)->FirstKey())>();
            key->channel = c;
            fill(key, frame);
            KeyChannelMap_Put(map, key);
        }
        // Each keyframe lasts 50 frames, so the two together cover 0 to 100, the length Scene
        // gives the sequence.
        t->keyframes->AddKeyframe(frame, 50, false, map);
    }
    parent->PushChildFront(t);
    return t;
}

// The static initialiser runs once, so both benchmarks use the same sequence and a key marked as
// changed in one belongs to the tracks the other plays.
CSequence* Scene()
{
    static CSequence* s = [] {
        CSequence* seq = SequenceManager::CreateSequence();
        seq->length = 100;
        seq->loopmode = SEQ_LOOP;
        seq->playbackSpeed = 1;
        seq->playbackSpeedType = 1;
        CSequenceBaseTrack* graphic = SequenceTrack_Create(TRACK_GRAPHIC);
        seq->PushTrackFront(graphic);
        // The value equals the frame, so position and rotation go from 0 to 50 between the keys;
        // scale goes from 1 to 2.
        auto real = [](CRealTrackKey* k, float frame) { k->value = frame; };
        Param<CSequenceRealTrack>(graphic, SEQPROP_POSITION, 2, real);
        Param<CSequenceRealTrack>(graphic, SEQPROP_SCALE, 2, [](CRealTrackKey* k, float frame) { k->value = 1 + frame / 50; });
        Param<CSequenceRealTrack>(graphic, SEQPROP_ROTATION, 1, real);
        Param<CSequenceColorTrack>(graphic, SEQPROP_BLEND_MULTIPLY, 1,
                                   [](CColorTrackKey* k, float frame) { k->colour = frame > 0 ? -1 : 0x7F7F7F7F; });
        return seq;
    }();
    return s;
}

// The old head must be stored before the advance, because the evaluation takes both positions.
// Wrapping comes before evaluation, so the tracks are evaluated at the wrapped head; the finished
// and wrapped results are not used.
void Step(CSequence* s, CSequenceInstance* inst)
{
    inst->prevHeadPosition = inst->headPosition;
    inst->headPosition = Sequence_AdvanceHead(s, inst->headPosition, inst->speedScale, inst->headDirection, 60);
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(s, &inst->headPosition, &inst->headDirection, &finished, &wrapped);
    Matrix4 world = Matrix4::Identity();
    const SequenceElementView element;
    SequenceManager::EvaluateTrackList(element, s, inst, &inst->activeTracks, nullptr, world, nullptr, s->firstTrack, inst->headPosition,
                                       inst->prevHeadPosition, inst->headDirection, false);
}

void BM_SequenceStep1000(benchmark::State& state)
{
    CSequence* s = Scene();
    std::vector<CSequenceInstance*> instances;
    for (int i = 0; i < kInstances; ++i) {
        CSequenceInstance* inst = SequenceManager::CreateInstance();
        inst->sequence = s->index;
        // Spreads the heads over the sequence, ten instances to each whole frame from 0 to 99;
        // instance 250 starts at 50.
        inst->headPosition = static_cast<float>(i % 100);
        instances.push_back(inst);
    }
    // One iteration steps all 1,000 instances, so the reported milliseconds compare directly with
    // the 2 ms goal.
    for (auto _ : state)
        for (CSequenceInstance* inst : instances) Step(s, inst);
}
BENCHMARK(BM_SequenceStep1000)->Unit(benchmark::kMillisecond);

void BM_SequenceEvaluate(benchmark::State& state)
{
    const bool rebuild = state.range(0) != 0;
    CSequence* s = Scene();
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = s->index;
    std::vector<IKeyframeStore*> stores;
    // Collects the key stores of the graphic track's four parameter tracks before timing starts,
    // so the rebuild case doesn't pay for walking the track list.
    for (CSequenceBaseTrack* t = s->firstTrack->firstChild; t; t = t->next) stores.push_back(t->GetKeyStore());
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        // The marking itself falls inside the measured time of the rebuild case. One keyframe per
        // store is marked, the one at index 0.
        if (rebuild)
            for (IKeyframeStore* store : stores) store->At(0)->MarkChanged();
        Step(s, inst);
    }
    g_ratios.Record(state, "evaluate one instance", rebuild, start);
}
BENCHMARK(BM_SequenceEvaluate)->Arg(0)->Arg(1);

}  // namespace
