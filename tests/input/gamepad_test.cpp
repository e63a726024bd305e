// Pad slots and values: dead zone, threshold and the index flag bits, the pad constants per slot,
// the standard pads and raw joysticks read through the scripted pads back end and over SDL's virtual
// devices, connection events, and the joystick pool across device changes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_native.h"
#include "input/gamepad.h"
#include "input/gamepad_mapping.h"
#include "input/io.h"
#include "platform/pads/scripted_pads.h"
#include "support/console_capture.h"
#include "support/value_fixtures.h"

namespace gamepad_test {

// Records one pad event so that a test can compare it. IO_Update or Gamepad_PostDiscoveredAll
// leads to CapturePoster, which reads the event's map into one of these and appends it to
// g_posted, and TakePosted hands the list over. The defaulted == lets a whole list be compared at
// once, so a wrong order, slot or subtype, or an extra event, fails the test.
struct Posted {
    std::string type;
    double pad;
    int32_t subtype;
    bool operator==(const Posted&) const = default;
};
std::vector<Posted> g_posted;

// The poster owns the map it is given and destroys it after reading. A failed ASSERT returns from
// this function alone: the event is then not recorded and the calling test runs on.
void CapturePoster(int32_t map, int32_t subtype)
{
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    const Value typeKey = Value::Str("event_type"), padKey = Value::Str("pad_index");
    const DsMapNode* type = m->Find(typeKey.p());
    const DsMapNode* pad = m->Find(padKey.p());
    ASSERT_TRUE(type && pad);
    g_posted.push_back({type->value.str->text, pad->value.real, subtype});
    // Comes last, because type and pad point into the map; the text has been copied into the
    // std::string by now.
    DsMap_Destroy(map);
}

// Leaves g_posted empty, so each call returns just the events since the one before. Called with
// its result unused, it discards the events of a preparation step.
std::vector<Posted> TakePosted() { return std::exchange(g_posted, {}); }
// The constant is translated for the same slot that is read, since one constant gives different
// indices on standard and joystick slots. The slot must exist: Gamepad_Get returns null outside 0
// to 11 here.
float Axis(int32_t slot, int32_t code) { return Gamepad_Get(slot)->AxisValue(Gamepad_TranslateAxis(slot, code)); }
bool Down(int32_t slot, int32_t code) { return Gamepad_Get(slot)->ButtonDown(Gamepad_TranslateButton(slot, code)); }

// Slots made as start-up makes them, over the scripted back end.
class PadsTest : public ::testing::Test {
protected:
    // Old state goes first, and the poster is set before any pads exist so that no event is
    // missed. XInput_Load accounts for slots 0 to 3 and the pool for 4 to 11; the tests use these
    // numbers directly.
    void SetUp() override
    {
        IO_ResetState();
        g_posted.clear();
        IO_SetAsyncPoster(CapturePoster);
        Pads_Open(PadsBackendKind::kScripted);
        XInput_Load(PadsBackendKind::kScripted);
        DInput_CreatePadPool();
        DInput_Init(true);
    }
    void TearDown() override
    {
        IO_ResetState();
        IO_SetAsyncPoster(nullptr);
        Pads_Close();
    }
};

// A pad with one step of values.
std::unique_ptr<Gamepad_Class> Pad(std::vector<float> buttons, std::vector<float> axes)
{
    // The counts come from the list sizes, and an empty list means none of that kind. The pad is
    // never connected, so its values can be read while its counts still report 0.
    auto pad = std::make_unique<Gamepad_Class>(static_cast<int32_t>(buttons.size()), static_cast<int32_t>(axes.size()));
    pad->SetValues(buttons.data(), axes.data());
    return pad;
}

TEST(GamepadValues, DeadZoneScalesWhatIsLeftOfTheAxis)
{
    struct Case {
        float deadzone, raw, expected;
    };
    // What lies beyond the dead zone is stretched to the full range: (0.6 - 0.2) / (1 - 0.2) =
    // 0.5, with the sign kept. A value equal to the dead zone reads 0. With a dead zone of 1 the
    // formula would divide by zero, yet full deflection must still read -1. A negative dead zone
    // changes nothing.
    const Case cases[] = {
        {0.2f, 0.1f, 0.0f},  {0.2f, -0.15f, 0.0f}, {0.2f, 0.6f, 0.5f}, {0.2f, -0.6f, -0.5f}, {0.2f, 1.0f, 1.0f},  {0.2f, 0.2f, 0.0f},
        {1.0f, 0.99f, 0.0f}, {1.0f, -1.0f, -1.0f}, {1.5f, 1.0f, 0.0f}, {0.0f, -0.3f, -0.3f}, {-0.5f, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        auto pad = Pad({}, {c.raw});
        // Set after the values were stored, so the test also holds the dead zone to being applied
        // when the axis is read.
        pad->axisDeadzone = c.deadzone;
        EXPECT_NEAR(pad->AxisValue(0), c.expected, 1e-6) << c.deadzone << " " << c.raw;
    }
}

TEST(GamepadValues, IndexFlagsReadAxesAsButtonsAndButtonsAsAxes)
{
    auto pad = Pad({0, 0, 0, 0, 0, 0.75f}, {-0.6f, 0.4f});
    // In AxisValue this flag turns the lookup to the buttons, so index 5 is button 5; in
    // ButtonValue below it turns to the axes.
    EXPECT_FLOAT_EQ(pad->AxisValue(PAD_INDEX_AXIS_AS_BUTTON + 5), 0.75f);
    EXPECT_FLOAT_EQ(pad->AxisValue(PAD_INDEX_NEGATE + 1), -0.4f);
    EXPECT_FLOAT_EQ(pad->AxisValue(2), 0.0f);
    // As a signed number -1 has every flag bit set, and it must still read 0 instead of being
    // taken for a flagged index.
    EXPECT_FLOAT_EQ(pad->AxisValue(-1), 0.0f);
    // Axis 0 is at -0.6. Its negative half gives the size, 0.6, which also passes the 0.5
    // threshold for ButtonDown below; axis 1 at 0.4 does not.
    EXPECT_FLOAT_EQ(pad->ButtonValue(PAD_INDEX_AXIS_AS_BUTTON + PAD_INDEX_NEGATIVE_HALF), 0.6f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(PAD_INDEX_AXIS_AS_BUTTON), 0.0f);  // positive half of a negative axis
    EXPECT_FLOAT_EQ(pad->ButtonValue(PAD_INDEX_AXIS_AS_BUTTON + PAD_INDEX_IGNORED + 1), 0.4f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(PAD_INDEX_AXIS_AS_BUTTON + 7), 0.0f);
    EXPECT_TRUE(pad->ButtonDown(PAD_INDEX_AXIS_AS_BUTTON + PAD_INDEX_NEGATIVE_HALF));
    EXPECT_FALSE(pad->ButtonDown(PAD_INDEX_AXIS_AS_BUTTON + 1));
    EXPECT_FALSE(pad->ButtonDown(6));
    EXPECT_FALSE(pad->ButtonDown(-3));
}

// The threshold is inclusive: 0.5 is down and 0.49 is not. An edge compares the current step with
// the one before, and each SetValues call counts as a step, so repeating the same values ends the
// press.
TEST(GamepadValues, ThresholdDecidesDownAndEdgesLastOneStep)
{
    Gamepad_Class pad(2, 0);
    const float half[2] = {0.5f, 0.49f};
    pad.SetValues(half, nullptr);
    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_FALSE(pad.ButtonDown(1));
    EXPECT_TRUE(pad.ButtonPressed(0));
    pad.SetValues(half, nullptr);
    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_FALSE(pad.ButtonPressed(0));
    const float none[2] = {0, 0};
    pad.SetValues(none, nullptr);
    EXPECT_TRUE(pad.ButtonReleased(0));
    // The stored step is all zeros here, so with the threshold at 0.4 the next 0.49 is a fresh
    // press of button 1.
    pad.buttonThreshold = 0.4f;
    pad.SetValues(half, nullptr);
    EXPECT_TRUE(pad.ButtonPressed(1));
}

// Growing a pad keeps the old values and fills the new places with 0. The counts stay 0 until
// SetConnected(true), and disconnecting clears buttons and hats.
TEST(GamepadValues, ResizeKeepsValuesAndCountsNeedAConnection)
{
    auto pad = Pad({1, 0}, {0.5f});
    EXPECT_EQ(pad->ButtonCount(), 0);
    pad->ResizeWithHats(3, 2, 1);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0), 1);
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 0.5f);
    EXPECT_FLOAT_EQ(pad->AxisValue(1), 0);
    const int32_t hat = 6;
    pad->SetValuesWithHats(nullptr, nullptr, &hat);
    EXPECT_EQ(pad->HatValue(0), 6);
    EXPECT_EQ(pad->HatValue(1), 0);
    pad->SetConnected(true);
    EXPECT_EQ(pad->ButtonCount(), 3);
    EXPECT_EQ(pad->AxisCount(), 2);
    EXPECT_EQ(pad->HatCount(), 1);
    pad->SetConnected(false);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0), 0);
    EXPECT_EQ(pad->HatValue(0), 0);
}

