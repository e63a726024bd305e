// The common shortcuts: window size keys, sounds, clock-driven blinks and frames, the sine swing,
// the black fade and instance creation; and the game code's straight access to built-in variables,
// own variables and globals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/voice.h"
#include "game/link/entries.h"
#include "platform/window/window.h"
#include "script/builtin_variables.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "support/script_room.h"

namespace common_test {

using game::Code;
using game::Value;
using namespace game;

constexpr int32_t kView = 47;
constexpr int32_t kF1 = 112, kF3 = 114;

// The voices of a sound that play (a stopped voice may still fade out: it does not count).
int PlayingVoices(int32_t sound, const CNoise** last = nullptr)
{
    int n = 0;
    for (const auto& v : g_Audio.voices)
        if (v && v->soundId == sound && v->stopCountdown == 0 && Audio_VoiceIsPlaying(v.get())) {
            ++n;
            if (last) *last = v.get();
        }
    return n;
}

// The window size asked for (the null window of the tests keeps no size of its own).
TEST(Common, TheFirstWindowKeyPressedInAStepSetsTheSize)
{
    ScriptRoom room;
    room.Put(kView);
    room.Begin();
    room.Run(3);  // past the start-up size o_view sets
    Window_Resize().width = Window_Resize().height = 0;
    room.Run(2);
    EXPECT_EQ(Window_Resize().width, 0) << "no key, no change";
    room.KeyDown(room.Frame() + 1, kF3);
    room.KeyDown(room.Frame() + 1, kF1);
    room.Run(1);
    EXPECT_EQ(Window_Resize().width, 320);
    EXPECT_EQ(Window_Resize().height, 240);
}

TEST(Common, PlaySoundRestartsASoundThatPlays)
{
    ScriptRoom room;
    room.Begin();
    constexpr int32_t kSound = 8;  // one second long
    const Code c(nullptr, nullptr);
    c.run(mvl_Script_play_sound, kSound, 1);
    room.Run(20);
    const CNoise* first = nullptr;
    ASSERT_EQ(PlayingVoices(kSound, &first), 1);
    const int32_t firstId = first->voiceId;
    EXPECT_GT(ScriptRoom::Builtin("audio_sound_get_track_position", {firstId}).real(), 0.2);
    c.run(mvl_Script_play_sound, kSound, 1);
    const CNoise* second = nullptr;
    EXPECT_EQ(PlayingVoices(kSound, &second), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->voiceId, firstId);
    EXPECT_LT(ScriptRoom::Builtin("audio_sound_get_track_position", {second->voiceId}).real(), 0.05) << "from its start";
    c.run(mvl_Script_play_sound_loop, kSound, 1);
    const CNoise* looping = nullptr;
    EXPECT_EQ(PlayingVoices(kSound, &looping), 1);
    ASSERT_NE(looping, nullptr);
    EXPECT_TRUE(looping->loop);
}

TEST(Common, TimeDrivenFramesAndBlinks)
{
    ScriptRoom room;
    room.Begin();
    const Code c(nullptr, nullptr);
    const double frames[] = {0, 0, 1, 1, 2, 2, 3, 3, 0};
    const bool blink[] = {true, true, true, false, false, false, true, true, true};
    for (int t = 0; t <= 8; ++t) {
        SCOPED_TRACE(t);
        global(v_time) = t;
        EXPECT_EQ(c.run(mvl_Script_num_time, 8, 2).real(), frames[t]);
        EXPECT_EQ(c.run(mvl_Script_less_time, 6, 3).truthy(), blink[t]);
        EXPECT_TRUE(c.run(mvl_Script_less_time, 4, 5).truthy()) << "a length past the period is always on";
        EXPECT_FALSE(c.run(mvl_Script_less_time, 4, 0).truthy());
    }
}

TEST(Common, SwingFollowsTheCallersSwingTime)
{
    ScriptRoom room;
    const int32_t id = room.Put(66);
    room.Begin();
    const Code c = ScriptRoom::As(id);
    struct Row {
        double low, high, phase, rate, swingTime, value;
    } rows[] = {{0, 10, 0, 1, 0, 5},   {0, 10, 0, 1, 90, 10},  {0, 10, 0, 1, 270, 0}, {0, 10, 0, 1, 450, 10},
                {0, 10, 90, 1, 0, 10}, {0, 10, 0, 2, 181, 10}, {-4, 4, 0, 1, 30, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "swing(" << r.low << ", " << r.high << ", " << r.phase << ", " << r.rate << ") at "
                                        << r.swingTime);
        c[v_swing_time] = r.swingTime;
        EXPECT_NEAR(c.run(mvl_Script_swing, r.low, r.high, r.phase, r.rate).real(), r.value, 1e-9);
        EXPECT_EQ(c[v_swing_time].real(), r.swingTime);
    }
}

TEST(Common, CreatePutsEveryInstanceAtDepthZero)
{
    ScriptRoom room;
    room.Begin();
    const Code c(nullptr, nullptr);
    for (int32_t object : {37, 66, 185}) {  // objects whose Create sets no depth
        SCOPED_TRACE(object);
        const Value inst = c.run(mvl_Script_create, 40, 50, object);
        const Code::Target t = c.at(inst);
        ASSERT_TRUE(t);
        EXPECT_EQ(t[v_depth].real(), 0);
        EXPECT_EQ(t[v_x].real(), 40);
    }
}

TEST(Common, CollRectNeverFindsTheCaller)
{
    ScriptRoom room;
    const int32_t a = room.Put(66, 100, 100);
    room.Begin();
    const Code c = ScriptRoom::As(a);
    EXPECT_EQ(c.run(mvl_Script_coll_rect, 100, 100, 115, 107, 66, false).real(), -4);
    const Value b = c.run(mvl_Script_create, 110, 100, 66);
    EXPECT_TRUE(c.run(mvl_Script_coll_rect, 100, 100, 115, 107, 66, false) == b);
}

// draw_black halves the GUI under a white room and leaves the draw alpha at 1.
TEST(Common, DrawBlackDarkensTheWholeGui)
{
    ScriptRoom room(GRDeviceBackend::kOffscreen);
    room.Template().colour = 0xFFFFFF;
    const int32_t fader = room.AddObject("t_fader");
    double alphaAfter = -1;
    room.On(fader, 8, 64, [&](CInstance* self) {
        Code c(self, self);
        c.run(mvl_Script_draw_black, 0.5);
        alphaAfter = ScriptRoom::Builtin("draw_get_alpha", {}, self).real();
    });
    room.Put(kView);
    room.Put(fader);
    room.Begin();
    room.Run(2);
    EXPECT_EQ(alphaAfter, 1);
    for (auto [x, y] : {std::pair{2, 2}, std::pair{480, 360}, std::pair{957, 717}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const uint32_t p = room.FramePixel(x, y);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 2);
    }
}

// The game code reads and writes an instance's built-in variables through the built-in table's rows
// straight: what it reads and what a write leaves are what the table's own routine gives.
TEST(Common, BuiltInVariablesReadAndWrittenStraightAgreeWithTheRuntime)
{
    ScriptRoom room;
    const int32_t id = room.Put(kView, 24, 40);
    room.Begin();
    room.Run(1);
    const Code c = ScriptRoom::As(id);
    auto general = [&](const CodeLinkVariable& v) {
        Value out;
        Variable_BuiltIn_Get(c.self, v.id, ARRAY_INDEX_WHOLE, out.p());
        return out;
    };
    c[v_x] = 17.5;
    c[v_image_xscale] = -2;
    for (const CodeLinkVariable* v : {&v_x, &v_y, &v_image_index, &v_image_xscale, &v_id, &v_depth, &v_visible, &v_sprite_index}) {
        const Value fast = c[*v], slow = general(*v);
        EXPECT_EQ(fast.kind(), slow.kind()) << v->name;
        EXPECT_TRUE(fast == slow) << v->name;
    }
    EXPECT_EQ(general(v_x).real(), 17.5);
    EXPECT_EQ(general(v_image_xscale).real(), -2);
}

// The game code finds own and global cells through hints kept per name: instances of objects that
// make the same names in other orders, cells past the instance's cell block, and maps that grew
// after a hint was taken still read and write the cell the runtime's own look-up finds.
TEST(Common, HintedVariablesAgreeWithTheRuntime)
{
    ScriptRoom room;
    // 66 and 74 share a hint group (object index modulo 8), 37 has another.
    const int32_t ids[] = {room.Put(66), room.Put(37), room.Put(74)};
    room.Begin();
    constexpr int kNames = 40;  // more than an instance's cell block holds
    std::vector<std::string> names;
    for (int k = 0; k < kNames; ++k) names.push_back("t_hint_" + std::to_string(k));
    std::vector<CodeLinkVariable> vars;
    for (const std::string& n : names) vars.push_back(CodeLinkVariable{n.c_str(), -1});
    for (CodeLinkVariable& v : vars) ASSERT_GE(CodeLink_VariableId(v), 0);
    auto expected = [](int inst, int k) { return 1000.0 * (inst + 1) + k; };
    auto runtime = [](CInstance* self, const CodeLinkVariable& v) {
        Value out;
        Variable_GetSlot(reinterpret_cast<QZObjectBase*>(self), v.id, ARRAY_INDEX_WHOLE, out.p(), false, false);
        return out;
    };
    // Each instance makes the names in its own order: forward, backward, from the middle on.
    for (int i = 0; i < 3; ++i) {
        const Code c = ScriptRoom::As(ids[i]);
        for (int n = 0; n < kNames; ++n) {
            const int k = i == 0 ? n : i == 1 ? kNames - 1 - n : (n + kNames / 2) % kNames;
            c[vars[k]] = expected(i, k);
        }
    }
    auto check = [&](const char* when, double add) {
        SCOPED_TRACE(when);
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < kNames; ++k)
                for (int i = 0; i < 3; ++i) {
                    const Code c = ScriptRoom::As(ids[i]);
                    EXPECT_EQ(c[vars[k]].real(), expected(i, k) + add) << names[k] << " of instance " << i;
                    EXPECT_EQ(runtime(c.self, vars[k]).real(), expected(i, k) + add) << names[k] << " of instance " << i;
                }
    };
    check("made", 0);
    // The first instance's map grows: its entries move under the hints.
    const Code first = ScriptRoom::As(ids[0]);
    std::vector<std::string> more;
    for (int k = 0; k < 200; ++k) more.push_back("t_hint_more_" + std::to_string(k));
    for (const std::string& n : more) {
        CodeLinkVariable v{n.c_str(), -1};
        ASSERT_GE(CodeLink_VariableId(v), 0);
        first[v] = 1;
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < kNames; ++k) {
            const Code c = ScriptRoom::As(ids[i]);
            c[vars[k]] += 0.5;
        }
    check("grown and written again", 0.5);

    // Globals: a whole read and an element read, again after the global object's map grew.
    CodeLinkVariable whole{"t_hint_global", -1}, list{"t_hint_global_list", -1};
    ASSERT_GE(CodeLink_VariableId(whole), 0);
    ASSERT_GE(CodeLink_VariableId(list), 0);
    global(whole) = 7;
    global(list)[2] = 9;
    for (int k = 0; k < 200; ++k) {
        const std::string n = "t_hint_global_" + std::to_string(k);
        CodeLinkVariable v{n.c_str(), -1};
        ASSERT_GE(CodeLink_VariableId(v), 0);
        if (k == 100) {
            EXPECT_EQ(global(whole).real(), 7);
        }
        global(v) = k;
    }
    EXPECT_EQ(global(whole).real(), 7);
    EXPECT_EQ(global(list)[2].real(), 9);
}

}  // namespace common_test
