// The game in-process for tests.
#include "support/game_harness.h"

#include <gtest/gtest.h>

// Turns GameRun's stored failure text into non-fatal gtest failures, so the test carries on.
GameHarness::GameHarness(GRDeviceBackend backend) : GameRun(backend)
{
    if (!Failure().empty()) ADD_FAILURE() << Failure();
}

void GameHarness::StartGame(int32_t room)
{
    // The base calls Start even when preparation fails, then returns false.
    if (!GameRun::StartGame(room)) ADD_FAILURE() << Failure();
}
