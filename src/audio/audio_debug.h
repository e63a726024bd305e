#pragma once
// The audio debug displays drawn over the game by the runner's debug overlay: the AL source table
// (overlay flag 0x10: audio_debug, "-audiodebug") and the sync-group view (flag 0x20:
// audio_sync_group_debug). The overlay belongs to a layer beside this one, so the layer that owns
// both installs the drawing calls and the flag setter here, and calls the displays each frame.
//
// Main thread only.
#include <cstdint>

// The overlay's drawing calls in the overlay's pixels (y downwards). Texts are printf formats.
struct AudioDebugCanvas {
    // Text with a one-pixel outline; its width.
    int32_t (*drawText)(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) = nullptr;
    void (*fillRect)(float x, float y, float width, float height, uint32_t colour) = nullptr;
    // The width of at most `length` characters.
    int32_t (*textWidth)(const char* text, int32_t length) = nullptr;
    int32_t lineHeight = 14;
};

constexpr int32_t AUDIO_DEBUG_SOURCES = 0x10;
constexpr int32_t AUDIO_DEBUG_SYNC_GROUP = 0x20;

// Installed by the overlay's owner: replaces bits 0x10 and 0x20 of the overlay's flags.
using AudioDebugFlagSetter = void (*)(int32_t flags);
void AudioDebug_SetFlagSetter(AudioDebugFlagSetter setter);

// The AL source table: a row per source not in AL_INITIAL, with its queue drawn as boxes.
void AudioDebug_Draw(const AudioDebugCanvas& canvas);
// What the overlay's flags ask for: the source table for 0x10, the sync-group view for 0x20.
void AudioDebug_DrawDisplays(const AudioDebugCanvas& canvas, int32_t overlayFlags);
