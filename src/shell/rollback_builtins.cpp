// The rollback_ built-ins: configuring the rollback layer before the game is created, creating,
// starting and leaving it, and reading inputs, player data and preferences while it runs.
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/object.h"
#include "net/rollback_session.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "script/random.h"
#include "script/rollback_state.h"
#include "shell/command_line.h"
#include "shell/rollback_frame.h"
#include "shell/run.h"
#include "world/collision/collision_pass.h"
#include "world/rooms/world_state.h"
#include "world/instances/instance.h"
#include "world/rollback/rollback.h"

namespace {

// The shared state that the built-ins fill before creation and that StartSession and the frame
// callback read afterwards.
RollbackState& R() { return g_Rollback; }

// The define and use built-ins refuse once the game was created or joined.
bool RefusedAfterCreation(const char* name)
{
    // ModeOn sets created and Rollback_Reset clears it, so the refusal lasts from the create or
    // join call until the reset.
    if (!R().created) return false;
    Error_Report("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

void SetBool(RValue& result, bool value)
{
    // The old content is released before the bool overwrites it.
    RValue_Destroy(&result);
    RValue_FromBool(&result, value);
}

// Wraps one value as a one-element argument list, so a lone RValue gets the same bool conversion
// as a built-in's argument.
bool IsTrue(const RValue& v) { return Arg_GetBool(1, &v, 0); }

// Rollback mode: managed instances leave the spatial tree (the managed walk tests their pairs) and
// their changes are checked against the session's guards.
void ModeOn()
{
    g_bRollbackRunning = true;
    Command_RollbackJoin();
    // From here RefusedAfterCreation turns the configuration built-ins away, and
    // rollback_define_player accepts only the object it already has.
    R().created = true;
    g_Random.seedReadOnly = true;
}

void ModeOff()
{
    // Leaves created set. Rollback_Reset clears it, so configuration stays refused between leaving
    // and the reset.
    g_bRollbackRunning = false;
    Command_RollbackLeave();
}

// The first program argument that begins with the key and holds "=": the text after the "=".
std::string ArgumentValue(const char* key)
{
    // The search starts at 1 because entry 0 is not treated as an argument. The value starts after
    // the first "=", so "api_env=a=b" gives "a=b".
    for (int i = 1; i < g_ArgumentList.Count(); ++i) {
        const char* token = g_ArgumentList.At(i);
        const char* equals = token ? std::strchr(token, '=') : nullptr;
        if (equals && std::strncmp(token, key, std::strlen(key)) == 0) return equals + 1;
    }
    // An empty result stands both for a missing argument and for "api_env=" with nothing after it.
    // The caller treats both as not given.
    return {};
}

// The web portal's hosts, replaced by the api_env= and frontend_env= arguments.
struct PortalHosts {
    std::string api;
    std::string frontend;
};
PortalHosts& Hosts()
{
    // A function static, so the strings last until the program ends. TakeHostArguments depends on
    // this when it publishes a pointer into api.
    static PortalHosts hosts;
    return hosts;
}

void TakeHostArguments()
{
    const std::string api = ArgumentValue("api_env"), frontend = ArgumentValue("frontend_env");
    if (!api.empty()) {
        // The text is copied into the static before its pointer is published, because the local
        // string dies at the end of this function. Any later assignment to Hosts().api can move
        // the text, so the pointer must be set again after it, as here.
        Hosts().api = api;
        g_World.builtins.global.rollbackApiHost = Hosts().api.c_str();
    }
    if (!frontend.empty()) Hosts().frontend = frontend;
}

// Builds the session for one of the two local kinds, installs the frame callback that drives it,
// then registers the players. It expects a validated player count and a defined input layout,
// since the sync test is created with inputs.inputSize.
void StartSession(bool syncTest, int32_t players)
{
    RollbackState& r = R();
    auto& listener = Rollback::Listener();
    // Assigning here destroys any session still held.
    r.session = std::make_unique<RollbackSession>();
    r.playerCount = players;
    // Index 0 is the local player in both local kinds. Rollback_Reset puts this back to -1.
    r.localPlayer = 0;
    // The first running frame makes the player objects (as after every reset).
    r.playersPending = true;
    if (syncTest) {
        // The kind is set before the session receives the listener, because HandleEvent reads it
        // to decide which player slots to make and whether to size the inputs.
        r.sessionKind = ROLLBACK_KIND_SYNC_TEST;
        r.session->CreateSyncTest(&listener, players, r.inputs.inputSize, r.manualStart, r.usePreferences);
        // Applies what rollback_use_random_input stored before a session existed. Only the sync
        // test branch passes it on.
        r.session->SetRandomInput(r.randomInput);
        Run_SetFrameCallback(Rollback_FrameCallback);
        Run_SetRollbackStarted(true);
    } else {
        r.sessionKind = ROLLBACK_KIND_SINGLE;
        r.session->CreateSinglePlayer(&listener, r.manualStart, r.usePreferences);
        Run_SetFrameCallback(Rollback_FrameCallback);
    }
    // A sync test registers every player and single player only one. With 3 players, i runs 0, 1,
    // 2 and the registered numbers are 1, 2, 3. Index 0 has type 0 and the others type 1.
    const int32_t registered = syncTest ? players : 1;
    for (int32_t i = 0; i < registered; ++i) {
        Rollback_CreatePlayerInfo(i, i != 0);
        int32_t handle = -1;
        r.session->RegisterPlayer({i != 0 ? 1 : 0, i + 1}, &handle);
        // Without stored preferences there is nothing to send, but the player is already
        // registered by this point.
        if (!r.localPreferences.set) continue;
        const auto size = static_cast<int32_t>(r.localPreferences.size);
        // In a sync test each index gets the same local preferences, so every simulated player has
        // some to read.
        const int32_t result = syncTest ? r.session->SetPlayerPreferences(r.localPreferences.bytes, size, i)
                                        : r.session->SetLocalPreferences(r.localPreferences.bytes, size);
        if (result != ROLLBACK_OK) Error_Report("rollback_create_game failed to set the default player preferences.");
    }
}

void F_RollbackCreateGame(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Runs before the arguments are checked, so created is already set when a bad count or a
    // multiplayer request returns early.
    ModeOn();
    // Only a warning: creation goes on.
    if (self && !self->HasFlag(INSTANCE_FLAG_MANAGED))
        DebugConsole->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    // Comes before the session is made, so the portal hosts are already in place.
    TakeHostArguments();
    const int32_t players = Arg_GetInt32(argc, args, 0);
    if (players < 1 || players > 4)
        Error_Report("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
    // A negative count cannot size the input records: nothing more is made.
    if (players < 0) return;
    // The second argument is optional and defaults to a sync test. rollback_create_game(2) runs
    // two players in a sync test, rollback_create_game(1, false) is single player, and
    // rollback_create_game(2, false) is refused below.
    const bool syncTest = argc < 2 || IsTrue(args[1]);
    if (!syncTest && players != 1) {
        Error_Report("Multiplayer rollback is only supported in the nimbrel target.");
        return;
    }
    // Must precede StartSession, which passes the input size to the session.
    Rollback_DefaultInput();
    DebugConsole->Output(syncTest ? "Starting in local synctest mode, all events will fire twice.\n" : "Starting in single player mode.\n");
    StartSession(syncTest, players);
    (void)result;
}

void F_RollbackJoinGame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The mode is entered although no session is made, so the configuration built-ins refuse after
    // a join too. The script gets false.
    ModeOn();
    DebugConsole->Output("Warning: You can only join multiplayer games in the nimbrel target.\n");
    SetBool(result, false);
}

void F_RollbackStartGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Does nothing before creation or once the game runs. The running flag itself is set by
    // HandleEvent when the session reports SESSION_RUNNING.
    if (R().session && !R().running) R().session->StartGame();
}

void F_RollbackLeaveGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ModeOff();
    // The session is not destroyed here, because a script may call this from inside a frame that
    // the session is still running. Rollback_AdvanceFrame stops when it sees ended, and the next
    // frame callback performs the reset.
    R().ended = true;
    R().running = false;
}

void F_RollbackUseManualStart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!RefusedAfterCreation("rollback_use_manual_start")) R().manualStart = true;
}

