#pragma once
// The rollback core: the backends that decide which frame is simulated next and gather every
// player's input for it, the frame keeper `Sync` with its ring of saved frames, the per-player input
// record, the state checksum, the log switched by environment variables and the assertion.
//
// A backend never touches the game: saving, loading, simulating, logging, comparing and event
// delivery go through the `SessionListener` the runner implements.
#include <cstdint>
#include <memory>
#include <vector>

// ---- result codes -------------------------------------------------------------------------------
enum RollbackResult : int32_t {
    ROLLBACK_OK = 0,
    ROLLBACK_NO_BACKEND = 1,
    ROLLBACK_INVALID_PLAYER = 3,
    ROLLBACK_UNSUPPORTED = 5,
    ROLLBACK_NOT_RUNNING = 6,
    ROLLBACK_INVALID_STATE = 11,
    ROLLBACK_PREFS_TOO_LARGE = 14,
};

// ---- input record -------------------------------------------------------------------------------
constexpr int GAMEINPUT_MAX_BYTES = 15;
constexpr int GAMEINPUT_MAX_PLAYERS = 2;
constexpr int kGameInputBits = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;  // 30 bytes per record

struct GameInput {
    int32_t frame = -1;
    int32_t size = 0;
    uint8_t bits[kGameInputBits] = {};
    // Frame -1, the size, all bytes cleared, then the given bytes (size of them) copied. A size of 0
    // or above 30 is an assertion.
    void Init(int32_t newSize, const uint8_t* bytes = nullptr);
};

// ---- session events ------------------------------------------------------------------------------
constexpr int kSessionPayloadBytes = 800;
constexpr int kChatMaxBytes = 128;

enum SessionEventCode : int32_t {
    SESSION_CONNECTED = 1000,
    SESSION_SYNCHRONIZING = 1001,
    SESSION_SYNCHRONIZED = 1002,
    SESSION_RUNNING = 1003,
    SESSION_DISCONNECTED = 1004,
    SESSION_TIMING = 1005,
    SESSION_INTERRUPTED = 1006,
    SESSION_RESUMED = 1007,
    SESSION_GAME_FULL = 1008,
    SESSION_PLAYER_NUMBER = 1009,
    SESSION_CLIENT_VERSION = 1010,
    SESSION_PROTOCOL_VERSION = 1011,
    SESSION_GAME_ENDED = 1012,
    SESSION_CHAT = 1013,
    SESSION_PREFERENCES = 1014,
    SESSION_LATENCY = 1015,
    SESSION_PLAYER_JOINED = 1016,
};

// 816 bytes: the code, then three ints or, from byte 12, a payload of up to 800 bytes.
struct SessionEvent {
    int32_t code = 0;
    int32_t first = 0;   // byte 4: player, or the sender of a chat message
    int32_t second = 0;  // byte 8: count, recipient, size or player count
    union {
        int32_t third;  // byte 12
        uint8_t payload[kSessionPayloadBytes];
    };
    uint8_t pad[4] = {};
    SessionEvent() : payload{} {}
};
static_assert(sizeof(SessionEvent) == 816, "a session event is 816 bytes");

// What a backend needs of the runner.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // Fills the state bytes and the instance-id list (both from AllocState). False on failure.
    virtual bool SaveState(uint8_t** bytes, int32_t* size, uint8_t** idList, int32_t* idListSize) = 0;
    virtual bool LoadState(const uint8_t* bytes, int32_t size, const uint8_t* idList, int32_t idListSize) = 0;
    virtual bool LogState(const char* name, const uint8_t* bytes, int32_t size) = 0;
    virtual bool CompareStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize) = 0;
    virtual uint8_t* AllocState(int32_t size) = 0;
    virtual void FreeState(uint8_t* bytes) = 0;
    virtual bool SimulateFrame() = 0;
    virtual bool HandleEvent(const SessionEvent& event) = 0;
};

// ---- frame keeper ----------------------------------------------------------------------------------
constexpr int kSyncRingFrames = 22;

struct FrameSnapshot {
    uint8_t* state = nullptr;
    int32_t stateSize = 0;
    uint8_t* idList = nullptr;
    int32_t idListSize = 0;
    int32_t frame = -1;
    uint32_t checksum = 0;
};

class Sync {
public:
    Sync() = default;
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;
    ~Sync();
    void Init(SessionListener* listener, int32_t predictionWindow, int32_t players, int32_t inputSize);
    void SaveFrame();
    void RestoreFrame(int32_t frame);
    void NextFrame();
    FrameSnapshot& LastSaved() { return ring_[static_cast<size_t>(lastSaved_) % kSyncRingFrames]; }
    FrameSnapshot& Entry(int32_t frame) { return ring_[static_cast<size_t>(frame) % kSyncRingFrames]; }
    int32_t FrameCount() const { return frameCount_; }
    int32_t LastSavedFrame() const { return lastSaved_; }

private:
    void FreeEntry(FrameSnapshot& entry);

    SessionListener* listener_ = nullptr;
    int32_t predictionWindow_ = 0;
    int32_t players_ = 0;
    int32_t inputSize_ = 0;
    int32_t frameCount_ = 0;
    int32_t lastSaved_ = -1;
    FrameSnapshot ring_[kSyncRingFrames];
};

// ---- backends ------------------------------------------------------------------------------------
struct PlayerDescriptor {
    int32_t type = 0;    // 0 the local player, 1 the others of a sync test
    int32_t number = 1;  // counted from 1
};

