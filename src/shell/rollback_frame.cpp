// The rollback frame body, the simulation of one frame, the session listener and the reset.
#include "shell/rollback_frame.h"

#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/object.h"
#include "net/rollback_session.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/event_state.h"
#include "script/object_model.h"
#include "script/random.h"
#include "script/rollback_state.h"
#include "shell/run.h"
#include "world/collision/collision_pass.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_table.h"
#include "world/rollback/rollback.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace {

// Subtype for session events, raised at the end of HandleEvent with the session's code as the
// event id.
constexpr int32_t kAsyncRollbackEvent = 78;
// Subtype for the start event, raised by Rollback_PostStartEvent with event id 0.
constexpr int32_t kAsyncRollbackStart = 77;

// Raises the managed-change guard with a reason for a scope: managed instances can't be created,
// destroyed or written while it stands.
class ManagedGuard {
public:
    // Guards nest: the depths count up while the current reasons are saved, so an inner guard's
    // text lasts only for its own scope. Only the pointer is kept, so the reason must outlive the
    // guard, as a string literal does.
    explicit ManagedGuard(const char* reason)
        : savedReadOnly_(g_pRollbackReadOnlyReason), savedCreate_(g_pRollbackManagedCreateReason)
    {
        ++g_RollbackReadOnlyDepth;
        ++Rollback_ManagedCreateGuard;
        g_pRollbackReadOnlyReason = reason;
        g_pRollbackManagedCreateReason = reason;
    }
    // Guards must end in reverse order of their start, which scopes ensure, or the wrong reason
    // would be put back.
    ~ManagedGuard()
    {
        --g_RollbackReadOnlyDepth;
        --Rollback_ManagedCreateGuard;
        g_pRollbackReadOnlyReason = savedReadOnly_;
        g_pRollbackManagedCreateReason = savedCreate_;
    }
    // A copy would lower the depths twice for one raise.
    ManagedGuard(const ManagedGuard&) = delete;
    ManagedGuard& operator=(const ManagedGuard&) = delete;

private:
    const char* savedReadOnly_;
    const char* savedCreate_;
};

// The simulation's generator swapped in for a scope, with the seed read-only; the game's back after.
class SimulationRandom {
public:
    // The game's state must be saved before the simulation's is loaded, or it would be lost.
    SimulationRandom()
    {
        Random_GetState(&game_);
        Random_SetState(&g_Rollback.random);
        g_Random.seedReadOnly = true;
    }
    ~SimulationRandom()
    {
        // The advanced state is stored back, so the next scope continues the sequence instead of
        // repeating it. This too must happen before the game's state is loaded.
        Random_GetState(&g_Rollback.random);
        Random_SetState(&game_);
        g_Random.seedReadOnly = false;
    }
    // A copy would restore the game's generator twice and overwrite the simulation's state with
    // it.
    SimulationRandom(const SimulationRandom&) = delete;
    SimulationRandom& operator=(const SimulationRandom&) = delete;

private:
    RandomState game_;
};

bool RoomChangePending() { return Run_GetRoomSwitchCode() != ROOM_SWITCH_NONE; }

// The caller owns the new struct and must either pass it to Deliver, which releases it, or destroy
// it itself.
void NewStruct(RValue* out)
{
    Struct_Create(*out);
    Struct_InitPlainObject(out->obj);
}

// The event id and parameter, then the async event on every instance.
void Deliver(int64_t id, RValue* param, int32_t subtype)
{
    // The id and parameter are set before the events run, because the handlers read them. The
    // caller's value is released here and must not be used afterwards.
    g_Rollback.eventId = id;
    Rollback_SetEventParam(param);
    RValue_Destroy(param);
    Event_PerformAll(EV_OTHER, subtype);
}

void Display(const char* text)
{
    // On-screen notifications have nowhere to go on this platform: the console line is all.
    (void)text;
}

