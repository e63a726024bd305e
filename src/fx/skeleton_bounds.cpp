// The skeleton runtime's bounds (the world polygons of bounding-box attachments) and its clipper
// (triangles cut by a clipping polygon).
#include <algorithm>
#include <cfloat>

#include "fx/skeleton_runtime.h"

// ---- bounds ----

void SkBounds::Update(const SkSkeleton& skeleton, bool box)
{
    // The polygons' storage is kept from pose to pose.
    size_t n = 0;
    // polygons and attachments run in parallel: entry i of both comes from the same slot, in slot
    // order. Slots that show no bounding box take no entry.
    for (const SkSlot& slot : skeleton.slots) {
        if (!slot.attachment || slot.attachment->type != SkAttachmentType::kBoundingBox) continue;
        const auto* bb = static_cast<const SkBoundingBoxAttachment*>(slot.attachment);
        if (n == polygons.size()) polygons.emplace_back();
        std::vector<float>& polygon = polygons[n];
        polygon.resize(bb->WorldLength());
        SkSkeleton::ComputeVertexWorld(*bb, *slot.bone, polygon.data());
        if (n == attachments.size()) attachments.push_back(bb);
        else attachments[n] = bb;
        ++n;
    }
    // Cuts off what a pose with more boxes left behind; the queries below walk the whole list and
    // would otherwise hit stale polygons.
    polygons.resize(n);
    attachments.resize(n);
    if (box) ComputeBox();
}

void SkBounds::ComputeBox()
{
    // Starts inside out so that the first vertex sets all four sides. With no vertex it stays that
    // way, which the last line turns into a box of zeros.
    minX = minY = FLT_MAX, maxX = maxY = -FLT_MAX;
    for (const std::vector<float>& p : polygons)
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            minX = std::min(minX, p[i]), maxX = std::max(maxX, p[i]);
            minY = std::min(minY, p[i + 1]), maxY = std::max(maxY, p[i + 1]);
        }
    if (minX > maxX) minX = minY = maxX = maxY = 0;
}

// Even-odd test: counts the edges that cross the point's height to its left, and an odd count
// means inside. For the square (0,0) to (10,10) and the point (5,5), the edge at x = 0 counts and
// the one at x = 10 does not, so the point is inside.
bool SkBounds::PolygonContains(const std::vector<float>& p, float x, float y)
{
    const size_t n = p.size() / 2;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // One end is tested with < and the other with >=, so a vertex exactly at height y is not
        // counted twice as the outline passes through it. Horizontal edges fail both halves, which
        // keeps yj - yi from being zero below.
        if ((yi < y && yj >= y) || (yj < y && yi >= y))
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
    }
    return inside;
}

bool SkBounds::ContainsPoint(float x, float y) const
{
    return std::any_of(polygons.begin(), polygons.end(), [&](const std::vector<float>& p) { return PolygonContains(p, x, y); });
}

namespace {

// Twice the signed area of the triangle a, b, c: the sign tells on which side of the line from a
// to b the point c lies, and 0 means on it.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) { return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax); }

bool SegmentsMeet(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    const float d1 = Cross(cx, cy, dx, dy, ax, ay), d2 = Cross(cx, cy, dx, dy, bx, by);
    const float d3 = Cross(ax, ay, bx, by, cx, cy), d4 = Cross(ax, ay, bx, by, dx, dy);
    // A proper crossing: the ends of each segment lie strictly on opposite sides of the other.
    // Touching ends and collinear overlap have a zero here and are left to the range tests below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto on = [](float px, float py, float qx, float qy, float rx, float ry) {
        return std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry && ry <= std::max(py, qy);
    };
    return (d1 == 0 && on(cx, cy, dx, dy, ax, ay)) || (d2 == 0 && on(cx, cy, dx, dy, bx, by)) || (d3 == 0 && on(ax, ay, bx, by, cx, cy)) ||
           (d4 == 0 && on(ax, ay, bx, by, dx, dy));
}

}  // namespace

// Tests the outline, closing edge included, and not the area: a segment wholly inside the polygon
// gives false.
bool SkBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2)
{
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        if (SegmentsMeet(p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1], x1, y1, x2, y2)) return true;
    return false;
}

bool SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    return std::any_of(polygons.begin(), polygons.end(),
                       [&](const std::vector<float>& p) { return PolygonIntersectsSegment(p, x1, y1, x2, y2); });
}

