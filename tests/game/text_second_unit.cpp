// The second source unit of the string constant tests: a "stand" of its own. Built apart from the
// other test files (never in one unit with them), since being a unit of its own is its point.
#include "game/code/value.h"

namespace text_second_unit {
const game::Text kStand{"stand"};
}  // namespace text_second_unit

const game::Text& TextUnit_Stand();
const game::Text& TextUnit_Stand() { return text_second_unit::kStand; }
