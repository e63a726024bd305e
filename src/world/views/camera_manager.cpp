// The camera table: one slot per camera id.
#include "world/views/camera_manager.h"

#include "core/gc.h"
#include "data/buffer.h"
#include "gfx/surface.h"
#include "gfx/view_state.h"
#include "script/code_link.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace {
// Keeps the cameras in a table where Place and AddCameraAt set slot and id together, so a camera's
// id is also its index. Lookups try the remembered lastIndex_ first, then in GetCamera the bound_
// entries, then scan the slots. DestroyCamera clears the raw pointers in active_ and bound_ before
// the camera goes, and Dispose parks it in retired_ while a hook runs. StartRoom and EndRoom
// bracket a room's bindings and its copied cameras. A saved block is first read into a separate
// list, then swapped in.
constexpr int kViewCount = 8;
constexpr const char* kInternalObjectName = "__QZInternalObject__";
}  // namespace

int32_t CCameraManager::Count() const
{
    int32_t n = 0;
    for (const CCamera* c : cameras_) n += c != nullptr;
    return n;
}

// The search starts at the hint, so empty slots below it are passed over. When none is free from
// there on, the table doubles and the camera takes the first new slot: a full table of 4 grows to
// 8 and the camera gets id 4.
void CCameraManager::Place(CCamera* camera)
{
    const size_t capacity = cameras_.size();
    for (size_t i = firstFree_ < 0 ? 0 : static_cast<size_t>(firstFree_); i < capacity; ++i) {
        if (cameras_[i]) continue;
        cameras_[i] = camera;
        camera->SetID(static_cast<int32_t>(i));
        lastIndex_ = static_cast<int32_t>(i);
        return;
    }
    cameras_.resize(capacity ? capacity * 2 : 1, nullptr);
    cameras_[capacity] = camera;
    camera->SetID(static_cast<int32_t>(capacity));
    lastIndex_ = static_cast<int32_t>(capacity);
}

// Takes ownership of the camera but leaves its slot alone; emptying that is up to the caller.
void CCameraManager::Dispose(CCamera* camera)
{
    if (Camera_HooksRunning()) retired_.push_back(camera);
    else delete camera;
}

void CCameraManager::FreeRetired()
{
    // A camera on the list may belong to the hook that is still running, so nothing is freed until
    // the hooks have finished.
    if (Camera_HooksRunning()) return;
    for (CCamera* camera : retired_) delete camera;
    retired_.clear();
}

CCamera* CCameraManager::CreateCamera()
{
    FreeRetired();
    auto* camera = new CCamera();
    Place(camera);
    return camera;
}

bool CCameraManager::AddCameraAt(CCamera* camera, int32_t id)
{
    if (id == -1) {
        Place(camera);
        return true;
    }
    // The camera is given up here as well, so a caller that gets false must not use its pointer
    // again.
    if (id < -1) {
        Dispose(camera);
        return false;
    }
    const int64_t capacity = static_cast<int64_t>(cameras_.size());
    if (id >= capacity) {
        // Doubling is used when it reaches the id, otherwise the table grows to the id plus 16:
        // from capacity 4, id 5 gives 8 slots and id 20 gives 36. The sums are 64-bit so that a
        // large id cannot overflow them.
        int64_t grown = capacity * 2;
        if (grown <= id) grown = static_cast<int64_t>(id) + 16;
        cameras_.resize(static_cast<size_t>(grown), nullptr);
    }
    // The old holder must go before the slot is overwritten, because DestroyCamera finds it
    // through the table.
    if (cameras_[static_cast<size_t>(id)]) DestroyCamera(cameras_[static_cast<size_t>(id)]->GetID());
    cameras_[static_cast<size_t>(id)] = camera;
    camera->SetID(id);
    return true;
}

int32_t CCameraManager::IndexOf(int32_t id)
{
    if (id == -1) return -1;
    const int32_t capacity = Capacity();
    // The remembered slot may have been emptied or refilled since, so its camera's id is compared
    // again before it is trusted. A scan that finds nothing leaves lastIndex_ as it was.
    if (lastIndex_ >= 0 && lastIndex_ < capacity && cameras_[lastIndex_] && cameras_[lastIndex_]->GetID() == id) return lastIndex_;
    for (int32_t i = 0; i < capacity; ++i) {
        if (cameras_[i] && cameras_[i]->GetID() == id) {
            lastIndex_ = i;
            return i;
        }
    }
    return -1;
}

