// Display names of events, keys and mouse events as runtime error reports show them, and the report
// naming the running event and its object.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_manager.h"
#include "script/error_report.h"
#include "script/event_state.h"
#include "support/fake_world.h"
#include "world/events/event_names.h"
#include "world/instances/object_table.h"
#include "world/world_hooks.h"

namespace event_names_test {

TEST(EventNames, TextsOfEventsKeysAndButtons)
{
    FakeWorld world;
    // The object has to exist before the table is built, since its index is the subtype of the
    // type 4 row, whose text ends in the object's name.
    const int32_t player = world.AddObject("o_player")->index;
    struct Case {
        int32_t type, subtype;
        std::string text;
    };
    // Types 5, 9 and 10 share key names and differ only in the prefix. Type 7 takes numbers out of
    // the subtype, so 13 gives User Defined 3 and 45 gives Outside View 5, while 62 and 64 read as
    // Async Event. A code without a name still yields text, with <unknown> in its place.
    const Case cases[] = {
        {0, 0, "Create Event"},
        {2, 4, "Alarm Event for alarm 4"},
        {3, 1, " Step Event1"},
        {4, player, " Step Evento_player"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 112, "Keyboard Event for F1 Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {5, 98, "Keyboard Event for Keypad-2 Key"},
        {9, 32, "Key Press Event for <Space> Key"},
        {10, 107, "Key Release Event for Keypad + Key"},
        {6, 4, "Mouse Event for Left Pressed"},
        {6, 23, "Mouse Event for Joystick 1 Button 3"},
        {6, 33, "Mouse Event for Joystick 2 Up"},
        {6, 57, "Mouse Event for Glob Right Released"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 13, "Other Event: User Defined 3"},
        {7, 45, "Other Event: Outside View 5"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {8, 64, "Draw Event"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    // The match is exact, so leading spaces count.
    for (const Case& c : cases) EXPECT_EQ(Event_GetName(c.type, c.subtype), c.text) << c.type << "," << c.subtype;
}

TEST(EventNames, TheReportNamesTheRunningEventAndObject)
{
    FakeWorld world;
    const int32_t player = world.AddObject("o_player")->index;
    World_InstallHooks();
    // These globals outlive the test, so they are put back right after the report is built, before
    // the expectation can fail.
    const int32_t saved[3] = {g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject};
    // Type 5 with number 37 must come out as the keyboard event for <Left>.
    g_CurrentEventType = 5;
    g_CurrentEventNumber = 37;
    g_CurrentEventObject = player;
    char* text = Error_BuildReportText("boom");
    g_CurrentEventType = saved[0];
    g_CurrentEventNumber = saved[1];
    g_CurrentEventObject = saved[2];
    EXPECT_EQ(std::string(text), "ERROR in\naction number 1\nof Keyboard Event for <Left> Key\nfor object o_player:\n\n\nboom\n");
    // The caller owns the report text and frees it once it has been compared.
    MemoryManager_Free(text);
    // Later reports must not ask for context from a world that ends with this test.
    Error_SetContextProvider(nullptr);
}

}  // namespace event_names_test
