// End-of-playback events: starts matched to endings per source, stops, run-outs and Clear.
#include <gtest/gtest.h>

#include <vector>

#include "support/audio_fixture.h"

namespace end_of_playback_test {

class EndOfPlaybackTest : public AudioTest {
protected:
    EndOfPlaybackManager& m = g_Audio.endOfPlayback;
    std::vector<PlaybackEnded> Post()
    {
        m.PostEvents();
        return TakeEndedEvents();
    }
};

TEST_F(EndOfPlaybackTest, StoppedThenRunOutInTheSameBlockIsOneEvent)
{
    m.AddPlaying(5, 400001, 3);
    m.MarkStopped(5);
    const uint32_t finished[] = {5};
    m.SourcesFinished(finished, 1);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400001, 3, 1}}));
    EXPECT_EQ(m.PendingCount(), 0u);
}

TEST_F(EndOfPlaybackTest, EndingsMatchStartsPerSourceOldestFirst)
{
    m.AddPlaying(5, 400001, 3);
    m.AddPlaying(6, 400002, 4);
    m.AddPlaying(5, 400003, 3);
    const uint32_t finished[] = {5, 6, 5};
    m.SourcesFinished(finished, 3);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400001, 3, 0}, {400002, 4, 0}, {400003, 3, 0}}));
}

TEST_F(EndOfPlaybackTest, AStopMarksTheNewestStartOfItsSource)
{
    m.AddPlaying(5, 400001, 3);
    m.AddPlaying(5, 400002, 3);
    m.MarkStopped(5);
    // The stop counts as the source's first ending: the oldest start ends, carrying the mark
    // given to the newest.
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400001, 3, 0}}));
    const uint32_t finished[] = {5};
    m.SourcesFinished(finished, 1);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400002, 3, 1}}));
}

TEST_F(EndOfPlaybackTest, ReportsBeyondThePendingStartsAreIgnored)
{
    const uint32_t finished[] = {9, 9};
    m.SourcesFinished(finished, 2);
    m.MarkStopped(9);
    EXPECT_TRUE(Post().empty());
    m.AddPlaying(9, 400001, 0);
    m.SourcesFinished(finished, 2);
    EXPECT_EQ(Post().size(), 1u);
}

TEST_F(EndOfPlaybackTest, ClearEndsEveryPendingStartAsStopped)
{
    m.AddPlaying(7, 400003, 1);
    m.AddPlaying(2, 400001, 0);
    m.AddPlaying(2, 400002, 0);
    m.Clear();
    EXPECT_EQ(m.PendingCount(), 0u);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400001, 0, 1}, {400002, 0, 1}, {400003, 1, 1}}));
}

TEST_F(EndOfPlaybackTest, StreamStartsEndOnlyThroughTheirChannelOrAStop)
{
    const uint32_t finished[] = {4};
    m.AddPlaying(4, 400001, 2, true);
    m.SourcesFinished(finished, 1);  // the source ran dry while the worker was late
    EXPECT_TRUE(Post().empty());
    m.StreamEnded(4);
    m.StreamEnded(4);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400001, 2, 0}}));

    // Stopped, then the channel closes: one event.
    m.AddPlaying(4, 400002, 2, true);
    m.MarkStopped(4);
    m.StreamEnded(4);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400002, 2, 1}}));

    // A plain start is not ended by a stream report, only by its run-out.
    m.AddPlaying(4, 400003, 1);
    m.StreamEnded(4);
    EXPECT_TRUE(Post().empty());
    m.SourcesFinished(finished, 1);
    EXPECT_EQ(Post(), (std::vector<PlaybackEnded>{{400003, 1, 0}}));
    EXPECT_EQ(m.PendingCount(), 0u);
}

}  // namespace end_of_playback_test
