#pragma once
// The GUI layer's size settings and the application surface's switches, as the scripts set them
// and the drawing stage reads them; and the letterbox rectangle the application surface takes in
// the window.
//
// The application surface itself (its creation, size and drawing) belongs to the surfaces code:
// AppSurfaceSwitches::id stays kNoAppSurface until that code makes one and records its id and size
// here. Main thread only.
#include <cstdint>

#include "core/matrix.h"

constexpr int32_t kNoAppSurface = static_cast<int32_t>(0xFEEEDEADu);
constexpr float kGuiOffsetUnset = 2147483648.0f;

struct GuiSizeSettings {
    int32_t width = -1;  // -1 follows the window or the application surface
    int32_t height = -1;
    float xOffset = kGuiOffsetUnset;
    float yOffset = kGuiOffsetUnset;
    float xScale = 1.0f;
    float yScale = 1.0f;
    bool maximise = false;
};

struct AppSurfaceSwitches {
    bool enabled = true;     // the room is drawn into the application surface
    bool autoDraw = true;    // the drawing stage copies it to the window by itself
    bool keepAspect = true;  // letterboxed to its aspect ratio
    int32_t id = kNoAppSurface;
    int32_t width = 0, height = 0;          // its current size
    int32_t drawWidth = 0, drawHeight = 0;  // the size the drawing stage reads
};

struct GuiState {
    GuiSizeSettings gui;
    AppSurfaceSwitches appSurface;
    bool inGuiEvents = false;    // the Draw GUI events run now
    bool transformDirty = true;  // the window-to-GUI transform waits for a rebuild
    Matrix4 windowToGui = Matrix4::Identity();
};
extern GuiState g_Gui;
void Gui_Reset();

// The application surface's rectangle in a window of that size: the whole window when the surface
// is off, missing or free to stretch; else letterboxed to its aspect ratio and centred, offsets
// truncated.
struct GuiRect {
    int32_t left, top, right, bottom;
};
GuiRect Gui_AppSurfaceRect(int32_t windowWidth, int32_t windowHeight);
// The GUI width and height as display_get_gui_width and _height give them for a window of that size.
int32_t Gui_Width(int32_t windowWidth);
int32_t Gui_Height(int32_t windowHeight);
// Builds the window-to-GUI transform for a window of that size: the letterbox offsets removed,
// then the window scaled onto the GUI size, then the offsets added when set. A window point (x, y)
// maps to (x m0 + y m4 + m12, x m1 + y m5 + m13).
void Gui_RebuildTransform(int32_t windowWidth, int32_t windowHeight);