TEST(GamepadValues, ConstantsTranslatePerSlot)
{
    EXPECT_EQ(Gamepad_TranslateButton(0, PAD_FACE1), 12);
    EXPECT_EQ(Gamepad_TranslateButton(3, PAD_START), 4);
    EXPECT_EQ(Gamepad_TranslateButton(1, PAD_DPAD_RIGHT), 3);
    // A code with no translation gives 0 on a standard slot but passes through unchanged on a
    // joystick slot, as the checks for slots 4 and 5 show.
    EXPECT_EQ(Gamepad_TranslateButton(0, 32790), 0);
    EXPECT_EQ(Gamepad_TranslateButton(0, 7), 7);
    EXPECT_EQ(Gamepad_TranslateButton(4, PAD_FACE1), 0);
    EXPECT_EQ(Gamepad_TranslateButton(4, PAD_DPAD_RIGHT), 15);
    EXPECT_EQ(Gamepad_TranslateButton(5, 32790), 32790);
    // A standard pad reports the left stick pushed up as positive. The negate flag in the
    // translated index makes up read negative, as it does on joystick slots, where the index
    // carries no flag.
    EXPECT_EQ(Gamepad_TranslateAxis(0, PAD_AXIS_LV), 1 | PAD_INDEX_NEGATE);
    EXPECT_EQ(Gamepad_TranslateAxis(0, PAD_AXIS_RH), 2);
    EXPECT_EQ(Gamepad_TranslateAxis(0, 32790), 0);
    EXPECT_EQ(Gamepad_TranslateAxis(4, PAD_AXIS_RV), 3);
    EXPECT_EQ(Gamepad_TranslateAxis(4, 32790), 32790);
}

