#pragma once
// What the curve and sequence fuzz targets share: the chunks of a data file read into the tables,
// then what the runner does with them (curves evaluated, keyframes searched, sequences played and
// their keys walked, event functions linked), then everything freed.
#include <cstdint>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "anim/track_walk.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "core/gc.h"
#include "corpus_seeds.h"
#include "gamedata/samples.h"
#include "script/builtins.h"

inline void SequenceFuzz_Initialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, gamedata::SequenceSamples());
    static DummyConsole quiet;
    DebugConsole = ErrorConsole = ReleaseConsole = &quiet;
    Code_Function_Clear();
    Code_Function_Add("seq_sample_event", &Builtin_NoOp, 0, false);
}

namespace sequence_fuzz {

// Evaluates at most `budget` channels of a curve (a data file may ask for millions of samples).
inline void EvaluateCurve(CAnimCurve* curve, int& budget)
{
    if (!curve) return;
    for (CAnimCurveChannel* c : curve->channels) {
        if (budget-- <= 0) return;
        c->Evaluate(0.37f);
    }
}

inline void SearchStore(IKeyframeStore* store, float length)
{
    if (!store) return;
    int32_t first[2], last[2];
    store->GetKeyframeIndexAt(length / 2, length);
    store->GetKeyDuration(0, length);
    for (int32_t mode = 0; mode < 3; ++mode) store->GetKeysCrossed(mode, 1, length, length - 1, 1, 1, first, last, true, true);
}

inline void WalkTracks(CSequenceBaseTrack* track, float length, int& budget)
{
    for (; track; track = track->next) {
        SearchStore(track->GetEffectiveKeyStore(), length);
        for (CAnimCurve* curve : track->ownedCurves) EvaluateCurve(curve, budget);
        WalkTracks(track->firstChild, length, budget);
    }
}

// Plays the sequence as an instance would: its tree evaluated at three heads, and its instance and
// audio keys walked as the creation of owned instances and emitters walks them.
inline void PlaySequence(CSequence* s)
{
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = s->index;
    SequenceElementView view;
    SequenceTrackStack::Clear();
    SequenceTrackStack::Push(s);
    float previous = 0;
    for (float head : {0.0f, s->length / 2, s->length}) {
        Matrix4 root = Matrix4::Identity();
        SequenceManager::EvaluateTrackList(view, s, inst, &inst->activeTracks, nullptr, root, nullptr, s->firstTrack, head, previous, 1,
                                           false);
        previous = head;
    }
    int keys = 0;
    for (int32_t type : {TRACK_INSTANCE, TRACK_AUDIO}) SequenceTrack_WalkKeys(s, s->firstTrack, type, [&](CTrackKeyBase*) { ++keys; });
    (void)keys;
    SequenceTrackStack::Clear();
}

}  // namespace sequence_fuzz

// Reads the "ACRV" chunks of the file, and its "SEQN" chunks too when `sequences` is set.
inline void SequenceFuzz_Run(const uint8_t* data, size_t size, bool sequences)
{
    std::vector<uint8_t> bytes(data, data + size);
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);) {
        GameFileCursor cursor(image, chunk);
        if (chunk.tag == GameFile_Tag("ACRV")) AnimCurve_LoadChunk(cursor);
        if (sequences && chunk.tag == GameFile_Tag("SEQN")) Sequence_LoadChunk(cursor);
    }
    int budget = 16;
    for (CAnimCurve* curve : g_Sequences.curves.slots) sequence_fuzz::EvaluateCurve(curve, budget);
    for (CSequence* s : g_Sequences.sequences.slots) {
        if (!s) continue;
        sequence_fuzz::SearchStore(s->messageEventKeyframes, s->length);
        sequence_fuzz::SearchStore(s->momentKeyframes, s->length);
        sequence_fuzz::WalkTracks(s->firstTrack, s->length, budget);
    }
    if (sequences) {
        const std::vector<CSequence*> played = g_Sequences.sequences.slots;  // playing adds instances, not sequences
        for (CSequence* s : played)
            if (s) sequence_fuzz::PlaySequence(s);
    }
    Sequence_BindEventFunctions();
    Sequence_Shutdown();
    GC_FullCollect();
}
