// The second source unit of the string constant tests.
#include "game/code/value.h"

namespace {
const game::Text kStand{"stand"};
}

const game::Text& TextUnit_Stand();
const game::Text& TextUnit_Stand() { return kStand; }
