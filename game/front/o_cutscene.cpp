// o_cutscene: the scene before a stage. For a boss stage not yet cleared (stages 0 to 5, and the
// fortress's first stage 6) a jingle plays, the boss's figure drops in front of a dark band, its name
// shows on the band after 240 steps, and 150 steps later the screen fades into the stage's room. Any
// other stage is entered at once.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kAudio = 57;
constexpr double kJingle = 10;
constexpr double kDepth = 10;
// The last stage that has a scene.
constexpr double kLastSceneStage = 6;
// The figure's drop point.
constexpr double kActorX = 160, kActorY = 64;
// The band across the screen, and the name on it.
constexpr double kBandLeft = 0, kBandTop = 80, kBandRight = 320, kBandBottom = 144;
constexpr double kNameX = 160, kNameY = 128;
constexpr double kCentre = 1;
// The phases (`step`): the figure arrives, the name shows, the fade.
constexpr double kArriving = 0, kNamed = 1, kFading = 2;
constexpr double kArriveSteps = 240, kNameSteps = 150;
// The fade-out: 0.03 a step until above 1.2 (41 steps).
constexpr double kFadeStep = 0.03, kFadeEnd = 1.2;

Value Rooms() { return Value::Array({6, 7, 8, 9, 10, 11, 12, 13, 14, 15}); }
Value Actors() { return Value::Array({49, 137, 86, 93, 75, 88, 195}); }

}  // namespace

void mvl_Object_o_cutscene_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_play) = 0;
    global(v_born_step) = 0;
    c[v_rm] = Rooms();
    const Value stage = global(v_stage);
    // Stages past the fortress's first have no entry in `clear` to read (stage 9): the test of the
    // stage number comes first.
    if (stage > kLastSceneStage || global(v_clear)[stage]) {
        c.call(fn_room_goto, c[v_rm][stage]);
        return;
    }
    c[v_depth] = kDepth;
    c[v_col] = c.call(fn_make_colour_rgb, 20, 60, 92);
    c.invoke(c.at(kAudio)[v_bgm_play], kJingle);
    c[v_step] = kArriving;
    c[v_alpha] = 0;
    c[v_alarm][0] = kArriveSteps;
    c[v_boss] = Actors();
    c.run(mvl_Script_create, kActorX, kActorY, c[v_boss][stage]);
}

void mvl_Object_o_cutscene_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_step] += 1;
    if (c[v_step] == kNamed) c[v_alarm][0] = kNameSteps;
}

void mvl_Object_o_cutscene_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] != kFading) return;
    c[v_alpha] += kFadeStep;
    if (c[v_alpha] > kFadeEnd) c.call(fn_room_goto, c[v_rm][global(v_stage)]);
}

// The band, and from the second phase on the boss's name on it.
void mvl_Object_o_cutscene_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value col = c[v_col];
    c.call(fn_draw_rectangle_color, kBandLeft, kBandTop, kBandRight, kBandBottom, col, col, col, col, false);
    if (c[v_step] > kArriving) c.run(mvl_Script_show_en_shadow_text, kNameX, kNameY, global(v_bossname)[global(v_stage)], kCentre);
}

void mvl_Object_o_cutscene_Draw_64(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_alpha] > 0) c.run(mvl_Script_draw_black, c[v_alpha]);
}
