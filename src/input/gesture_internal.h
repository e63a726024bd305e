#pragma once
// The gesture recognisers and what they share: the state record, the clock's step time, the
// world's hooks, event maps and the event queue. gesture.cpp runs the step and keeps the
// histories; gesture_one_finger.cpp holds tap, double tap and drag; gesture_two_finger.cpp pinch
// and rotate with their detectors.
//
// Internal to the input library. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/ds_native.h"
#include "input/gesture.h"
#include "input/gesture_state.h"

// Every recogniser: one gesture of one or two fingers, from the step it is made until it finishes
// (state -1) and is deleted at the end of that step.
class CGesture {
public:
    enum Kind : int32_t { kUnknown = 0, kTap = 1, kDoubleTap = 2, kDrag = 3, kPinch = 4, kRotate = 5 };
    enum State : int32_t { kMade = -2, kStarted = 0, kRunning = 1, kSecondTouch = 2, kFinished = -1 };

    CGesture(Kind kind, int64_t t);
    virtual ~CGesture() = default;
    CGesture(const CGesture&) = delete;
    CGesture& operator=(const CGesture&) = delete;

    virtual void Update(int64_t t) = 0;
    virtual bool OwnsDevice(int32_t device) const = 0;
    virtual bool UsesTouch(int32_t touchId) const = 0;
    virtual int32_t FingerCount() const = 0;

    // Queues an event with this recogniser's instances.
    void Queue(int32_t kind, int32_t map) const;

    int32_t id;
    Kind kind;
    std::vector<int32_t> instances;  // the ids that receive its local events
    int32_t state = kStarted;
    int64_t startTime, lastUpdateTime;
};

// Window pixel positions of one finger.
struct GesturePoint {
    int32_t x = 0, y = 0;
    bool operator==(const GesturePoint&) const = default;
};

class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(Kind kind, int32_t device, int64_t t, GesturePoint start, GesturePoint current);

    bool OwnsDevice(int32_t d) const override { return d == device; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t FingerCount() const override { return 1; }

    // The first step of every update: while the finger is down, the positions, the last movement
    // and the speed follow the device, and the view under the finger is chosen once.
    void Track(int64_t t);
    bool FingerDown() const;
    // Held long enough or moved far enough in its last step to be a drag.
    bool Held(int64_t t) const;
    // Queues an event whose 20-entry map is built at `at`, having come from `from`, with one more
    // entry (`tapcount`, `isflick`) when a key is given. Room points go through the finger's view.
    void QueueAt(int32_t kind, GesturePoint at, GesturePoint from, const char* extraKey = nullptr, double extra = 0) const;

    int32_t device;
    int32_t view = -1;
    GesturePoint current, previous, start, movement;
    float speed = 0;
};

// A finger that has just gone down: it becomes a drag or a tap.
class CGestureUnknown : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;
    void Update(int64_t t) override;
};

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(Kind kind, int32_t device, int64_t t, GesturePoint start, GesturePoint current)
        : CSingleFingerGesture(kind, device, t, start, current)
    {
    }
    void Update(int64_t t) override;
    int32_t tapCount = 0;

private:
    void UpdateCounting(int64_t t);
    void UpdateSingle(int64_t t);
};

class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t device, int64_t t, GesturePoint at) : CGestureTap(kDoubleTap, device, t, at, at) {}
    void Update(int64_t t) override;
};

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t device, int64_t t, GesturePoint start) : CSingleFingerGesture(kDrag, device, t, start, start) {}
    void Update(int64_t t) override;
};

// Pinch and rotate: a pair of touch histories.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(Kind kind, int64_t t, int32_t touch1, int32_t touch2) : CGesture(kind, t), touch1(touch1), touch2(touch2) {}

    bool OwnsDevice(int32_t device) const override;
    bool UsesTouch(int32_t touchId) const override { return touchId == touch1 || touchId == touch2; }
    int32_t FingerCount() const override { return 2; }

protected:
    // The two histories (null when gone), whether the gesture has ended, and the latest positions.
    struct Fingers {
        const TouchHistory* h1;
        const TouchHistory* h2;
        bool ended;
        GesturePoint p1, p2;
    };
    Fingers Look() const;
    // The 23-entry map: the fingers, the centre (a pinch's midpoint, a rotate's pivot) and the two
    // values under their keys. Room points go through the gesture's view.
    int32_t BuildEventMap(const Fingers& f, const char* key1, double value1, const char* key2, double value2) const;
    // The centre fixed at the start, the instances under it and the view there.
    void Begin(const Fingers& f, const int32_t* kinds, int count);

public:
    int32_t touch1, touch2;
    float centreX = 0, centreY = 0;
    float first = 0, previous = 0;  // pinch: distances in inches; rotate: angles in radians
    int32_t view = -1;
};

class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t t, int32_t touch1, int32_t touch2) : CTwoFingerGesture(kPinch, t, touch1, touch2) {}
    void Update(int64_t t) override;
};

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t t, int32_t touch1, int32_t touch2) : CTwoFingerGesture(kRotate, t, touch1, touch2) {}
    void Update(int64_t t) override;
    float accumulated = 0;  // radians
};

// ---- shared by the recognisers -----------------------------------------------------------------
GestureState& Gestures();
const GestureWorld& Gesture_World();
// Appends a recogniser; it is updated in the same walk when the walk has not passed its place.
void Gesture_Append(std::unique_ptr<CGesture> recogniser);
const TouchHistory* TouchHistory_Find(int32_t touchId);

// Room and GUI coordinates of a window point, through a view when one is given.
void Gesture_ToRoom(int32_t view, float x, float y, float* roomX, float* roomY);
void Gesture_ToGui(float x, float y, float* guiX, float* guiY);
// The instances under a window point that have the local event of each kind, in that order,
// without duplicates (the first kind replaces the list, the others append).
void Gesture_CollectKinds(std::vector<int32_t>* list, float x, float y, const int32_t* kinds, int count);
// A new event map of real entries; its index. The keys are string literals: each is made into a
// map key once for the run and shared by every map (found by its text's address).
int32_t Gesture_NewMap(const DsMapEntryInit* entries, int count);

// Makes pinch and rotate recognisers for pairs of fingers whose motion qualifies.
void Gesture_DetectPinch(int64_t t);
void Gesture_DetectRotate(int64_t t);