// ---- clipping ----

void SkClipper::ClipStart(const SkSlot& slot, const SkClippingAttachment& clip)
{
    // A clip that starts while another is active is ignored until ClipEnd. Fewer than six floats
    // is fewer than three points, which enclose nothing.
    if (clipAttachment_ || clip.WorldLength() < 6) return;
    clipAttachment_ = &clip;
    polygon_.resize(clip.WorldLength());
    SkSkeleton::ComputeVertexWorld(clip, *slot.bone, polygon_.data());
    // One winding for the inside test: positive signed area.
    float area = 0;
    const size_t n = polygon_.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += polygon_[2 * j] * polygon_[2 * i + 1] - polygon_[2 * i] * polygon_[2 * j + 1];
    // Reverses the points pairwise when the area is negative. ClipTriangles keeps points whose
    // Cross is >= 0, which is the inner side only with positive winding.
    if (area < 0)
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(polygon_[2 * i], polygon_[2 * (n - 1 - i)]);
            std::swap(polygon_[2 * i + 1], polygon_[2 * (n - 1 - i) + 1]);
        }
}

void SkClipper::ClipEnd(const SkSlot& slot)
{
    // The slot's own index is compared, so this can be called for each slot drawn and ends the
    // clip at the one the attachment names.
    if (clipAttachment_ && clipAttachment_->endSlot == slot.data->index) ClipEnd();
}

void SkClipper::ClipEnd()
{
    clipAttachment_ = nullptr;
    polygon_.clear();
}

// Cuts each triangle by one clip edge after another, carrying the uvs along, and fans what is left
// into new triangles. Cutting by whole edge lines needs a convex clip polygon. triangleCount is
// the number of indices, not of triangles. The output lists are replaced on every call, so they
// must be used before the next one.
void SkClipper::ClipTriangles(const float* vertices, const float* uvs, const uint16_t* triangles, size_t triangleCount)
{
    clippedVertices.clear(), clippedUVs.clear(), clippedTriangles.clear();
    struct P {
        float x, y, u, v;
    };
    std::vector<P> in, out;
    const size_t n = polygon_.size() / 2;
    for (size_t t = 0; t + 2 < triangleCount; t += 3) {
        in.clear();
        for (size_t k = 0; k < 3; ++k) {
            const size_t i = triangles[t + k];
            in.push_back(P{vertices[2 * i], vertices[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]});
        }
        // Each edge of the clip polygon keeps what lies on its inner side.
        for (size_t e = 0; e < n && !in.empty(); ++e) {
            const float ax = polygon_[2 * e], ay = polygon_[2 * e + 1];
            const float bx = polygon_[2 * ((e + 1) % n)], by = polygon_[2 * ((e + 1) % n) + 1];
            out.clear();
            for (size_t k = 0; k < in.size(); ++k) {
                const P& p = in[k];
                const P& q = in[(k + 1) % in.size()];
                const float sp = Cross(ax, ay, bx, by, p.x, p.y), sq = Cross(ax, ay, bx, by, q.x, q.y);
                if (sp >= 0) out.push_back(p);
                if ((sp >= 0) != (sq >= 0)) {
                    // The fraction of the way from p to q where the edge line is met: sp = 3 and
                    // sq = -1 give 0.75. The signs differ here, so the divisor is not zero.
                    const float f = sp / (sp - sq);
                    out.push_back(P{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.u + (q.u - p.u) * f, p.v + (q.v - p.v) * f});
                }
            }
            in.swap(out);
        }
        if (in.size() < 3) continue;
        const size_t base = clippedVertices.size() / 2;
        // Indices are 16 bits wide; once the next piece would pass the limit, it and the remaining
        // triangles are left out.
        if (base + in.size() > 65535) break;
        for (const P& p : in) {
            clippedVertices.push_back(p.x), clippedVertices.push_back(p.y);
            clippedUVs.push_back(p.u), clippedUVs.push_back(p.v);
        }
        // Five points give the fan 0-1-2, 0-2-3, 0-3-4, offset by base.
        for (size_t k = 1; k + 1 < in.size(); ++k) {
            clippedTriangles.push_back(static_cast<uint16_t>(base));
            clippedTriangles.push_back(static_cast<uint16_t>(base + k));
            clippedTriangles.push_back(static_cast<uint16_t>(base + k + 1));
        }
    }
}
