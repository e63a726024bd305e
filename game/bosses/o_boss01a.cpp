// o_boss01a: the rematch of the stage-1 boss behind a door of stage 9. It is o_boss01 in all but
// its air logic, whose landing drops the rock at least 48 px inside the view's sides instead of 32.
#include "game/bosses/o_boss01.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kDropMargin = 48;

}  // namespace

// User event 3, the air logic.
void mvl_Object_o_boss01a_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss01::AirLogic(c, kDropMargin);
}