// Only marks the end. The session may be the one calling the listener at this moment, so its
// destruction is left to Rollback_Reset on the next frame callback.
void EndGame()
{
    g_Rollback.ended = true;
    g_Rollback.running = false;
}

}  // namespace

namespace Rollback {

MVSessionListener& Listener()
{
    // One object for the whole program. StartSession gives its address to each session, so it must
    // outlive them all.
    static MVSessionListener listener;
    return listener;
}

// Copies the state and the id list into AllocState buffers, since the local vectors die on return.
// The id list is a 4-byte count followed by 4-byte ids: 3 ids take 4 + 4 * 3 = 16 bytes.
bool MVSessionListener::SaveState(uint8_t** bytes, int32_t* size, uint8_t** idList, int32_t* idListSize)
{
    std::vector<uint8_t> state;
    std::vector<int32_t> ids;
    const bool ok = Rollback_SaveState(&state, &ids);
    *bytes = AllocState(static_cast<int32_t>(state.size()));
    std::memcpy(*bytes, state.data(), state.size());
    *size = static_cast<int32_t>(state.size());
    const int32_t count = static_cast<int32_t>(ids.size());
    *idListSize = 4 + 4 * count;
    *idList = AllocState(*idListSize);
    std::memcpy(*idList, &count, 4);
    // With no ids the list is just the count, 4 bytes.
    if (count) std::memcpy(*idList + 4, ids.data(), ids.size() * 4);
    // Records the size figures of the save just made in the session's statistics.
    if (RollbackSession* session = g_Rollback.session.get()) {
        session->Statistics().instanceBytes = g_Rollback.lastInstanceBytes;
        session->Statistics().instanceCount = g_Rollback.lastInstanceCount;
    }
    return ok;
}

bool MVSessionListener::LoadState(const uint8_t* bytes, int32_t size, const uint8_t* idList, int32_t idListSize)
{
    std::vector<int32_t> ids;
    // A list too short for its count is read as empty.
    if (idList && idListSize >= 4) {
        int32_t count = 0;
        std::memcpy(&count, idList, 4);
        // The stored count is limited to what the buffer holds. A 12-byte list has room for (12 -
        // 4) / 4 = 2 ids, so a count of 5 becomes 2, and a negative count becomes 0.
        count = std::max(0, std::min(count, (idListSize - 4) / 4));
        ids.resize(static_cast<size_t>(count));
        if (count) std::memcpy(ids.data(), idList + 4, ids.size() * 4);
    }
    // A null list is passed on as null, which keeps "no list" distinct from a list with ids.
    return Rollback_LoadState(bytes, size, idList ? ids.data() : nullptr, static_cast<int32_t>(ids.size()));
}

bool MVSessionListener::LogState(const char*, const uint8_t* bytes, int32_t size)
{
    DebugConsole->Output("--------------------------\n");
    Rollback_StateSummary(bytes, size);
    DebugConsole->Output("\n");
    // Dumps the state in hex, 32 bytes to a line.
    for (int32_t i = 0; i < size; ++i) {
        DebugConsole->Output("%02x ", bytes[i]);
        if ((i + 1) % 32 == 0) DebugConsole->Output("\n");
    }
    DebugConsole->Output("\n--------------------------\n");
    return false;
}

bool MVSessionListener::CompareStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize)
{
    Rollback_DiffStates(base, baseSize, rollback, rollbackSize);
    // Returns true whatever the comparison printed, so the result does not tell whether the states
    // differ.
    return true;
}

// Lets the session rerun a frame through the same code as a normal frame, so both follow the same
// steps.
bool MVSessionListener::SimulateFrame() { return Rollback_AdvanceFrame(); }

bool MVSessionListener::PlayerAssetsReady()
{
    // Once the game runs, avatars are no longer waited for. Before that, one unready player in
    // playerInstances holds the answer at false, and an empty map counts as ready.
    if (g_Rollback.running) return true;
    for (const auto& [player, instance] : g_Rollback.playerInstances)
        if (!Rollback_AvatarReady(player)) return false;
    return true;
}

