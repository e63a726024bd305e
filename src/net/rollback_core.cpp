// The rollback core: input records, the frame keeper, the single-player and sync-test backends,
// the checksum, the log and the assertion.
#include "net/rollback_core.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/clock.h"
#include "platform/window/window.h"
#include "script/error.h"

// ---- input record -------------------------------------------------------------------------------

void GameInput::Init(int32_t newSize, const uint8_t* bytes)
{
    if (newSize == 0) Rollback_Assert("new_size", __FILE__, __LINE__);
    if (newSize > kGameInputBits) Rollback_Assert("new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS", __FILE__, __LINE__);
    frame = -1;
    size = newSize;
    std::memset(bits, 0, sizeof bits);
    // With null bytes the record keeps the given size and stays all zero.
    if (bytes && newSize > 0) std::memcpy(bits, bytes, static_cast<size_t>(newSize));
}

// ---- frame keeper ----------------------------------------------------------------------------------

Sync::~Sync()
{
    // Snapshots go back through the listener, so the listener must outlive this object. Before
    // Init there is no listener, and nothing has been saved either.
    for (FrameSnapshot& entry : ring_) FreeEntry(entry);
}

// Returns both buffers to the listener that allocated them. Clearing the pointers makes a second
// call on the same slot harmless. The slot's frame number and checksum stay until SaveFrame
// overwrites them.
void Sync::FreeEntry(FrameSnapshot& entry)
{
    if (!listener_) return;
    if (entry.state) listener_->FreeState(entry.state);
    if (entry.idList) listener_->FreeState(entry.idList);
    entry.state = nullptr;
    entry.idList = nullptr;
    entry.stateSize = 0;
    entry.idListSize = 0;
}

// Only sets the counters and the listener: no snapshot is taken, so the first SaveFrame is up to
// the caller.
void Sync::Init(SessionListener* listener, int32_t predictionWindow, int32_t players, int32_t inputSize)
{
    listener_ = listener;
    predictionWindow_ = predictionWindow;
    players_ = players;
    inputSize_ = inputSize;
    frameCount_ = 0;
}

// Frames share 22 slots by remainder: frame 25 lands in slot 3 and replaces frame 3. The slot's
// old buffers must be freed first, because SaveState overwrites the pointers to them.
void Sync::SaveFrame()
{
    FrameSnapshot& entry = Entry(frameCount_);
    FreeEntry(entry);
    entry.frame = frameCount_;
    listener_->SaveState(&entry.state, &entry.stateSize, &entry.idList, &entry.idListSize);
    entry.checksum = Rollback_Checksum(entry.state, entry.stateSize);
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", entry.frame, entry.stateSize, entry.checksum);
    lastSaved_ = frameCount_;
}

void Sync::RestoreFrame(int32_t frame)
{
    FrameSnapshot& entry = Entry(frame);
    // A slot may since have been reused by a frame 22 later, so the stored number has to match
    // before its bytes are loaded.
    if (entry.frame != frame) Rollback_Assert("state->frame == frame", __FILE__, __LINE__);
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", entry.frame, entry.stateSize, entry.checksum);
    if (!entry.state || !entry.stateSize) Rollback_Assert("state->state && state->state_size", __FILE__, __LINE__);
    listener_->LoadState(entry.state, entry.stateSize, entry.idList, entry.idListSize);
    // Moving the counter back makes the next NextFrame save frame + 1 again, over the snapshot
    // from the first pass.
    frameCount_ = frame;
    lastSaved_ = frame;
}

void Sync::NextFrame()
{
    // The counter moves first, so snapshot N holds the state before frame N is simulated, which is
    // also the result of frame N - 1.
    ++frameCount_;
    SaveFrame();
}

// ---- shared backend behaviour -------------------------------------------------------------------

int32_t LocalBackend::Poll()
{
    // With neither manual start nor preferences the first Poll starts the session; otherwise it
    // waits until StartGame has set started_. The running event goes out once, and running_ is
    // still false while the listener handles it.
    if (!running_ && ((!manualStart_ && !usePreferences_) || started_)) {
        SessionEvent event;
        event.code = SESSION_RUNNING;
        listener_->HandleEvent(event);
        running_ = true;
    }
    return ROLLBACK_OK;
}

