// The asynchronous dialogs through the frame loop: each request gets an id at once, the dialogs
// are shown one after another, each once the previous one's Dialog event has run, and each event's
// map holds the answer by the request's kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds.h"
#include "input/dialogs.h"
#include "platform/dialog/scripted/scripted_dialog.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/frame_driver.h"
#include "support/value_fixtures.h"
#include "world/events/events.h"

namespace dialog_events_test {

struct DialogRoom {
    DialogRoom()
    {
        Dialog_Open(DialogBackendKind::kScripted);
        const int32_t o = d.AddObject("o");
        d.On(o, EV_OTHER, kDialogEventSubtype, [this](CInstance*) { maps.push_back(Read(g_DS.asyncLoad)); });
        RoomTemplate room;
        room.name = "r";
        d.Place(d.AddRoom(room), o);
        d.Start();
    }
    ~DialogRoom() { Dialog_Close(); }
    // The map's entries as "key=value" texts in a fixed order.
    static std::string Read(int32_t map)
    {
        std::string s = "id=" + std::to_string(static_cast<int>(Test_MapReal(map, "id")));
        for (const char* key : {"result", "username", "password"})
            if (DsMap_Get(map)->Find(Value::Str(key).p())) s += std::string(" ") + key + "=" + Test_MapString(map, key);
        for (const char* key : {"value", "status"})
            if (DsMap_Get(map)->Find(Value::Str(key).p())) s += std::string(" ") + key + "=" + std::to_string(static_cast<int>(Test_MapReal(map, key)));
        return s;
    }
    ConsoleCapture release{ReleaseConsole}, debug{DebugConsole}, output{OutputConsole}, error{ErrorConsole};
    FrameDriver d;
    std::vector<std::string> maps;
};

TEST(DialogEvents, RequestsAreShownOneAfterAnotherEachAfterThePreviousEvent)
{
    DialogRoom room;
    const int32_t a = DialogRequest_AddMessage("one"), b = DialogRequest_AddMessage("two"), c = DialogRequest_AddMessage("three");
    EXPECT_TRUE(a < b && b < c);
    EXPECT_EQ(DialogScripted_Shown().size(), 1u);  // only the oldest is open
    room.d.Run(2);
    EXPECT_TRUE(room.maps.empty());  // no answer yet
    DialogScripted_Answer({true, "OK", ""});
    room.d.Run(1);
    ASSERT_EQ(room.maps.size(), 1u);
    EXPECT_EQ(room.maps[0], "id=" + std::to_string(a) + " status=1");
    ASSERT_EQ(DialogScripted_Shown().size(), 2u);  // the next opened after the event
    EXPECT_EQ(DialogScripted_Shown()[1].prompt, "two");
    DialogScripted_Answer({true, "OK", ""});
    DialogScripted_Answer({true, "OK", ""});
    room.d.Run(2);
    EXPECT_EQ(room.maps.size(), 3u);
    EXPECT_EQ(DialogRequest_Pending(), 0);
}

TEST(DialogEvents, EachKindsMapHoldsItsAnswer)
{
    struct Case {
        int32_t (*add)();
        DialogAnswer answer;
        std::string map;  // after the id
    };
    const Case cases[] = {
        {[] { return DialogRequest_AddInput("Name?", ""); }, {true, "12abc", ""}, " result=12abc value=12 status=1"},
        {[] { return DialogRequest_AddInput("Name?", "x"); }, {false, "", ""}, " result= value=0 status=0"},
        {[] { return DialogRequest_AddQuestion("Sure?"); }, {true, "1", ""}, " result=1 value=1 status=1"},
        {[] { return DialogRequest_AddQuestion("Sure?"); }, {false, "", ""}, " result= value=0 status=0"},
        {[] { return DialogRequest_AddLogin("ann", "pw"); }, {true, "ann", "secret"}, " username=ann password=secret status=4"},
        {[] { return DialogRequest_AddLogin("", ""); }, {true, "", "secret"}, " username= password=secret status=0"},
    };
    for (const Case& c : cases) {
        DialogRoom room;
        const int32_t id = c.add();
        DialogScripted_Answer(c.answer);
        room.d.Run(1);
        ASSERT_EQ(room.maps.size(), 1u) << c.map;
        EXPECT_EQ(room.maps[0], "id=" + std::to_string(id) + c.map);
        for (const ConsoleCapture* console : {&room.release, &room.debug, &room.output, &room.error})
            EXPECT_EQ(console->text().find("secret"), std::string::npos);  // the password is only in the map
    }
}

}  // namespace dialog_events_test
