// Filter rendering: the filter host's members and the two passes of a filtered layer.
#include "world/views/filter_host.h"

#include <string>

#include "core/array.h"
#include "core/clock.h"
#include "core/matrix.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "gfx/builtin_rows.h"
#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/effect_surfaces.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/event_state.h"
#include "script/variables.h"
#include "world/views/camera_manager.h"
#include "world/views/effects.h"
#include "world/rooms/world_state.h"

namespace {

// LayerBegin and LayerEnd filter only while the current event type equals this value and the event
// number is 0.
constexpr int32_t kDrawEvent = 8;

// The constructor binds each native member to its host, so self in the routines below is a
// FilterHost. The cast checks nothing, so these routines must not be bound to another kind of
// object.
FilterHost* HostOf(CInstance* self) { return reinterpret_cast<FilterHost*>(self); }

void F_Cleanup(RValue&, CInstance* self, CInstance*, int, RValue*) { HostOf(self)->layerSurface = -1; }
void F_Step(RValue&, CInstance* self, CInstance*, int, RValue*) { HostOf(self)->Step(); }
void F_LayerBegin(RValue&, CInstance* self, CInstance*, int, RValue*) { HostOf(self)->LayerBegin(); }
void F_LayerEnd(RValue&, CInstance* self, CInstance*, int, RValue*) { HostOf(self)->LayerEnd(); }
// Empty on purpose of the member table: a call by name finds a method, but the clock kept by Step
// is not reset and runs on across rooms.
void F_RoomStart(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_RoomEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    FilterHost* host = HostOf(self);
    // The handle may be unset or name a surface that is already gone, so both are checked before
    // freeing.
    if (host->layerSurface >= 0 && GR_Surface_Exists(host->layerSurface)) GR_Surface_Free(host->layerSurface, false);
    // LayerEnd reads a non-negative handle as single-layer mode, so a stale one must not survive
    // the room.
    host->layerSurface = -1;
}

// One prototype is shared by all hosts and built on first use. It is rebuilt when the variable
// tables' epoch changes, so later hosts do not pick up an object made under the old tables.
QZObjectBase* Prototype()
{
    static QZObjectBase* prototype = nullptr;
    static uint32_t epoch = 0;
    if (!prototype || epoch != Code_Variable_TablesEpoch()) {
        prototype = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(prototype, "FilterHostPrototype");
        // The collector does not see a static C++ pointer, so the prototype is registered as a
        // root to stay alive while no host refers to it.
        GC_AddRoot(prototype);
        epoch = Code_Variable_TablesEpoch();
    }
    return prototype;
}

bool InFilterDrawEvent() { return g_CurrentEventType == kDrawEvent && g_CurrentEventNumber == 0; }

// The surface bound at target slot 0, -1 for the back buffer.
int32_t BoundSurface() { return GR_Surface_GetTargetExt(0); }

// The offset is the active camera's view position, or 0, 0 when no camera is active.
void CameraOffset(float* x, float* y)
{
    *x = *y = 0;
    if (const CCamera* c = g_CameraManager.GetActive()) {
        *x = c->GetViewX();
        *y = c->GetViewY();
    }
}

void SetIdentityMatrices()
{
    const Matrix4 identity = Matrix4::Identity();
    GR_Matrix_Set(GR_MATRIX_WORLD, identity);
    GR_Matrix_Set(GR_MATRIX_VIEW, identity);
    GR_Matrix_Set(GR_MATRIX_PROJECTION, identity);
}

// Draws a surface over the whole bound target with identity matrices.
void DrawOverTarget(int32_t surface, int32_t width, int32_t height)
{
    // With identity matrices, positions are clip coordinates from -1 to 1. Drawing starts at the
    // top left (-1, 1), and the scales stretch the surface over the full range: at 640 by 360 they
    // are 0.003125 and about -0.00556, so the far corner lands on (1, -1). The negative y scale
    // turns downward pixels into downward clip space.
    GR_Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), 0.0f, 0xFFFFFF, 1.0f);
    // Flushed here so the quad is drawn with the shader, states and target of this pass, before
    // the caller changes them or releases the surface.
    VertexBuilder_Flush();
}

// Sizes below 1 give 0 instead of dividing by zero; a width of 256 gives 0.00390625.
float Inverse(float size) { return size < 1.0f ? 0.0f : 1.0f / size; }

