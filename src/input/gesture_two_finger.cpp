// Two-finger recognisers: pinch and rotate, the detectors that start them from pairs of touch
// histories, and the 23-entry map of their events.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "input/gesture_internal.h"

namespace {

constexpr float kStill = 0.001f;        // inches: below this a finger has not moved
constexpr float kOppositeCone = 45.0f;  // degrees: how far two pinching movements may be from opposite
constexpr double kDegreesPerRadian = 57.295776;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// The angle of (x, y) from 0 to 2π: acos(y / length), mirrored when x < 0.
float Angle(float x, float y)
{
    const float a = std::acos(std::clamp(y / std::sqrt(x * x + y * y), -1.0f, 1.0f));
    return x < 0 ? kTwoPi - a : a;
}

// An angle difference brought into -π..π.
float Wrap(float d)
{
    if (d > std::numbers::pi_v<float>) return d - kTwoPi;
    if (d < -std::numbers::pi_v<float>) return d + kTwoPi;
    return d;
}

bool Moved(const TouchHistory* h)
{
    if (!h) return false;
    const int32_t latest = h->LatestIndex();
    const int32_t before = latest < 0 ? -1 : h->Before(latest);
    if (before < 0) return false;
    const TouchSample &a = h->samples[latest], &b = h->samples[before];
    return a.rawX != b.rawX || a.rawY != b.rawY;
}

// A finger's inch position now, or its movement since it went down.
struct Vec {
    float x = 0, y = 0;
    float Length() const { return std::sqrt(x * x + y * y); }
};
Vec InchesNow(const TouchHistory* h)
{
    const TouchSample* s = h ? h->Latest() : nullptr;
    return s ? Vec{s->x, s->y} : Vec{};
}
Vec MotionSinceDown(const TouchHistory& h)
{
    const TouchSample* s = h.Latest();
    return s ? Vec{s->x - h.first.x, s->y - h.first.y} : Vec{};
}
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// The two-finger recognisers, gathered once per detector and joined by those it makes.
using TwoFingerList = std::vector<const CGesture*>;

TwoFingerList TwoFingerRecognisers()
{
    TwoFingerList list;
    for (const std::unique_ptr<CGesture>& r : Gestures().recognisers)
        if (r->FingerCount() == 2) list.push_back(r.get());
    return list;
}

// Whether a two-finger recogniser already follows the pair: one of the detector's own kind on
// both fingers, or any that has exactly one of them.
bool Covered(const TwoFingerList& twoFinger, int32_t a, int32_t b, CGesture::Kind kind)
{
    for (const CGesture* r : twoFinger) {
        const bool usesA = r->UsesTouch(a), usesB = r->UsesTouch(b);
        if (usesA != usesB || (usesA && r->kind == kind)) return true;
    }
    return false;
}

// Every pair of live histories, in list order, that no two-finger recogniser covers for the kind;
// `make` (the pair and their places in the list) gives the recogniser the pair starts, or none, and
// a new one covers the pairs after it.
template <class Make>
void ForEachFreePair(CGesture::Kind kind, Make&& make)
{
    auto& histories = Gestures().histories;
    TwoFingerList twoFinger = TwoFingerRecognisers();
    for (size_t i = 0; i < histories.size(); ++i) {
        const TouchHistory& q = *histories[i];
        if (q.fingerUp) continue;
        for (size_t j = i + 1; j < histories.size(); ++j) {
            const TouchHistory& s = *histories[j];
            if (s.fingerUp || Covered(twoFinger, q.touchId, s.touchId, kind)) continue;
            if (std::unique_ptr<CGesture> made = make(q, s, i, j)) {
                twoFinger.push_back(made.get());
                Gesture_Append(std::move(made));
            }
        }
    }
}

// The pinch thresholds as cosines, taken once per detection.
struct PinchCones {
    float distance, towards, away, opposite;
};

bool Pinches(const TouchHistory& q, const TouchHistory& s, const PinchCones& cones)
{
    const Vec mq = MotionSinceDown(q), ms = MotionSinceDown(s);
    const float lq = mq.Length(), ls = ms.Length();
    if (!(lq > cones.distance) && !(ls > cones.distance)) return false;
    const Vec pq = InchesNow(&q), ps = InchesNow(&s);
    Vec u{ps.x - pq.x, ps.y - pq.y};
    const float gap = u.Length();
    u = gap > 0 ? Vec{u.x / gap, u.y / gap} : Vec{};
    const Vec dq = lq > 0 ? Vec{mq.x / lq, mq.y / lq} : Vec{};
    const Vec ds = ls > 0 ? Vec{ms.x / ls, ms.y / ls} : Vec{};
    // How directly each finger moves toward the other: 1 straight toward, -1 straight away.
    const auto moves = [&](float c) { return c > cones.towards || c < -cones.away; };
    const bool qMoves = moves(Dot(dq, u)), sMoves = moves(-Dot(ds, u));
    if (ls < kStill) return qMoves;
    if (lq < kStill) return sMoves;
    return Dot(dq, ds) < -cones.opposite && (qMoves || sMoves);
}

// Whether a finger stood still over the rotate time: every sample from `since` on, and the one
// before them, at one place. Two such fingers cannot have turned their line.
bool StillSince(const TouchHistory& h, int64_t since)
{
    const int32_t latest = h.LatestIndex();
    if (latest < 0) return true;
    const TouchSample& now = h.samples[latest];
    for (int32_t i = latest; i >= 0; i = h.Before(i)) {
        const TouchSample& s = h.samples[i];
        if (s.rawX != now.rawX || s.rawY != now.rawY) return false;
        if (s.time < since) break;
    }
    return true;
}

// Walks both histories back from now, summing how the line between the fingers turned, for as long
// as it turned one way; a rotate when they cover the whole rotate time and turned far enough.
bool Rotates(const TouchHistory& q, const TouchHistory& s, int64_t since, float least)
{
    float accumulated = 0, previous = 0;
    bool havePrevious = false;
    Vec lastV;
    int64_t pairTime = 0;
    bool looked = false;
    for (int32_t a = q.LatestIndex(), b = s.LatestIndex(); a >= 0 && b >= 0;) {
        const TouchSample &sa = q.samples[a], &sb = s.samples[b];
        pairTime = std::min(sa.time, sb.time);
        looked = true;
        if (sa.time < since && sb.time < since) break;
        const Vec v{sb.x - sa.x, sb.y - sa.y};
        const bool same = havePrevious && v.x == lastV.x && v.y == lastV.y;  // the angle is the previous one
        if ((v.x != 0 || v.y != 0) && !same) {
            const float angle = Angle(v.x, v.y);
            if (havePrevious) {
                const float sum = accumulated + Wrap(angle - previous);
                if ((accumulated > 0 && sum < 0) || (accumulated < 0 && sum > 0)) break;
                accumulated = sum;
            }
            previous = angle;
            havePrevious = true;
            lastV = v;
        }
        if (sa.time == sb.time) {
            a = q.Before(a);
            b = s.Before(b);
        } else if (sa.time > sb.time) {
            a = q.Before(a);
        } else {
            b = s.Before(b);
        }
    }
    return looked && pairTime <= since && std::fabs(accumulated) > least;
}

struct CentreKeys {
    const char *roomX, *roomY, *rawX, *rawY, *guiX, *guiY;
};
constexpr CentreKeys kMidpoint{"midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX", "guimidpointY"};
constexpr CentreKeys kPivot{"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};

}  // namespace

// ---- both kinds ----------------------------------------------------------------------------------
bool CTwoFingerGesture::OwnsDevice(int32_t device) const
{
    const TouchHistory* h1 = TouchHistory_Find(touch1);
    const TouchHistory* h2 = TouchHistory_Find(touch2);
    return (h1 && h1->device == device) || (h2 && h2->device == device);
}

CTwoFingerGesture::Fingers CTwoFingerGesture::Look() const
{
    Fingers f{TouchHistory_Find(touch1), TouchHistory_Find(touch2), false, {}, {}};
    f.ended = !f.h1 || !f.h2 || f.h1->fingerUp || f.h2->fingerUp;
    if (const TouchSample* s = f.h1 ? f.h1->Latest() : nullptr) f.p1 = {s->rawX, s->rawY};
    if (const TouchSample* s = f.h2 ? f.h2->Latest() : nullptr) f.p2 = {s->rawX, s->rawY};
    return f;
}

void CTwoFingerGesture::Begin(const Fingers& f, const int32_t* kinds, int count)
{
    centreX = static_cast<float>(f.p1.x + f.p2.x) / 2;
    centreY = static_cast<float>(f.p1.y + f.p2.y) / 2;
    Gesture_CollectKinds(&instances, centreX, centreY, kinds, count);
    const GestureWorld& world = Gesture_World();
    view = world.viewAt ? world.viewAt(centreX, centreY) : -1;
}

int32_t CTwoFingerGesture::BuildEventMap(const Fingers& f, const char* key1, double value1, const char* key2, double value2) const
{
    const CentreKeys& keys = kind == kPinch ? kMidpoint : kPivot;
    const auto fx = [](int32_t v) { return static_cast<float>(v); };
    float room1X, room1Y, room2X, room2Y, roomCX, roomCY, gui1X, gui1Y, gui2X, gui2Y, guiCX, guiCY;
    Gesture_ToRoom(view, fx(f.p1.x), fx(f.p1.y), &room1X, &room1Y);
    Gesture_ToRoom(view, fx(f.p2.x), fx(f.p2.y), &room2X, &room2Y);
    Gesture_ToRoom(view, centreX, centreY, &roomCX, &roomCY);
    Gesture_ToGui(fx(f.p1.x), fx(f.p1.y), &gui1X, &gui1Y);
    Gesture_ToGui(fx(f.p2.x), fx(f.p2.y), &gui2X, &gui2Y);
    Gesture_ToGui(centreX, centreY, &guiCX, &guiCY);
    const DsMapEntryInit entries[] = {
        {"gesture", static_cast<double>(id)},
        {"touch1", f.h1 ? static_cast<double>(f.h1->device) : -1.0},
        {"touch2", f.h2 ? static_cast<double>(f.h2->device) : -1.0},
        {"posX1", room1X},
        {"posY1", room1Y},
        {"posX2", room2X},
        {"posY2", room2Y},
        {"rawposX1", static_cast<double>(f.p1.x)},
        {"rawposY1", static_cast<double>(f.p1.y)},
        {"rawposX2", static_cast<double>(f.p2.x)},
        {"rawposY2", static_cast<double>(f.p2.y)},
        {"guiposX1", gui1X},
        {"guiposY1", gui1Y},
        {"guiposX2", gui2X},
        {"guiposY2", gui2Y},
        {keys.roomX, roomCX},
        {keys.roomY, roomCY},
        {keys.rawX, centreX},
        {keys.rawY, centreY},
        {keys.guiX, guiCX},
        {keys.guiY, guiCY},
        {key1, value1},
        {key2, value2},
    };
    return Gesture_NewMap(entries, static_cast<int>(std::size(entries)));
}

// ---- pinch ---------------------------------------------------------------------------------------
void CGesturePinch::Update(int64_t)
{
    const Fingers f = Look();
    const auto queue = [&](int32_t eventKind, double relative, double absolute) {
        Queue(eventKind, BuildEventMap(f, "relativescale", relative, "absolutescale", absolute));
    };
    if (state == kStarted) {
        static constexpr int32_t kKinds[] = {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END};
        Begin(f, kKinds, 4);
        first = previous = Gesture_InchDistance(static_cast<float>(f.p2.x - f.p1.x), static_cast<float>(f.p2.y - f.p1.y));
        queue(GESTURE_PINCH_START, 1.0, 1.0);
        state = kRunning;
        return;
    }
    if (f.ended) {
        queue(GESTURE_PINCH_END, 1.0, 1.0);
        state = kFinished;
        return;
    }
    if ((!Moved(f.h1) && !Moved(f.h2)) || !(previous > 0)) return;
    const float d = Gesture_InchDistance(static_cast<float>(f.p2.x - f.p1.x), static_cast<float>(f.p2.y - f.p1.y));
    const float relative = d / previous;
    const float absolute = first > 0 ? d / first : 1.0f;
    previous = d;
    if (relative > 1) queue(GESTURE_PINCH_OUT, relative, absolute);
    else if (relative < 1) queue(GESTURE_PINCH_IN, relative, absolute);
}

// ---- rotate --------------------------------------------------------------------------------------
void CGestureRotate::Update(int64_t)
{
    const Fingers f = Look();
    const Vec a = InchesNow(f.h1), b = InchesNow(f.h2);
    const Vec v{b.x - a.x, b.y - a.y};
    const auto queue = [&](int32_t eventKind, double relative) {
        Queue(eventKind, BuildEventMap(f, "relativeangle", relative, "absoluteangle", accumulated * kDegreesPerRadian));
    };
    if (state == kStarted) {
        static constexpr int32_t kKinds[] = {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END};
        Begin(f, kKinds, 3);
        if (v.Length() > 0) first = previous = Angle(v.x, v.y);
        queue(GESTURE_ROTATE_START, 0);
        state = kRunning;
        return;
    }
    if (f.ended) {
        queue(GESTURE_ROTATE_END, 0);
        state = kFinished;
        return;
    }
    if (!(v.Length() > 0)) return;
    const float angle = Angle(v.x, v.y);
    if (angle == previous) return;
    const float delta = Wrap(angle - previous);
    accumulated += delta;
    previous = angle;
    queue(GESTURE_ROTATING, delta * kDegreesPerRadian);
}

// ---- detectors -----------------------------------------------------------------------------------
void Gesture_DetectPinch(int64_t t)
{
    const GestureSettings& settings = Gestures().settings;
    const PinchCones cones{settings.pinchDistance, std::cos(Radians(settings.pinchAngleTowards)),
                           std::cos(Radians(settings.pinchAngleAway)), std::cos(Radians(kOppositeCone))};
    ForEachFreePair(CGesture::kPinch, [&](const TouchHistory& q, const TouchHistory& s, size_t, size_t) -> std::unique_ptr<CGesture> {
        if (!Pinches(q, s, cones)) return nullptr;
        return std::make_unique<CGesturePinch>(t, q.touchId, s.touchId);
    });
}

void Gesture_DetectRotate(int64_t t)
{
    const GestureSettings& settings = Gestures().settings;
    const int64_t since = t - settings.rotateTime;
    const float least = Radians(settings.rotateAngle);
    std::vector<bool> still;
    for (const std::unique_ptr<TouchHistory>& h : Gestures().histories) still.push_back(StillSince(*h, since));
    ForEachFreePair(CGesture::kRotate,
                    [&](const TouchHistory& q, const TouchHistory& s, size_t qi, size_t si) -> std::unique_ptr<CGesture> {
                        // Two still fingers sum no turn; only a negative rotate angle would let that through.
                        if (least >= 0 && still[qi] && still[si]) return nullptr;
                        if (!Rotates(q, s, since, least)) return nullptr;
                        return std::make_unique<CGestureRotate>(t, q.touchId, s.touchId);
                    });
}
