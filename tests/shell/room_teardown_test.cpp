// Destroying a room: in the layer format its instances that are neither removed nor persistent get
// the destroying flag and their Clean Up event (active ones not deactivated, then the deactivated
// list); the legacy format runs no Clean Up; carried persistent instances leave alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace room_teardown_test {

using Lines = std::vector<std::string>;

struct Teardown {
    const char* name;
    bool layerFormat;
    Lines cleanUps;
};

TEST(RoomTeardown, CleanUpFollowsTheFormatAndTheFlags)
{
    const Teardown cases[] = {
        {"layer format", true, {"o_plain:CleanUp #100001", "o_sleeper:CleanUp #100003"}},
        {"legacy format", false, {}},
    };
    for (const Teardown& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FrameDriver d;
            const int32_t plain = d.AddObject("o_plain");
            const int32_t keeper = d.AddObject("o_keeper");
            const int32_t sleeper = d.AddObject("o_sleeper");
            for (int32_t o : {plain, keeper, sleeper}) d.On(o, EV_CLEANUP, 0);
            bool destroying = false;
            d.On(plain, EV_CLEANUP, 0, [&](CInstance* self) { destroying = self->HasFlag(INSTANCE_FLAG_DESTROYING); });
            RoomTemplate r;
            d.AddRoom(r);
            d.AddRoom(r);
            d.Place(0, plain);
            d.Place(0, keeper);
            d.Place(0, sleeper);
            d.Start();
            GameSpeed_SetVersion2Timing(c.layerFormat);  // the driver starts in the legacy format
            CInstance* kept = Instance_FindById(100002);
            ASSERT_NE(kept, nullptr);
            kept->SetFlag(INSTANCE_FLAG_PERSISTENT, true);
            Instance_SetActivation(Instance_FindById(100003), false);
            d.Run(1);
            ASSERT_EQ(Room_Current()->deactivated.Count(), 1);
            d.TakeLog();
            Command_RoomGoto(1);
            d.Run(1);
            EXPECT_EQ(d.LogWith("CleanUp"), c.cleanUps);
            EXPECT_EQ(destroying, c.layerFormat);
            EXPECT_EQ(Instance_FindById(100002), kept) << "the persistent instance came along";
            EXPECT_EQ(Instance_FindById(100001), nullptr);
        }
        GameSpeed_SetVersion2Timing(false);
    }
}

}  // namespace room_teardown_test
