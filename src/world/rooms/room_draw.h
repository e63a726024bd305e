#pragma once
// The room's draw stage and the drawing of its layers.
//
// Room_Draw (the frame body calls it after Update unless a room change is pending) runs, in order:
// the pre-draw event (8, 76) on the window; the application surface as target 0; the views'
// update; for each visible view (or once for the whole room when views are off) the clear the room
// asks for, draw begin (8, 72), the layers with their elements and their instances' Draw events,
// draw end (8, 73); the application surface popped; post-draw (8, 77) on the window; the
// application surface drawn into the window (letterboxed: the window layer keeps its aspect ratio);
// the GUI events (8, 74), (8, 64), (8, 75) on a window-sized projection at GUI size; the cursor
// sprite. Every event pass but the pre-draw is followed by the deferred-change flush. A surface
// left set after post-draw is reported ("Unbalanced surface stack. You MUST use
// surface_reset_target() for each set.") and the rest of the stage is skipped.
//
// Layers are drawn from the greatest depth to the smallest: instances run their Draw event or have
// their sprite drawn, backgrounds tile or stretch a sprite (or fill the view), tilemaps draw the
// cells the view shows, sprites and tiles draw from their records. Games without the layer format
// have no layers: their instances draw by depth, the deepest first.
//
// Main thread only.
#include <cstdint>

#include "core/matrix.h"
#include "gfx/view_state.h"  // CullRect

class CInstance;
struct RValue;

namespace layersys {
struct CLayer;
struct CLayerBackgroundElement;
struct CLayerTilemapElement;
struct CLayerSequenceElement;
}  // namespace layersys
class CBackground;

void Room_Draw();
// One view's pass: the clear, draw begin, the layers, draw end.
void Room_DrawView(const CullRect& rect);
// The application surface (only its size is taken from `surface`) drawn at (x, y, w, h); with
// keepAspect letterboxed; with resetStates the device states are reset around it and the shader
// that was current is selected again afterwards.
void Room_DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect, bool resetStates);
// The GUI view matrix (and its inverse) with the scale and offset it applies.
struct GUIMatrices {
    Matrix4 view, inverse;
    float scaleX, scaleY, offsetX, offsetY;
};
GUIMatrices GUI_BuildViewMatrix();
// The GUI projection again (display_set_gui_size during the GUI pass; the surface stack emptied
// during it).
void View_ComputeVisibleRect();
void Room_SetGUIMatrices();
bool Room_InGUIPass();
// The cursor sprite's image index for the next draw stage (the frame body counts the frames).
void Room_SetCursorFrame(int32_t frame);
// The inverse of the GUI view matrix (mouse positions into GUI units).
const Matrix4& Room_GUIInverseMatrix();

// ---- the application surface (application_surface_enable and its family) ----
void AppSurface_Enable(bool on);
bool AppSurface_IsEnabled();
bool AppSurface_InUse();
void AppSurface_EnableDraw(bool on);
bool AppSurface_DrawEnabled();
// The surface id, or the value meaning none (0xFEEEDEAD).
int32_t AppSurface_GetId();
// surface_resize of the application surface: applied by the next draw stage.
void AppSurface_RequestResize(int32_t width, int32_t height);
// The size the surface has, or will be made with.
int32_t AppSurface_GetWidth();
int32_t AppSurface_GetHeight();
// display_set_gui_size, display_set_gui_maximise.
void Display_SetGUISize(float width, float height);
void Display_SetGUIMaximise(float xscale, float yscale, double xoffset, double yoffset);
// window_set_colour: the colour the window is cleared to.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();

// ---- layers ----
void Room_DrawLayers(const CullRect& rect);
// Draw event `subtype` (type 8) layer by layer, with each layer's scripts, shader and effect hooks
// around the events of the instances on it.
void Room_DrawEventOnLayers(const CullRect& rect, int32_t type, int32_t subtype);
// Whether that pass has anything to run: an object with the event, or layer scripts; false means
// it draws nothing.
bool Room_DrawEventRuns(int32_t subtype);
// The pre-draw form: never sets the draw depth; with `clear`, clears the target in the window
// colour just before the first instance performs the event. True when it cleared.
bool Room_DrawPreDrawOnLayers(const CullRect& rect, int32_t type, int32_t subtype, bool clear);
// A layer's begin or end script: a method value called with the camera table's instance, or a
// script index run with the layer-script instance on the layer; the event globals name the layer.
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype);
void Layer_DrawBackground(const layersys::CLayer* layer, const layersys::CLayerBackgroundElement* element);
// An instance drawn as its layer draws it: its Draw event with the drawing instance set, else its
// sprite (the simple form for plain-drawn instances).
void Instance_DrawOnLayer(CInstance* inst);
// An instance a sequence element draws: when drawn_by_sequence is set and it is visible and alive.
void Instance_DrawForSequence(CInstance* inst);
// The instance whose sprite or draw event is being drawn (null when none).
CInstance* Draw_GetDrawingInstance();
void Draw_SetDrawingInstance(CInstance* inst);
// layer_force_draw_depth: every layer draws at the depth (clamped when stored).
void Layer_ForceDrawDepth(bool force, float depth);
bool Layer_IsDepthForced();
float Layer_GetForcedDepth();

// ---- tilemaps and tiles ----
// The cells of a tilemap that the rectangle shows (with a layer: at the element's position plus the
// layer's offset and the current depth; without: at x, y and depth).
void Layer_DrawTilemap(const CullRect& rect, const layersys::CLayer* layer, const layersys::CLayerTilemapElement* element, float x, float y,
                       float depth);
// One tile word of a tileset at (x, y) (no culling).
void Tile_DrawSingle(const CullRect* rect, const CBackground* tileset, uint32_t tile, int32_t frame, float x, float y, float depth);

// ---- sequences ----
// Sequence elements draw nothing until sequences exist.
void Layer_DrawSequence(const layersys::CLayer* layer, const layersys::CLayerSequenceElement* element);
