#pragma once
// The two tables that carry a stage: its checkpoints (where a start or restart at global
// `born_step` puts the player and the camera limits) and its section script (for each state of
// `step`, what the controller's Step does each step and which condition moves the stage on, with
// the new camera limits). The controllers' Create and Step run their stage's rows through these.
#include <span>

#include "game/code/code.h"

namespace game::stage {

// A limit left as the stage controller's parent set it.
constexpr double kKeep = -1;

struct Checkpoint {
    int born;
    double x, y;  // the spawn point
    double minX = kKeep, maxX = kKeep, minY = kKeep, maxY = kKeep;
    bool oneScreen = false;      // max_y = min_y: the section is one screen high
    double gate = 0, gateY = 0;  // a closed gate created at (min_x, gateY), 0: none
    bool floor = false;          // min_y = max_y: the section is the room's bottom screen
};

// Where a start places the camera in its section.
enum class Corner { kTopLeft, kBottomLeft };

// The camera limit a transition assigns.
struct Limit {
    const CodeLinkVariable* var = nullptr;
    double value = 0;
};

enum class Glide { kNone, kUp, kDown };  // each step: max_y toward min_y, or min_y toward max_y
enum class Test {
    kNone,     // nothing moves the stage on from here (another event does)
    kEdge,     // cam_x >= max_x: min_x = max_x, then the limits; cam_x >= x: min_x = x where x is given
    kClimb,    // a living player above y: max_y = cam_y, max_x = maxX where given, then the limits
    kDrop,     // a living player below y: min_y = cam_y, max_x = maxX where given, then the limits
    kLower,    // a living player below y and left of x: only the limits
    kArena,    // the glide has settled (min_y = max_y): the section is cleaned and the mid-boss comes
    kWhen,     // the row's own condition, after the glide
    kBossBar,  // each step the bar shows the boss's health
    kFade,     // each step the fade rises; above 1.2 the stage is won and the room changes
};

// A row's own work: each step, or as the last action of its transition.
using Act = void (*)(const Code& c);
using Check = bool (*)(const Code& c);

struct Section {
    int step;
    Glide glide = Glide::kNone;
    Test test = Test::kNone;
    double y = 0;          // climb, drop and lower
    double x = kKeep;      // edge: a fixed x in place of max_x; lower: the player left of it
    double maxX = kKeep;   // climb and drop
    Limit limits[2] = {};  // after the kind's own assignment
    bool clean = false;    // clean_stage()
    bool born = false;     // set_born(): the new state is a checkpoint
    int next = 0;
    int flag = -1;                          // fade: the element of global `clear` set, -1 none
    double room = 4;                        // fade: the room it goes to
    bool hold = false;                      // the transition takes every character out of the player's hands
    double boss = 0, bossX = 0, bossY = 0;  // arena: the mid-boss and its place
    Act each = nullptr;                     // each step, after the glide
    Check when = nullptr;                   // kWhen: the condition
    Act act = nullptr;                      // the transition's last action; a fade's in place of the win
};

// Create: the row of global `born_step` (spawn point, limits, the closed gate), then the camera
// at the section's top-left (or bottom-left) corner.
void StartAtCheckpoint(const Code& c, std::span<const Checkpoint> checkpoints, Corner corner = Corner::kTopLeft);
// Step: the row of `step`, with the camera's place (the axis the row's test takes) read once
// before anything moves it.
void RunSection(const Code& c, std::span<const Section> sections);

// One counting step of a right-edge spawner (`step_time`): at 60 the count starts again and an
// instance of `object` enters at the camera's right edge at height y.
void CountToSpawn(const Code& c, double object, const Value& y);

}  // namespace game::stage