// Only records the wish to start; the next Poll announces it. When preferences are in use, one
// successful SetPreferences for any player must come first.
int32_t LocalBackend::StartGame()
{
    if (usePreferences_ && !preferencesSet_) return ROLLBACK_INVALID_STATE;
    started_ = true;
    return ROLLBACK_OK;
}

int32_t LocalBackend::SendChat(const char* text, int32_t recipient)
{
    SessionEvent event;
    event.code = SESSION_CHAT;
    // There is no remote side: the message comes straight back as an event, with player 0 as its
    // sender.
    event.first = 0;
    event.second = recipient;
    // Like strncpy: at most 128 bytes, zero-padded, no terminator when the text fills them.
    std::strncpy(reinterpret_cast<char*>(event.payload), text ? text : "", kChatMaxBytes);
    listener_->HandleEvent(event);
    return ROLLBACK_OK;
}

int32_t LocalBackend::SetPreferences(const uint8_t* bytes, int32_t size, int32_t player)
{
    // Preferences are accepted only before the session runs, and 800 bytes is the largest size
    // that fits the event payload.
    if (!usePreferences_ || running_) return ROLLBACK_INVALID_STATE;
    if (size > kSessionPayloadBytes) return ROLLBACK_PREFS_TOO_LARGE;
    SessionEvent event;
    event.code = SESSION_PREFERENCES;
    event.first = player;
    event.second = size;
    if (bytes && size > 0) std::memcpy(event.payload, bytes, static_cast<size_t>(size));
    listener_->HandleEvent(event);
    preferencesSet_ = true;
    return ROLLBACK_OK;
}

// ---- single player --------------------------------------------------------------------------------

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePreferences)
    : LocalBackend(listener, manualStart, usePreferences)
{
}

