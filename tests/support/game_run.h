#pragma once
// The game in-process, as the game's tests and benchmarks drive it: the build's generated data
// file ("data.win", with the fonts "dat1" and "dat2" beside it) loaded with the compiled game's
// link and the runner's whole built-in registration, on the null window, the null or the
// offscreen GPU, the manual audio output (pumped one tick per frame, the music decoded in the
// frame's own audio tick) and a clock that advances one step's time per frame; the save area is a
// private temporary folder and `randomize` seeds with one pinned value, so that a run is the same
// on every machine. Input comes from the frame driver's key script (KeyDown, KeyUp, scripted pads)
// or from a recording. Tests add rooms of their own (AddRoom, Place) and start in any room.
// Nothing here reports to a test framework: GameHarness does, for the tests.
#include <cstdint>
#include <filesystem>
#include <string>

#include "game/code/value.h"
#include "support/frame_driver.h"

class CInstance;
class ManualAudioOutput;

class GameRun : public FrameDriver {
public:
    // The seed `randomize` gives.
    static constexpr uint32_t kPinnedSeed = 20817;
    // Microseconds one frame advances the clock: a step at 60 steps a second.
    static constexpr int64_t kStepMicros = 16667;
    // Output frames the manual audio output renders per frame (48000 Hz at 60 steps a second).
    static constexpr uint32_t kStepFrames = 800;

    explicit GameRun(GRDeviceBackend backend = GRDeviceBackend::kNull);
    ~GameRun();

    // What went wrong in setting up or starting the game ("" when nothing did).
    const std::string& Failure() const { return failure_; }
    // Prepares the game (audio, the binders and the other global scripts, objects, sounds) and
    // starts it in the first room of the room order, or in `room` when it is given; false, with
    // Failure() saying why, when the game was not prepared.
    bool StartGame(int32_t room = -1);
    // Runs up to n frames (the clock advances before each), stopping early when the game ends.
    int Run(int n);

    // The game's state, by name.
    static game::Value Global(const char* name);
    static game::Value Var(CInstance* inst, const char* name);
    static bool HasVar(CInstance* inst, const char* name);
    // The first live instance of an object (or of its children), or null; and how many there are.
    static CInstance* First(int32_t object);
    static int32_t Count(int32_t object);
    static int32_t CurrentRoom();
    // The save area of this run (files the game wrote).
    const std::filesystem::path& SaveArea() const { return save_; }
    // The manual audio output (after StartGame).
    ManualAudioOutput* Audio() const { return audio_; }

private:
    std::string failure_;
    std::filesystem::path root_;
    std::filesystem::path save_;
    std::string oldHome_;
    bool hadHome_ = false;
    ManualAudioOutput* audio_ = nullptr;
};
