// o_sovek_shadow and o_dalix_shadow: the after-images of sovek and dalix, children of o_x_shadow,
// from which they take their Create and their fade. Each draws its frame through its own shader,
// some frames shifted as a row of its table says; the horizontal shift follows the facing.
#include <span>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/moves.h"

using namespace game;

namespace {

using moves::Shift;

const Shift kSovekShifts[] = {
    {12, 12, -2, 0}, {13, 14, 3, 0}, {21, 24, 1, 0}, {37, 48, 0, 5}, {65, 66, 0, 1}, {68, 85, 0, 6}, {95, 97, 0, 3},
};
const Shift kDalixShifts[] = {{45, 45, 0, 4}, {46, 46, -3, 0}, {50, 58, 0, 3}};

constexpr double kSovekShader = 1;
constexpr double kDalixShader = 0;

void DrawShifted(CInstance* self, CInstance* other, const char* name, double shader, std::span<const Shift> shifts)
{
    Event c(self, other, name);
    const Value f = c[v_image_index];
    const auto [dx, dy] = moves::ShiftOf(f, shifts);
    moves::DrawAfterImage(c, shader, f, dx, dy);
}

}  // namespace

void mvl_Object_o_sovek_shadow_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kSovekShader, kSovekShifts); }
void mvl_Object_o_dalix_shadow_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kDalixShader, kDalixShifts); }
