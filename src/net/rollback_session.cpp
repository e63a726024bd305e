// The rollback session: the current backend and the forwarding of its operations.
#include "net/rollback_session.h"

// Holds one backend and passes each call of the game loop to it. A Create call builds the new
// backend first and then destroys the old one, so a pointer from Get() is invalid afterwards,
// while the statistics carry over. Calls made before any Create are harmless and just report that
// there is no backend. What an operation does, and whether it is supported, is decided by the
// backend: player preferences, for instance, work in the sync test but not in single player.
void RollbackSession::CreateSinglePlayer(SessionListener* listener, bool manualStart, bool usePreferences)
{
    backend_ = std::make_unique<SinglePlayerBackend>(listener, manualStart, usePreferences);
}

void RollbackSession::CreateSyncTest(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                     bool usePreferences)
{
    backend_ = std::make_unique<SyncTestBackend>(listener, players, inputSize, manualStart, usePreferences);
}

int32_t RollbackSession::Poll()
{
    if (!backend_) return ROLLBACK_NO_BACKEND;
    const int32_t result = backend_->Poll();
    // The tail runs after the backend's own Poll, so events sent by that Poll have already reached
    // the listener; the result returned is still that of Poll.
    backend_->PollTail(&statistics_);
    return result;
}

int32_t RollbackSession::RegisterPlayer(const PlayerDescriptor& player, int32_t* handle)
{
    return backend_ ? backend_->RegisterPlayer(player, handle) : ROLLBACK_NO_BACKEND;
}
int32_t RollbackSession::SubmitLocalInput(int32_t handle, const uint8_t* bytes, int32_t size)
{
    return backend_ ? backend_->SubmitLocalInput(handle, bytes, size) : ROLLBACK_NO_BACKEND;
}
int32_t RollbackSession::GatherInputs(uint8_t* buffer, int32_t size, int32_t* disconnectFlags)
{
    return backend_ ? backend_->GatherInputs(buffer, size, disconnectFlags) : ROLLBACK_NO_BACKEND;
}
int32_t RollbackSession::CompleteFrame() { return backend_ ? backend_->CompleteFrame() : ROLLBACK_NO_BACKEND; }
int32_t RollbackSession::SetInputDelay(int32_t frames) { return backend_ ? backend_->SetInputDelay(frames) : ROLLBACK_NO_BACKEND; }
int32_t RollbackSession::SetRandomInput(bool on) { return backend_ ? backend_->SetRandomInput(on) : ROLLBACK_NO_BACKEND; }
int32_t RollbackSession::SyncOnFrame(bool on) { return backend_ ? backend_->SyncOnFrame(on) : ROLLBACK_NO_BACKEND; }
int32_t RollbackSession::StartGame() { return backend_ ? backend_->StartGame() : ROLLBACK_NO_BACKEND; }
int32_t RollbackSession::SetPlayerPreferences(const uint8_t* bytes, int32_t size, int32_t player)
{
    return backend_ ? backend_->SetPlayerPreferences(bytes, size, player) : ROLLBACK_NO_BACKEND;
}
int32_t RollbackSession::SetLocalPreferences(const uint8_t* bytes, int32_t size)
{
    return backend_ ? backend_->SetLocalPreferences(bytes, size) : ROLLBACK_NO_BACKEND;
}
int32_t RollbackSession::SetExtraLatency(int32_t milliseconds)
{
    return backend_ ? backend_->SetExtraLatency(milliseconds) : ROLLBACK_NO_BACKEND;
}
// Without a backend this gives -1, because the usual code 1 would read as a frame number.
int32_t RollbackSession::GetConfirmedFrame() { return backend_ ? backend_->GetConfirmedFrame() : -1; }