TEST(GamepadValues, HatAnglesBecomeDirectionMasks)
{
    // Angles are hundredths of a degree clockwise from up; the mask bits are up 1, right 2, down 4
    // and left 8. Each direction covers 2250 to either side, so up begins again at 36000 - 2250 =
    // 33750, while 33749 is still up-left, 1 + 8 = 9. Low 16 bits of 0xFFFF mean centred, whatever
    // the high bits hold.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 1},     {4500, 3},  {2249, 1},  {33749, 9},      {33750, 1},
                                                  {35999, 1}, {18000, 4}, {27000, 8}, {0xFFFFFFFF, 0}, {0x1234FFFF, 0}};
    for (const auto& [angle, mask] : cases) EXPECT_EQ(DInput_HatMask(angle), mask) << angle;
    // All eight directions and the centre must survive the way from mask to angle and back.
    for (int32_t mask : {1, 3, 2, 6, 4, 12, 8, 9, 0}) EXPECT_EQ(DInput_HatMask(Pads_HatAngle(static_cast<uint8_t>(mask))), mask);
}

TEST_F(PadsTest, SlotsExistBeforeAnyPadConnects)
{
    EXPECT_EQ(Gamepad_Count(), 12);
    for (int32_t slot = 0; slot < 12; ++slot) {
        ASSERT_NE(Gamepad_Get(slot), nullptr);
        EXPECT_FALSE(Gamepad_Get(slot)->IsConnected());
    }
    EXPECT_EQ(Gamepad_Get(12), nullptr);
    EXPECT_EQ(Gamepad_Get(-1), nullptr);
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(PadsTest, StandardPadReadsInTheStandardLayout)
{
    PadsScripted_PlugIn(1);
    IO_Update();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 1, IO_ASYNC_SYSTEM_EVENT}}));
    EXPECT_STREQ(Gamepad_Get(1)->Description(), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Gamepad_Get(1)->Guid(), "");

    PadState s;
    s.buttons = PAD_BUTTON_A | PAD_BUTTON_DPAD_LEFT;
    // Triggers are divided by 256: 128 gives exactly 0.5 and counts as down, while 127 gives about
    // 0.496 and stays up.
    s.leftTrigger = 128;
    s.rightTrigger = 127;
    // Stick values are divided by 32768, so -32768 reads -1 exactly. The 32767 below falls just
    // short of 1 and is negated on reading, which gives -0.999969482421875.
    s.thumbLX = -32768;
    s.thumbLY = 32767;  // pushed up
    PadsScripted_SetState(1, s);
    IO_Update();
    EXPECT_TRUE(Down(1, PAD_FACE1));
    EXPECT_TRUE(Gamepad_Get(1)->ButtonDown(12));
    EXPECT_TRUE(Down(1, PAD_DPAD_LEFT));
    EXPECT_FALSE(Down(1, PAD_FACE2));
    EXPECT_TRUE(Down(1, PAD_TRIGGER_L));
    EXPECT_FALSE(Down(1, PAD_TRIGGER_R));
    EXPECT_FLOAT_EQ(Gamepad_Get(1)->ButtonValue(Gamepad_TranslateButton(1, PAD_TRIGGER_L)), 0.5f);
    EXPECT_FLOAT_EQ(Axis(1, PAD_AXIS_LH), -1.0f);
    EXPECT_FLOAT_EQ(Axis(1, PAD_AXIS_LV), -0.999969482421875f);
    EXPECT_TRUE(Gamepad_Get(1)->ButtonPressed(Gamepad_TranslateButton(1, PAD_FACE1)));
    // A second step with unchanged state: the button is still held, but its pressed edge is over.
    IO_Update();
    EXPECT_FALSE(Gamepad_Get(1)->ButtonPressed(Gamepad_TranslateButton(1, PAD_FACE1)));

    Gamepad_Get(1)->SetVibration(1.0f, 0.5f);
    IO_Update();
    const PadsScriptedVibration v = PadsScripted_Vibration(1);
    EXPECT_EQ(v.left, 65535);
    // Motor strength is scaled by 65535 and cut to a whole number: 0.5 gives 32767.5, which
    // becomes 32767.
    EXPECT_EQ(v.right, 32767);

    PadsScripted_PullOut(1);
    IO_Update();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad lost", 1, IO_ASYNC_SYSTEM_EVENT}}));
    EXPECT_FALSE(Gamepad_Get(1)->IsConnected());
    EXPECT_STREQ(Gamepad_Get(1)->Description(), "");
    EXPECT_FALSE(Down(1, PAD_FACE1));
    EXPECT_FALSE(Gamepad_Get(1)->ButtonReleased(12));  // no released edge after a disconnection
}