void F_RollbackUseLateJoin(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!RefusedAfterCreation("rollback_use_late_join")) R().lateJoinAllowed = true;
}

void F_RollbackUseRandomInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Allowed at any time: the value is stored for a later StartSession and passed at once to a
    // live session.
    R().randomInput = Arg_GetBool(argc, args, 0);
    if (R().session) R().session->SetRandomInput(R().randomInput);
}

void F_RollbackUsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_use_player_prefs")) return;
    // Set even without an argument, so a script can turn preferences on first and supply them
    // later through rollback_set_player_prefs.
    R().usePreferences = true;
    if (argc > 0 && !Rollback_EncodePreferences(&args[0], &R().localPreferences))
        Error_Report("rollback_use_player_prefs: the preferences do not fit in %d bytes.", kRollbackPrefsBytes);
}

void F_RollbackSetPlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RollbackState& r = R();
    if (!r.usePreferences) Error_Report("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    // Preferences are fixed once the game runs.
    if (r.running) {
        Error_Report("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    // Encoding goes into a local first, so a failure leaves the stored preferences as they were.
    RollbackPreferences encoded;
    if (argc < 1 || !Rollback_EncodePreferences(&args[0], &encoded)) {
        Error_Report("rollback_set_player_prefs failed to set the preferences.");
        return;
    }
    // A networked session can take preferences only once the player number is known. Until then,
    // or with no session, they are stored; StartSession or the SESSION_PLAYER_NUMBER case sends
    // them later.
    if (r.session && (r.sessionKind != ROLLBACK_KIND_NETWORKED || r.playerNumberAssigned)) {
        if (r.session->SetLocalPreferences(encoded.bytes, static_cast<int32_t>(encoded.size)) != ROLLBACK_OK)
            Error_Report("rollback_set_player_prefs failed to set the preferences.");
    } else {
        r.localPreferences = encoded;
    }
}

void F_RollbackGetPlayerPrefs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RollbackState& r = R();
    if (!r.usePreferences) Error_Report("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    // Without an argument the local player is meant.
    const int32_t player = argc > 0 ? Arg_GetInt32(argc, args, 0) : r.localPlayer;
    RValue_Destroy(&result);
    // Before the number arrives, the local player's own preferences exist only in
    // localPreferences, so they are read from there.
    if (r.sessionKind == ROLLBACK_KIND_NETWORKED && !r.playerNumberAssigned && player == r.localPlayer && r.localPreferences.set) {
        Rollback_DecodePreferences(r.localPreferences, &result);
        return;
    }
    // This map is filled by the SESSION_PREFERENCES event. A player with no entry yields
    // undefined.
    auto it = r.playerPreferences.find(player);
    if (it != r.playerPreferences.end()) Rollback_DecodePreferences(it->second, &result);
    else result.kind = KIND_UNDEFINED;
}

void F_RollbackDefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t object = Arg_GetInt32(argc, args, 0);
    // Repeating the definition with the same object is accepted after creation, so code that runs
    // again does not raise the error.
    if (R().created && object != R().playerObject) {
        Error_Report("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    // The layer is optional. Anything but a string leaves the earlier layer in place.
    if (argc > 1 && RValue_GetKind(&args[1]) == KIND_STRING) R().playerLayer = RValue_GetCString(&args[1]);
    R().playerObject = object;
}

void F_RollbackDefineInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_input")) return;
    // Anything but a struct or object is ignored without an error.
    if (argc > 0 && RValue_GetKind(&args[0]) == KIND_OBJECT && args[0].obj) Rollback_DefineInput(args[0].obj);
}

void F_RollbackDefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_mock_input")) return;
    if (argc > 1 && RValue_GetKind(&args[1]) == KIND_OBJECT && args[1].obj)
        Rollback_DefineMockInput(Arg_GetInt32(argc, args, 0), args[1].obj);
}

void F_RollbackDefineInputFrameDelay(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Not refused after creation: the value is kept and a live session gets it at once.
    // HandleEvent applies the stored value again when the player number is assigned.
    R().inputDelay = Arg_GetInt32(argc, args, 0);
    if (R().session) R().session->SetInputDelay(R().inputDelay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Follows the same store-and-forward pattern as the input delay.
    R().extraLatency = Arg_GetInt32(argc, args, 0);
    if (R().session) R().session->SetExtraLatency(R().extraLatency);
}

// The player an input or info built-in reads: the argument, else the caller's "player_id".
bool PlayerOf(CInstance* self, int argc, RValue* args, const char* name, int32_t* player)
{
    // False means the caller must return without touching its result. That happens only while the
    // game is not running.
    if (!R().running) {
        Error_Report("Do not read player %s before the game has started. Call to rollback_get_%s().", name, name);
        return false;
    }
    if (argc > 0) {
        *player = Arg_GetInt32(argc, args, 0);
        return true;
    }
    // With no argument and no usable player_id, the error is reported and player 0 is used, so the
    // caller still produces a value.
    const RValue* id = self ? self->FindMemberByName("player_id") : nullptr;
    if (!id || RValue_GetKind(id) == KIND_UNSET) {
        Error_Report("Could not find player_id on this instance, you need to pass it in to rollback_get_%s().", name);
        *player = 0;
        return true;
    }
    *player = Arg_GetInt32(1, id, 0);
    return true;
}

void F_RollbackGetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    int32_t player = 0;
    if (!PlayerOf(self, argc, args, "input", &player)) return;
    RValue_Destroy(&result);
    // The flag tells the decoder whether this is a sync test.
    Rollback_DecodeInput(player, R().sessionKind == ROLLBACK_KIND_SYNC_TEST, &result);
}

void F_RollbackGetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    int32_t player = 0;
    if (!PlayerOf(self, argc, args, "info", &player)) return;
    RValue_Destroy(&result);
    Rollback_PlayerInfoStruct(player, &result);
}

