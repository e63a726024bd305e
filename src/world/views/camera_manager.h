#pragma once
// The camera table: every camera lives in one slot whose index is the camera's id. The table finds
// cameras by id, keeps the cameras bound to the draw camera and to the current room's eight views,
// tracks the active camera, makes and removes the cameras of rooms as rooms start and end, and
// writes and reads the camera block of a saved game.
//
// The current room's views are read from g_BuiltinRoom (world/instances/builtin_variables.h) while a room
// is current (Room_IsCurrent).
#include <cstdint>
#include <vector>

#include "world/views/camera.h"

class CInstance;
class IBuffer;

// The view settings of a room's view record that a view camera is made from.
struct RoomViewCameraSettings {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t speedX = -1, speedY = -1;
    int32_t object = -1;  // followed object index or instance id, -1 none
};

class CCameraManager {
public:
    static constexpr int kBoundCount = 9;  // [0] the draw camera, [1 + i] the camera of view i

    // No destructor work: cameras left at exit stay reachable from the table.
    CCameraManager() = default;
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // A new camera in the first empty slot at or after the first-free hint, else in the first slot
    // of a doubled table.
    CCamera* CreateCamera();
    // Places a loaded camera at its id (-1: as CreateCamera places it), destroying a camera that
    // held the slot. Ids below -1 are not placed: the camera is deleted and false returned.
    bool AddCameraAt(CCamera* camera, int32_t id);
    // The camera of an id (last lookup, then the bound cameras, then a scan); null when none. The
    // last lookup is asked in line: the game asks for the view's camera many times a step.
    CCamera* GetCamera(int32_t id)
    {
        if (lastIndex_ >= 0 && lastIndex_ < Capacity() && cameras_[lastIndex_] && cameras_[lastIndex_]->GetID() == id)
            return cameras_[lastIndex_];
        return GetCameraNotLast(id);
    }
    // The slot of an id, -1 when none.
    int32_t IndexOf(int32_t id);
    // active := the camera of the id (null for an id not in the table, -1 included).
    CCamera* SetActive(int32_t id);
    CCamera* GetActive() const { return active_; }
    // Destroys a camera: no longer active, forgotten by the surface stack and the bindings, slot
    // emptied. Nothing for -1 or an id not in the table. A camera destroyed while a camera hook
    // runs (its own, perhaps) leaves the table at once but is freed at the next create or destroy
    // outside hooks, so that the caller running the hook may finish with it.
    void DestroyCamera(int32_t id);
    // Binds the draw camera and the current room's view cameras (nothing without a current room).
    void BindViewCameras();
    CCamera* GetBound(int index) const { return (index >= 0 && index < kBoundCount) ? bound_[index] : nullptr; }
    // A camera made from a room view record, built around the view's centre.
    CCamera* CreateCameraFromView(const RoomViewCameraSettings& view);
    // A room copy of a camera (rectangle, speeds, borders, angle, target, hooks and matrices);
    // null when the id names no camera.
    CCamera* CloneCamera(int32_t id);
    // Room start: makes the hook instance when there is none, then binds.
    void StartRoom();
    // Before the room ends: the keep flag of each of the current room's view cameras := persistent.
    void KeepViewCameras(bool persistent);
    // Room end: drops the hook instance, destroys the room copies that are not kept (from the
    // first-free hint on) and clears the bindings.
    void EndRoom();
    // Destroys every camera; the capacity and first-free hint stay.
    void DestroyAll();

    // The camera block of game_save: s32 capacity N, then per slot s32 1 and the camera record,
    // or s32 0 for an empty slot.
    void Serialise(IBuffer* buffer) const;
    // Destroys every camera, then reads the block back. False for a block that is cut short or
    // names slots it cannot hold; the cameras read before the fault stay.
    bool Deserialise(IBuffer* buffer);
    // The two halves of Deserialise, for a load that reads every section before it changes
    // anything: ReadSaved makes the block's cameras without touching the table (false on a damaged
    // block; the cameras made are then deleted); ReplaceWithSaved destroys every camera of the
    // table and places the read ones at their ids.
    static bool ReadSaved(IBuffer* buffer, std::vector<CCamera*>* out);
    void ReplaceWithSaved(std::vector<CCamera*>& cameras);

    CInstance* GetInstance() const { return instance_; }
    int32_t Capacity() const { return static_cast<int32_t>(cameras_.size()); }
    int32_t FirstFreeHint() const { return firstFree_; }
    void SetFirstFreeHint(int32_t hint) { firstFree_ = hint; }
    int32_t LastIndex() const { return lastIndex_; }
    // The number of cameras in the table.
    int32_t Count() const;

private:
    // Puts the camera in the first empty slot from the hint, growing the table when none is free.
    void Place(CCamera* camera);
    CCamera* Lookup(int32_t id);  // last index, then a scan that updates it
    // Frees the camera now, or retires it while a hook runs.
    void Dispose(CCamera* camera);
    void FreeRetired();

    CCamera* active_ = nullptr;
    CInstance* instance_ = nullptr;
    std::vector<CCamera*> cameras_ = std::vector<CCamera*>(1, nullptr);
    CCamera* bound_[kBoundCount] = {};
    int32_t firstFree_ = 0;
    int32_t lastIndex_ = -1;
    CCamera* GetCameraNotLast(int32_t id);  // GetCamera past the last lookup
    std::vector<CCamera*> retired_;  // destroyed while a hook ran, not yet freed
};

extern CCameraManager& g_CameraManager;  // a member of the world's state record
// The draw camera's id (camera_get_default / camera_set_default), -1 until one is made.
extern int32_t& g_DrawCameraId;  // a member of the world's state record