// Turns a session event into state changes, a console line and, in most cases, a script event.
// Cases that break have their struct delivered at the bottom; those that return early must destroy
// it themselves.
bool MVSessionListener::HandleEvent(const SessionEvent& event)
{
    RollbackState& r = g_Rollback;
    RValue param{};
    NewStruct(&param);
    QZObjectBase* obj = param.obj;
    char line[1024] = "";
    const char* text = reinterpret_cast<const char*>(event.payload);
    // The text is formatted into line, cut to fit, and printed through "%s", so a percent sign in
    // a chat or error message is not taken as a format.
    auto console = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        DebugConsole->Output("%s", line);
    };
    switch (event.code) {
    case SESSION_CONNECTED:
        console("Connected to player %d.\n", event.first);
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        // -1 marks a known player who has no instance yet.
        r.playerInstances[event.first] = -1;
        break;
    case SESSION_SYNCHRONIZING:
        // Printed only for the first step, as 100 / total: with a total of 5 it shows 20%. A total
        // of 0 shows 0 instead of dividing by it.
        if (event.second == 1) console("Synchronizing with player %d, progress: %d%%\n", event.first, event.third ? 100 / event.third : 0);
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        obj->AddReal("count", event.second, RVALUE_FLAGS_MEMBER);
        obj->AddReal("total", event.third, RVALUE_FLAGS_MEMBER);
        break;
    case SESSION_SYNCHRONIZED:
        console("Synchronized with player %d.\n", event.first);
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        break;
    case SESSION_RUNNING: {
        console("Game is running! You are player %u.\n", static_cast<unsigned>(r.localPlayer));
        // No event is delivered from here. The frame callback posts the start event on its next
        // running frame.
        RValue_Destroy(&param);
        if (!r.lateJoin) r.playerInstances[r.localPlayer] = -1;
        // A sync test plays all slots locally, so each index below playerCount gets an entry.
        if (r.sessionKind == ROLLBACK_KIND_SYNC_TEST)
            for (int32_t i = 0; i < r.playerCount; ++i) r.playerInstances[i] = -1;
        // The local kinds size their inputs here. A networked game did so when its player number
        // arrived.
        if (r.sessionKind == ROLLBACK_KIND_SYNC_TEST || r.sessionKind == ROLLBACK_KIND_SINGLE) Rollback_SizeInputs(r.playerCount);
        r.running = true;
        Run_SetSimulationFrame(r.currentFrame);
        // A late joiner enters a game in progress, so its generator is not reseeded and its
        // animations are not rewound.
        if (r.lateJoin) return true;
        // Restarts the random sequence from the agreed seed, so the first frame begins from a
        // known state.
        Random_SetSeed(r.randomSeed);
        // Puts live managed instances back on their first image, since they may have animated
        // while waiting for the start. Instances removed or about to be destroyed are passed over.
        for (CInstance* inst : Room_ActiveInstances())
            if (inst->HasFlag(INSTANCE_FLAG_MANAGED) && !inst->HasFlag(INSTANCE_FLAG_REMOVED) &&
                !inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING))
                inst->image_index = 0;
        return true;
    }
    case SESSION_DISCONNECTED: {
        console("Disconnected from player %u.\n", static_cast<unsigned>(event.first));
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        auto it = r.playerInstances.find(event.first);
        if (it != r.playerInstances.end()) {
            // An entry of -1 has no instance to look up, and a lookup can also find nothing. In
            // both cases only the entry is erased.
            if (CInstance* inst = it->second >= 0 ? Instance_FindById(it->second) : nullptr)
                Command_Destroy(inst, inst, inst->id, true, false);
            r.playerInstances.erase(it);
        }
        Rollback_SetPlayerStatus(event.first, "DISCONNECTED");
        break;
    }
    case SESSION_TIMING: {
        RValue_Destroy(&param);
        const double fps = GameSpeed_GetFPS();
        // Turns a number of frames into a waiting time in microseconds: 3 frames at 60 per second
        // give 3 * 1000000 / 60 = 50000. A speed of zero or less is replaced by 60. The frame
        // callback does not simulate until this time has passed.
        r.waitUntil = Timer_GetTime() + static_cast<int64_t>(event.first * 1000000.0 / (fps > 0 ? fps : 60.0));
        return true;
    }
    case SESSION_INTERRUPTED:
        console("Connection to player %u interrupted, timeout: %d\n", static_cast<unsigned>(event.first), event.second);
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        obj->AddReal("timeout", event.second, RVALUE_FLAGS_MEMBER);
        Rollback_SetPlayerStatus(event.first, "INTERRUPTED");
        break;
    case SESSION_RESUMED:
        console("Connection to player %u resumed.\n", static_cast<unsigned>(event.first));
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        Rollback_SetPlayerStatus(event.first, "RESUMED");
        break;
    case SESSION_GAME_FULL:
        console("Game is full!\n");
        EndGame();
        break;
    case SESSION_PLAYER_NUMBER:
        console("Server says you are player %d of total %d players.\n", event.first, event.second);
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        obj->AddReal("num_players", event.second, RVALUE_FLAGS_MEMBER);
        Random_SetSeed(r.randomSeed);
        r.currentFrame = 0;
        // A value of zero or more is the frame at which a late joiner enters. A negative one means
        // a normal start from frame 0.
        if (event.third >= 0) {
            r.currentFrame = event.third;
            r.lateJoin = true;
        }
        r.localPlayer = event.first;
        r.playerCount = event.second;
        // From now on rollback_set_player_prefs goes straight to the session instead of being
        // stored.
        r.playerNumberAssigned = true;
        if (r.session) {
            // Settings made before the number was known are applied now.
            r.session->SetInputDelay(r.inputDelay);
            r.session->SetExtraLatency(r.extraLatency);
            if (r.usePreferences && r.localPreferences.set)
                r.session->SetLocalPreferences(r.localPreferences.bytes, static_cast<int32_t>(r.localPreferences.size));
        }
        Rollback_SizeInputs(r.playerCount);
        break;
    case SESSION_CLIENT_VERSION:
        console("Client version unsupported\n");
        EndGame();
        break;
    case SESSION_PROTOCOL_VERSION: {
        char message[800];
        std::snprintf(message, sizeof message, "%s", reinterpret_cast<const char*>(&event.first) + 1);
        console("Unsupported protocol version. Error: %s\n", message);
        Display(line);
        EndGame();
        break;
    }
    case SESSION_GAME_ENDED: {
        char message[800];
        std::snprintf(message, sizeof message, "%s", reinterpret_cast<const char*>(&event.first));
        console("The game has ended. Error: %s\n", message);
        Display(line);
        // Leaves rollback mode at once, with the same two steps as rollback_leave_game. The rest
        // is cleared by the reset.
        g_bRollbackRunning = false;
        Command_RollbackLeave();
        EndGame();
        break;
    }
    case SESSION_CHAT: {
        // The extra zeroed byte ends the text even when the payload fills all kChatMaxBytes.
        char message[kChatMaxBytes + 1] = {};
        std::memcpy(message, text, kChatMaxBytes);
        // A receiver of -1 stands for everyone.
        if (event.second == -1) console("Received chat message from player %d to everyone: \"%s\".\n", event.first, message);
        else console("Received chat message from player %d to %d: \"%s\".\n", event.first, event.second, message);
        Display(line);
        obj->AddString("message", message, RVALUE_FLAGS_MEMBER);
        obj->AddReal("from", event.first, RVALUE_FLAGS_MEMBER);
        obj->AddReal("to", event.second, RVALUE_FLAGS_MEMBER);
        break;
    }
    case SESSION_PREFERENCES: {
        console("Preferences set for player %d.\n", event.first);
        RollbackPreferences& prefs = r.playerPreferences[event.first];
        // The reported size is clamped to 0..kRollbackPrefsBytes before the copy, so the copy
        // cannot run past prefs.bytes.
        prefs.size = static_cast<uint32_t>(std::max(0, std::min(event.second, kRollbackPrefsBytes)));
        prefs.set = true;
        std::memcpy(prefs.bytes, event.payload, prefs.size);
        RValue value{};
        Rollback_DecodePreferences(prefs, &value);
        obj->AddRValue("preferences", &value, RVALUE_FLAGS_MEMBER);
        // The local value is released once it has been added to the event struct.
        RValue_Destroy(&value);
        obj->AddReal("player_id", event.first, RVALUE_FLAGS_MEMBER);
        break;
    }
    case SESSION_LATENCY:
        console("Latency too high, not allowed to join game.\n");
        EndGame();
        break;
    case SESSION_PLAYER_JOINED:
        console("Player %d joined the game.\n", event.first);
        // The -1 entry must exist before the objects are made, since it marks this player as still
        // lacking one.
        r.playerInstances[event.first] = -1;
        Rollback_CreatePlayerObjects();
        break;
    default: break;
    }
    // Codes without a case of their own also arrive here and are delivered with an empty struct.
    Deliver(event.code, &param, kAsyncRollbackEvent);
    return true;
}

}  // namespace Rollback

