// Cameras: which part of the room a view shows, with their matrices.
#include "world/views/camera.h"

#include <bit>
#include <cmath>

#include "core/gc.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "gfx/view_state.h"
#include "script/calls.h"
#include "script/error.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_manager.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

// Writes straight over the value without releasing what it held, so the caller passes a fresh slot
// or one it has already destroyed.
void SetReal(RValue* v, double x)
{
    v->real = x;
    v->flags = 0;
    v->kind = KIND_REAL;
}

bool IsScriptIndexKind(uint32_t kind) { return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL; }

bool IsMethodValue(const RValue* value)
{
    return RValue_GetKind(value) == KIND_OBJECT && value->obj && value->obj->objectKind == OBJKIND_METHOD;
}

// The instance a camera or view follows: an instance id (100000 and above) or the first live
// instance of an object and its descendants; null when none is live.
CInstance* FindFollowed(int32_t target)
{
    // A negative target follows nothing. The id test comes before the object lookup, so a number
    // of 100000 or more is never tried as an object index.
    if (target < 0) return nullptr;
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(target);
        return (inst && inst->IsActive()) ? inst : nullptr;
    }
    CObject* object = Object_FindByIndex(target);
    if (!object) return nullptr;
    for (CInstance* inst : object->descendant_instances) {
        // A null entry ends the search; entries after it are not looked at.
        if (!inst) break;
        if (inst->IsActive()) return inst;
    }
    return nullptr;
}

// While a hook runs: the current event object is the camera's id, and cameras the hook destroys
// are only retired (exceptions too).
class EventObjectScope {
public:
    // Scopes nest: each keeps the event object it found and puts it back, so a hook that sets off
    // another camera's hook gets its own id back afterwards.
    explicit EventObjectScope(int32_t object) : saved_(g_CurrentEventObject)
    {
        g_CurrentEventObject = object;
        ++g_World.cameras.hookDepth;
    }
    ~EventObjectScope()
    {
        g_CurrentEventObject = saved_;
        --g_World.cameras.hookDepth;
    }
    // A copy would run the destructor twice for one entry and drop hookDepth too far, so copying
    // is ruled out.
    EventObjectScope(const EventObjectScope&) = delete;
    EventObjectScope& operator=(const EventObjectScope&) = delete;

private:
    int32_t saved_;
};

}  // namespace

bool Camera_HooksRunning() { return g_World.cameras.hookDepth > 0; }

// On false neither output is written, so callers must give both a starting value.
bool Camera_CurrentRoomSize(float* width, float* height)
{
    if (!Room_IsCurrent()) return false;
    const CRoom* room = Room_Current();
    *width = static_cast<float>(room ? room->width : g_World.builtins.room.width);
    *height = static_cast<float>(room ? room->height : g_World.builtins.room.height);
    return true;
}

CInstance* Camera_FindFollowed(int32_t target) { return FindFollowed(target); }

// ---------------------------------------------------------------------------------------------
// Collector proxy

Camera_GCProxy::Camera_GCProxy(CCamera* owner) : QZObjectBase(0, KIND_UNSET), camera(owner)
{
    // The camera is not itself a collector object. This rooted proxy stands in for it, so that
    // methods held by the camera's hooks are reached on every mark.
    RegisterWithCollector();
    objectKind = OBJKIND_CONTAINER;
    GC_AddRoot(this);
}

bool Camera_GCProxy::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    // Null once the camera has been destroyed; the proxy can outlive it until the collector frees
    // it.
    if (camera) camera->QueueHooksForMark();
    return true;
}

// Deletes itself, so a proxy must come from new, and nothing may touch it after this call. The
// camera is left alone.
void Camera_GCProxy::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void Camera_GCProxy::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

// Looks only at the kind of value. Whether the index names an existing script is not checked here,
// and -1 passes as well.
bool ScriptRef_IsValid(const RValue* value) { return IsScriptIndexKind(RValue_GetKind(value)) || IsMethodValue(value); }

