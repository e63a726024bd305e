// Each screen of the front end shows where its cursor is, read from the pixels a player sees: the
// title's menus and its keyboard and pad screens (the row under the cursor in green), the stage
// grid (the selected entry's frame ringed in yellow around its portrait), the team choice (the
// yellow arrows beside the member being chosen, a green ring on those chosen, each character in a
// colour of its own, the hints under the pictures whole) and the save-data slots (a yellow ring).
// Each case reads the marks at the cursor, moves it, and reads them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "game/link/entries.h"
#include "platform/pads/scripted_pads.h"
#include "support/script_room.h"

namespace front_cursor_test {

using namespace game;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kTitle = 147, kSelect = 156, kLoad = 151;
constexpr int32_t kTitleRoom = 2, kLoadRoom = 3, kSelectRoom = 4;
constexpr int32_t kEnter = 13, kUp = 87, kDown = 83, kRight = 68, kJump = 75;
constexpr int kScale = 3;
constexpr size_t kWidth = 960;

// A box of the room (the view shows it at three times its size from (0, 0)), ends included.
struct Box {
    int x0, y0, x1, y1;
};

// A colour to look for: near r, g, b; or, for text (drawn smoothed, darker on the dimmed
// configuration screens), any colour in which green leads the other two by far.
struct Tint {
    uint8_t r, g, b;
    bool greenLead = false;
    bool Matches(int pr, int pg, int pb) const
    {
        if (greenLead) return pg > pr + 64 && pg > pb + 64;
        return std::abs(pr - r) < 40 && std::abs(pg - g) < 40 && std::abs(pb - b) < 40;
    }
};
constexpr Tint kGreenText{0, 0, 0, true};
constexpr Tint kYellowMark{0xFF, 0xE0, 0x20};
constexpr Tint kGreenRing{0x40, 0xFF, 0x40};
constexpr Tint kHintYellow{0xFF, 0xFF, 0x00};

struct Screens : ScriptRoom {
    Screens() : ScriptRoom(GRDeviceBackend::kOffscreen)
    {
        UseScriptedPads();
        for (int32_t controller : {kView, kInput, kGame, kAudio}) Put(controller);
        Begin();
    }
    void Go(int32_t room)
    {
        Builtin("room_goto", {room});
        Run(2);
        ASSERT_EQ(CurrentRoom(), room);
    }
    static Code Of(int32_t object)
    {
        CInstance* inst = First(object);
        EXPECT_NE(inst, nullptr) << object;
        return Code(inst, inst);
    }
    // The pixels of the box near the tint in the frame drawn last.
    int Count(const Box& b, Tint t) const
    {
        const std::vector<uint32_t> frame = FramePixels();
        if (frame.empty()) return -1;
        int n = 0;
        for (int y = b.y0 * kScale; y < (b.y1 + 1) * kScale; ++y)
            for (int x = b.x0 * kScale; x < (b.x1 + 1) * kScale; ++x) {
                const uint32_t p = frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
                n += t.Matches(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
            }
        return n;
    }
    // The most pixels near the tint in the box over the next `frames` frames (marks blink).
    int Most(const Box& b, Tint t, int frames = 30)
    {
        int most = 0;
        for (int i = 0; i < frames; ++i) {
            Run(1);
            most = std::max(most, Count(b, t));
        }
        return most;
    }
    // The colour of a room pixel in the frame drawn last.
    uint32_t Pixel(int x, int y) const
    {
        const std::vector<uint32_t> frame = FramePixels();
        const size_t at = static_cast<size_t>(y * kScale + 1) * kWidth + static_cast<size_t>(x * kScale + 1);
        return at < frame.size() ? frame[at] & 0xFFFFFFu : 0;
    }
    void PressPad(uint16_t buttons)
    {
        PadState down, up;
        down.buttons = buttons;
        At(Frame() + 1, [down] { PadsScripted_SetState(0, down); });
        Run(1);
        At(Frame() + 1, [up] { PadsScripted_SetState(0, up); });
        Run(1);
    }
};

// The rows of a menu, one box each, from the first row's top `top`, `height` apart.
Box Row(int i, int x0, int x1, int top, int height) { return {x0, top + height * i, x1, top + height * i + height - 1}; }

// The green row is the cursor's, and only it: in `rows` rows from `top`.
void ExpectGreenRow(Screens& s, int sel, int rows, int x0, int x1, int top)
{
    SCOPED_TRACE(testing::Message() << "step " << Screens::Of(kTitle)[v_step].real() << ", row " << sel);
    s.Run(1);
    for (int i = 0; i < rows; ++i) {
        const int green = s.Count(Row(i, x0, x1, top, 12), kGreenText);
        if (i == sel) EXPECT_GT(green, 40) << "row " << i;
        else EXPECT_EQ(green, 0) << "row " << i;
    }
}

TEST(FrontCursor, TheTitleMenusAndTheConfigurationScreensShowTheirRowInGreen)
{
    Screens s;
    s.At(s.Frame() + 1, [] { PadsScripted_PlugIn(0); });
    s.Go(kTitleRoom);
    const Code title = Screens::Of(kTitle);
    for (int i = 0; i < 300 && title[v_step].real() != 1; ++i) s.Run(1);
    s.Press({kEnter});
    s.Run(41);
    ASSERT_EQ(title[v_step].real(), 3) << "the main menu";
    ExpectGreenRow(s, 0, 3, 100, 220, 128);
    s.Press({kDown});
    ExpectGreenRow(s, 1, 3, 100, 220, 128);

    s.Press({kEnter});
    ASSERT_EQ(title[v_step].real(), 5) << "the settings menu";
    ExpectGreenRow(s, 0, 3, 100, 220, 128);
    s.Press({kDown});
    ExpectGreenRow(s, 1, 3, 100, 220, 128);

    s.Press({kUp});
    s.Press({kEnter});
    ASSERT_EQ(title[v_step].real(), 6) << "the keyboard screen";
    ExpectGreenRow(s, 0, 9, 100, 180, 56);
    s.Press({kDown});
    ExpectGreenRow(s, 1, 9, 100, 180, 56);

    title[v_step] = 5;  // back in the settings menu, on the pad entry
    title[v_sel] = 1;
    s.Press({kEnter});
    ASSERT_EQ(title[v_step].real(), 7) << "the pad screen";
    ExpectGreenRow(s, 0, 5, 100, 180, 56);
    s.PressPad(PAD_BUTTON_DPAD_DOWN);
    ExpectGreenRow(s, 1, 5, 100, 180, 56);
}

TEST(FrontCursor, TheStageGridRingsTheSelectedPortraitAndTheTeamChoiceItsMember)
{
    Screens s;
    s.Go(kSelectRoom);
    // The entries' frames: top left (48, 40) and top right (240, 40), 32 pixels square.
    const Box first{48, 40, 79, 71}, second{240, 40, 271, 71};
    EXPECT_GT(s.Most(first, kYellowMark), 200);
    EXPECT_EQ(s.Most(second, kYellowMark), 0);
    s.Press({kRight});
    ASSERT_EQ(Screens::Of(kSelect)[v_sel].real(), 1);
    EXPECT_EQ(s.Most(first, kYellowMark), 0);
    EXPECT_GT(s.Most(second, kYellowMark), 200);

    // The team: arrows beside the first member's picture (x 128), then beside the second's (x 192).
    s.Press({kJump});
    const Box firstArrows{100, 156, 156, 164}, secondArrows{162, 156, 220, 164};
    const Box firstMember{128, 176, 159, 223};
    EXPECT_GT(s.Most(firstArrows, kYellowMark), 40);
    EXPECT_EQ(s.Most(secondArrows, kYellowMark), 0);
    EXPECT_EQ(s.Most(firstMember, kGreenRing), 0);
    s.Press({kJump});
    EXPECT_EQ(s.Most(firstArrows, kYellowMark), 0);
    EXPECT_GT(s.Most(secondArrows, kYellowMark), 40);
    EXPECT_GT(s.Most(firstMember, kGreenRing), 200) << "the chosen member ringed";
}

// The straight-line distance of two colours in RGB (black to white is 441).
double Distance(uint32_t a, uint32_t b)
{
    double sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Pressing right changes the member being chosen to a picture of a clearly different colour, and
// neither the picture being chosen nor the chosen ones cover any of the hints under them, whose
// yellow pixels stay as many as on the stage grid, where no picture is drawn.
TEST(FrontCursor, TheTeamPicturesTellTheCharactersApartAndLeaveTheHintsWhole)
{
    Screens s;
    s.Go(kSelectRoom);
    const Box hints{0, 212, 319, 239};
    const int hintPixels = s.Count(hints, kHintYellow);
    ASSERT_GT(hintPixels, 100);
    s.Press({kJump});
    std::vector<uint32_t> pictures;
    for (int role = 0; role < 3; ++role) {
        s.Run(1);
        ASSERT_EQ(Screens::Of(kSelect)[v_role][0].real(), role);
        pictures.push_back(s.Pixel(144, 196));
        EXPECT_EQ(s.Count(hints, kHintYellow), hintPixels) << "character " << role;
        s.Press({kRight});
    }
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) EXPECT_GE(Distance(pictures[a], pictures[b]), 100) << a << " and " << b;
    for (int chosen = 1; chosen <= 2; ++chosen) {
        s.Press({kJump});
        s.Run(1);
        ASSERT_EQ(Screens::Of(kSelect)[v_char].real(), chosen);
        EXPECT_EQ(s.Count(hints, kHintYellow), hintPixels) << chosen << " chosen";
    }
}

TEST(FrontCursor, TheSaveDataSlotsRingTheSelectedOne)
{
    Screens s;
    s.Go(kLoadRoom);
    // The cursor stands centred on the slot's number: slot i at (34 + 35 i, 38).
    const Box first{26, 30, 41, 45}, second{61, 30, 76, 45};
    EXPECT_GT(s.Most(first, kYellowMark), 100);
    EXPECT_EQ(s.Most(second, kYellowMark), 0);
    s.Press({kRight});
    ASSERT_EQ(Screens::Of(kLoad)[v_sel].real(), 1);
    EXPECT_EQ(s.Most(first, kYellowMark), 0);
    EXPECT_GT(s.Most(second, kYellowMark), 100);
}

}  // namespace front_cursor_test
