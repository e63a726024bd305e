// The pads layer: the hat angles, the null back end, and the SDL back end over SDL's virtual
// devices (no hardware needed): a device SDL maps becomes a standard pad in the standard layout, any
// other joystick a raw joystick with its GUID in the mapping form, and both come and go with the
// devices.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "platform/pads/pads.h"

namespace pads_test {

// Checks the pads layer against devices SDL makes up: a test sets values through the handle Attach
// returns, Pads_Update takes them in, and the layer's own answers are compared with what was set.
// Nothing set on a device is expected in those answers before that update. Its result tells
// whether devices came or went, not whether values changed. The open back end is shared by the
// whole process, so the fixture opens it before a test and closes it after.
TEST(Pads, HatAnglesOfTheEightDirections)
{
    // The argument is SDL's hat bit mask (up 1, right 2, down 4, left 8) and the angle is in
    // hundredths of a degree, clockwise from up: 9 is up and left, so 31500.
    EXPECT_EQ(Pads_HatAngle(0), PAD_HAT_CENTRED);
    EXPECT_EQ(Pads_HatAngle(1), 0u);
    EXPECT_EQ(Pads_HatAngle(3), 4500u);
    EXPECT_EQ(Pads_HatAngle(2), 9000u);
    EXPECT_EQ(Pads_HatAngle(6), 13500u);
    EXPECT_EQ(Pads_HatAngle(4), 18000u);
    EXPECT_EQ(Pads_HatAngle(12), 22500u);
    EXPECT_EQ(Pads_HatAngle(8), 27000u);
    EXPECT_EQ(Pads_HatAngle(9), 31500u);
    EXPECT_EQ(Pads_HatAngle(5), PAD_HAT_CENTRED);  // up and down cancel
}

TEST(Pads, NullBackEndHasNoPads)
{
    EXPECT_EQ(Pads_Open(PadsBackendKind::kNull), PadsBackendKind::kNull);
    PadState s;
    // Set beforehand to show that a failed read clears the state instead of leaving old buttons
    // held.
    s.buttons = 1;
    EXPECT_FALSE(Pads_GetState(0, &s));
    EXPECT_EQ(s.buttons, 0);
    EXPECT_FALSE(Pads_GetState(7, &s));
    std::vector<PadJoystickInfo> sticks;
    Pads_ListJoysticks(&sticks);
    EXPECT_TRUE(sticks.empty());
    EXPECT_FALSE(Pads_Update());
    Pads_Close();
    // Closing twice must be harmless.
    Pads_Close();
    EXPECT_FALSE(Pads_IsOpen());
}

class SdlPads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Pads_Open(PadsBackendKind::kSdl) != PadsBackendKind::kSdl) GTEST_SKIP() << "SDL's game controller interface is unavailable";
    }
    // Runs after a skipped or failed test too, so devices a test left attached do not reach the
    // next one.
    void TearDown() override
    {
        // Goes from the last index down, because detaching a device moves the later ones to lower
        // indices.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        Pads_Close();
    }
    // Attaches a virtual device and returns a handle of its own for setting its values.
    static SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        // The index is only a position and shifts as devices go, while the opened handle stays
        // with its device. The caller closes it.
        const int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        return SDL_JoystickOpen(index);
    }
};

