// Animation curves: construction and ownership, the three samplings, evaluation, stamps, and the
// curve table.
#include "anim/anim_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/sequence_state.h"
#include "core/console.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
// Samples one channel keeps at most: a channel whose iterations would give more is sampled with
// fewer iterations per segment (a data file's count is not to exhaust memory).
constexpr int64_t kMaxSamples = int64_t{1} << 22;

// The iterations a channel of n points is sampled with when each segment takes `perIteration`
// samples per iteration: a count below 1 samples no segment (the last point alone), and no count
// gives more than kMaxSamples.
int32_t UsableIterations(int32_t iterations, size_t n, int64_t perIteration)
{
    const int64_t segments = std::max<int64_t>(1, static_cast<int64_t>(n) - 1);
    return static_cast<int32_t>(std::clamp<int64_t>(iterations, 0, kMaxSamples / (segments * perIteration)));
}

// Linear: one sample per point.
void SampleLinear(const std::vector<CCurvePoint*>& points, std::vector<CurveSample>& out)
{
    for (const CCurvePoint* p : points) out.push_back({p->posx, p->value});
}

// Cubic Bezier segments between consecutive points, 2 x iterations samples each, then the last
// point itself.
void SampleBezier(const std::vector<CCurvePoint*>& points, int32_t iterations, std::vector<CurveSample>& out)
{
    if (points.size() < 2) {
        DebugConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    const int32_t steps = 2 * UsableIterations(iterations, points.size(), 2);
    const float dt = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const CCurvePoint& a = *points[k];
        const CCurvePoint& b = *points[k + 1];
        const float p0x = a.posx, p0y = a.value;
        const float p3x = b.posx, p3y = b.value;
        const float p1x3 = 3.0f * (p0x + a.outHandleX), p1y3 = 3.0f * (p0y + a.outHandleY);
        const float p2x3 = 3.0f * (p3x + b.inHandleX), p2y3 = 3.0f * (p3y + b.inHandleY);
        for (int32_t s = 0; s < steps; ++s) {
            const float t = static_cast<float>(s) * dt, u = 1.0f - t;
            const float uut = u * u * t, uuu = u * u * u, utt = u * t * t, ttt = t * t * t;
            out.push_back({p1x3 * uut + uuu * p0x + p2x3 * utt + ttt * p3x, p1y3 * uut + uuu * p0y + p2y3 * utt + ttt * p3y});
        }
    }
    out.push_back({points.back()->posx, points.back()->value});
}

struct Point2 {
    float x, y;
};

// ((ta - t) a + (t - tb) b) / (ta - tb) in double weights, rounded to float.
Point2 Blend(double ta, double tb, double t, Point2 a, Point2 b)
{
    const double d = ta - tb;
    return {static_cast<float>(((ta - t) * a.x + (t - tb) * b.x) / d), static_cast<float>(((ta - t) * a.y + (t - tb) * b.y) / d)};
}

// The centripetal knot step between two points: the fourth root of their squared distance (in
// float; a distance of exactly 0 counts as 0.0001).
double KnotStep(Point2 a, Point2 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    float d2 = dx * dx + dy * dy;
    if (d2 == 0) d2 = 0.0001f;
    return std::sqrt(std::sqrt(static_cast<double>(d2)));
}