bool ScriptRef_Check(const RValue* value, const char* name)
{
    if (ScriptRef_IsValid(value)) return true;
    Error_Report("%s :: invalid script reference", name);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Construction

CCamera::CCamera()
{
    // -1 is the index RunScript takes as "no hook".
    SetReal(&beginScript_, -1);
    SetReal(&endScript_, -1);
    SetReal(&updateScript_, -1);
}

CCamera::~CCamera()
{
    if (proxy_) {
        // The back pointer is cleared before the root is dropped, so a later Mark finds no camera.
        // The proxy is not deleted here: without its root it is left for the collector.
        proxy_->camera = nullptr;
        GC_RemoveRoot(proxy_);
        proxy_ = nullptr;
    }
    for (RValue* hook : {&beginScript_, &endScript_, &updateScript_}) {
        RValue_Destroy(hook);
        hook->kind = KIND_UNDEFINED;
        hook->i64 = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Matrices

bool CCamera::RebuildViewProjection()
{
    // Multiplies first, then looks for the same product among the last few, because comparing
    // matrices is cheaper than inverting one. On a match, both the inverse and the invertible flag
    // are taken from the kept entry.
    viewProjection_ = Matrix_Multiply(view_, projection_);
    const InvertedProduct* kept = nullptr;
    for (const InvertedProduct& p : products_) {
        // The held test keeps a slot that was never filled from matching by its initial contents.
        if (p.held && p.matrix == viewProjection_) {
            kept = &p;
            break;
        }
    }
    if (kept) {
        inverseViewProjection_ = kept->inverse;
        invertible_ = kept->invertible;
    } else {
        // Matrix_Invert works in place, so the product is copied into the inverse first and
        // viewProjection_ stays intact.
        inverseViewProjection_ = viewProjection_;
        invertible_ = Matrix_Invert(inverseViewProjection_);
        // The slots form a ring: once all are filled, each new product replaces the oldest one.
        products_[nextProduct_] = {viewProjection_, inverseViewProjection_, invertible_, true};
        nextProduct_ = (nextProduct_ + 1) % kKeptProducts;
    }
    UpdateIs2D();
    derived_ |= kProductDerived;
    return invertible_;
}

namespace {

// Holds `m` in `held` with its inverse, putting the matrix held so far aside when its inverse was
// made of it (`derived`); the inverse of a matrix that was put aside is taken back as it was made.
template <class Aside>
void HoldInverted(Matrix4& held, Matrix4& inverse, bool derived, Aside& aside, const Matrix4& m)
{
    // The new inverse is settled before anything is stored, since the next step may overwrite the
    // matrix put aside. Setting A, B, A in turn: B puts A aside, then the second A takes its
    // inverse from there and puts B aside, with no third inversion.
    Matrix4 next = m;
    if (aside.held && aside.matrix == m) next = aside.inverse;
    else Matrix_Invert(next);
    // Without the derived flag the held inverse may have been copied or loaded rather than made
    // here, so that pair is not kept for reuse.
    if (derived) aside = {held, inverse, true};
    held = m;
    inverse = next;
}

}  // namespace

// A matrix set to the bits it holds keeps the inverses and the product made from it (the views
// are set again every frame, mostly unchanged).
bool CCamera::SetViewMat(const Matrix4& view)
{
    // The shortcut needs both inverses and the product to have been made here. After
    // CopyTransforms or Deserialise the flags are clear, so even an equal matrix is worked through
    // again.
    if (derived_ == kAllDerived && view == view_) return invertible_;
    HoldInverted(view_, inverseView_, derived_ & kViewDerived, previousView_, view);
    derived_ |= kViewDerived;
    return RebuildViewProjection();
}

// The result tells whether the combined product can be inverted, not the projection alone.
bool CCamera::SetProjMat(const Matrix4& projection)
{
    if (derived_ == kAllDerived && projection == projection_) return invertible_;
    HoldInverted(projection_, inverseProjection_, derived_ & kProjectionDerived, previousProjection_, projection);
    derived_ |= kProjectionDerived;
    return RebuildViewProjection();
}

void CCamera::UpdateIs2D()
{
    const float* p = projection_.m;
    const float* v = view_.m;
    // In the projection, x, y and z must not mix, and p[11] must be zero so that w does not depend
    // on depth, which rules out perspective. In the view, depth must not depend on x or y. A turn
    // about the z axis passes, so a rotated flat view still counts as 2D.
    is2D_ = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 && v[6] == 0;
}

// The angle turns the up vector: 0 degrees gives (0, 1, 0), 90 degrees gives (-1, 0, 0). With the
// eye at z -16000 and a depth range of 0 to 32000, the view covers z from -16000 to 16000.
void CCamera::BuildOrtho(float cx, float cy)
{
    const float a = -angle_ * kDegToRad;
    const Vec3 up{std::sin(a), std::cos(a), 0};
    const Matrix4 view = Matrix_BuildLookAt({cx, cy, -16000.0f}, {cx, cy, 0}, up);
    const Matrix4 projection = Matrix_BuildOrtho(viewWidth_, viewHeight_, 0.0f, 32000.0f);
    // This call pairs the new view with the old projection for a moment; the product is right only
    // after SetProjMat, so both calls are needed.
    SetViewMat(view);
    SetProjMat(projection);
    dirty_ = false;
}

// The eye stands back from the z 0 plane by the view's width: a 640 x 480 view puts it at z -640
// with an aspect of -0.75.
void CCamera::BuildPerspective(float cx, float cy)
{
    const float a = -angle_ * kDegToRad;
    const Vec3 up{std::sin(a), std::cos(a), 0};
    const Matrix4 view = Matrix_BuildLookAt({cx, cy, -viewWidth_}, {cx, cy, 0}, up);
    // A zero-width view has no aspect: the builder's degenerate case (identity) instead of -inf.
    const float aspect = viewWidth_ != 0.0f ? -viewHeight_ / viewWidth_ : 0.0f;
    const Matrix4 projection = Matrix_BuildPerspective(1.0f, aspect, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
    dirty_ = false;
}

void CCamera::Rebuild()
{
    // The position is the view's corner, while the builders want its centre: x 100 with width 640
    // gives 420.
    const float cx = viewX_ + viewWidth_ * 0.5f, cy = viewY_ + viewHeight_ * 0.5f;
    if (ProjectionIsOrtho()) BuildOrtho(cx, cy);
    else BuildPerspective(cx, cy);
}

void CCamera::Apply()
{
    // Changes only mark the camera dirty; the matrices must be current before the area is measured
    // from them.
    if (dirty_) Rebuild();
    GRViewArea area;
    if (ProjectionIsOrtho()) {
        // Takes the ends of the x and y axes of clip space back into the world. The distance
        // between each pair is the visible width or height, so this also works for matrices a
        // script has set directly.
        const Matrix4& m = inverseViewProjection_;
        const Vec3 r0 = Matrix_TransformPoint(m, {1, 0, 0}), r1 = Matrix_TransformPoint(m, {-1, 0, 0});
        const Vec3 u0 = Matrix_TransformPoint(m, {0, 1, 0}), u1 = Matrix_TransformPoint(m, {0, -1, 0});
        const float wx = r0.x - r1.x, wy = r0.y - r1.y, wz = r0.z - r1.z;
        const float dx = u0.x - u1.x, dy = u0.y - u1.y, dz = u0.z - u1.z;
        const float w = std::sqrt(wx * wx + wy * wy + wz * wz);
        const float h = std::sqrt(dx * dx + dy * dy + dz * dz);
        float angle = 0;
        // A view of no height has no direction to measure; its angle stays 0 and the division is
        // avoided.
        if (h > 0) {
            float c = dy / h;
            // Rounding can push the ratio just past 1, where acos would give NaN.
            c = c < -1 ? -1 : (c > 1 ? 1 : c);
            angle = std::acos(c);
            // acos covers only half a turn, so the sign of dx chooses the other half: dy / h of 0
            // with dx / h of -1 gives 90 degrees, turned into 270.
            if (dx / h < 0) angle = kTwoPi - angle;
        }
        // The inverse view's translation is the eye position, taken as the centre. Subtracting
        // half the size gives the corner of the rectangle before it is turned by the angle.
        area = {inverseView_.m[12] - w * 0.5f, inverseView_.m[13] - h * 0.5f, w, h, angle * 360.0f / kTwoPi};
    } else {
        // The 1 x 1 size remains when there is no current room, because the call then leaves both
        // values alone.
        float rw = 1, rh = 1;
        Camera_CurrentRoomSize(&rw, &rh);
        area = {0, 0, rw, rh, 0};
    }
    GR_ViewArea = area;
    GR_SetViewCullBounds(area.x, area.y, area.width, area.height, area.angle);
    // The y column is negated in a copy for the renderer only; projection_ must keep matching its
    // stored inverse and product.
    Matrix4 flipped = projection_;
    for (int row = 0; row < 4; ++row) flipped.m[row * 4 + 1] = -flipped.m[row * 4 + 1];
    GR_Matrix_SetViewProjection(nullptr, &view_, &flipped);
}

void CCamera::CopyTransforms(const CCamera& s)
{
    projection_ = s.projection_;
    view_ = s.view_;
    viewProjection_ = s.viewProjection_;
    inverseProjection_ = s.inverseProjection_;
    inverseView_ = s.inverseView_;
    inverseViewProjection_ = s.inverseViewProjection_;
    // The copied inverses stay readable, but the next matrix set here computes afresh instead of
    // trusting them. The id, target, borders, speeds and hooks of this camera are not copied.
    derived_ = 0;
    viewX_ = s.viewX_, viewY_ = s.viewY_, viewWidth_ = s.viewWidth_, viewHeight_ = s.viewHeight_;
    angle_ = s.angle_;
    UpdateIs2D();
}

// ---------------------------------------------------------------------------------------------
// Following

float Camera_FollowAxis(float t, float pos, float size, float border, float speed, bool haveRoom, float roomSize)
{
    // Keep t inside the borders (centred when the borders meet).
    float next = pos;
    // With size 640, border 100 and pos 0, a target at 600 needs 700 to be visible, so next
    // becomes 60. With a border of 320 or more the target is centred, at t - 320.
    if (2 * border >= size) next = t - size / 2;
    else if (pos > t - border) next = t - border;
    else if (t + border > pos + size) next = t + border - size;
    // Room clamp: not left of 0, then not past the far edge (negative for a view wider than the room).
    if (next < 0) next = 0;
    if (haveRoom && next + size > roomSize) next = roomSize - size;
    // Speed limit.
    if (speed >= 0) {
        // A negative speed means no limit. With pos 0, next 60 and speed 5 the view moves to 5. As
        // the limit comes after the room clamp, a view outside the room returns step by step
        // instead of jumping.
        if (pos - next > speed) next = pos - speed;
        if (next - pos > speed) next = pos + speed;
    }
    return next;
}

void CCamera::Update()
{
    // A hook replaces the built-in following altogether: the target is looked at only when no
    // update script is set.
    if (!RunScript(updateScript_)) {
        if (CInstance* inst = FindFollowed(target_)) {
            inst->EnsureBoundingBox();
            float roomW = 0, roomH = 0;
            const bool haveRoom = Camera_CurrentRoomSize(&roomW, &roomH);
            viewX_ = Camera_FollowAxis(std::floor(inst->x), viewX_, viewWidth_, borderX_, speedX_, haveRoom, roomW);
            viewY_ = Camera_FollowAxis(std::floor(inst->y), viewY_, viewHeight_, borderY_, speedY_, haveRoom, roomH);
            Rebuild();
        }
    }
    // Covers the paths that did not rebuild above: a hook that changed the camera, or no live
    // instance to follow.
    if (dirty_) Rebuild();
}

// ---------------------------------------------------------------------------------------------
// Hooks

bool CCamera::RunScript(const RValue& value)
{
    CInstance* self = g_World.cameras.manager.GetInstance();
    RValue result;
    // Starts as undefined so that destroying it is valid even when nothing gets called.
    result.i64 = 0;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    if (IsScriptIndexKind(RValue_GetKind(&value))) {
        const int32_t index = RValue_ToInt32(&value);
        // Only -1 reports "no hook", which lets Update go on to follow its target.
        if (index == -1) return false;
        if (self) {
            EventObjectScope scope(id_);
            Script_Perform(index, self, self, 0, result, nullptr);
        }
    } else if (IsMethodValue(&value) && RValue_IsCallable(&value)) {
        EventObjectScope scope(id_);
        Method_Call(self, self, result, 0, value, nullptr);
    }
    // Any other value was reported when it was stored: it calls nothing.
    RValue_Destroy(&result);
    // True means that a hook is set, even if no call was made, for instance because there was no
    // instance to run an index script on.
    return true;
}

void CCamera::SetHook(RValue* slot, const RValue* value, const char* name)
{
    const bool valid = ScriptRef_IsValid(value);
    // The proxy is made for the first object value only; a camera whose hooks are all plain
    // indices needs no collector root.
    if (RValue_GetKind(value) == KIND_OBJECT && !proxy_) proxy_ = new Camera_GCProxy(this);
    // The copy is made under the proxy, so that the collector's write barrier sees who holds it.
    if (proxy_) GC_PushContext(proxy_);
    RValue copy;
    RValue_Copy(&copy, value);  // the value may be the slot itself
    RValue_Destroy(slot);
    *slot = copy;
    if (proxy_) GC_PopContext();
    // An invalid value is stored all the same and then reported. The report comes last, when the
    // slot is filled and the context popped, so both are in order even if it does not return.
    if (!valid) ScriptRef_Check(value, name);
}

void CCamera::SetBeginScript(const RValue* value) { SetHook(&beginScript_, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue* value) { SetHook(&endScript_, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue* value) { SetHook(&updateScript_, value, "camera_set_update_script"); }

// Called from the proxy's Mark. A method held by nothing but a hook lives only because it is
// queued here, so a new hook field must be added to this list too.
void CCamera::QueueHooksForMark() const
{
    RValue_QueueMark(&beginScript_);
    RValue_QueueMark(&endScript_);
    RValue_QueueMark(&updateScript_);
}

// ---------------------------------------------------------------------------------------------
// Saved games

void CameraSave_WriteS32(IBuffer* b, int32_t v)
{
    // The integer travels as a double, which holds every 32-bit value exactly, so the float bit
    // patterns sent this way by WriteF32 come through unchanged.
    RValue r;
    SetReal(&r, v);
    b->Write(BUFFER_S32, &r);
}

// On a failed read the output is 0, not its former value.
bool CameraSave_ReadS32(IBuffer* b, int32_t* out)
{
    RValue r;
    SetReal(&r, 0);
    const bool ok = b->Read(BUFFER_S32, &r) == BUFFER_OK;
    *out = ok ? RValue_ToInt32(&r) : 0;
    RValue_Destroy(&r);
    return ok;
}

namespace {

// An f32 field: the float's four bytes, carried through the buffer's 32-bit integer field (the
// same bytes in the same order).
void WriteF32(IBuffer* b, float v) { CameraSave_WriteS32(b, std::bit_cast<int32_t>(v)); }

bool ReadF32(IBuffer* b, float* out)
{
    int32_t bits = 0;
    const bool ok = CameraSave_ReadS32(b, &bits);
    *out = std::bit_cast<float>(bits);
    return ok;
}

// The saved form of a hook: its script index; -1 for a method or any value that is not an index.
int32_t HookIndex(const RValue& hook) { return IsScriptIndexKind(RValue_GetKind(&hook)) ? RValue_ToInt32(&hook) : -1; }

}  // namespace

// The order is the format: Deserialise must read the same fields in the same sequence. There are
// 112 fields of four bytes: the id, 96 matrix elements, 9 floats, the target, 3 hooks and 2 flags.
void CCamera::Serialise(IBuffer* b) const
{
    CameraSave_WriteS32(b, id_);
    for (const Matrix4* m : {&projection_, &view_, &viewProjection_, &inverseProjection_, &inverseView_, &inverseViewProjection_})
        for (float e : m->m) WriteF32(b, e);
    for (float f : {viewX_, viewY_, viewWidth_, viewHeight_, speedX_, speedY_, borderX_, borderY_, angle_}) WriteF32(b, f);
    CameraSave_WriteS32(b, target_);
    // A method hook is written as -1, so after loading the camera has no hook there until a script
    // sets it again.
    CameraSave_WriteS32(b, HookIndex(beginScript_));
    CameraSave_WriteS32(b, HookIndex(endScript_));
    CameraSave_WriteS32(b, HookIndex(updateScript_));
    CameraSave_WriteS32(b, is2D_ ? 1 : 0);
    CameraSave_WriteS32(b, dirty_ ? 1 : 0);
}

bool CCamera::Deserialise(IBuffer* b)
{
    derived_ = 0;  // the stored inverses are kept until the matrices are next set
    // After the first failed read nothing more is taken from the buffer. Matrix elements and
    // settings not yet reached keep their old values, so on false the camera may be partly loaded.
    bool ok = CameraSave_ReadS32(b, &id_);
    for (Matrix4* m : {&projection_, &view_, &viewProjection_, &inverseProjection_, &inverseView_, &inverseViewProjection_})
        for (float& e : m->m) ok = ok && ReadF32(b, &e);
    for (float* f : {&viewX_, &viewY_, &viewWidth_, &viewHeight_, &speedX_, &speedY_, &borderX_, &borderY_, &angle_})
        ok = ok && ReadF32(b, f);
    ok = ok && CameraSave_ReadS32(b, &target_);
    for (RValue* hook : {&beginScript_, &endScript_, &updateScript_}) {
        int32_t index = -1;
        ok = ok && CameraSave_ReadS32(b, &index);
        // The old hook may be a method; it is released before SetReal writes over it. A hook whose
        // read was skipped becomes -1.
        RValue_Destroy(hook);
        SetReal(hook, index);
    }
    int32_t flag2D = 0, flagDirty = 0;
    ok = ok && CameraSave_ReadS32(b, &flag2D) && CameraSave_ReadS32(b, &flagDirty);
    // Taken from the save, not worked out from the matrices; after a failed read both flags end up
    // false.
    is2D_ = flag2D > 0;
    dirty_ = flagDirty > 0;
    return ok;
}
