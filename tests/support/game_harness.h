#pragma once
// The game in-process for a test (GameRun), whose failed set-up is a failure of the test.
#include "support/game_run.h"

class GameHarness : public GameRun {
public:
    explicit GameHarness(GRDeviceBackend backend = GRDeviceBackend::kNull);
    void StartGame(int32_t room = -1);
};
