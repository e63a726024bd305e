// Audio tracks of a playing sequence on the manual audio output: a key's voice starts once, at the
// head's offset into the key, and restarts from the key's end when the head turns.
#include <gtest/gtest.h>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "audio/sound_properties.h"
#include "support/audio_fixture.h"
#include "world/sequences/sequence_player.h"

namespace sequence_audio_test {

class SequenceAudio : public AudioTest {
protected:
    void TearDown() override
    {
        Sequence_EvalHooks() = SequenceEvalHooks{};
        Sequence_Shutdown();
        GC_FullCollect();
        AudioTest::TearDown();
    }
    // Evaluates the sequence from prev to head in the direction.
    void Evaluate(float head, float prev, float direction)
    {
        Matrix4 world = Matrix4::Identity();
        SequenceElementView element;
        SequenceTrackStack::Push(s);
        SequenceManager::EvaluateTrackList(element, s, inst, &inst->activeTracks, nullptr, world, nullptr, s->firstTrack, head, prev, direction,
                                           false);
        SequenceTrackStack::Pop();
    }
    int32_t Voice() const { return inst->activeTracks ? inst->activeTracks->soundIndex : -1; }

    CSequence* s = nullptr;
    CSequenceInstance* inst = nullptr;
};

TEST_F(SequenceAudio, AKeyStartsOnceAndRestartsFromItsEndWhenTheHeadTurns)
{
    LoadMono(std::vector<int16_t>(96000, 1000));  // two seconds
    SequencePlayer_InstallHooks();
    s = SequenceManager::CreateSequence();
    s->length = 60;
    s->playbackSpeed = 30;
    auto* track = static_cast<CSequenceAudioTrack*>(SequenceTrack_Create(TRACK_AUDIO));
    KeyChannelMap* map = KeyChannelMap_New();
    auto* key = new CAudioTrackKey();
    key->channel = 0;
    key->soundIndex = 0;
    key->playbackMode = 1;
    KeyChannelMap_Put(map, key);
    ASSERT_TRUE(track->keyframes->AddKeyframe(0, 20, false, map));
    s->PushTrackFront(track);
    inst = SequenceManager::CreateInstance();
    inst->sequence = s->index;
    SequenceTrackStack::Push(s);
    SequenceInstance_CreateTrackEmitters(inst, s->firstTrack);
    SequenceTrackStack::Pop();
    ASSERT_EQ(inst->trackAudio.size(), 1u);

    Evaluate(6, 5, 1);
    const int32_t voice = Voice();
    ASSERT_NE(voice, -1);
    EXPECT_NEAR(Audio_GetTrackPosition(voice), 6.0 / 30, 1e-3);
    Evaluate(7, 6, 1);
    EXPECT_EQ(Voice(), voice) << "started once";

    Evaluate(6, 7, -1);
    const int32_t turned = Voice();
    ASSERT_NE(turned, -1);
    EXPECT_NE(turned, voice);
    EXPECT_NEAR(Audio_GetTrackPosition(turned), (20 - 1 + 0 - 6) / 30.0, 1e-3);

    Evaluate(30, 29, 1);  // past the key: the voice stops
    EXPECT_EQ(Voice(), -1);
    EXPECT_EQ(inst->trackAudio.begin()->second.voice, -1);
}

}  // namespace sequence_audio_test
