#pragma once
// The route: a readable script of the keys a player presses through the whole game, in sections
// that follow one another. Each section has a name (for reports) and a length in steps; the steps
// inside a section count from 0, its first step. Lines:
//
//   # a comment (also after a line's content)
//   section <name> <length>      the next section starts where the previous one ended
//   <a>-<b> <KEY> [<KEY> ...]    the keys are held from step a through step b of the section
//   <a> <KEY> [<KEY> ...]        the keys are held for step a alone (a tap)
//   include <file>               the lines of another route file of the same folder, in place
//
// Keys: A to Z, 0 to 9, F1 to F12, LEFT RIGHT UP DOWN ENTER ESCAPE SPACE SHIFT CONTROL TAB
// BACKSPACE. Steps of the whole run count from 1 (the first step the game runs), so a section that
// starts the route covers steps 1 to its length. A key held twice over the same step, a step past
// its section's end, a line before the first section or an unknown key is an error that names the
// file and line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace route {

struct Section {
    std::string name;
    int32_t start = 1;   // the run's step at which the section begins
    int32_t length = 0;  // in steps
};

// One key change: down at the start of `step`, or up at the start of `step` (released after the
// step before it).
struct KeyEvent {
    int32_t step = 0;
    int32_t key = 0;  // the key's virtual-key code
    bool down = false;
};

struct Script {
    std::vector<Section> sections;
    std::vector<KeyEvent> events;  // by step, ups before downs within a step, then by key
    int32_t steps = 0;             // the whole run's length
    std::string error;             // empty when the script is sound
};

// Reads a route file (and the files it includes).
Script Load(const std::filesystem::path& file);
// Reads route text; `name` is what errors call it, `folder` where includes are found.
Script Parse(const std::string& text, const std::string& name = "route",
             const std::filesystem::path& folder = {});

// The virtual-key code of a key name, or -1.
int32_t KeyCode(const std::string& name);
// The section a step of the run falls in, or null past the end.
const Section* SectionAt(const Script& script, int32_t step);

}  // namespace route
