// One-finger recognisers: a new touch becomes a tap chain (taps, double tap) or a drag (drag start,
// dragging, drag end, flick), and the 20-entry map of their events.
#include <cmath>

#include "input/gesture_internal.h"
#include "input/io.h"

namespace {

constexpr double kMicroseconds = 1000000.0;

const GestureSettings& Settings() { return Gestures().settings; }

float Distance(GesturePoint a, GesturePoint b)
{
    return Gesture_InchDistance(static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y));
}

void Collect(std::vector<int32_t>* list, int32_t kind, GesturePoint at)
{
    Gesture_CollectKinds(list, static_cast<float>(at.x), static_cast<float>(at.y), &kind, 1);
}

}  // namespace

// The previous position starts equal to the current one, so the first Track measures movement from
// the position given here.
CSingleFingerGesture::CSingleFingerGesture(Kind kind, int32_t device, int64_t t, GesturePoint start, GesturePoint current)
    : CGesture(kind, t), device(device), current(current), previous(current), start(start)
{
}

bool CSingleFingerGesture::FingerDown() const { return IO_ButtonDown(1, device); }

void CSingleFingerGesture::Track(int64_t t)
{
    // After a lift the positions, movement and view stay as they were at the last step with the
    // finger down; the tap, double tap and drag end events rely on that.
    if (!FingerDown()) return;
    previous = current;
    current = {IO_GetRawMouseX(device), IO_GetRawMouseY(device)};
    movement = {current.x - previous.x, current.y - previous.y};
    // A recogniser made earlier in the same walk has an interval of 0 and keeps its speed.
    // Otherwise 0.2 inch in 20000 microseconds gives 10 inches per second.
    if (t > lastUpdateTime) speed = Distance(current, previous) / static_cast<float>((t - lastUpdateTime) / kMicroseconds);
    const GestureWorld& world = Gesture_World();
    // Once found, the view is kept even if the finger crosses into another, so room positions and
    // differences go through one mapping. While the answer is -1 it is asked for again on the next
    // step.
    if (view == -1 && world.viewAt) view = world.viewAt(static_cast<float>(current.x), static_cast<float>(current.y));
}

bool CSingleFingerGesture::Held(int64_t t) const
{
    // Both tests are strict: with the default of 160000 microseconds, exactly 160000 is not yet
    // held. The distance is that of the last step alone, so a finger creeping 0.05 inch a step
    // qualifies by time, not by distance.
    return t - startTime > Settings().dragTime ||
           Gesture_InchDistance(static_cast<float>(movement.x), static_cast<float>(movement.y)) > Settings().dragDistance;
}

// The event goes to the instances listed at this moment, so callers must fill the list first.
void CSingleFingerGesture::QueueAt(int32_t eventKind, GesturePoint at, GesturePoint from, const char* extraKey, double extra) const
{
    const auto fx = [](int32_t v) { return static_cast<float>(v); };
    float roomX, roomY, roomFromX, roomFromY, guiX, guiY, guiFromX, guiFromY, roomStartX, roomStartY, guiStartX, guiStartY;
    Gesture_ToRoom(view, fx(at.x), fx(at.y), &roomX, &roomY);
    Gesture_ToRoom(view, fx(from.x), fx(from.y), &roomFromX, &roomFromY);
    Gesture_ToRoom(view, fx(start.x), fx(start.y), &roomStartX, &roomStartY);
    Gesture_ToGui(fx(at.x), fx(at.y), &guiX, &guiY);
    Gesture_ToGui(fx(from.x), fx(from.y), &guiFromX, &guiFromY);
    Gesture_ToGui(fx(start.x), fx(start.y), &guiStartX, &guiStartY);
    // Room and GUI differences are taken between converted points, so they carry the mapping's
    // scale: 10 pixels in a view with 2 room units per pixel give a diffX of 20 and a rawdiffX of
    // 10.
    const DsMapEntryInit entries[] = {
        {"gesture", static_cast<double>(id)},
        {"touch", static_cast<double>(device)},
        {"posX", roomX},
        {"posY", roomY},
        {"rawposX", static_cast<double>(at.x)},
        {"rawposY", static_cast<double>(at.y)},
        {"guiposX", guiX},
        {"guiposY", guiY},
        {"diffX", roomX - roomFromX},
        {"diffY", roomY - roomFromY},
        {"rawdiffX", static_cast<double>(at.x - from.x)},
        {"rawdiffY", static_cast<double>(at.y - from.y)},
        {"guidiffX", guiX - guiFromX},
        {"guidiffY", guiY - guiFromY},
        {"rawstartposX", static_cast<double>(start.x)},
        {"rawstartposY", static_cast<double>(start.y)},
        {"guistartposX", guiStartX},
        {"guistartposY", guiStartY},
        {"viewstartposX", roomStartX},
        {"viewstartposY", roomStartY},
        {extraKey, extra},
    };
    // The array has 21 entries, the last being the optional one. Without an extra key the count is
    // 20 and that null key is left out.
    constexpr int kBase = static_cast<int>(std::size(entries)) - 1;
    Queue(eventKind, Gesture_NewMap(entries, extraKey ? kBase + 1 : kBase));
}

// ---- a new touch ---------------------------------------------------------------------------------
void CGestureUnknown::Update(int64_t t)
{
    Track(t);
    if (FingerDown()) {
        if (!Held(t)) return;
        // The drag is given the first touch position, not the current one. Being appended during
        // the walk, it is updated in this step and queues its drag start at once.
        Gesture_Append(std::make_unique<CGestureDrag>(device, t, start));
    } else {
        Gesture_Append(std::make_unique<CGestureTap>(kTap, device, t, start, current));
    }
    // The drag or tap just appended now owns the device, so Gesture_Step does not make another
    // recogniser for it.
    state = kFinished;
}

