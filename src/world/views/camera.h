#pragma once
// Cameras: which part of the room a view shows. A camera holds a view and a projection matrix with
// their product and inverses, the view rectangle and angle they are rebuilt from, a follow target
// with borders and a speed limit, and three script hooks (begin, end, update). Method hooks are
// kept alive by a small collector proxy that is a root while its camera lives.
#include <cstdint>

#include "core/matrix.h"
#include "core/object.h"
#include "core/rvalue.h"

class CCamera;
class IBuffer;

// The collector's view of a camera's hooks: a root that marks the three hook values.
class Camera_GCProxy : public QZObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    CCamera* camera;
};

// Whether a value may be stored as a script hook: a script index (real, int32, int64 or bool) or a
// method value.
bool ScriptRef_IsValid(const RValue* value);
// The same check, reporting "<name> :: invalid script reference" for any other value. True when valid.
bool ScriptRef_Check(const RValue* value, const char* name);

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Store the matrix, its inverse, the view-projection and its inverse, then the 2D flag. They
    // return whether the last inversion succeeded (a singular matrix leaves its inverse as it was).
    bool SetViewMat(const Matrix4& view);
    bool SetProjMat(const Matrix4& projection);
    // 2D: projection elements 1, 2, 4, 6, 8, 9, 11 and view elements 2, 6 are all exactly 0.
    void UpdateIs2D();

    // Orthographic camera around (cx, cy): look-at from z -16000, projection of the view size,
    // near 0, far 32000. Perspective: eye at z = -view width, projection (1, -height / width, 1,
    // 32000). Both clear dirty.
    void BuildOrtho(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    // Rebuilds around the rectangle's centre with the builder of the projection in use.
    void Rebuild();
    // Rebuilds when dirty, then sets the renderer's view area, culling rectangle and matrices.
    void Apply();
    // Per-frame follow update (or the update hook when one is set).
    void Update();

    // The camera takes a plain rectangle (world/views/view.cpp): a 3D camera gets a perspective that shows
    // exactly the rectangle at z = 0; a 2D camera the transforms of a cached rectangle within the
    // comparison epsilon, else new orthographic ones, which enter the cache of 16 (a free entry,
    // else the least recently used, the lowest index among equal stamps). The camera is applied.
    // Nothing for a null camera.
    static void SetViewRectCached(float x, float y, float width, float height, float angle, CCamera* camera);

    // Copies the six matrices, the view rectangle and the angle.
    void CopyTransforms(const CCamera& source);

    int32_t GetID() const { return id_; }
    void SetID(int32_t id) { id_ = id; }
    float GetViewX() const { return viewX_; }
    float GetViewY() const { return viewY_; }
    float GetViewWidth() const { return viewWidth_; }
    float GetViewHeight() const { return viewHeight_; }
    float GetViewAngle() const { return angle_; }
    // Plain field writes: the dirty flag is the caller's.
    void SetViewX(float v) { viewX_ = v; }
    void SetViewY(float v) { viewY_ = v; }
    void SetViewWidth(float v) { viewWidth_ = v; }
    void SetViewHeight(float v) { viewHeight_ = v; }
    void SetViewAngle(float v) { angle_ = v; }
    float GetSpeedX() const { return speedX_; }
    float GetSpeedY() const { return speedY_; }
    void SetSpeed(float x, float y) { speedX_ = x, speedY_ = y; }
    float GetBorderX() const { return borderX_; }
    float GetBorderY() const { return borderY_; }
    void SetBorder(float x, float y) { borderX_ = x, borderY_ = y; }
    int32_t GetTarget() const { return target_; }
    void SetTarget(int32_t target) { target_ = target; }

    Matrix4 GetViewMat() const { return view_; }
    Matrix4 GetProjMat() const { return projection_; }
    Matrix4 GetViewProjMat() const { return viewProjection_; }
    Matrix4 GetInvViewMat() const { return inverseView_; }
    Matrix4 GetInvProjMat() const { return inverseProjection_; }
    Matrix4 GetInvViewProjMat() const { return inverseViewProjection_; }
    bool Is2D() const { return is2D_; }
    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    bool IsRoomCopy() const { return roomCopy_; }
    void SetRoomCopy(bool on) { roomCopy_ = on; }
    bool IsKept() const { return keep_; }
    void SetKept(bool on) { keep_ = on; }

    // Hooks: a script index (-1 none) or a method value. A value of another kind is reported (with
    // the matching camera_set_*_script name) and stored all the same; running it calls nothing.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetUpdateScript(const RValue* value);
    const RValue& GetBeginScript() const { return beginScript_; }
    const RValue& GetEndScript() const { return endScript_; }
    const RValue& GetUpdateScript() const { return updateScript_; }
    // Runs a hook with the camera manager's instance as self and other and the camera's id as the
    // current event object: a method value through the method call, a script index through the
    // script table (only while the manager has its instance). False only for the script index -1;
    // a hook of another kind runs nothing and counts as run.
    bool RunScript(const RValue& value);
    bool RunBeginScript() { return RunScript(beginScript_); }
    bool RunEndScript() { return RunScript(endScript_); }

    // The camera record of the game_save snapshot (see CCameraManager::Serialise). Deserialise
    // returns false when the buffer ends inside the record.
    void Serialise(IBuffer* buffer) const;
    bool Deserialise(IBuffer* buffer);

    // The hook values, for the proxy's marking.
    void QueueHooksForMark() const;

private:
    // The product of view and projection and its inverse from the two matrices; false when the
    // product cannot be inverted.
    bool RebuildViewProjection();
    void SetHook(RValue* slot, const RValue* value, const char* name);
    bool ProjectionIsOrtho() const { return projection_.m[11] == 0.0f; }

    Camera_GCProxy* proxy_ = nullptr;
    Matrix4 projection_ = Matrix4::Identity();
    Matrix4 view_ = Matrix4::Identity();
    Matrix4 viewProjection_ = Matrix4::Identity();
    Matrix4 inverseProjection_ = Matrix4::Identity();
    Matrix4 inverseView_ = Matrix4::Identity();
    Matrix4 inverseViewProjection_ = Matrix4::Identity();
    // Which of the inverses and the product were made from the matrices now held (by SetViewMat and
    // SetProjMat; a copy or a load leaves them as they came), and whether the product inverted.
    static constexpr uint8_t kViewDerived = 1, kProjectionDerived = 2, kProductDerived = 4, kAllDerived = 7;
    uint8_t derived_ = 0;
    // The view and the projection held before the present ones, with the inverses made of them:
    // taken back, not inverted again, when that matrix returns (a surface's view and the camera's
    // own alternate within a frame).
    struct Inverted {
        Matrix4 matrix, inverse;
        bool held = false;
    };
    Inverted previousView_, previousProjection_;
    // The products inverted most recently, with their inverses: a product made again (the draw
    // camera's own once a surface's view is undone, a few times a frame) is taken back as it was
    // inverted rather than inverted again. Each is what inverting its matrix gives, whatever
    // the camera holds since.
    struct InvertedProduct {
        Matrix4 matrix, inverse;
        bool invertible = false;
        bool held = false;
    };
    static constexpr int kKeptProducts = 4;
    InvertedProduct products_[kKeptProducts];
    int32_t nextProduct_ = 0;
    bool invertible_ = true;
    float viewX_ = 0, viewY_ = 0, viewWidth_ = 0, viewHeight_ = 0;
    float speedX_ = 0, speedY_ = 0;
    float borderX_ = 0, borderY_ = 0;
    float angle_ = 0;
    int32_t target_ = -1;
    int32_t id_ = -1;
    RValue beginScript_;
    RValue endScript_;
    RValue updateScript_;
    bool is2D_ = true;
    bool dirty_ = false;
    bool roomCopy_ = false;
    bool keep_ = false;
};

// The instance a camera or view follows: an instance id (100000 and above) that is live, or the
// first live instance of an object index and its descendants; null for a negative target or none.
class CInstance;
CInstance* Camera_FindFollowed(int32_t target);

// Typed fields of the camera block of a saved game (buffer types s32 and f32).
void CameraSave_WriteS32(IBuffer* buffer, int32_t value);
bool CameraSave_ReadS32(IBuffer* buffer, int32_t* out);

// One axis of following, shared by cameras and legacy views: the new left (or top) of a view at
// `pos` of `size` that keeps t at least `border` inside, clamped to 0 and (with a room) to
// roomSize - size, moved at most `speed` from pos (a negative speed is unlimited).
float Camera_FollowAxis(float t, float pos, float size, float border, float speed, bool haveRoom, float roomSize);

// True while a camera hook runs: a camera destroyed then may still be in use by its caller.
bool Camera_HooksRunning();

// The current room's width and height (the room record's, else the built-in variables' least
// form); false without a current room.
bool Camera_CurrentRoomSize(float* width, float* height);
