// The boss-intro cutscene of room 5: for a boss stage not yet cleared, the jingle through the music
// controller, the stage's figure in front of the band from the first step, the name from step 240,
// the fade from step 390 and the stage's room on the fade's 41st step; for every other stage, the
// stage's room at once with nothing of the scene run.
#include <gtest/gtest.h>

#include <string>

#include "game/link/entries.h"
#include "support/draw_spy.h"
#include "support/error_capture.h"
#include "support/script_room.h"

namespace cutscene_test {

using namespace game;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kCutscene = 159;
constexpr int32_t kCutsceneRoom = 5;
constexpr double kJingle = 10;
constexpr double kBand = 20 + 60 * 256 + 92 * 65536;
constexpr int32_t kActors[] = {49, 137, 86, 93, 75, 88, 195};

bool Playing(double sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
double Track()
{
    CInstance* audio = GameHarness::First(kAudio);
    return Code(audio, audio)[v_PrimaryTrack][4].real();
}
// Every figure is an o_boss00_cut (49) or one of its children, which its count includes.
int32_t ActorCount() { return GameHarness::Count(kActors[0]); }

// The persistent controllers, then the cutscene room entered with `stage` chosen and the stages
// flagged in `clear` cleared; its first step has run.
struct SceneRoom : ScriptRoom {
    SceneRoom(double stage, const std::vector<double>& clear)
    {
        for (int32_t controller : {kView, kInput, kGame, kAudio}) Put(controller);
        Begin();
        draw_spy::Install();
        global(v_stage) = stage;
        for (size_t i = 0; i < clear.size(); ++i) global(v_clear)[static_cast<int>(i)] = clear[i];
        global(v_play) = 1;
        global(v_born_step) = 2;
        ScriptRoom::Builtin("room_goto", {kCutsceneRoom});
        Run(1);
    }
    // Runs one step with the drawing record cleared first.
    void DrawStep()
    {
        draw_spy::g_calls.clear();
        Run(1);
    }
};

const std::vector<double> kNoneCleared(9, 0);

// The band of the cutscene, drawn in this step; and whether something was drawn over it afterwards
// by the figure (the enemy parent's draw_self).
struct Band {
    bool drawn = false, figureInFront = false;
};
Band BandDrawn()
{
    Band b;
    for (const draw_spy::Call& c : draw_spy::g_calls) {
        if (c.name == "draw_rectangle_color" && c.args == std::vector<double>{0, 80, 320, 144, kBand, kBand, kBand, kBand, 0}) b.drawn = true;
        if (c.name == "draw_self" && b.drawn) b.figureInFront = true;
    }
    return b;
}

TEST(Cutscene, AnUnclearedStageShowsItsBossThenFadesIntoItsRoom)
{
    SceneRoom room(3, {1, 1, 1, 0, 1, 1, 0, 0, 0});
    ASSERT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom);
    EXPECT_EQ(GameHarness::Global("play").real(), 0);
    EXPECT_EQ(GameHarness::Global("born_step").real(), 0);
    EXPECT_EQ(Track(), kJingle) << "through the music controller";
    EXPECT_TRUE(Playing(kJingle));
    ASSERT_EQ(ActorCount(), 1);
    CInstance* actor = GameHarness::First(93);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Code(actor, actor)[v_x].real(), 160);
    CInstance* scene = GameHarness::First(kCutscene);
    EXPECT_EQ(Code(scene, scene)[v_depth].real(), 10);

    // Steps 1 to 239 (the first has run): the band, the figure in front, no name.
    for (int step = 1; step < 240; ++step) {
        room.DrawStep();
        const Band b = BandDrawn();
        EXPECT_TRUE(b.drawn) << step;
        EXPECT_TRUE(b.figureInFront) << step;
        EXPECT_EQ(draw_spy::FindText("KRATUL"), nullptr) << step;
    }
    EXPECT_EQ(Code(actor, actor)[v_y].real(), 119) << "on room 5's ledge";
    EXPECT_EQ(std::string(GameHarness::Var(actor, "anim").text()), "stand");
    room.DrawStep();
    // The name's shadow is drawn first, a pixel across and down; the name last.
    const draw_spy::Call* name = nullptr;
    for (const draw_spy::Call& t : draw_spy::g_calls)
        if (!t.text.empty() && t.text == "KRATUL") name = &t;
    ASSERT_NE(name, nullptr) << "step 240";
    EXPECT_EQ(name->args[0], 160);
    EXPECT_EQ(name->args[1], 128);
    EXPECT_EQ(name->halign, 1);
    EXPECT_EQ(GameHarness::Var(scene, "step").real(), 1);

    room.Run(149);
    EXPECT_EQ(GameHarness::Var(scene, "alpha").real(), 0) << "step 389";
    room.Run(1);
    EXPECT_EQ(GameHarness::Var(scene, "step").real(), 2);
    EXPECT_NEAR(GameHarness::Var(scene, "alpha").real(), 0.03, 1e-9) << "the fade starts on step 390";
    room.Run(39);
    EXPECT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom) << "40 steps of fade";
    room.Run(1);
    EXPECT_EQ(GameHarness::CurrentRoom(), 9);
    EXPECT_EQ(ActorCount(), 0);
}

TEST(Cutscene, TheFortressFirstStageShowsTheAntagonist)
{
    SceneRoom room(6, {1, 1, 1, 1, 1, 1, 0, 0, 0});
    ASSERT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom);
    EXPECT_EQ(ActorCount(), 1);
    EXPECT_EQ(GameHarness::Count(195), 1);
    EXPECT_EQ(Track(), kJingle);
    room.Run(239);
    room.DrawStep();
    EXPECT_NE(draw_spy::FindText("Dr.MORV "), nullptr);
}

// A cleared boss stage, the cleared fortress stage and stages 7 to 9 whatever `clear` says: the
// stage's room in the first step, with no jingle, no figure, no band and no report (no variable of
// the scene read unset, no read of a tenth `clear` entry).
TEST(Cutscene, OtherStagesEnterTheirRoomAtOnce)
{
    struct Row {
        double stage;
        std::vector<double> clear;
        int32_t room;
    } rows[] = {
        {3, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 9},
        {6, {1, 1, 1, 1, 1, 1, 1, 0, 0}, 12},
        {7, kNoneCleared, 13},
        {8, kNoneCleared, 14},
        {9, kNoneCleared, 15},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stage);
        ErrorScope reports(false);
        SceneRoom room(r.stage, r.clear);
        room.Run(1);  // the room change asked for in the scene's Create
        const std::string shown = reports.Take();
        EXPECT_EQ(shown.find("not set before reading"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("out of bounds"), std::string::npos) << shown;
        EXPECT_EQ(GameHarness::CurrentRoom(), r.room);
        EXPECT_FALSE(BandDrawn().drawn);
        EXPECT_EQ(ActorCount(), 0);
        EXPECT_NE(Track(), kJingle);
        EXPECT_FALSE(Playing(kJingle));
        EXPECT_EQ(GameHarness::Global("born_step").real(), 0);
    }
}

}  // namespace cutscene_test
