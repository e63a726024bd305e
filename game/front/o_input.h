#pragma once
// The action slots of o_input. Its `action` array holds them as its Begin Step leaves them, and the
// query method of a slot (up, up_one, down, ...) gives `action[slot]`: code that knows the input
// controller reads a slot where the method would read it.

namespace game::input {

constexpr int kUp = 0, kUpOne = 1, kDown = 2, kDownOne = 3, kLeft = 4, kLeftOne = 5, kRight = 6, kRightOne = 7;
constexpr int kShot = 8, kShotOne = 9, kJump = 10, kJumpOne = 11, kRush = 12, kSpecial = 13, kChange = 14, kStart = 15;
constexpr int kSlotCount = 16;

}  // namespace game::input