// What a backend can tell of its link to one player: the local backends have no link and answer
// zeros.
struct LinkFigures {
    int32_t pingMs = 0;
    int32_t sendQueue = 0;
    int32_t framesAhead = 0;
};

// The statistics area handed to PollTail: what the last saved state held.
struct SessionStatistics {
    int32_t instanceBytes = 0;
    int32_t instanceCount = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int32_t Poll() { return ROLLBACK_OK; }
    virtual int32_t RegisterPlayer(const PlayerDescriptor& player, int32_t* handle) = 0;
    virtual int32_t SubmitLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
    virtual int32_t GatherInputs(uint8_t* buffer, int32_t size, int32_t* disconnectFlags) = 0;
    virtual int32_t CompleteFrame() { return ROLLBACK_OK; }
    // Slots no caller of this program uses; they keep the table's shape for a networked backend.
    // Dropping a player: the local backends have no remote player to drop.
    virtual int32_t DropPlayer(int32_t) { return ROLLBACK_OK; }
    // The link figures of a player; zeros from the local backends.
    virtual int32_t GetLinkFigures(int32_t, LinkFigures* out)
    {
        if (out) *out = LinkFigures{};
        return ROLLBACK_OK;
    }
    virtual int32_t SetInputDelay(int32_t) { return ROLLBACK_UNSUPPORTED; }
    // How long a silent peer is waited for, and after how much silence the wait is announced.
    virtual int32_t SetSilenceTimeout(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetSilenceNotice(int32_t) { return ROLLBACK_UNSUPPORTED; }
    // Adds an onlooker who receives inputs but sends none.
    virtual int32_t AddOnlooker() { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetRandomInput(bool) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SyncOnFrame(bool) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t StartGame() { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SendChat(const char*, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetPlayerPreferences(const uint8_t*, int32_t, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetLocalPreferences(const uint8_t*, int32_t) { return ROLLBACK_UNSUPPORTED; }
    // Lets a player who joined late catch up from a confirmed frame.
    virtual int32_t RequestCatchUp(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t SetExtraLatency(int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void PollTail(SessionStatistics*) {}
};

// What both backends share: the start condition, the running and preferences flags, chat and the
// preferences events.
class LocalBackend : public Backend {
public:
    LocalBackend(SessionListener* listener, bool manualStart, bool usePreferences)
        : listener_(listener), manualStart_(manualStart), usePreferences_(usePreferences)
    {
    }
    int32_t Poll() override;
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t recipient) override;
    int32_t SetLocalPreferences(const uint8_t* bytes, int32_t size) override { return SetPreferences(bytes, size, 0); }
    bool Running() const { return running_; }

protected:
    int32_t SetPreferences(const uint8_t* bytes, int32_t size, int32_t player);

    SessionListener* listener_;
    bool running_ = false;
    bool manualStart_;
    bool usePreferences_;
    bool preferencesSet_ = false;
    bool started_ = false;
};

class SinglePlayerBackend final : public LocalBackend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePreferences);
    int32_t RegisterPlayer(const PlayerDescriptor& player, int32_t* handle) override;
    int32_t SubmitLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t GatherInputs(uint8_t* buffer, int32_t size, int32_t* disconnectFlags) override;
    int32_t CompleteFrame() override;
    int32_t SyncOnFrame(bool) override { return ROLLBACK_OK; }
    int32_t GetConfirmedFrame() override { return frame_; }

private:
    int32_t frame_ = -1;
    GameInput input_;
};

class SyncTestBackend final : public LocalBackend {
public:
    SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usePreferences);
    ~SyncTestBackend() override;
    int32_t RegisterPlayer(const PlayerDescriptor& player, int32_t* handle) override;
    int32_t SubmitLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t GatherInputs(uint8_t* buffer, int32_t size, int32_t* disconnectFlags) override;
    int32_t CompleteFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(bool) override;
    int32_t SetPlayerPreferences(const uint8_t* bytes, int32_t size, int32_t player) override
    {
        return SetPreferences(bytes, size, player);
    }
    int32_t GetConfirmedFrame() override;
    Sync& FrameKeeper() { return sync_; }

private:
    Sync sync_;
    int32_t players_;
    int32_t inputSize_;
    int32_t lastVerified_ = 0;
    int32_t syncOnFrame_ = -1;
    bool rollingBack_ = false;
    bool randomInput_ = true;
    std::vector<GameInput> current_;
    std::vector<GameInput> last_;
    // The check record: one frame's number, checksum, state copy and inputs.
    int32_t checkFrame_ = -1;
    uint32_t checkChecksum_ = 0;
    std::vector<uint8_t> checkState_;
    std::vector<GameInput> checkInputs_;
};

// ---- support ---------------------------------------------------------------------------------------
uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t length);
// An environment switch: false when absent or empty; true for a non-zero decimal integer or "true"
// in any letter case.
bool Rollback_EnvFlag(const char* name);
// The timestamped log, on when "ggpo_log" is set (to "log-<pid>.log" when "ggpo_log_file" is set,
// else to standard output).
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the failed expression, shows it (standard error; a message box when a window exists) and
// ends the process with exit code 1.
[[noreturn]] void Rollback_Assert(const char* expression, const char* source, int line);
#define ROLLBACK_ASSERT(expr) \
    do { \
        if (!(expr)) Rollback_Assert(#expr, __FILE__, __LINE__); \
    } while (0)
