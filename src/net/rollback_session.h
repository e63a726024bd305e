#pragma once
// A rollback session: the one backend of the current game (none at first), forwarding every
// operation to it and answering 1 (no backend) when it holds none, and the statistics area of the
// last saved state that Poll hands on.
#include <memory>

#include "net/rollback_core.h"

class RollbackSession {
public:
    // A new backend replaces and destroys the previous one.
    void CreateSinglePlayer(SessionListener* listener, bool manualStart, bool usePreferences);
    void CreateSyncTest(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usePreferences);
    Backend* Get() { return backend_.get(); }
    SessionStatistics& Statistics() { return statistics_; }

    int32_t Poll();
    int32_t RegisterPlayer(const PlayerDescriptor& player, int32_t* handle);
    int32_t SubmitLocalInput(int32_t handle, const uint8_t* bytes, int32_t size);
    int32_t GatherInputs(uint8_t* buffer, int32_t size, int32_t* disconnectFlags);
    int32_t CompleteFrame();
    int32_t SetInputDelay(int32_t frames);
    int32_t SetRandomInput(bool on);
    int32_t SyncOnFrame(bool on);
    int32_t StartGame();
    int32_t SetPlayerPreferences(const uint8_t* bytes, int32_t size, int32_t player);
    int32_t SetLocalPreferences(const uint8_t* bytes, int32_t size);
    int32_t SetExtraLatency(int32_t milliseconds);
    int32_t GetConfirmedFrame();

private:
    std::unique_ptr<Backend> backend_;
    SessionStatistics statistics_;
};
