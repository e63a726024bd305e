// The input state the shell's device and virtual-key built-ins read and set (least form).
#include "input/input_seam.h"

#include "core/console.h"
#include "input/io.h"

namespace {

struct InputSeamState {
    VirtualKey keys[kVirtualKeySlots];
    bool recording = false;
    bool playingBack = false;
    bool playbackLoaded = false;
    int32_t recordFlags = 0;
};
InputSeamState g_InputSeam;

}  // namespace

VirtualKey* VirtualKey_FindFree()
{
    for (int i = 0; i < kVirtualKeySlots; ++i)
        if (g_InputSeam.keys[i].flags == 0) {
            g_InputSeam.keys[i].index = static_cast<uint16_t>(i);
            return &g_InputSeam.keys[i];
        }
    return nullptr;
}

VirtualKey* VirtualKey_Get(int32_t index) { return index >= 0 && index < kVirtualKeySlots ? &g_InputSeam.keys[index] : nullptr; }

void VirtualKey_Delete(int32_t index)
{
    if (VirtualKey* k = VirtualKey_Get(index)) *k = VirtualKey{};
}

float IO_GetTilt(int) { return 0.0f; }
bool IO_IsKeypadOpen() { return false; }

void IO_StartRecording(int32_t flags)
{
    if (g_InputSeam.recording) {
        ErrorConsole->Output("Input recording already started\n");
        return;
    }
    g_InputSeam.recording = true;
    g_InputSeam.recordFlags = flags;
}

void IO_SaveRecording(const char* name)
{
    if (!g_InputSeam.recording) {
        ErrorConsole->Output("No input recording to save\n");
        return;
    }
    g_InputSeam.recording = false;
    ErrorConsole->Output("Input recording is not kept in this build: %s not written\n", name ? name : "");
}

bool IO_LoadInputPlayback(const char* name)
{
    ErrorConsole->Output("Input playback is not available in this build: %s not loaded\n", name ? name : "");
    g_InputSeam.playbackLoaded = false;
    return false;
}

void IO_StartPlayback() { g_InputSeam.playingBack = g_InputSeam.playbackLoaded; }

bool IO_IsRecording() { return g_InputSeam.recording; }
bool IO_IsPlayingBack() { return g_InputSeam.playingBack; }

void InputSeam_Reset() { g_InputSeam = InputSeamState{}; }
