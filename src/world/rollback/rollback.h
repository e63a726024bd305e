#pragma once
// The rollback layer's world side: the runner-wide record of a rollback game (session, players,
// settings, events), the game-state format that saves and loads the managed instances of the
// current room, the encoding of single values that the player preferences use, the comparison of
// two states, and the input module (definitions, encoding, decoding, player objects).
//
// The session (net/rollback_session.h) owns the backend; the frame body and the built-ins live in
// the shell.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "script/random.h"

class CInstance;
class QZObjectBase;
class RollbackSession;

// ---- the runner-wide record ----------------------------------------------------------------------
enum RollbackSessionKind : int32_t {
    ROLLBACK_KIND_SINGLE = 0,
    ROLLBACK_KIND_SYNC_TEST = 1,
    ROLLBACK_KIND_NETWORKED = 2,
    ROLLBACK_KIND_NONE = 3,
};

constexpr int kRollbackPrefsBytes = 800;

struct RollbackPreferences {
    uint32_t size = 0;
    bool set = false;
    uint8_t bytes[kRollbackPrefsBytes] = {};
};

struct RollbackPlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;
    bool guest = false;
    std::string userId;
};

struct InputDefinition {
    std::string label;
    int32_t code = 0;
};

// The input module: definitions, sizes and the per-player bytes of the current frame.
struct RollbackInputs {
    std::vector<InputDefinition> definitions;
    int32_t inputSize = 0;  // bytes per player
    int32_t players = 0;
    std::vector<uint8_t> local;                  // the local input scratch
    std::vector<std::vector<uint8_t>> current;   // per player: this frame's bytes
    std::vector<std::vector<uint8_t>> previous;  // per player: the frame before
    std::vector<uint8_t> synced;                 // players x input size, as gathered
    std::vector<uint8_t> lastSynced;             // the synced bytes of the frame before
    std::map<int32_t, std::vector<InputDefinition>> mock;
};

inline RValue UndefinedValue()
{
    RValue v{};
    v.kind = KIND_UNDEFINED;
    return v;
}

struct RollbackState {
    int32_t sessionKind = ROLLBACK_KIND_NONE;
    int32_t playerCount = 0;
    int32_t localPlayer = -1;
    bool playersPending = false;
    bool startEventPosted = false;
    bool created = false;
    bool ended = false;
    bool playerNumberAssigned = false;
    bool running = false;
    bool lateJoin = false;
    int64_t currentFrame = 0;
    int64_t eventId = 0;
    RValue eventParam = UndefinedValue();  // a struct (rooted) or undefined
    // Settings of the built-ins; they survive a reset.
    bool displayEvents = true;
    bool randomInput = true;
    bool manualStart = false;
    bool lateJoinAllowed = false;
    bool usePreferences = false;
    int32_t inputDelay = 0;
    int32_t extraLatency = 0;
    int32_t playerObject = -1;
    std::string playerLayer;
    uint32_t randomSeed = 0;
    RollbackPreferences localPreferences;
    std::map<int32_t, int32_t> playerInstances;  // player id -> instance id (-1: none yet)
    std::map<int32_t, RollbackPlayerInfo> playerInfo;
    std::map<int32_t, RollbackPreferences> playerPreferences;
    RandomState random{};  // the simulation's generator, swapped in while it runs
    int64_t waitUntil = 0;
    std::unique_ptr<RollbackSession> session;
    RollbackInputs inputs;
    // The statistics of the last saved state.
    int32_t lastInstanceBytes = 0;
    int32_t lastInstanceCount = 0;
};
extern RollbackState g_Rollback;

// Back to a process start's record (tests, a world reset); destroys the session.
void Rollback_ResetAll();
// The event parameter becomes the value (a struct is rooted while it is the parameter).
void Rollback_SetEventParam(const RValue* value);

// ---- game state ------------------------------------------------------------------------------------
// The whole state: frame, room, the managed instances, the last synced input bytes, the random
// generator. The instance-id list (count, then ids) goes beside it. False when writing failed.
bool Rollback_SaveState(std::vector<uint8_t>* bytes, std::vector<int32_t>* idList);
// Loads a state written by Rollback_SaveState; idList may be null (then the state's room is entered
// and its managed instances replaced). False when an instance record could not be read.
bool Rollback_LoadState(const uint8_t* bytes, int32_t size, const int32_t* idList, int32_t idCount);
// Prints the summary of a state on the debug console.
void Rollback_StateSummary(const uint8_t* bytes, int32_t size);
// Warns on the debug console about references from persistent managed instances to instances that
// no state can hold.
void Rollback_CheckReferences();
// Prints where two states differ on the debug console.
void Rollback_DiffStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize);

// ---- preferences -----------------------------------------------------------------------------------
// Encodes one value into the record; false (record untouched) when the encoding does not fit in
// 800 bytes or cannot be written.
bool Rollback_EncodePreferences(const RValue* value, RollbackPreferences* out);
// Decodes the record's value into out (raw storage); undefined when the record is not set.
void Rollback_DecodePreferences(const RollbackPreferences& prefs, RValue* out);
bool Rollback_DecodeValueBytes(const uint8_t* bytes, int32_t size, RValue* out);

// ---- inputs and players ------------------------------------------------------------------------------
constexpr int kRollbackMaxInputBytes = 30;
void Rollback_DefineInput(QZObjectBase* definition);
void Rollback_DefaultInput();
void Rollback_DefineMockInput(int32_t player, QZObjectBase* definition);
void Rollback_SizeInputs(int32_t players);
// Packs the local devices by the definition; returns the scratch.
const std::vector<uint8_t>& Rollback_EncodeLocalInput();
void Rollback_ShiftInputs();
// A new struct of the player's named inputs into out (raw storage).
void Rollback_DecodeInput(int32_t player, bool syncTest, RValue* out);
void Rollback_ResetInputs();
// Makes (or makes again) the player's info record with a placeholder avatar sprite.
void Rollback_CreatePlayerInfo(int32_t player, bool guest);
// Forgets every info record, deleting the avatar sprites they made.
void Rollback_ClearPlayerInfo();
// The player has an info record whose avatar sprite exists and is more than one pixel.
bool Rollback_AvatarReady(int32_t player);
void Rollback_CreatePlayerObjects();
void Rollback_SetPlayerStatus(int32_t player, const char* text);
void Rollback_PlayerInfoStruct(int32_t player, RValue* out);
