// The logo screen on the game's own start: the controllers it creates, its 200 steps whatever is
// pressed, and the controllers carried into every room after it.
#include <gtest/gtest.h>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "platform/pads/scripted_pads.h"
#include "support/game_harness.h"
#include "support/script_room.h"

namespace logo_test {

namespace {

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kLogo = 146, kTitle = 147, kGame = 150;
constexpr int32_t kLogoRoom = 0, kTitleRoom = 2, kSelectRoom = 4;

using namespace game;

double Id(int32_t object)
{
    CInstance* inst = GameHarness::First(object);
    return Code(inst, inst)[v_id].real();
}

void ExpectOneOfEachController()
{
    for (int32_t object : {kView, kAudio, kInput, kGame}) EXPECT_EQ(GameHarness::Count(object), 1) << "object " << object;
}

}  // namespace

TEST(Logo, CreatesTheControllersAndReachesTheTitleAfter200StepsWhateverIsPressed)
{
    GameHarness game;
    game.UseScriptedPads();
    // Keys and pad buttons all through the screen.
    for (int frame : {1, 60, 61, 120, 150, 199, 200}) {
        game.KeyDown(frame, 13);
        game.KeyDown(frame, 32);
        game.KeyDown(frame, 27);
        game.KeyUp(frame + 1, 13);
        game.KeyUp(frame + 1, 32);
        game.KeyUp(frame + 1, 27);
    }
    game.At(2, [] {
        PadsScripted_PlugIn(0);
        PadState s;
        s.buttons = PAD_BUTTON_START | PAD_BUTTON_A;
        PadsScripted_SetState(0, s);
    });
    game.StartGame();
    ASSERT_EQ(GameHarness::CurrentRoom(), kLogoRoom);
    CInstance* logo = GameHarness::First(kLogo);
    ASSERT_NE(logo, nullptr);
    const Code c(logo, logo);
    EXPECT_EQ(c[v_x].real(), 160) << "as placed";
    EXPECT_EQ(c[v_y].real(), 48);
    EXPECT_FLOAT_EQ(c[v_image_xscale].real(), 0.3);
    EXPECT_FLOAT_EQ(c[v_image_yscale].real(), 0.3);
    ExpectOneOfEachController();
    EXPECT_LT(Id(kInput), Id(kGame));
    EXPECT_LT(Id(kGame), Id(kAudio));

    EXPECT_EQ(game.Run(199), 199);
    EXPECT_EQ(GameHarness::CurrentRoom(), kLogoRoom);
    game.Run(1);
    EXPECT_EQ(GameHarness::CurrentRoom(), kTitleRoom);
    EXPECT_EQ(GameHarness::Count(kLogo), 0);
    ExpectOneOfEachController();
    // The controllers the logo made are numbered after every instance the rooms place: none of
    // them took the id of the title the title room places.
    EXPECT_EQ(GameHarness::Count(kTitle), 1);

    ScriptRoom::Builtin("room_goto", {kSelectRoom});
    game.Run(1);
    EXPECT_EQ(GameHarness::CurrentRoom(), kSelectRoom);
    ExpectOneOfEachController();
}

}  // namespace logo_test