TEST_F(SdlPads, MappedDeviceIsAStandardPad)
{
    // Six axes and fifteen buttons let SDL's controller constants serve below as the virtual
    // device's own axis and button numbers.
    SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(Pads_Update());
    PadState s;
    ASSERT_TRUE(Pads_GetState(0, &s));
    EXPECT_FALSE(Pads_GetState(1, &s));
    int32_t kind = 0;
    ASSERT_TRUE(Pads_GetKind(0, &kind));
    EXPECT_EQ(kind, PAD_KIND_GAMEPAD);

    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    // SDL's vertical axis grows downwards, the pad's upwards. Turning -32768 round gives 32768,
    // which does not fit 16 bits, so 32767 is expected.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // False although values changed: the devices are the same.
    EXPECT_FALSE(Pads_Update());
    ASSERT_TRUE(Pads_GetState(0, &s));
    EXPECT_EQ(s.buttons, PAD_BUTTON_A | PAD_BUTTON_DPAD_LEFT);
    EXPECT_EQ(s.thumbLY, 32767);
    EXPECT_EQ(s.thumbRX, 32767);
    EXPECT_EQ(s.leftTrigger, 255);
    EXPECT_EQ(s.rightTrigger, 0);
    Pads_SetVibration(0, 65535, 0);  // a device without motors ignores it

    std::vector<PadJoystickInfo> sticks;
    Pads_ListJoysticks(&sticks);
    EXPECT_TRUE(sticks.empty());

    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(0);
    EXPECT_TRUE(Pads_Update());
    EXPECT_FALSE(Pads_GetState(0, &s));
}

TEST_F(SdlPads, OtherJoysticksAreRawWithTheMappingGuid)
{
    SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5, 1);
    ASSERT_NE(j, nullptr);
    Pads_Update();
    std::vector<PadJoystickInfo> sticks;
    Pads_ListJoysticks(&sticks);
    ASSERT_EQ(sticks.size(), 1u);
    const PadJoystickInfo& info = sticks[0];
    EXPECT_EQ(info.axisCount, 3);
    EXPECT_EQ(info.buttonCount, 5);
    EXPECT_EQ(info.hatCount, 1);
    EXPECT_EQ(info.name, "Virtual Flight Stick");
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(j);
    EXPECT_EQ(info.guid[0], guid.data[0]);
    EXPECT_EQ(info.guid[2], 0);  // the name checksum is left out
    EXPECT_EQ(info.guid[3], 0);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(info.guid[i], guid.data[i]) << i;
    PadState s;
    EXPECT_FALSE(Pads_GetState(0, &s));

    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 1, 16384);
    SDL_JoystickSetVirtualButton(j, 4, 1);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
    Pads_Update();
    PadJoystickState state;
    ASSERT_TRUE(Pads_ReadJoystick(info.id, &state));
    // The full axis range becomes -1000 to 1000: 16384 * 1000 / 32768 = 500.
    EXPECT_EQ(state.axes[0], -1000);
    EXPECT_EQ(state.axes[1], 500);
    EXPECT_NE(state.buttons[4], 0);
    EXPECT_EQ(state.buttons[0], 0);
    EXPECT_EQ(state.hats[0], 4500u);
    // The device has one hat; the entries past it must read as centred, not as 0, which would mean
    // up.
    EXPECT_EQ(state.hats[1], PAD_HAT_CENTRED);
    EXPECT_FALSE(Pads_ReadJoystick(info.id + 1000, &state));

    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(0);
    EXPECT_TRUE(Pads_Update());
    // `info` refers into `sticks`, so its id has to be used before the list is filled again below.
    EXPECT_FALSE(Pads_ReadJoystick(info.id, &state));
    Pads_ListJoysticks(&sticks);
    EXPECT_TRUE(sticks.empty());
}

TEST_F(SdlPads, StandardPadsTakeTheLowestFreeUser)
{
    SDL_Joystick* a = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    SDL_Joystick* b = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    Pads_Update();
    PadState s;
    EXPECT_TRUE(Pads_GetState(0, &s));
    EXPECT_TRUE(Pads_GetState(1, &s));
    SDL_JoystickClose(a);
    // With the first device gone the second moves to SDL index 0, yet it must stay user 1: users
    // do not follow SDL's indices.
    SDL_JoystickDetachVirtual(0);
    Pads_Update();
    EXPECT_FALSE(Pads_GetState(0, &s));
    EXPECT_TRUE(Pads_GetState(1, &s));  // the other keeps its user
    SDL_Joystick* c = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    Pads_Update();
    EXPECT_TRUE(Pads_GetState(0, &s));
    SDL_JoystickClose(b);
    SDL_JoystickClose(c);
}

}  // namespace pads_test