// ---- taps ----------------------------------------------------------------------------------------
void CGestureTap::Update(int64_t t)
{
    Track(t);
    if (Settings().tapCount) UpdateCounting(t);
    else UpdateSingle(t);
}

// Every lift is a tap with its count; the second touch also starts a double tap.
void CGestureTap::UpdateCounting(int64_t t)
{
    const auto tap = [&] {
        Collect(&instances, GESTURE_TAP, current);
        QueueAt(GESTURE_TAP, current, previous, "tapcount", tapCount);
        // The double tap time runs from this lift, not from the touch that came before it.
        startTime = t;
        state = kRunning;
    };
    switch (state) {
        // This recogniser is made in the step the finger lifts, so its first update reports the
        // first tap without testing the finger.
        case kStarted:
            tapCount = 1;
            tap();
            return;
        case kRunning:
            // With the default of 100000 microseconds, a touch 90000 after the lift continues the
            // chain and one 110000 after it does not.
            if (t - startTime > Settings().doubleTapTime) {
                state = kFinished;
            } else if (FingerDown()) {
                // Measured from the chain's first touch, so the taps of a long chain cannot drift
                // away step by step.
                if (Distance(current, start) < Settings().doubleTapDistance) {
                    state = kSecondTouch;
                    // Restarted so that Held counts the drag time from this touch.
                    startTime = t;
                    // The double tap recogniser runs beside this one, so a quick second lift gives
                    // both a tap with count 2 and a double tap. Later touches only raise the
                    // count.
                    if (tapCount == 1) Gesture_Append(std::make_unique<CGestureDoubleTap>(device, t, current));
                } else {
                    state = kFinished;
                }
            }
            return;
        case kSecondTouch:
            if (FingerDown()) {
                if (!Held(t)) return;
                Gesture_Append(std::make_unique<CGestureDrag>(device, t, start));
                state = kFinished;
            } else {
                ++tapCount;
                tap();
            }
            return;
        default: return;
    }
}

// A tap is told only once no second touch can follow (or one follows elsewhere); a second touch
// nearby becomes a double tap instead.
void CGestureTap::UpdateSingle(int64_t t)
{
    const auto tap = [&] {
        Collect(&instances, GESTURE_TAP, current);
        QueueAt(GESTURE_TAP, current, previous, "tapcount", 1);
        state = kFinished;
    };
    // With no second touch and the default time, the tap is told on the first step more than
    // 100000 microseconds after the lift.
    if (t - startTime > Settings().doubleTapTime) {
        tap();
    } else if (FingerDown()) {
        if (Distance(current, start) < Settings().doubleTapDistance) {
            // No tap is queued here: the new recogniser decides whether this is a double tap, or a
            // tap followed by a drag.
            Gesture_Append(std::make_unique<CGestureDoubleTap>(device, t, current));
            state = kFinished;
        } else {
            tap();
        }
    }
}

void CGestureDoubleTap::Update(int64_t t)
{
    Track(t);
    if (FingerDown()) {
        if (!Held(t)) return;
        // Held down: a drag, not a double tap. Without tap counting the first tap was held back, so
        // it is told now.
        if (!Settings().tapCount) {
            // With tap counting on, the tap chain running beside this recogniser makes the drag
            // itself; a second one here would double the drag events.
            Gesture_Append(std::make_unique<CGestureDrag>(device, t, start));
            Collect(&instances, GESTURE_TAP, start);
            QueueAt(GESTURE_TAP, start, previous, "tapcount", 1);
        }
    } else {
        Collect(&instances, GESTURE_DOUBLE_TAP, current);
        QueueAt(GESTURE_DOUBLE_TAP, current, previous);
    }
    state = kFinished;
}

// ---- drags ---------------------------------------------------------------------------------------
void CGestureDrag::Update(int64_t t)
{
    Track(t);
    if (state == kStarted) {
        static constexpr int32_t kKinds[] = {GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK};
        // Instances for all four kinds are collected once, under the start point, so they keep
        // receiving the drag's events after the finger has left them.
        Gesture_CollectKinds(&instances, static_cast<float>(start.x), static_cast<float>(start.y), kKinds, 4);
        QueueAt(GESTURE_DRAG_START, start, start);
        state = kRunning;
        return;
    }
    if (FingerDown()) {
        // A finger resting in place queues nothing.
        if (current != previous) QueueAt(GESTURE_DRAGGING, current, previous);
        return;
    }
    // Lifted: a flick when the last step's movement, as a speed, is fast enough.
    const double seconds = static_cast<double>(t - lastUpdateTime) / kMicroseconds;
    // Whole pixels per second, or 0 when no time has passed. At 96 DPI, 30 pixels over 20000
    // microseconds make 1500 pixels, or 15.625 inches, per second, a flick by the default limit of
    // 2.
    const auto perSecond = [&](int32_t d) { return seconds != 0 ? static_cast<float>(std::trunc(d / seconds)) : 0.0f; };
    const bool flick = Gesture_InchDistance(perSecond(current.x - previous.x), perSecond(current.y - previous.y)) > Settings().flickSpeed;
    QueueAt(GESTURE_DRAG_END, current, previous, "isflick", flick ? 1 : 0);
    if (flick) {
        const GestureWorld& world = Gesture_World();
        // Instances under the lift point that have the flick event join those collected at the
        // start.
        if (world.collectInstances)
            world.collectInstances(GESTURE_FLICK, static_cast<float>(current.x), static_cast<float>(current.y), &instances, true);
        QueueAt(GESTURE_FLICK, current, previous);
    }
    state = kFinished;
}
