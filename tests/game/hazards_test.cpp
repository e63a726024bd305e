// The standing hazards: the beam's 184-step cycle and the strip it draws, the source that trades
// places with its wave every 90 steps (harmless meanwhile, and unbothered when the wave is already
// gone), the wave's row of tiles, the blinking row's 150-step cycle, and what the section clear
// removes.
#include <gtest/gtest.h>

#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"

namespace hazards_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kBeam = 32, kSource = 6, kWave = 40, kHazard02 = 54, kBlinking = 46;
constexpr double kBeamSprite = 44, kWaveSprite = 51, kBlinkingSprite = 56;
constexpr int32_t kBlinkSound = 39;

const Code kCode(nullptr, nullptr);

// Placed at (100, 200): rest 60, rise 2 px a step for 32, stand 60, sink 32, and again.
TEST(Hazards, TheBeamRisesStandsAndSinksEvery184Steps)
{
    struct Row {
        int step;
        double y, yscale, phase;
    };
    const Row rows[] = {
        {60, 200, 0, 1},          {61, 198, 1.0 / 32, 1}, {92, 136, 1, 2},  {152, 136, 1, 3},
        {153, 138, 31.0 / 32, 3}, {184, 200, 0, 0},       {244, 200, 0, 1}, {245, 198, 1.0 / 32, 1},
    };
    PlayerRoom room;
    const int32_t id = room.Put(kBeam, 100, 200);
    room.Start();
    const Code b = ScriptRoom::As(id);
    EXPECT_EQ(b[v_depth].real(), 9);
    EXPECT_EQ(b[v_ap].real(), 3);
    EXPECT_EQ(b[v_once].real(), 0);
    EXPECT_EQ(b[v_normal].real(), 0);
    int step = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        room.Run(r.step - step);
        step = r.step;
        EXPECT_EQ(b[v_y].real(), r.y);
        EXPECT_NEAR(b[v_image_yscale].real(), r.yscale, 1e-9);
        EXPECT_EQ(b[v_step].real(), r.phase);
        EXPECT_EQ(b[v_ystart].real(), 200);
    }
}

// It draws the strip of its sprite from its top down to its foot: nothing at rest, 64 px up high.
TEST(Hazards, TheBeamDrawsOnlyTheStripAboveItsFoot)
{
    PlayerRoom room;
    room.Put(kBeam, 100, 200);
    room.Start();
    draw_spy::Install();
    room.Run(1);
    std::vector<std::vector<double>> parts = draw_spy::Calls("draw_sprite_part", kBeamSprite);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0][5], 0) << "no height at rest";
    room.Run(91);
    draw_spy::g_calls.clear();
    room.Run(1);
    parts = draw_spy::Calls("draw_sprite_part", kBeamSprite);
    ASSERT_EQ(parts.size(), 1u);
    const std::vector<double> strip = {kBeamSprite, parts[0][1], 0, 0, 16, 64, 92, 136};
    EXPECT_EQ(parts[0], strip);
    EXPECT_TRUE(draw_spy::Calls("draw_self", kBeamSprite).empty());
}

// Every 90 steps the source hides (ap 0) behind a wave three tiles wide at its place, and comes
// back when the wave goes; touching it meanwhile does no harm. A wave removed early changes nothing.
TEST(Hazards, TheSourceTradesPlacesWithItsWaveEvery90Steps)
{
    PlayerRoom room;
    const int32_t id = room.Put(kSource, 100, 100);
    const int32_t player = room.Put(room.character, 300, 100);
    room.Start();
    const Code s = ScriptRoom::As(id), p = ScriptRoom::As(player);
    EXPECT_EQ(s[v_depth].real(), 9);
    EXPECT_EQ(s[v_ap].real(), 4);
    EXPECT_EQ(s[v_son].real(), 0);
    room.Run(89);
    EXPECT_TRUE(s[v_visible].get().truthy());
    EXPECT_EQ(GameHarness::Count(kWave), 0);
    room.Run(1);
    EXPECT_FALSE(s[v_visible].get().truthy());
    EXPECT_EQ(s[v_ap].real(), 0);
    ASSERT_EQ(GameHarness::Count(kWave), 1);
    const Code::Target wave = kCode.at(kWave);
    EXPECT_EQ(wave[v_image_xscale].real(), 3);
    EXPECT_EQ(wave[v_x].real(), 100);
    EXPECT_EQ(wave[v_y].real(), 100);
    EXPECT_EQ(wave[v_ap].real(), 4);
    EXPECT_EQ(wave[v_depth].real(), 9);
    // The player on the hidden source, just above the wave's row.
    global(v_hp)[0] = 30;
    p[v_x] = 92;
    p[v_y] = 99;
    room.Run(5);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
    p[v_x] = 300;
    room.Run(85);
    EXPECT_EQ(GameHarness::Count(kWave), 0);
    EXPECT_TRUE(s[v_visible].get().truthy());
    EXPECT_EQ(s[v_ap].real(), 4);
    room.Run(90);
    ASSERT_EQ(GameHarness::Count(kWave), 1);
    ScriptRoom::Builtin("instance_destroy", {kCode.at(kWave)[v_id].get()});
    room.Run(90);
    EXPECT_TRUE(s[v_visible].get().truthy());
    EXPECT_EQ(s[v_step].real(), 0);
    room.Run(90);
    EXPECT_EQ(GameHarness::Count(kWave), 1) << "the cycle goes on";
}