// Only connected slots are announced again, in slot order; slots 1 and 3 stay silent.
TEST_F(PadsTest, DiscoveredIsPostedAgainForEveryConnectedPad)
{
    PadsScripted_PlugIn(0);
    PadsScripted_PlugIn(2, PAD_KIND_WHEEL);
    IO_Update();
    TakePosted();
    EXPECT_STREQ(Gamepad_Get(2)->Description(), "XInput WHEEL");
    Gamepad_PostDiscoveredAll();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 0, 75}, {"gamepad discovered", 2, 75}}));
}

// A joystick with six buttons, three axes and a hat, known to the database by its GUID.
PadJoystickInfo Joystick()
{
    // Every call describes the same device with the same GUID, so several joysticks in one test
    // differ only by the id that plugging in returns.
    PadJoystickInfo info;
    const uint8_t guid[16] = {0x03, 0, 0, 0, 0x30, 0x0f, 0, 0, 0x0a, 0x01, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(guid), std::end(guid), info.guid);
    info.name = "Stick Product";
    info.instanceName = "/dev/input/event7";
    info.axisCount = 3;
    info.buttonCount = 6;
    info.hatCount = 1;
    return info;
}

TEST_F(PadsTest, RawJoystickWithoutAMappingReadsItsOwnOrder)
{
    ConsoleCapture console(OutputConsole);
    const int32_t id = PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    Gamepad_Class* pad = Gamepad_Get(4);
    EXPECT_EQ(pad->Guid(), "03000000300f00000a01000000000000");
    EXPECT_STREQ(pad->Description(), "Stick Product");
    EXPECT_NE(console.text().find("No gamepad mapping found for GUID 03000000300f00000a01000000000000"), std::string::npos);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 4, 75}}));

    PadJoystickState s;
    // Raw axes run from -1000 to 1000 and are divided by 1000, so 500 reads 0.5.
    s.axes[0] = -1000;
    s.axes[1] = 500;
    s.axes[2] = 0x10000 + 1000;  // only the low 16 bits count
    s.buttons[0] = 0x80;
    s.hats[0] = 4500;
    PadsScripted_SetJoystick(id, s);
    IO_Update();
    EXPECT_EQ(pad->ButtonCount(), 6);
    EXPECT_EQ(pad->AxisCount(), 3);
    EXPECT_EQ(pad->HatCount(), 1);
    EXPECT_TRUE(Down(4, PAD_FACE1));
    EXPECT_FLOAT_EQ(Axis(4, PAD_AXIS_LH), -1.0f);
    EXPECT_FLOAT_EQ(Axis(4, PAD_AXIS_LV), 0.5f);
    EXPECT_FLOAT_EQ(Axis(4, PAD_AXIS_RH), 1.0f);
    EXPECT_EQ(pad->HatValue(0), 3);

    // A failed read counts as a disconnection although the joystick is still plugged in. When
    // reads succeed again the same slot connects again, and both changes are posted.
    PadsScripted_FailJoystick(id, true);
    console.Clear();
    IO_Update();
    EXPECT_FALSE(pad->IsConnected());
    EXPECT_EQ(console.text(), "Lost device -> /dev/input/event7 - 8007001e\n");
    PadsScripted_FailJoystick(id, false);
    IO_Update();
    EXPECT_TRUE(pad->IsConnected());
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad lost", 4, 75}, {"gamepad discovered", 4, 75}}));
}

