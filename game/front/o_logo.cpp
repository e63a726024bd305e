// o_logo: the logo screen, where the game starts. It creates the persistent controllers that every
// later screen expects, shows the logo for 200 steps whatever is pressed, and goes to the title.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {
constexpr double kInput = 120, kGame = 150, kAudio = 57;
constexpr double kTitleRoom = 2;
// The three waits: 200 steps in all, so that the title room comes exactly at step 200.
constexpr double kFirstWait = 60, kSecondWait = 60, kThirdWait = 80;
// Our alarm pass counts down, in the same pass, an alarm that a lower alarm's event has just set,
// so that it would lose a step: alarms 1 and 2 are set to 61 and 81, one more than their waits.
constexpr double kSetInAlarmPass = 1;
}  // namespace

// The controllers in this order: the input controller has read the bindings before the others
// exist.
void mvl_Object_o_logo_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_randomize);
    c[v_y] = 48;
    c[v_image_xscale] = 0.3;
    c[v_image_yscale] = 0.3;
    for (double controller : {kInput, kGame, kAudio}) c.run(mvl_Script_create, 0, 0, controller);
    c[v_alarm][0] = kFirstWait;
}

void mvl_Object_o_logo_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][1] = kSecondWait + kSetInAlarmPass;
}

void mvl_Object_o_logo_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][2] = kThirdWait + kSetInAlarmPass;
}

void mvl_Object_o_logo_Alarm_2(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_room_goto, kTitleRoom);
}