// As many whole tiles as its width reaches, 32 px apart; none at 0 or below.
TEST(Hazards, TheWaveDrawsOneTilePerUnitOfWidth)
{
    struct Case {
        double xscale;
        std::vector<double> xs;
    };
    const Case cases[] = {{3, {40, 72, 104}}, {2.5, {40, 72, 104}}, {1, {40}}, {0, {}}, {-2, {}}};
    PlayerRoom room;
    room.Start();
    draw_spy::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.xscale);
        const Value w = PlayerRoom::Create(40, 100, kWave);
        kCode.at(w)[v_image_xscale] = k.xscale;
        draw_spy::g_calls.clear();
        room.Run(1);
        std::vector<double> xs;
        for (const std::vector<double>& call : draw_spy::Calls("draw_sprite", kWaveSprite)) {
            xs.push_back(call[2]);
            EXPECT_EQ(call[3], 100);
        }
        EXPECT_EQ(xs, k.xs);
        PlayerRoom::Remove({w});
    }
}

// Off (unseen, harmless though its box touches the player) for 90 steps, on for 60 with damage 4,
// and so on; switching on sounds only in view. While on it draws its tiles; the clear keeps it.
TEST(Hazards, TheBlinkingRowIsOff90StepsAndOn60)
{
    struct Case {
        float x, y;
        bool heard;
        float px, py;  // the player: on the row in view, elsewhere in view otherwise
        double hpOn;
    };
    for (const Case& k : {Case{100, 100, true, 150, 120, 26}, Case{400, 300, false, 160, 60, 30}}) {
        SCOPED_TRACE(k.x);
        PlayerRoom room;
        const int32_t id = room.Put(kBlinking, k.x, k.y);
        room.Template().instances.back().xscale = 2.5;
        const int32_t player = room.Put(room.character, k.px, k.py);
        room.Start();
        const Code r = ScriptRoom::As(id), p = ScriptRoom::As(player);
        EXPECT_EQ(r[v_depth].real(), 9);
        EXPECT_EQ(r[v_once].real(), 0);
        EXPECT_EQ(r[v_normal].real(), 0);
        global(v_hp)[0] = 30;
        draw_spy::Install();
        room.Run(89);
        EXPECT_FALSE(r[v_visible].get().truthy());
        EXPECT_EQ(r[v_ap].real(), 0);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
        EXPECT_TRUE(draw_spy::Calls("draw_sprite", kBlinkingSprite).empty());
        room.Run(1);
        EXPECT_TRUE(r[v_visible].get().truthy());
        EXPECT_EQ(r[v_ap].real(), 4);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), k.hpOn);
        EXPECT_EQ(ScriptRoom::Builtin("audio_is_playing", {kBlinkSound}).truthy(), k.heard);
        std::vector<double> xs;
        for (const std::vector<double>& call : draw_spy::Calls("draw_sprite", kBlinkingSprite)) xs.push_back(call[2] - k.x);
        EXPECT_EQ(xs, (std::vector<double>{0, 32, 64}));
        p[v_x] = 300;
        room.Run(59);
        EXPECT_TRUE(r[v_visible].get().truthy());
        room.Run(1);
        EXPECT_FALSE(r[v_visible].get().truthy());
        EXPECT_EQ(r[v_ap].real(), 0);
        room.Run(90);
        EXPECT_TRUE(r[v_visible].get().truthy());
        kCode.run(mvl_Script_clean_stage);
        room.Run(1);
        EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {id}).truthy());
    }
}

// The section clear removes the source and its wave, never the beam nor the placed hazard.
TEST(Hazards, TheSectionClearKeepsOnlyTheBeamAndTheHazard)
{
    PlayerRoom room;
    const int32_t beam = room.Put(kBeam, 40, 200), source = room.Put(kSource, 100, 100), hazard = room.Put(kHazard02, 200, 100);
    room.Start();
    room.Run(90);
    ASSERT_EQ(GameHarness::Count(kWave), 1);
    kCode.run(mvl_Script_clean_stage);
    room.Run(1);
    EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {beam}).truthy());
    EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {hazard}).truthy());
    EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {source}).truthy());
    EXPECT_EQ(GameHarness::Count(kWave), 0);
}

}  // namespace hazards_test