TEST_F(PadsTest, MappedJoystickHasTheStandardButtonsThenTheUnreadOnes)
{
    ConsoleCapture console(OutputConsole);
    // Added before the IO_Update that finds the joystick, so the pad is discovered with the
    // mapping's name and layout.
    GamepadMappingDb_AddText(
        "03000000300f00000a01000000000000,Mapped Pad,a:b2,b:b1,dpup:h0.1,leftx:a0,-lefty:-a1,+lefty:+a1,"
        "lefttrigger:a2,back:b0,platform:Linux,");
    const int32_t id = PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    Gamepad_Class* pad = Gamepad_Get(4);
    EXPECT_STREQ(pad->Description(), "Mapped Pad");
    ASSERT_NE(pad->Mapping(), nullptr);

    PadJoystickState s;
    s.buttons[2] = 1;
    s.buttons[4] = 1;  // not read by the mapping: raw button after the 17 mapped ones
    s.axes[0] = 1000;
    s.axes[1] = -300;
    // The trigger is mapped to a whole axis, so the axis at its low end is a released trigger: 0,
    // not -1.
    s.axes[2] = -1000;
    s.hats[0] = 31500;  // up-left
    PadsScripted_SetJoystick(id, s);
    IO_Update();
    // Buttons 0, 1 and 2 are read by the mapping; 3, 4 and 5 follow the 17 mapped buttons.
    EXPECT_EQ(pad->ButtonCount(), 20);
    EXPECT_EQ(pad->AxisCount(), 4);
    EXPECT_TRUE(Down(4, PAD_FACE1));
    EXPECT_FALSE(Down(4, PAD_FACE2));
    EXPECT_TRUE(Down(4, PAD_DPAD_UP));
    // Raw buttons 3, 4 and 5 take indices 17, 18 and 19, so raw button 4 is 17 + 1 = 18.
    EXPECT_TRUE(pad->ButtonDown(18));
    EXPECT_FALSE(pad->ButtonDown(17));
    EXPECT_FLOAT_EQ(Axis(4, PAD_AXIS_LH), 1.0f);
    EXPECT_FLOAT_EQ(Axis(4, PAD_AXIS_LV), -0.3f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(Gamepad_TranslateButton(4, PAD_TRIGGER_L)), 0.0f);
    // The hat reaches the game as direction pad buttons here, so the mapped pad reports no hats of
    // its own.
    EXPECT_EQ(pad->HatCount(), 0);
}

// A joystick keeps its slot when another one leaves, and a new one takes the lowest free slot: 4
// is filled again while 5 stays connected.
TEST_F(PadsTest, JoysticksKeepTheirSlotAcrossDeviceChanges)
{
    ConsoleCapture console(OutputConsole);
    const int32_t first = PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    const int32_t second = PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 4, 75}, {"gamepad discovered", 5, 75}}));

    PadsScripted_PullOutJoystick(first);
    IO_Update();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad lost", 4, 75}}));
    EXPECT_TRUE(Gamepad_Get(5)->IsConnected());
    PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 4, 75}}));

    // More joysticks than pool pads: the extra ones are not read.
    for (int i = 0; i < 8; ++i) PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    // Slots 4 and 5 are taken, so of the eight new joysticks six fill slots 6 to 11 and two are
    // left over.
    EXPECT_EQ(TakePosted().size(), 6u);
    EXPECT_EQ(Gamepad_Count(), 12);
    PadsScripted_PullOutJoystick(second);
    IO_Update();
    // Just the loss is posted: a left-over joystick does not move into the freed slot within this
    // step.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad lost", 5, 75}}));
}