CCamera* CCameraManager::Lookup(int32_t id)
{
    const int32_t slot = IndexOf(id);
    return slot < 0 ? nullptr : cameras_[slot];
}

CCamera* CCameraManager::GetCameraNotLast(int32_t id)
{
    // A hit among the bound cameras returns without moving lastIndex_; only the scan in IndexOf,
    // or placing a new camera, moves it.
    for (CCamera* b : bound_)
        if (b && b->GetID() == id) return b;
    if (id == -1) return nullptr;
    return Lookup(id);
}

CCamera* CCameraManager::SetActive(int32_t id)
{
    active_ = GetCamera(id);
    return active_;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    // Cameras retired earlier are freed even when the id turns out to name nothing.
    FreeRetired();
    const int32_t slot = IndexOf(id);
    if (slot < 0) return;
    CCamera* camera = cameras_[slot];
    if (active_ == camera) active_ = nullptr;
    GR_Surface_ForgetCamera(id);
    // Bindings are refreshed below only while a room is current; none may outlive the camera.
    for (CCamera*& b : bound_)
        if (b == camera) b = nullptr;
    Dispose(camera);
    cameras_[slot] = nullptr;
    if (lastIndex_ == slot) lastIndex_ = -1;
    // Rebinding comes last: GetCamera reads the ids of the cameras in bound_ and the slots, so
    // neither may still point to the one just disposed of.
    BindViewCameras();
}

// Without a current room the bindings stay as they are. The views use Lookup, which asks the table
// itself, while GetCamera could answer from bound_, which this loop is rewriting.
void CCameraManager::BindViewCameras()
{
    if (!Room_IsCurrent()) return;
    bound_[0] = GetCamera(g_World.cameras.drawCameraId);
    for (int i = 0; i < kViewCount; ++i) {
        const int32_t id = g_World.builtins.room.views[i].camera;
        bound_[1 + i] = id == -1 ? nullptr : Lookup(id);
    }
}