void F_RollbackChat(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (R().sessionKind == ROLLBACK_KIND_NETWORKED && !R().playerNumberAssigned)
        Error_Report("Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info event.");
}

void F_RollbackDisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Called without an argument, it turns the display on.
    R().displayEvents = argc > 0 ? Arg_GetBool(argc, args, 0) : true;
}

void F_RollbackSyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Without a session the answer is false. Rollback_AdvanceFrame makes the same call with true
    // before a room change.
    SetBool(result, R().session && R().session->SyncOnFrame(false) == ROLLBACK_OK);
}

}  // namespace

void Rollback_RegisterFunctions()
{
    // One row ties a script name to its routine. The routines are local to this source, so a new
    // built-in stays unreachable from scripts until it has a row here.
    struct Row {
        const char* name;
        BuiltinRoutine routine;
        int32_t args;
    };
    static const Row kRows[] = {
        {"rollback_create_game", F_RollbackCreateGame, 1},
        {"rollback_join_game", F_RollbackJoinGame, 1},
        {"rollback_start_game", F_RollbackStartGame, 1},
        {"rollback_leave_game", F_RollbackLeaveGame, 1},
        {"rollback_use_manual_start", F_RollbackUseManualStart, 0},
        {"rollback_use_late_join", F_RollbackUseLateJoin, 0},
        {"rollback_use_random_input", F_RollbackUseRandomInput, 1},
        {"rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1},
        {"rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1},
        {"rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1},
        {"rollback_define_player", F_RollbackDefinePlayer, 1},
        {"rollback_define_input", F_RollbackDefineInput, 1},
        {"rollback_define_mock_input", F_RollbackDefineMockInput, 1},
        {"rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1},
        {"rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1},
        {"rollback_get_input", F_RollbackGetInput, 1},
        {"rollback_get_info", F_RollbackGetInfo, 1},
        {"rollback_chat", F_RollbackChat, 2},
        {"rollback_display_events", F_RollbackDisplayEvents, 1},
        {"rollback_sync_on_frame", F_RollbackSyncOnFrame, 1},
    };
    for (const Row& row : kRows) Code_Function_Add(row.name, row.routine, row.args, false);
}
