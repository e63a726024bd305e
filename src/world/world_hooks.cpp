// Installs the world's hooks into the layers below it.
#include "world/world_hooks.h"
#include "world/skeletons/skeleton_sprite.h"

#include "anim/sequence.h"
#include "audio/audio_debug.h"
#include "core/value_convert.h"
#include "data/async_events.h"
#include "data/buffer_table.h"
#include "gfx/debug_font.h"
#include "gfx/debug_overlay.h"
#include "gfx/sprite_chunk.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "gfx/view_state.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "input/virtual_keys.h"
#include "platform/window/window.h"
#include "script/error_report.h"
#include "script/instance_targets.h"
#include "script/variables.h"
#include "script/vm.h"
#include "script/with.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/events/event_names.h"
#include "world/events/events.h"
#include "world/events/gesture_events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_iterator.h"
#include "world/instances/instance_variables.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/sequences/sequence_player.h"
#include "world/views/view.h"
#include "world/views/window_mapping.h"
#include "world/instances/with_targets.h"

namespace {

bool AnyLive(QZObjectBase* self, QZObjectBase* other, int32_t specifier, bool (*visit)(QZObjectBase*, void*), void* user)
{
    InstanceIterator it;
    for (it.Begin(specifier, self, other); QZObjectBase* obj = it.Current(); it.Next()) {
        if (obj->objectKind == OBJKIND_INSTANCE && !static_cast<CInstance*>(obj)->IsActive()) continue;
        if (visit(obj, user)) return true;
    }
    return false;
}

int32_t InstanceId(QZObjectBase* obj) { return obj && obj->objectKind == OBJKIND_INSTANCE ? static_cast<CInstance*>(obj)->id : -1; }

const char* ObjectName(QZObjectBase* obj)
{
    if (!obj || obj->objectKind != OBJKIND_INSTANCE) return nullptr;
    const CObject* object = static_cast<CInstance*>(obj)->object;
    return object ? object->name : nullptr;
}

double InstanceNumber(QZObjectBase* obj) { return static_cast<double>(static_cast<CInstance*>(obj)->id); }

// What the surface stack saves and restores of the view in layer-format games: the active camera.
bool ActiveCamera(SurfaceCamera* out)
{
    const CCamera* c = g_CameraManager.GetActive();
    if (!c) return false;
    *out = {c->GetID(),         c->GetViewX(),     c->GetViewY(),   c->GetViewWidth(),
            c->GetViewHeight(), c->GetViewAngle(), c->GetViewMat(), c->GetProjMat()};
    return true;
}

void SetDefaultView(float x, float y, float width, float height, float angle) { Room_UseDrawCamera(x, y, width, height, angle); }

// Gives the camera the saved matrices and applies it (the renderer's view area and matrices).
void ApplySaved(CCamera* c, const SurfaceCamera& saved)
{
    c->SetViewMat(saved.view);
    c->SetProjMat(saved.projection);
    c->Apply();
}

void RestoreCamera(const SurfaceCamera& saved)
{
    CCamera* c = saved.id >= 0 ? g_CameraManager.GetCamera(saved.id) : nullptr;
    if (c) {
        g_CameraManager.SetActive(saved.id);
        ApplySaved(c, saved);
        if (saved.id != g_DrawCameraId) return;
    }
    // The draw camera was pointed at the surface by the push (as is any camera for -1, -2 or one
    // that is gone): it takes the saved rectangle back.
    c = g_CameraManager.GetActive();
    CCamera::SetViewRectCached(saved.x, saved.y, saved.width, saved.height, saved.angle, c);
    if (c) ApplySaved(c, saved);
    else GR_Matrix_SetViewProjection(nullptr, &saved.view, &saved.projection);
}

// The overlay's pointer: the window position scaled to the room (or to the first view's port
// while views are on and it is visible), and whether the left button went up this step.
DebugOverlayPointer OverlayPointer(int32_t, int32_t)
{
    DebugOverlayPointer p;
    p.released = IO_ButtonReleased(1, 0);
    float x = static_cast<float>(IO_GetWindowMouseX()), y = static_cast<float>(IO_GetWindowMouseY());
    const WindowSize window = Window_GetClientSize();
    if (const CRoom* room = Room_Current(); room && window.width > 0 && window.height > 0) {
        const bool port = room->viewsEnabled && room->views[0].visible;
        const float w = static_cast<float>(port ? room->views[0].wport : room->width);
        const float h = static_cast<float>(port ? room->views[0].hport : room->height);
        x *= w / static_cast<float>(window.width);
        y *= h / static_cast<float>(window.height);
    }
    p.x = x;
    p.y = y;
    return p;
}

// The audio displays drawn with the overlay's calls, as its flags ask.
void DrawAudioDebug()
{
    AudioDebugCanvas canvas;
    canvas.drawText = DebugOverlay_DrawText;
    canvas.fillRect = DebugOverlay_FillRect;
    canvas.textWidth = DebugOverlay_TextWidth;
    canvas.lineHeight = kDebugFontGlyphHeight;
    AudioDebug_DrawDisplays(canvas, DebugOverlayFlags);
}

// The audio built-ins replace both audio bits of the overlay's flags.
void SetOverlayAudioFlags(int32_t flags)
{
    DebugOverlayFlags = (DebugOverlayFlags & ~(DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_AUDIO_SECOND)) | flags;
}

}  // namespace

void World_InstallHooks()
{
    Object_SetInstanceNumber(InstanceNumber);
    Variable_SetInstanceWriteGuard(Instance_RollbackAllowsWrite);
    WithIterator_SetNumberTargets(WithTargets_Begin);
    IO_SetAsyncPoster(Async_PostEvent);
    Async_SetInstanceDispatch(Event_PerformAsync);
    InstanceTargets_Install({Instance_GetFirstOfSpecifier, AnyLive, InstanceId, ObjectName});
    GR_Surface_SetViewHooks({ActiveCamera, SetDefaultView, RestoreCamera, Room_InGUIPass, Room_SetGUIMatrices});
    VM_SetWorldHooks({Variable_TryGetFromTarget, Variable_SetOnTarget, Variable_TargetName});
    EventNames_InstallErrorContext();
    Error_SetInputClear(IO_Clear);  // what was held while an error was shown is not the game's
    Gesture_InstallWorld();
    VirtualKey_SetGuiMapping(IO_TransformGesturePoint);
    DebugOverlaySources overlay = DebugOverlay_GetSources();
    overlay.pointer = OverlayPointer;
    overlay.frameDone = View_AdvanceFrame;
    overlay.audioDisplay = DrawAudioDebug;
    DebugOverlay_SetSources(overlay);
    AudioDebug_SetFlagSetter(SetOverlayAudioFlags);
    Sprite_SetSequenceReader(Sequence_ReadSpriteSequence);
    SequencePlayer_InstallHooks();
    SkeletonSprite_InstallHooks();
}