// Centripetal Catmull-Rom through the points, values normalised to [0, 1] by their range (when it
// exceeds 1), iterations samples per segment, x held between the segment's ends and never falling,
// then the last point itself.
void SampleCatmullRom(const std::vector<CCurvePoint*>& points, int32_t iterations, std::vector<CurveSample>& out)
{
    const size_t n = points.size();
    if (n < 2) {
        DebugConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    iterations = UsableIterations(iterations, n, 1);
    float lo = points[0]->value, hi = kSmallestNormal;
    for (const CCurvePoint* p : points) {
        lo = std::min(lo, p->value);
        hi = std::max(hi, p->value);
    }
    float range = hi - lo;
    if (!(range > 1)) range = 1;
    const float inverse = 1.0f / range;
    std::vector<float>& scratch = g_Sequences.catmullRomScratch;
    if (scratch.size() < 2 * (n + 2)) scratch.resize(2 * (n + 2));
    auto q = [&scratch](size_t k) { return Point2{scratch[2 * k], scratch[2 * k + 1]}; };
    for (size_t k = 0; k < n; ++k) {
        scratch[2 * (k + 1)] = points[k]->posx;
        scratch[2 * (k + 1) + 1] = (points[k]->value - lo) * inverse;
    }
    scratch[0] = scratch[2], scratch[1] = scratch[3];
    scratch[2 * (n + 1)] = scratch[2 * n], scratch[2 * (n + 1) + 1] = scratch[2 * n + 1];
    for (size_t k = 0; k + 1 < n; ++k) {
        const Point2 q0 = q(k), q1 = q(k + 1), q2 = q(k + 2), q3 = q(k + 3);
        const double t0 = 0;
        const double t1 = t0 + KnotStep(q0, q1);
        const double t2 = t1 + KnotStep(q1, q2);
        const double t3 = t2 + KnotStep(q2, q3);
        float last = q1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            const double t = t1 + j * (t2 - t1) / iterations;
            const Point2 a1 = Blend(t1, t0, t, q0, q1), a2 = Blend(t2, t1, t, q1, q2), a3 = Blend(t3, t2, t, q2, q3);
            const Point2 b1 = Blend(t2, t0, t, a1, a2), b2 = Blend(t3, t1, t, a2, a3);
            const Point2 c = Blend(t2, t1, t, b1, b2);
            const float x = std::min(std::max(c.x, last), q2.x);
            last = x;
            out.push_back({x, c.y * range + lo});
        }
    }
    out.push_back({points.back()->posx, points.back()->value});
}

}  // namespace

// ---- points and channels --------------------------------------------------------------------------

CCurvePoint::CCurvePoint()
{
    objectKind = OBJKIND_ANIMCURVE_POINT;
    SequenceStruct_Bind(this, SequenceStructs::curvePoint);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    objectKind = OBJKIND_ANIMCURVE_CHANNEL;
    SequenceStruct_Bind(this, SequenceStructs::animCurveChannel);
}

CAnimCurveChannel::~CAnimCurveChannel()
{
    if (!GC_IsOn())
        for (CCurvePoint* p : points) delete p;
}

bool CAnimCurveChannel::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    for (CCurvePoint* p : points) GC_QueueMark(p, false);
    return true;
}

void CAnimCurveChannel::RebuildSamples()
{
    samples.clear();
    switch (type) {
        case ANIMCURVE_CATMULLROM: SampleCatmullRom(points, iterations, samples); break;
        case ANIMCURVE_BEZIER: SampleBezier(points, iterations, samples); break;
        default: SampleLinear(points, samples); break;
    }
    for (const CCurvePoint* p : points) stamp = std::max(stamp, p->stamp);
}

void CAnimCurveChannel::RecomputeStamp()
{
    for (CCurvePoint* p : points)
        if (p->ChangedSince(stamp)) {
            RebuildSamples();
            return;
        }
}

void CAnimCurveChannel::RefreshSamples()
{
    if (!NeedsRebuild()) return;
    RebuildSamples();
    // The samples are current as of the latest stamp handed out. Not the counter itself: the next
    // change of a point takes the counter's value, and a channel stamped with it would never see
    // that change.
    stamp = std::max(stamp, g_Sequences.changeCounter - 1);
}

bool CAnimCurveChannel::NeedsRebuild()
{
    if (samples.empty()) return true;
    if (checkedStamp >= g_Sequences.changeCounter) return false;
    checkedStamp = g_Sequences.changeCounter;
    for (CCurvePoint* p : points)
        if (p->ChangedSince(stamp)) return true;
    return false;
}