// Tells scripts that play begins. The frame callback posts it once with firstStart true;
// Rollback_AdvanceFrame posts it again after each completed room change with both flags false.
void Rollback_PostStartEvent(bool firstStart, bool lateJoin)
{
    RValue param{};
    NewStruct(&param);
    param.obj->AddReal("num_players", g_Rollback.playerCount, RVALUE_FLAGS_MEMBER);
    param.obj->AddReal("player_id", g_Rollback.localPlayer, RVALUE_FLAGS_MEMBER);
    param.obj->AddBool("first_start", firstStart, RVALUE_FLAGS_MEMBER);
    param.obj->AddBool("late_join", lateJoin, RVALUE_FLAGS_MEMBER);
    Deliver(0, &param, kAsyncRollbackStart);
}

// Runs one simulation step, for the frame callback and for the session through SimulateFrame.
// False means the step was not completed: CompleteFrame is not reached.
bool Rollback_AdvanceFrame()
{
    RollbackState& r = g_Rollback;
    if (!r.session) return false;
    int32_t flags = 0;
    RollbackInputs& in = r.inputs;
    // When the inputs are not available, the function returns before the game is updated or the
    // frame counted.
    if (r.session->GatherInputs(in.synced.data(), static_cast<int32_t>(in.synced.size()), &flags) != ROLLBACK_OK) return false;
    Rollback_ShiftInputs();
    Run_RollbackUpdate(0);
    // A script may have left the game during the update. Stopping here keeps the frame from being
    // counted.
    if (r.ended) return false;
    // A room change is carried out only if the session can synchronize on this frame. Otherwise
    // the request is dropped and the frame is not counted, so its rerun can ask for the change
    // again.
    if (RoomChangePending()) {
        const int32_t room = Run_GetRoomSwitchCode();
        if (r.session->SyncOnFrame(true) != ROLLBACK_OK) {
            DebugConsole->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                 static_cast<long>(r.currentFrame), room);
            Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
            return false;
        }
        DebugConsole->Output("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(r.currentFrame), room);
    }
    // The counter moves before the room switch, so events in the new room see the new number: a
    // request made in frame 41 is carried out with the counter at 42.
    ++r.currentFrame;
    Run_SetSimulationFrame(r.currentFrame);
    Run_SetConfirmedFrame(r.session->GetConfirmedFrame());
    if (RoomChangePending()) {
        // A true result ends the step here, without player objects, a start event or
        // CompleteFrame.
        if (Run_RollbackHandleRoomSwitch()) return false;
        Rollback_CheckReferences();
        // The new room needs its player objects before the start event, so that handlers can find
        // them.
        Rollback_CreatePlayerObjects();
        Rollback_PostStartEvent(false, false);
    }
    r.session->CompleteFrame();
    return true;
}