// A member of the host as a value, or false when it has none.
bool Member(QZObjectBase* object, const std::string& name, RValue* out)
{
    // A negative id means the name is not known as a member, so there is no slot to read. A slot
    // that holds an unset value also counts as missing.
    const int32_t id = Code_Variable_FindMember(name.c_str());
    if (id < 0) return false;
    return Variable_GetSlot(object, id, ARRAY_INDEX_WHOLE, out, false, false) && RValue_GetKind(out) != KIND_UNSET;
}

}  // namespace

FilterHost::FilterHost(int32_t shaderIndex, const EffectDescriptor* d) : QZObjectBase(0, KIND_UNSET), shader(shaderIndex), descriptor(d)
{
    RegisterWithCollector();
    objectKind = OBJKIND_FILTER_HOST;
    className = "FilterHost";
    prototype = Prototype();
    // The collector is told of the new reference from this host to the prototype; keep this next
    // to the assignment.
    GC_WriteBarrier(this, prototype);
    uTime = Shader_GetUniform(shader, "mv_vTime");
    uPixelTime = Shader_GetUniform(shader, "mv_pTime");
    uDimensions = Shader_GetUniform(shader, "mv_pSurfaceDimensions");
    uTexelSize = Shader_GetUniform(shader, "mv_pSurfaceTexelSize");
    uCamOffset = Shader_GetUniform(shader, "mv_pCamOffset");
    uPreMultiply = Shader_GetUniform(shader, "mv_pPreMultiplyAlpha");
    // The three handle vectors get one entry per parameter, in descriptor order, so one index
    // serves all of them and descriptor->params. Non-samplers store -1 as a placeholder. A sampler
    // named "noise" also looks up "noiseDimensions" and "noiseTexelSize".
    if (descriptor)
        for (const EffectParameterDesc& p : descriptor->params) {
            const bool sampler = p.type == EFFECT_PARAM_SAMPLER;
            paramHandles.push_back(sampler ? Shader_GetSamplerIndex(shader, p.name.c_str()) : Shader_GetUniform(shader, p.name.c_str()));
            dimensionHandles.push_back(sampler ? Shader_GetUniform(shader, (p.name + "Dimensions").c_str()) : -1);
            texelSizeHandles.push_back(sampler ? Shader_GetUniform(shader, (p.name + "TexelSize").c_str()) : -1);
        }
    const struct {
        const char* name;
        BuiltinRoutine routine;
    } members[] = {{"cleanup", F_Cleanup},       {"step", F_Step},         {"layer_begin", F_LayerBegin}, {"layer_end", F_LayerEnd},
                   {"room_start", F_RoomStart}, {"room_end", F_RoomEnd}, {"@@Dispose@@", F_Cleanup}};
    // Each routine becomes a method value bound to this host and is stored under its name, which
    // is how callers that look members up by name reach the C++ methods.
    for (const auto& m : members) {
        RValue method{};
        Effect_NativeMethod(&method, m.routine, this);
        Variable_SetSlot(this, Code_Variable_FindOrAdd(this, m.name), ARRAY_INDEX_WHOLE, &method);
    }
}

FilterHost::~FilterHost() = default;

// The base class cleans up first, and then the object deletes itself, so nothing may touch the
// host after this call.
void FilterHost::Free(bool keepSmallMap)
{
    QZObjectBase::Free(keepSmallMap);
    delete this;
}

void FilterHost::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    QZObjectBase::FreeToList(keepSmallMap, releaseList);
    delete this;
}

void FilterHost::Step()
{
    // The first step only records the start, leaving elapsed at 0. If it ran at 5,000,000 and the
    // next at 5,016,000, elapsed becomes 16,000 microseconds.
    const int64_t now = Timer_GetTime();
    if (startTime < 0) startTime = now;
    else elapsed = now - startTime;
}

