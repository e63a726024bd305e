// The asynchronous-event stage of the step: posted events run as Other events on the instances that
// have them, with async_load holding the event's map, which is destroyed afterwards; an event
// posted while the stage runs waits for the next step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_native.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/frame_driver.h"
#include "world/events/events.h"

namespace async_events_test {

TEST(AsyncEventStage, PostedEventsRunWithTheirMapWhichGoesAfterwards)
{
    ConsoleCapture quiet(ReleaseConsole);
    FrameDriver d(true);
    const int32_t o = d.AddObject("o_listener");
    std::vector<double> seen;
    std::vector<int32_t> maps;
    d.On(o, EV_OTHER, 80, [&](CInstance*) {
        maps.push_back(g_DS.asyncLoad);
        seen.push_back(Test_MapReal(g_DS.asyncLoad, "sound_id"));
        // Posted while the stage runs: delivered by the next step's stage.
        if (seen.size() == 1) Async_PostEvent(DsMap_CreateWithEntries({{"sound_id", 3.0}}), 80);
    });
    RoomTemplate room;
    room.name = "r_main";
    const int32_t r = d.AddRoom(room);
    d.Place(r, o);
    d.Place(r, o);
    d.Start();
    Async_PostEvent(DsMap_CreateWithEntries({{"sound_id", 1.0}}), 80);
    Async_PostEvent(DsMap_CreateWithEntries({{"sound_id", 2.0}}), 75);  // no instance handles it
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(seen, (std::vector<double>{1, 1}));  // both instances, the same map
    EXPECT_EQ(d.LogWith("Other80").size(), 2u);
    EXPECT_EQ(g_DS.asyncLoad, -1);
    EXPECT_EQ(DsMap_Get(maps[0]), nullptr);
    EXPECT_EQ(Async_PendingCount(), 1);  // the one the first handler posted
    d.Run(1);
    EXPECT_EQ(seen, (std::vector<double>{1, 1, 3, 3}));
    EXPECT_EQ(Async_PendingCount(), 0);
}

}  // namespace async_events_test
