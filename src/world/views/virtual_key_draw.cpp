// Drawing the shown virtual keys over the frame.
#include "world/views/virtual_key_draw.h"

#include "gfx/debug_overlay.h"
#include "gfx/vertex_builder.h"
#include "input/virtual_keys.h"
#include "world/views/window_mapping.h"
#include "world/rooms/world_state.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kDepth = 0.5f;

}  // namespace

void VirtualKey_Draw()
{
    // The keys are counted first because the vertices are allocated in one block: 3 shown keys
    // take 18.
    int shown = 0;
    for (int i = 0; i < kVirtualKeySlots; ++i)
        if (VirtualKey_Get(i)->flags & VIRTUAL_KEY_VISIBLE) ++shown;
    float windowWidth = 0, windowHeight = 0;
    Window_GetClientOrSurfaceSize(&windowWidth, &windowHeight);
    const DrawStageState& d = g_World.draw;
    // A GUI size of 0 or less counts as unset and the window's is used.
    const float guiWidth = d.guiWidth > 0 ? d.guiWidth : windowWidth;
    const float guiHeight = d.guiHeight > 0 ? d.guiHeight : windowHeight;
    // Also guards the divisions by the GUI size below.
    if (shown == 0 || guiWidth <= 0 || guiHeight <= 0) return;

    const WindowRect surface = Window_GetAppSurfacePosition();
    const float ox = float(surface.left), oy = float(surface.top);
    // The offset is taken off both sides. With a GUI 320 wide, a window 1280 wide and ox 160, gx
    // 80 gives 80 / 320 * 960 + 160 = 400.
    const auto sx = [&](int32_t gx) { return float(gx) / guiWidth * (windowWidth - 2 * ox) + ox; };
    const auto sy = [&](int32_t gy) { return float(gy) / guiHeight * (windowHeight - 2 * oy) + oy; };
    const auto at = [](float x, float y) { return VertexTextured{0, 0, kOpaqueWhite, x, y, kDepth}; };
    DebugOverlay_BeginDraw();
    // If no vertices are given, nothing is written, but DebugOverlay_EndDraw still closes what
    // BeginDraw opened.
    if (auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_FORMAT_TEXTURED, 6 * shown))) {
        for (int i = 0; i < kVirtualKeySlots; ++i) {
            const VirtualKey& k = *VirtualKey_Get(i);
            // This must be the same test as in the count above, since the block holds exactly 6
            // vertices for each key counted.
            if (!(k.flags & VIRTUAL_KEY_VISIBLE)) continue;
            const float l = sx(k.left), t = sy(k.top), r = sx(k.right), b = sy(k.bottom);
            *v++ = at(l, t), *v++ = at(r, t), *v++ = at(r, b);
            *v++ = at(r, b), *v++ = at(l, b), *v++ = at(l, t);
        }
    }
    DebugOverlay_EndDraw();
}