CCamera* CCameraManager::CreateCameraFromView(const RoomViewCameraSettings& view)
{
    CCamera* camera = CreateCamera();
    camera->SetViewX(static_cast<float>(view.x));
    camera->SetViewY(static_cast<float>(view.y));
    camera->SetViewWidth(static_cast<float>(view.width));
    camera->SetViewHeight(static_cast<float>(view.height));
    camera->SetBorder(static_cast<float>(view.borderX), static_cast<float>(view.borderY));
    camera->SetSpeed(static_cast<float>(view.speedX), static_cast<float>(view.speedY));
    camera->SetViewAngle(0);
    camera->SetTarget(view.object);
    // The projection is built from the rectangle's centre, so position and size must be set first.
    // A view at x 100 with width 640 is centred on x 420.
    camera->BuildOrtho(camera->GetViewX() + camera->GetViewWidth() * 0.5f, camera->GetViewY() + camera->GetViewHeight() * 0.5f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    // The source pointer survives this call even if the table grows, since the slots hold pointers
    // and only those are moved.
    CCamera* camera = CreateCamera();
    camera->SetViewX(source->GetViewX());
    camera->SetViewY(source->GetViewY());
    camera->SetViewWidth(source->GetViewWidth());
    camera->SetViewHeight(source->GetViewHeight());
    camera->SetSpeed(source->GetSpeedX(), source->GetSpeedY());
    camera->SetBorder(source->GetBorderX(), source->GetBorderY());
    camera->SetViewAngle(source->GetViewAngle());
    camera->SetTarget(source->GetTarget());
    camera->SetBeginScript(&source->GetBeginScript());
    camera->SetEndScript(&source->GetEndScript());
    camera->SetUpdateScript(&source->GetUpdateScript());
    camera->SetViewMat(source->GetViewMat());
    camera->SetProjMat(source->GetProjMat());
    // The room-copy mark is what makes EndRoom destroy this camera, unless the keep flag carried
    // over from the source is set.
    camera->SetRoomCopy(true);
    camera->SetKept(source->IsKept());
    return camera;
}

void CCameraManager::StartRoom()
{
    // A second StartRoom with no EndRoom between them keeps the same instance and only binds
    // again, so the root is added once for each instance.
    if (!instance_) {
        const int32_t objectIndex = Object_FindByName(kInternalObjectName);
        instance_ = new CInstance(0, objectIndex, static_cast<uint32_t>(g_VariableInstanceCount));
        instance_->object = Object_FindByIndex(objectIndex);
        // Not in any object list: only the table refers to it, so it is a root while kept.
        GC_AddRoot(instance_);
    }
    BindViewCameras();
}

void CCameraManager::KeepViewCameras(bool persistent)
{
    if (!Room_IsCurrent()) return;
    for (int i = 0; i < kViewCount; ++i)
        if (CCamera* camera = GetCamera(g_World.builtins.room.views[i].camera)) camera->SetKept(persistent);
}

void CCameraManager::EndRoom()
{
    if (instance_) {
        // Left to the collector: a hook may have stored the instance in a script value.
        GC_RemoveRoot(instance_);
        instance_ = nullptr;
    }
    for (int32_t i = firstFree_ < 0 ? 0 : firstFree_; i < Capacity(); ++i) {
        CCamera* camera = cameras_[i];
        if (camera && camera->IsRoomCopy() && !camera->IsKept()) DestroyCamera(camera->GetID());
    }
    // Cleared after the loop, because each DestroyCamera above binds the view cameras again while
    // a room is current.
    for (CCamera*& b : bound_) b = nullptr;
}

// Goes round DestroyCamera, so no camera is looked up and nothing is rebound on the way; the
// active camera and the bindings are dropped as a whole afterwards. While a hook runs, the cameras
// wait in retired_.
void CCameraManager::DestroyAll()
{
    for (CCamera*& camera : cameras_) {
        if (camera) Dispose(camera);
        camera = nullptr;
    }
    FreeRetired();
    for (CCamera*& b : bound_) b = nullptr;
    active_ = nullptr;
    if (instance_) {
        GC_RemoveRoot(instance_);
        instance_ = nullptr;
    }
    lastIndex_ = -1;
}

// The slot positions are kept by writing empty ones too: camera A, an empty slot, camera B gives
// 3, 1, A's record, 0, 1, B's record.
void CCameraManager::Serialise(IBuffer* buffer) const
{
    CameraSave_WriteS32(buffer, Capacity());
    for (const CCamera* camera : cameras_) {
        CameraSave_WriteS32(buffer, camera ? 1 : 0);
        if (camera) camera->Serialise(buffer);
    }
}

// On failure everything in out is deleted, so pass an empty list. On success the caller owns the
// cameras in it.
bool CCameraManager::ReadSaved(IBuffer* buffer, std::vector<CCamera*>* out)
{
    auto fail = [out] {
        for (CCamera* c : *out) delete c;
        out->clear();
        return false;
    };
    int32_t count = 0;
    if (!CameraSave_ReadS32(buffer, &count)) return false;
    // Every slot takes at least its 4-byte presence word: a larger count is a damaged block.
    if (count < 0 || count > (buffer->size - buffer->position) / 4) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t present = 0;
        if (!CameraSave_ReadS32(buffer, &present)) return fail();
        if (present <= 0) continue;
        auto* camera = new CCamera();
        out->push_back(camera);
        if (!camera->Deserialise(buffer)) return fail();
        // A camera's id is its slot, so a sound block never names a slot past its own count, nor
        // one slot twice. Ids below 0 are left to AddCameraAt (-1 placed as new, others dropped).
        if (camera->GetID() >= count) return fail();
        // The new camera is already the last entry of out, so j stops one short of the end to
        // avoid comparing it with itself.
        for (size_t j = 0; camera->GetID() >= 0 && j + 1 < out->size(); ++j)
            if ((*out)[j]->GetID() == camera->GetID()) return fail();
    }
    return true;
}

void CCameraManager::ReplaceWithSaved(std::vector<CCamera*>& cameras)
{
    for (int32_t i = 0; i < Capacity(); ++i)
        if (cameras_[i]) DestroyCamera(cameras_[i]->GetID());
    for (CCamera* camera : cameras) AddCameraAt(camera, camera->GetID());
    // AddCameraAt has taken over each pointer by now, so the list is emptied to leave the caller
    // nothing to free.
    cameras.clear();
}

bool CCameraManager::Deserialise(IBuffer* buffer)
{
    std::vector<CCamera*> cameras;
    // A damaged block still empties the table; the cameras read up to the fault were already
    // deleted by ReadSaved.
    if (!ReadSaved(buffer, &cameras)) {
        for (int32_t i = 0; i < Capacity(); ++i)
            if (cameras_[i]) DestroyCamera(cameras_[i]->GetID());
        return false;
    }
    ReplaceWithSaved(cameras);
    return true;
}