float CAnimCurveChannel::Evaluate(float x)
{
    RefreshSamples();
    // Fewer than two samples: nothing to interpolate between.
    if (samples.empty()) return 0;
    if (samples.size() == 1) return samples[0].y;
    x = std::clamp(x, 0.0f, 1.0f);
    int32_t lo = 0, hi = static_cast<int32_t>(samples.size()) - 1, mid = hi >> 1;
    while (mid != lo) {
        if (samples[static_cast<size_t>(mid)].x <= x) lo = mid;
        else hi = mid;
        mid = (lo + hi) >> 1;
    }
    const CurveSample a = samples[static_cast<size_t>(mid)], b = samples[static_cast<size_t>(mid) + 1];
    if (a.x == b.x) return a.y;
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

// ---- curves ---------------------------------------------------------------------------------------

CAnimCurve::CAnimCurve()
{
    objectKind = OBJKIND_ANIMCURVE;
    SequenceStruct_Bind(this, SequenceStructs::animCurve);
}

CAnimCurve::~CAnimCurve()
{
    if (GC_IsOn()) return;
    AnimCurve_LeaveTable(this);
    for (CAnimCurveChannel* c : channels) delete c;
}

bool CAnimCurve::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    for (CAnimCurveChannel* c : channels) GC_QueueMark(c, false);
    return true;
}

void CAnimCurve::DetachWeakRefs()
{
    AnimCurve_LeaveTable(this);
    QZObjectBase::DetachWeakRefs();
}

void CAnimCurve::Free(bool keepSmallMap)
{
    AnimCurve_LeaveTable(this);
    CSequenceBaseClass::Free(keepSmallMap);
}

void CAnimCurve::RecomputeStamp()
{
    const int32_t s = stamp;
    for (CAnimCurveChannel* c : channels)
        if (c->ChangedSince(s) && c->stamp > stamp) stamp = c->stamp;
}

void CAnimCurve::AppendChannelSamples(int32_t channel, std::vector<CurveSample>& row, float offset, float scaleX, float scaleY)
{
    if (channel < 0 || channel >= static_cast<int32_t>(channels.size())) return;
    CAnimCurveChannel* c = channels[static_cast<size_t>(channel)];
    c->RefreshSamples();
    for (const CurveSample& s : c->samples) row.push_back({scaleX * s.x + offset, scaleY * s.y});
}

// ---- the table ------------------------------------------------------------------------------------

CAnimCurve* AnimCurve_Create()
{
    auto& table = g_Sequences.curves;
    auto* curve = new CAnimCurve();
    table.Place(table.FreeSlot(), curve);
    return curve;
}

bool AnimCurve_Exists(int32_t index) { return g_Sequences.curves.Get(index) != nullptr; }
CAnimCurve* AnimCurve_Get(int32_t index) { return g_Sequences.curves.Get(index); }

int32_t AnimCurve_FindByName(const char* name) { return g_Sequences.curves.FindByName(name); }

const char* AnimCurve_GetName(int32_t index)
{
    const CAnimCurve* c = AnimCurve_Get(index);
    return c ? OwnedText_Get(c->name) : nullptr;
}

bool AnimCurve_Contains(const CAnimCurve* curve) { return curve && g_Sequences.curves.Holds(curve->index, curve); }

bool AnimCurve_LeaveTable(CAnimCurve* curve) { return g_Sequences.curves.Remove(curve); }

bool AnimCurve_LeaveTableOwned(CAnimCurve* curve)
{
    const int32_t slot = g_Sequences.curves.SlotOf(curve);
    if (slot < 0) return false;
    g_Sequences.curves.Vacant(slot);
    return true;
}

void AnimCurve_Destroy(CAnimCurve* curve)
{
    if (AnimCurve_LeaveTable(curve) && !GC_IsOn()) delete curve;
}