void FilterHost::LayerBegin()
{
    if (!InFilterDrawEvent() || !Effect_MemberIsTrue(this, "mvAffectsSingleLayerOnly")) return;
    const int32_t target = BoundSurface();
    const int32_t width = target >= 0 ? GR_Surface_GetWidth(target) : GR_GetBackBufferWidth();
    const int32_t height = target >= 0 ? GR_Surface_GetHeight(target) : GR_GetBackBufferHeight();
    layerSurface = EffectSurfaces_Acquire(width, height);
    // Leaving before the target and states are changed keeps the pair balanced: LayerEnd pops and
    // resets only when layerSurface is non-negative.
    if (layerSurface < 0) return;
    // The layer is drawn into the temporary surface with the view that was in force before.
    const Matrix4 view = GR_Matrix_Get(GR_MATRIX_VIEW), projection = GR_Matrix_Get(GR_MATRIX_PROJECTION);
    GR_Surface_SetTarget(0, layerSurface);
    GR_Draw_Clear(0);
    if (CCamera* camera = g_CameraManager.GetActive()) camera->Apply();
    else {
        GR_Matrix_Set(GR_MATRIX_VIEW, view);
        GR_Matrix_Set(GR_MATRIX_PROJECTION, projection);
    }
    // Popped by LayerEnd in single-layer mode, which also undoes the separate alpha settings made
    // below.
    RenderStateManager::PushStates();
    using R = RenderStateManager;
    // Alpha gets its own blend factors only when this exact pair is in force without separate
    // alpha; any other blend setup is left as it is.
    if (R::GetRenderState(RS_SEPARATE_ALPHA_BLEND) == 0 && R::GetRenderState(RS_SRC_BLEND) == 5 && R::GetRenderState(RS_DEST_BLEND) == 6) {
        R::SetRenderState(RS_SEPARATE_ALPHA_BLEND, 1);
        R::SetRenderState(RS_SRC_BLEND_ALPHA, 8);
        R::SetRenderState(RS_DEST_BLEND_ALPHA, 2);
    }
}

void FilterHost::LayerEnd()
{
    if (!InFilterDrawEvent()) return;
    using R = RenderStateManager;
    int32_t source = BoundSurface();
    if (source < 0) return;
    // The mode comes from the surface LayerBegin left behind, not from the member, so a script
    // changing the member in the middle of the layer cannot unbalance the two calls.
    const bool single = layerSurface >= 0;
    int32_t temp = -1;
    if (single) {
        // Undoes LayerBegin before anything is saved, so the states and matrices kept below belong
        // to the outer target and not to the temporary surface.
        R::PopStates();
        GR_Surface_ResetTarget();
        source = layerSurface;
    }
    const int32_t width = GR_Surface_GetWidth(source), height = GR_Surface_GetHeight(source);
    if (!single) {
        // A surface cannot be read and drawn to in the same pass, so below-layer mode filters into
        // a second surface of equal size and copies it back.
        temp = EffectSurfaces_Acquire(width, height);
        if (temp < 0) return;
    }

    const int32_t savedShader = Shader_GetCurrent();
    // This push covers the filter pass itself and is matched by the pop at the end. Shader, depth
    // and matrices are saved separately and put back by hand.
    R::PushStates();
    const Matrix4 world = GR_Matrix_Get(GR_MATRIX_WORLD), view = GR_Matrix_Get(GR_MATRIX_VIEW),
                  projection = GR_Matrix_Get(GR_MATRIX_PROJECTION);
    const float depth = GR_GetDepth();
    float camX, camY;
    CameraOffset(&camX, &camY);

    if (!single) GR_Surface_SetTarget(0, temp);
    Shader_SetCurrent(shader);
    Shader_Commit();
    R::SetRenderState(RS_DEPTH_TEST, 0);
    R::SetRenderState(RS_DEPTH_WRITE, 0);
    // Without blending, the shader's output replaces the pixels of the target. This also holds for
    // the copy back in below-layer mode; single-layer mode turns blending on again further down.
    R::SetRenderState(RS_BLEND_ENABLE, 0);
    R::SetRenderState(RS_COLOUR_WRITE, 0xFFFFFFFFu);
    R::SetRenderState(RS_CULL_MODE, 0);
    SetIdentityMatrices();

    // Divided as a double before narrowing to float: 2,500,000 microseconds become 2.5 seconds.
    const float seconds = static_cast<float>(static_cast<double>(elapsed) / 1000000.0);
    Shader_SetUniformF(uTime, 1, seconds, 0, 0, 0);
    Shader_SetUniformF(uPixelTime, 1, seconds, 0, 0, 0);
    Shader_SetUniformF(uDimensions, 2, width, height, 0, 0);
    Shader_SetUniformF(uTexelSize, 2, Inverse(static_cast<float>(width)), Inverse(static_cast<float>(height)), 0, 0);
    Shader_SetUniformF(uCamOffset, 2, camX, camY, 0, 0);
    Shader_SetUniformF(uPreMultiply, 1, single ? 1 : 0, 0, 0, 0);
    WriteParameters();

    if (single) {
        R::SetRenderState(RS_BLEND_ENABLE, 1);
        R::SetRenderState(RS_SEPARATE_ALPHA_BLEND, 0);
        R::SetRenderState(RS_SRC_BLEND, 2);
        R::SetRenderState(RS_DEST_BLEND, 6);
    }
    GR_SetDepth(0);
    DrawOverTarget(source, width, height);

    if (!single) {
        GR_Surface_ResetTarget();
        // The matrices are set again after the target change, because DrawOverTarget relies on
        // identity matrices. The filter shader is also dropped, so the copy does not filter the
        // pixels twice.
        SetIdentityMatrices();
        Shader_SetCurrent(-1);
        Shader_Commit();
        DrawOverTarget(temp, width, height);
        EffectSurfaces_Release(temp);
    } else {
        EffectSurfaces_Release(layerSurface);
        // Cleared so the next LayerEnd does not take the released surface for a layer in progress.
        layerSurface = -1;
    }

    R::PopStates();
    Shader_SetCurrent(savedShader);
    Shader_Commit();
    GR_SetDepth(depth);
    GR_Matrix_Set(GR_MATRIX_WORLD, world);
    GR_Matrix_Set(GR_MATRIX_VIEW, view);
    GR_Matrix_Set(GR_MATRIX_PROJECTION, projection);
}