// Runs one whole frame while a session is installed: poll, simulate, draw, collect. Simulation can
// be skipped, but drawing is skipped only then and collection still runs.
void Rollback_FrameCallback(RunFrameCallbackContext*)
{
    RollbackState& r = g_Rollback;
    // This is where an ended game is torn down, outside any call made by the session.
    if (r.ended) {
        Rollback_Reset();
        return;
    }
    if (!r.session) return;
    bool simulate = true;
    {
        // Polling, input and simulation share the simulation's generator. The scope closes before
        // drawing, so random calls in draw events use the game's generator and cannot disturb the
        // simulated sequence.
        SimulationRandom random;
        Run_BeginFrameTiming();
        r.session->Poll();
        // Holds the simulation back after a SESSION_TIMING event. Zero means no wait is set.
        if (r.waitUntil) {
            if (Timer_GetTime() < r.waitUntil) simulate = false;
            else r.waitUntil = 0;
        }
        if (simulate) {
            Run_InputStage();
            if (!r.running) {
                // Before the start the game still updates, but managed objects must not change, or
                // the simulation would start from an altered state.
                ManagedGuard guard("Managed object can't be changed before the game has started");
                Run_RollbackUpdate(0);
            } else if (!r.startEventPosted && (Rollback_PostStartEvent(true, r.lateJoin), r.startEventPosted = true, RoomChangePending())) {
                // A room change at the first running frame: the next frame body does the rest.
            } else {
                // Runs once per session, on the first running frame that reaches it. References
                // are checked before the player objects are made, and a late joiner skips making
                // them.
                if (r.playersPending) {
                    r.playersPending = false;
                    Rollback_CheckReferences();
                    if (!r.lateJoin) Rollback_CreatePlayerObjects();
                }
                // With no local player there is no input to submit, so the frame just advances.
                if (r.localPlayer == -1) {
                    Rollback_AdvanceFrame();
                } else {
                    const std::vector<uint8_t>& local = Rollback_EncodeLocalInput();
                    // If the session does not accept the local input, the frame is not advanced
                    // this time round.
                    if (r.session &&
                        r.session->SubmitLocalInput(r.localPlayer, local.data(), static_cast<int32_t>(local.size())) == ROLLBACK_OK)
                        Rollback_AdvanceFrame();
                }
            }
        }
    }
    if (simulate) {
        // Drawing is not part of the replayed simulation, so a managed change made there would not
        // be repeated when a frame is rerun.
        ManagedGuard guard("Managed object can't be changed during the draw event");
        Run_DrawStage();
    }
    // Collection runs under the simulation's generator again, even when the simulation was held
    // back.
    SimulationRandom random;
    Run_CollectStage();
}

