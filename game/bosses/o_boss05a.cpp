// o_boss05a: the rematch of the stage-5 boss behind a door of stage 9. It is o_boss05 in all but
// its ground logic, which turns it 48 px inside the view's sides instead of 32.
#include "game/bosses/o_boss05.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kMargin = 48;

}  // namespace

// User event 2, the ground logic.
void mvl_Object_o_boss05a_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss05::GroundLogic(c, kMargin);
}