// Runs inside LayerEnd after the shader is set. Members are read on each pass, so values changed
// by scripts take effect at the next draw.
void FilterHost::WriteParameters()
{
    if (!descriptor) return;
    for (size_t i = 0; i < descriptor->params.size() && i < paramHandles.size(); ++i) {
        const EffectParameterDesc& p = descriptor->params[i];
        RValue value{};
        RValue_InitUnset(&value);
        // A parameter without a member is skipped, and no uniform is written for it.
        if (!Member(this, p.name, &value)) {
            RValue_Destroy(&value);
            continue;
        }
        const int32_t handle = paramHandles[i];
        // A negative length marks a value that is not an array. Samplers accept only such single
        // values, read as a sprite index.
        const int32_t length = Array_LengthOf(&value);
        if (p.type == EFFECT_PARAM_SAMPLER) {
            if (length < 0) BindSampler(i, RValue_ToInt32(&value));
        } else if (length >= 0) {
            std::vector<float> floats;
            std::vector<int32_t> ints;
            for (int32_t k = 0; k < length; ++k) {
                // Missing elements are sent as 0 so the later ones keep their positions: 1,
                // missing, 0.5 goes out as 1, 0, 0.5 with length 3.
                const RValue* e = RValue_ElementAt(&value, k);
                if (p.type == EFFECT_PARAM_FLOAT) floats.push_back(e ? static_cast<float>(RValue_ToReal(e)) : 0.0f);
                else ints.push_back(e ? RValue_ToInt32(e) : 0);
            }
            if (p.type == EFFECT_PARAM_FLOAT) Shader_SetUniformRaw(handle, length, floats.data());
            else Shader_SetUniformRaw(handle, length, ints.data());
        } else if (p.type == EFFECT_PARAM_FLOAT) {
            Shader_SetUniformF(handle, 1, RValue_ToReal(&value), 0, 0, 0);
        } else {
            Shader_SetUniformI(handle, 1, RValue_ToInt32(&value), 0, 0, 0);
        }
        RValue_Destroy(&value);
    }
}

void FilterHost::BindSampler(size_t param, int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    // Only a bitmap sprite with a first entry can be bound; otherwise the texture, uniforms and
    // sampler states stay as they were.
    if (!sprite || sprite->kind != SPRITE_KIND_BITMAP || sprite->entries.empty() || !sprite->entries[0]) return;
    const int32_t slot = paramHandles[param];
    const EffectParameterDesc& p = descriptor->params[param];
    // Vertices already queued must be drawn with the old texture before the slot changes.
    VertexBuilder_Flush();
    if (TextureEntry* row = GR_Texture_Get(sprite->entries[0]->textureId, true); row && row->texture) Graphics::SetTexture(slot, row->texture);
    const float w = static_cast<float>(sprite->width), h = static_cast<float>(sprite->height);
    Shader_SetUniformF(dimensionHandles[param], 2, w, h, 0, 0);
    Shader_SetUniformF(texelSizeHandles[param], 2, Inverse(w), Inverse(h), 0, 0);
    // Sampler states are set only for slots from 0 to kTextureStages - 1, since the slot comes
    // from a shader lookup.
    if (slot >= 0 && slot < kTextureStages) {
        RenderStateManager::SetSamplerState(slot, SS_ADDRESS_U, p.repeat ? 0 : 1);
        RenderStateManager::SetSamplerState(slot, SS_ADDRESS_V, p.repeat ? 0 : 1);
        RenderStateManager::SetSamplerState(slot, SS_MAG_FILTER, p.filter ? 1 : 0);
        RenderStateManager::SetSamplerState(slot, SS_MIN_FILTER, p.filter ? 1 : 0);
    }
}