// Returns the state to that before creation, so a new game can be configured and created. Settings
// not assigned here, such as manualStart, randomInput and inputDelay, are not cleared by these
// lines.
void Rollback_Reset()
{
    RollbackState& r = g_Rollback;
    DebugConsole->Output("Resetting the game state\n");
    r.session.reset();
    // Makes the next session create its player objects on its first running frame.
    r.playersPending = true;
    r.startEventPosted = false;
    // Reopens the built-ins that RefusedAfterCreation had closed.
    r.created = false;
    r.ended = false;
    r.playerNumberAssigned = false;
    r.running = false;
    r.lateJoin = false;
    r.playerCount = 0;
    r.playerInstances.clear();
    Rollback_ClearPlayerInfo();
    r.playerPreferences.clear();
    r.localPlayer = -1;
    r.randomSeed = 0;
    r.sessionKind = ROLLBACK_KIND_NONE;
    r.currentFrame = 0;
    r.eventId = 0;
    Rollback_SetEventParam(nullptr);
    r.usePreferences = false;
    r.localPreferences = RollbackPreferences{};
    // With the callback removed, this frame body no longer runs until StartSession installs it
    // again.
    Run_SetFrameCallback(nullptr);
    Run_SetRollbackStarted(false);
    Rollback_ResetInputs();
}