int32_t SinglePlayerBackend::RegisterPlayer(const PlayerDescriptor& player, int32_t* handle)
{
    // The single player is number 1 and gets handle 0.
    if (player.number != 1) return ROLLBACK_INVALID_PLAYER;
    *handle = 0;
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::SubmitLocalInput(int32_t, const uint8_t* bytes, int32_t size)
{
    if (!running_) return ROLLBACK_NOT_RUNNING;
    const int32_t n = std::clamp(size, 0, kGameInputBits);
    // Inputs are merged with OR until CompleteFrame clears them: submitting 0x01 and then 0x04 for
    // the same byte yields 0x05.
    for (int32_t i = 0; i < n; ++i) input_.bits[i] |= bytes[i];
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::GatherInputs(uint8_t* buffer, int32_t size, int32_t* disconnectFlags)
{
    // Reading does not clear the input, so repeated calls within a frame give the same bytes. At
    // most 30 bytes are written, whatever the buffer size.
    std::memcpy(buffer, input_.bits, static_cast<size_t>(std::clamp(size, 0, kGameInputBits)));
    if (disconnectFlags) *disconnectFlags = 0;
    return ROLLBACK_OK;
}

int32_t SinglePlayerBackend::CompleteFrame()
{
    // The count starts at -1, so the first completed frame is confirmed as frame 0.
    ++frame_;
    std::memset(input_.bits, 0, sizeof input_.bits);
    return ROLLBACK_OK;
}

// ---- sync test ------------------------------------------------------------------------------------

SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                 bool usePreferences)
    : LocalBackend(listener, manualStart, usePreferences), players_(std::max(players, 0)), inputSize_(inputSize)
{
    sync_.Init(listener, 8, 0, 0);
    // Both lists hold one record per player, indexed by handle. A negative player count was raised
    // to 0 above, so the size cast cannot turn it into a huge number.
    current_.resize(static_cast<size_t>(players_));
    last_.resize(static_cast<size_t>(players_));
}

SyncTestBackend::~SyncTestBackend() = default;

int32_t SyncTestBackend::RegisterPlayer(const PlayerDescriptor& player, int32_t* handle)
{
    // Numbers count from 1 and handles from 0: player 2 gets handle 1.
    if (player.number < 1 || player.number > players_) return ROLLBACK_INVALID_PLAYER;
    *handle = player.number - 1;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SubmitLocalInput(int32_t handle, const uint8_t* bytes, int32_t size)
{
    if (!running_) return ROLLBACK_NOT_RUNNING;
    if (handle < 0 || handle >= players_) return ROLLBACK_INVALID_PLAYER;
    GameInput& input = current_[static_cast<size_t>(handle)];
    const int32_t n = std::clamp(size, 0, kGameInputBits);
    for (int32_t i = 0; i < n; ++i) input.bits[i] |= bytes[i];
    return ROLLBACK_OK;
}

// Hands out the inputs for the frame about to be simulated, player after player at a stride of
// inputSize_ bytes: with 4-byte inputs, player 1 starts at byte 4. During a replay it returns the
// recorded inputs, since new or random ones would make the two results differ for no fault of the
// game.
int32_t SyncTestBackend::GatherInputs(uint8_t* buffer, int32_t, int32_t* disconnectFlags)
{
    const std::vector<GameInput>* source = &current_;
    if (rollingBack_) {
        source = &checkInputs_;
    } else {
        // NextFrame saves from frame 1 on, so frame 0 has to be stored here, before it is
        // simulated.
        if (sync_.FrameCount() == 0) sync_.SaveFrame();
        // Player 0 keeps the submitted input; the random bytes replace whatever was submitted for
        // the others.
        if (randomInput_ && players_ > 1)
            for (int32_t p = 1; p < players_; ++p)
                for (int32_t b = 0; b < inputSize_ && b < kGameInputBits; ++b)
                    current_[static_cast<size_t>(p)].bits[b] = static_cast<uint8_t>(std::rand() & 0xFF);
    }
    // CompleteFrame clears current_, so this copy is what it keeps for the replay.
    last_ = *source;
    const int32_t n = std::clamp(inputSize_, 0, kGameInputBits);
    for (int32_t i = 0; i < players_ && i < static_cast<int32_t>(last_.size()); ++i)
        std::memcpy(buffer + static_cast<size_t>(i) * static_cast<size_t>(inputSize_), last_[static_cast<size_t>(i)].bits,
                    static_cast<size_t>(n));
    if (disconnectFlags) *disconnectFlags = 0;
    return ROLLBACK_OK;
}

// Closes a simulated frame, then goes back one frame, simulates it again with the same inputs and
// compares checksums. Frame 7, for example, ends with snapshot 8 saved; snapshot 7 is restored,
// frame 7 runs again, and the new snapshot 8 must match the old one.
int32_t SyncTestBackend::CompleteFrame()
{
    const int32_t previous = sync_.FrameCount();
    sync_.NextFrame();
    for (GameInput& input : current_) std::memset(input.bits, 0, sizeof input.bits);
    // This is the nested call made while the frame is being replayed: the snapshot is saved, and
    // starting another check here would recurse without end.
    if (rollingBack_) return ROLLBACK_OK;

    const int32_t frame = sync_.FrameCount();
    FrameSnapshot& saved = sync_.LastSaved();
    checkFrame_ = frame;
    checkInputs_ = last_;
    // The state must be copied: the replay saves the same frame number into the same slot and
    // frees the buffer that saved points to.
    checkState_.assign(saved.state, saved.state + saved.stateSize);
    checkChecksum_ = saved.checksum;

    // No check around a room change.
    if (previous == syncOnFrame_ || previous == syncOnFrame_ + 1) {
        // Marking the frame verified moves the restore point past the change. After SyncOnFrame in
        // frame 40, frames 40 and 41 go unchecked and frame 42 is replayed from snapshot 42. The
        // initial -1 exempts frame 0 in the same way.
        lastVerified_ = frame;
        return ROLLBACK_OK;
    }
    if (lastVerified_ >= frame) return ROLLBACK_OK;

    sync_.RestoreFrame(lastVerified_);
    // Must be set before SimulateFrame, because GatherInputs and the nested CompleteFrame choose
    // their replay branches by it.
    rollingBack_ = true;
    listener_->SimulateFrame();

    // The replay has to advance the counter exactly once to arrive back at the recorded frame.
    if (checkFrame_ != sync_.FrameCount())
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", sync_.FrameCount(), checkFrame_);
    FrameSnapshot& again = sync_.LastSaved();
    if (again.checksum != checkChecksum_) {
        const auto size = static_cast<int32_t>(checkState_.size());
        listener_->LogState("state-original.log", checkState_.data(), size);
        listener_->LogState("state-rollback.log", again.state, again.stateSize);
        listener_->CompareStates(checkState_.data(), size, again.state, again.stateSize);
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", frame, again.checksum, checkChecksum_);
    }
    // The sync test carries on after a desync: the lines above are its whole report.
    lastVerified_ = frame;
    // The first result is not loaded again, so play goes on from the replayed state.
    rollingBack_ = false;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SetRandomInput(bool on)
{
    randomInput_ = on;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SyncOnFrame(bool)
{
    syncOnFrame_ = sync_.FrameCount();
    return ROLLBACK_OK;
}

// In normal play the frame in progress is not yet confirmed: a count of 5 gives 4. In a replay its
// inputs are already known, so 5 gives 5.
int32_t SyncTestBackend::GetConfirmedFrame() { return std::max(sync_.FrameCount() - (rollingBack_ ? 0 : 1), 0); }

// ---- checksum ---------------------------------------------------------------------------------------

uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t length)
{
    int32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    int32_t words = length / 2;
    const uint8_t* p = bytes;
    while (words > 0) {
        // Two running sums in the style of Fletcher's checksum, folded after every block of up to
        // 360 words. The bytes 01 00 give sums 0x10000 and 0x1FFFF, folded to 1 and 0x10000, and
        // the result 0x00010001. An empty input gives 0xFFFFFFFF.
        const int32_t block = std::min(words, 360);
        words -= block;
        for (int32_t i = 0; i < block; ++i, p += 2) {
            // Words are built byte by byte, low byte first, and taken as signed: FF FF adds -1,
            // not 65535.
            const auto word = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            sum1 += word;
            sum2 += sum1;
        }
        sum1 = (sum1 & 0xFFFF) + (sum1 >> 16);
        sum2 = (sum2 & 0xFFFF) + (sum2 >> 16);
    }
    // An odd last byte is added alone and unsigned, after the last fold.
    if (length & 1) {
        sum1 += bytes[length - 1];
        sum2 += sum1;
    }
    const uint32_t high = (static_cast<uint32_t>(sum2) & 0xFFFF0000u) + (static_cast<uint32_t>(sum2) << 16);
    return high | static_cast<uint32_t>((sum1 >> 16) + (sum1 & 0xFFFF));
}

// ---- log and assertion --------------------------------------------------------------------------------

bool Rollback_EnvFlag(const char* name)
{
    const char* raw = std::getenv(name);
    if (!raw || !*raw) return false;
    char text[1024];
    std::snprintf(text, sizeof text, "%s", raw);
    // atoi reads leading digits, so "2x" switches the flag on, while "yes" reads as 0 and stays
    // off.
    if (std::atoi(text) != 0) return true;
    return strcasecmp(text, "true") == 0;
}

namespace {

struct RollbackLog {
    std::once_flag once;
    bool on = false;
    bool toFile = false;
    FILE* file = nullptr;
    // -1 means that no line has been written yet; the first one sets the zero point of the
    // timestamps.
    int64_t start = -1;
};

RollbackLog& Log()
{
    static RollbackLog log;
    return log;
}

}  // namespace

void Rollback_Log(const char* format, ...)
{
    RollbackLog& log = Log();
    // The switches are read once, at the first call; later changes to the environment have no
    // effect.
    std::call_once(log.once, [&log] {
        log.on = Rollback_EnvFlag("ggpo_log");
        if (log.on) log.toFile = Rollback_EnvFlag("ggpo_log_file");
    });
    if (!log.on) return;
    // The file is opened by the first line logged. If that fails, the line goes to standard output
    // and the next call tries again.
    if (log.toFile && !log.file) {
        char name[64];
        std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
        log.file = std::fopen(name, "w");
    }
    const int64_t now = Timer_GetTime() / 1000;
    if (log.start < 0) log.start = now;
    const int64_t elapsed = now - log.start;
    FILE* out = log.file ? log.file : stdout;
    // Elapsed milliseconds are printed as seconds: 12345 becomes "12.345".
    std::fprintf(out, "%d.%03d : ", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    // Flushing each time keeps the lines before an abrupt end of the process.
    std::fflush(out);
}

void Rollback_Assert(const char* expression, const char* source, int line)
{
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, source, line, static_cast<int>(getpid()));
    // The log and standard error are written before the message box, so the report does not depend
    // on the window. The text is passed as an argument because an expression may contain a percent
    // sign.
    Rollback_Log("%s\n\n\n\n", text);
    std::fprintf(stderr, "GGPO Assertion Failed: %s\n", text);
    if (Window_Exists()) Window_ShowMessage(text);
    // A failed assertion is a failure: the process ends with exit code 1.
    Process_Exit(1);
}
