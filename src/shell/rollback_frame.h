#pragma once
// The runner's side of a rollback game: the listener through which the backend saves, loads and
// simulates the game and reports its events, the frame body that replaces the normal one while a
// rollback game exists, the simulation of one frame, the reset after the game ended, and the
// rollback_ built-ins that drive it all.
#include "net/rollback_core.h"

struct RunFrameCallbackContext;

namespace Rollback {

class MVSessionListener final : public SessionListener {
public:
    bool SaveState(uint8_t** bytes, int32_t* size, uint8_t** idList, int32_t* idListSize) override;
    bool LoadState(const uint8_t* bytes, int32_t size, const uint8_t* idList, int32_t idListSize) override;
    bool LogState(const char* name, const uint8_t* bytes, int32_t size) override;
    bool CompareStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize) override;
    uint8_t* AllocState(int32_t size) override { return new uint8_t[static_cast<size_t>(size > 0 ? size : 1)]; }
    void FreeState(uint8_t* bytes) override { delete[] bytes; }
    bool SimulateFrame() override;
    bool HandleEvent(const SessionEvent& event) override;
    bool PlayerAssetsReady();
};

MVSessionListener& Listener();

}  // namespace Rollback

// Runs instead of the normal frame body while a rollback game exists.
void Rollback_FrameCallback(RunFrameCallbackContext* context);
// One simulated frame: gather, shift the inputs, Update, advance the frame counters. False when
// nothing was simulated or the game ended.
bool Rollback_AdvanceFrame();
// Everything of the game back to "no game"; the settings of the built-ins stay.
void Rollback_Reset();
// The start event (async 77) with its struct.
void Rollback_PostStartEvent(bool firstStart, bool lateJoin);

// The "Multiplayer.." family: the 20 rollback_ functions.
void Rollback_RegisterFunctions();
