#pragma once
// The live-wallpaper link: in wallpaper mode (-wallpaper) the game runs as the desktop background
// and a host program on the same machine changes its settings over one TCP connection to the
// loopback address. The game declares its settings with wallpaper_set_config, reads them through
// the built-in variable wallpaper_config and hears of every change through the configuration event
// (Other 7, subtype 79). The settings half also works outside wallpaper mode; only sending is
// skipped there.
//
// Wire format, both ways: a 32-bit little-endian signed length n, then n bytes of UTF-8 JSON, no
// terminator. A length below 0 or above kWallpaperMaxMessage is a stream out of step: the
// connection is dropped and made again at the next ping cycle. A message split across reads is kept
// until its last byte arrives. Bodies longer than kWallpaperMaxMessage are not sent.
//
// Everything the host sends is checked: a message that is not JSON, not an object, or carries a
// value of a kind the settings cannot hold prints a line on the error console and is dropped; the
// game goes on. Main thread only; no call waits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"

class QZObjectBase;
class CInstance;

constexpr uint16_t kWallpaperPort = 38183;
constexpr int32_t kWallpaperMaxMessage = 65536;
constexpr int64_t kWallpaperPingInterval = 10000000;  // microseconds

class NetworkManager {
public:
    NetworkManager() = default;
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;
    ~NetworkManager() { Close(); }

    // Connects when there is no socket; a failure prints its line and leaves none.
    void Connect();
    // The per-frame service: every ping interval a reconnect and a ping, then the messages waiting.
    void Process();
    // Frames and writes one message: the write's result, or -1 without a socket.
    int32_t Send(const char* bytes, int32_t count);
    // Bytes from the connection: every whole message they complete is handled, a partial one is
    // kept. False (and the connection dropped, the bytes forgotten) for a length out of bounds.
    bool Receive(const char* bytes, int32_t count);
    // Handles one received message (NUL-terminated JSON text).
    void HandleMessage(const char* text);
    bool Connected() const { return socket_ >= 0; }
    void Close();

    uint16_t port = kWallpaperPort;
    int64_t lastAttempt = 0;

private:
    // Takes the whole messages out of the pending bytes; false when a length is out of bounds.
    bool HandlePending();

    int socket_ = -1;
    std::vector<char> receive_;  // the bytes of one read
    std::vector<char> pending_;  // bytes read; those from consumed_ on are not handled yet
    size_t consumed_ = 0;
    std::vector<char> message_;  // the text of one message with its NUL
    std::vector<char> send_;     // length and body of one outgoing message
};

// Start-up in wallpaper mode ("Wallpaper Network"): creates the link on that port and connects.
void NetworkManager_Start(uint16_t port = kWallpaperPort);
NetworkManager* NetworkManager_Get();

// The settings.
void Wallpaper_SendDefinition();
void Wallpaper_SendConfig();
void Wallpaper_ResetConfig();
void Wallpaper_ApplyConfigText(const char* text);
void Wallpaper_ApplyConfigUpdate(const RValue* value);
// The configuration struct (the wrapper's "value"), or null before wallpaper_set_config.
QZObjectBase* Wallpaper_GetConfig();

// wallpaper_set_config (definition array), registered by the "Multiplayer.." stage.
void F_WallpaperSetConfig(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Wallpaper_RegisterBuiltins();

// The wallpaper state held by the shell's record. Wallpaper_Reset closes the link and lets the
// settings go (Shell_ResetState calls it before the record goes back to its start values).
struct WallpaperState {
    std::unique_ptr<NetworkManager> link;  // created once in wallpaper mode
    QZObjectBase* wrapper = nullptr;       // {"type": "config", "value": configuration}, a collector root
    std::string definition;                // the definition message's body
    std::string defaults;                  // the configuration's JSON as first built
};
void Wallpaper_Reset();