TEST_F(PadsTest, WithoutRawJoysticksOnlyTheStandardSlotsExist)
{
    // Undoes the pool that SetUp made, then starts again without one, which leaves the four
    // standard slots.
    IO_ResetState();
    Pads_Open(PadsBackendKind::kScripted);
    XInput_Load(PadsBackendKind::kScripted);
    EXPECT_EQ(DInput_Init(false), -1);
    EXPECT_EQ(Gamepad_Count(), 4);
    PadsScripted_PlugInJoystick(Joystick());
    IO_Update();
    EXPECT_TRUE(TakePosted().empty());
}

}  // namespace gamepad_test
using namespace gamepad_test;

// The same slots over SDL's virtual devices: what SDL maps is a standard pad, any other joystick
// takes a pool pad and the mapping the database has for its GUID.
class SdlPadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IO_ResetState();
        g_posted.clear();
        IO_SetAsyncPoster(CapturePoster);
        XInput_Load(PadsBackendKind::kSdl);
        // Skipping returns from SetUp at once and the test body does not run, but TearDown still
        // does, so it must cope with a pool that was never made.
        if (Pads_GetBackend() != PadsBackendKind::kSdl) GTEST_SKIP() << "SDL's game controller interface is unavailable";
        DInput_CreatePadPool();
        DInput_Init(true);
    }
    void TearDown() override
    {
        // Goes from the last index down, because detaching a device shifts the indices after it.
        // SDL may return a negative count on error, and then the loop does nothing.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        IO_ResetState();
        IO_SetAsyncPoster(nullptr);
        Pads_Close();
    }
};

TEST_F(SdlPadsTest, VirtualControllerAndMappedStick)
{
    ConsoleCapture console(OutputConsole);
    // Attaching returns a device index, which is opened at once, before the next attach can change
    // the device list. A failed attach gives -1, the open then returns null, and the ASSERT below
    // catches it.
    SDL_Joystick* pad = SDL_JoystickOpen(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0));
    SDL_Joystick* stick = SDL_JoystickOpen(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 1));
    ASSERT_TRUE(pad && stick);
    SDL_JoystickGUID guid = SDL_JoystickGetGUID(stick);
    // SDL can keep a checksum of the device name in these two bytes. The mapping is stored under
    // the GUID with them zero, and the lookup must find it there.
    guid.data[2] = guid.data[3] = 0;
    GamepadMappingDb_AddText(Gamepad_GuidText(guid.data) + ",Virtual stick,a:b3,dpright:h0.2,leftx:a1,platform:Linux,");

    // SDL's Y axis is negative upwards, the opposite of thumbLY in the scripted state, yet both
    // must read close to -1 through PAD_AXIS_LV.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualButton(stick, 3, 1);
    SDL_JoystickSetVirtualAxis(stick, 1, -16384);
    // Sets the right and down bits together. The mapping reads only the right one, so the right
    // button must be down although the hat is on a diagonal.
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTDOWN);
    IO_Update();
    IO_Update();
    // Covers both steps: each device is announced once, and the one SDL maps does not also take a
    // pool pad.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 0, 75}, {"gamepad discovered", 4, 75}}));
    EXPECT_STREQ(Gamepad_Get(0)->Description(), "XInput STANDARD GAMEPAD");
    EXPECT_TRUE(Down(0, PAD_FACE2));
    EXPECT_NEAR(Axis(0, PAD_AXIS_LV), -1.0f, 1e-4);  // up reads negative
    EXPECT_STREQ(Gamepad_Get(4)->Description(), "Virtual stick");
    EXPECT_TRUE(Down(4, PAD_FACE1));
    EXPECT_TRUE(Down(4, PAD_DPAD_RIGHT));
    EXPECT_FALSE(Down(4, PAD_DPAD_UP));
    EXPECT_NEAR(Axis(4, PAD_AXIS_LH), -0.5f, 1e-3);
    SDL_JoystickClose(pad);
    SDL_JoystickClose(stick);
}
