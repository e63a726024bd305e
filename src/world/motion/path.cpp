// Paths: polylines or curves through control points, and the path table.
#include "world/motion/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "core/memory_manager.h"
#include "script/error.h"
#include "world/rooms/world_state.h"

namespace {

// Keeps each path as an array of control points, derives a second array of computed points with
// running lengths from it, and owns the table that gives paths their indexes and names. A change
// to the points or settings ends in Compute, which rebuilds the computed points and length_; Clear
// resets both by hand. Position queries and drawing read only that derived data, so an edit that
// skipped Compute would leave them stale. The table in g_World.paths is two parallel arrays, paths
// and names, and a deleted path leaves a null slot so that other indexes stay valid. Path_Load
// replaces the whole table from a game file chunk.
constexpr float kPi = 3.1415927f;

// Reallocates `p` to `count` elements (new elements zero-filled); false, with p unchanged, when
// the memory manager has none.
template <class T>
bool Resize(T*& p, int32_t count)
{
    if (count <= 0) {
        MemoryManager_Free(p);
        p = nullptr;
        return true;
    }
    return MemoryManager_ReallocPtr(p, sizeof(T) * static_cast<size_t>(count), __FILE__, __LINE__) != nullptr;
}

// Speed is averaged with the position, so a smooth path blends speeds along its curve too.
PathPoint Mid(const PathPoint& a, const PathPoint& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f}; }

float DistanceSquared(const PathPoint& a, const PathPoint& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPath

CPath::~CPath()
{
    MemoryManager_Free(control_);
    MemoryManager_Free(computed_);
}

// Control growth: one added point grows a full array to (new count + 5); appending a path grows it
// to exactly the sum; copies and loads allocate exactly the count.
bool CPath::ReserveControl(int32_t capacity)
{
    // Never shrinks. On failure the capacity and the old points are untouched, so callers can
    // simply drop the edit.
    if (capacity <= controlCapacity_) return true;
    if (!Resize(control_, capacity)) return false;
    controlCapacity_ = capacity;
    return true;
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(controlCount_, x, y, speed);
    return controlCount_ - 1;
}

// Inserts before point n; n equal to the count appends, and anything outside 0 .. count is
// ignored.
void CPath::InsertPoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n > controlCount_) return;
    if (controlCount_ == controlCapacity_ && !ReserveControl(controlCount_ + 1 + 5)) return;
    // The regions overlap, hence memmove. With 3 points and n = 1, points 1 and 2 move to 2 and 3,
    // which needs the spare slot reserved above.
    std::memmove(control_ + n + 1, control_ + n, sizeof(PathPoint) * static_cast<size_t>(controlCount_ - n));
    control_[n] = {x, y, speed};
    ++controlCount_;
    Compute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n >= controlCount_) return;
    control_[n] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t n)
{
    if (n < 0 || n >= controlCount_) return;
    // Closes the gap: with 4 points and n = 1, points 2 and 3 move down by one. The capacity is
    // kept for later inserts.
    std::memmove(control_ + n, control_ + n + 1, sizeof(PathPoint) * static_cast<size_t>(controlCount_ - n - 1));
    --controlCount_;
    Compute();
}

// Frees both arrays, but kind, closed flag and precision stay as they were.
void CPath::Clear()
{
    Resize(control_, 0);
    Resize(computed_, 0);
    controlCount_ = controlCapacity_ = 0;
    computedCount_ = computedCapacity_ = 0;
    length_ = 0;
}

void CPath::Append(const CPath* other)
{
    if (!other || other->controlCount_ <= 0) return;
    const int32_t added = other->controlCount_;  // read first: `other` may be this path
    const int32_t total = controlCount_ + added;
    if (total > controlCapacity_ && !ReserveControl(total)) return;
    // other->control_ is read only after the growth, so a path appended to itself copies from the
    // reallocated array: 3 points become 6, with 0 .. 2 copied to 3 .. 5.
    std::memmove(control_ + controlCount_, other->control_, sizeof(PathPoint) * static_cast<size_t>(added));
    controlCount_ = total;
    Compute();
}

void CPath::Assign(const CPath& source)
{
    // Without this test the Resize below would free the very points that are to be copied.
    if (&source == this) return;
    kind_ = source.kind_;
    closed_ = source.closed_;
    precision_ = source.precision_;
    Resize(control_, 0);
    controlCount_ = controlCapacity_ = 0;
    // When the allocation fails the path keeps the new settings but has no points.
    if (source.controlCount_ > 0 && ReserveControl(source.controlCount_)) {
        std::memcpy(control_, source.control_, sizeof(PathPoint) * static_cast<size_t>(source.controlCount_));
        controlCount_ = source.controlCount_;
    }
    Compute();
}

// Stores kind and precision as given, unlike the setters: Compute treats a kind other than smooth
// as straight, and ComputeSmooth caps the precision. The points are copied, so the caller may
// reuse its buffer.
void CPath::Load(int32_t kind, bool closed, int32_t precision, const PathPoint* points, int32_t count)
{
    kind_ = kind;
    closed_ = closed;
    precision_ = precision;
    Resize(control_, 0);
    controlCount_ = controlCapacity_ = 0;
    if (count > 0 && ReserveControl(count)) {
        std::memcpy(control_, points, sizeof(PathPoint) * static_cast<size_t>(count));
        controlCount_ = count;
    }
    Compute();
}

void CPath::SetKind(int32_t kind)
{
    // The unsigned cast turns a negative kind into a huge number, so one comparison rejects both
    // ends: -1 becomes 4294967295 and falls back to straight.
    kind_ = static_cast<uint32_t>(kind) <= 1 ? kind : PATH_KIND_STRAIGHT;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    closed_ = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    precision_ = std::clamp(precision, 0, PATH_MAX_PRECISION);
    Compute();
}

// ---- computed points ----

// Computed growth: a full array grows to (new count + 10).
void CPath::AppendComputed(float x, float y, float speed)
{
    if (computedCount_ == computedCapacity_) {
        const int32_t capacity = computedCount_ + 1 + 10;
        // Without memory the point is dropped and the computed points so far stay usable.
        if (!Resize(computed_, capacity)) return;
        computedCapacity_ = capacity;
    }
    // The length is a placeholder; Compute fills it in once all points are there.
    computed_[computedCount_++] = {x, y, speed, 0};
}

// Rebuilds everything from the control points, at a cost that grows with the whole path on each
// edit. The computed array is refilled from index 0 and its capacity reused.
void CPath::Compute()
{
    if (kind_ == PATH_KIND_SMOOTH) {
        ComputeSmooth();
    } else {
        computedCount_ = 0;
        for (int32_t i = 0; i < controlCount_; ++i) AppendComputed(control_[i].x, control_[i].y, control_[i].speed);
        // The first point is repeated at the end so that the closing segment has a length and can
        // be walked like the others.
        if (closed_ && controlCount_ > 0) AppendComputed(control_[0].x, control_[0].y, control_[0].speed);
    }
    length_ = 0;
    if (computedCount_ == 0) return;
    computed_[0].length = 0;
    for (int32_t i = 1; i < computedCount_; ++i) {
        const float dx = computed_[i].x - computed_[i - 1].x;
        const float dy = computed_[i].y - computed_[i - 1].y;
        // Lengths run from the start and never decrease, which the binary search in GetPosition
        // depends on. Points (0,0), (3,4), (3,10) get 0, 5 and 11.
        computed_[i].length = computed_[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    length_ = computed_[computedCount_ - 1].length;
}

// Each segment is the quadratic curve from the middle of P_i P_i+1 through P_i+1 to the middle of
// P_i+1 P_i+2; only the interior points of its subdivision are appended, so an open path starts
// and ends exactly on its first and last control points.
void CPath::ComputeSmooth()
{
    computedCount_ = 0;
    const int32_t n = controlCount_;
    if (n == 0) return;
    if (!closed_) AppendComputed(control_[0].x, control_[0].y, control_[0].speed);
    // A closed path has a curve around each control point, an open one only around its inner
    // points. With 1 or 2 points an open path gets no curve, just the first and last points.
    const int32_t segments = closed_ ? n : n - 2;
    // Load may have stored a larger precision, and each extra level can double the number of
    // points. A negative one ends at once in Subdivide.
    const int32_t depth = std::min(precision_, PATH_MAX_PRECISION);
    for (int32_t i = 0; i < segments; ++i) {
        // The indexes wrap for closed paths: with 3 points, segment 2 uses points 2, 0 and 1.
        const PathPoint& p0 = control_[i % n];
        const PathPoint& p1 = control_[(i + 1) % n];
        const PathPoint& p2 = control_[(i + 2) % n];
        Subdivide(depth, Mid(p0, p1), p1, Mid(p1, p2));
    }
    if (closed_) {
        // A closed curve starts at an interior point of its first segment, not at a control point,
        // so that computed point is the one repeated. The values are passed by copy, so growing
        // the array during the call does no harm.
        if (computedCount_ > 0) AppendComputed(computed_[0].x, computed_[0].y, computed_[0].speed);
    } else {
        const PathPoint& last = control_[n - 1];
        AppendComputed(last.x, last.y, last.speed);
    }
}

// Appends the points of the curve A-B-C at parameters k / 2^depth (0 < k < 2^depth), skipping the
// splits of a half whose control point lies within 4 units of its end.
void CPath::Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    if (depth <= 0) return;
    // The curve's point at its half-way parameter, (A + 2B + C) / 4. For A (0,0), B (8,0), C (8,8)
    // it is (6,2), and the halves get the control points (4,0) and (8,4).
    const PathPoint m = {(a.x + b.x + b.x + c.x) * 0.25f, (a.y + b.y + b.y + c.y) * 0.25f, (a.speed + b.speed + b.speed + c.speed) * 0.25f};
    // Compares squares, 16 being 4 units squared. First half, middle, second half is the order
    // along the path, which the running lengths need.
    if (DistanceSquared(a, b) > 16.0f) Subdivide(depth - 1, a, Mid(a, b), m);
    AppendComputed(m.x, m.y, m.speed);
    if (DistanceSquared(c, b) > 16.0f) Subdivide(depth - 1, m, Mid(b, c), c);
}

// ---- queries ----

PathPoint CPath::GetPosition(float t) const
{
    // t is the fraction of the total length, not of the point count. A path without computed
    // points gives the origin with speed 100.
    if (computedCount_ <= 0) return {0, 0, 100};
    const PathComputedPoint& first = computed_[0];
    // The negated test sends NaN to the start along with 0 and negative t. A single point must
    // also stop here, as the code below needs a segment.
    if (computedCount_ == 1 || length_ == 0 || !(t > 0)) return {first.x, first.y, first.speed};
    const PathComputedPoint& last = computed_[computedCount_ - 1];
    if (t >= 1) return {last.x, last.y, last.speed};

    const float d = length_ * t;
    // The first segment a whose end lies beyond d; the last segment when none does.
    const PathComputedPoint* end = computed_ + computedCount_;
    // Finds the first point strictly beyond d, so zero-length segments are stepped over. With
    // lengths 0, 5, 11 and t = 0.5, d is 5.5 and the hit is point 2, giving segment 1 and r = 0.5
    // of its 6 units.
    const PathComputedPoint* hit = std::upper_bound(static_cast<const PathComputedPoint*>(computed_) + 1, end, d,
                                                    [](float v, const PathComputedPoint& p) { return v < p.length; });
    const int32_t a = hit == end ? computedCount_ - 2 : static_cast<int32_t>(hit - computed_) - 1;
    const PathComputedPoint& p = computed_[a];
    const PathComputedPoint& q = computed_[a + 1];
    const float r = d - p.length;
    const float segment = q.length - p.length;
    // Reachable when d rounds up to the full length and the last two points coincide; the division
    // below would fail.
    if (segment == 0) return {p.x, p.y, p.speed};
    return {p.x + (q.x - p.x) * r / segment, p.y + (q.y - p.y) * r / segment, p.speed + (q.speed - p.speed) * r / segment};
}

PathPoint CPath::GetPoint(int32_t n) const
{
    // The fallback speed here is 1, not the 100 that GetPosition gives for an empty path.
    if (n < 0 || n >= controlCount_) return {0, 0, 1};
    return control_[n];
}

// ---- geometric edits ----

void CPath::GetCentre(float* cx, float* cy) const
{
    // The centre of the control points' bounding box, not their average: x values 0, 2 and 10 give
    // 5. Without points the two start values cancel to 0.
    float minX = 1e8f, maxX = -1e8f, minY = 1e8f, maxY = -1e8f;
    for (int32_t i = 0; i < controlCount_; ++i) {
        minX = std::min(minX, control_[i].x);
        maxX = std::max(maxX, control_[i].x);
        minY = std::min(minY, control_[i].y);
        maxY = std::max(maxY, control_[i].y);
    }
    *cx = (minX + maxX) * 0.5f;
    *cy = (minY + maxY) * 0.5f;
}

void CPath::Shift(float dx, float dy)
{
    for (int32_t i = 0; i < controlCount_; ++i) {
        control_[i].x += dx;
        control_[i].y += dy;
    }
    Compute();
}

void CPath::Mirror()
{
    float cx, cy;
    GetCentre(&cx, &cy);
    // Reflects about the centre: with cx = 5, an x of 2 becomes 8, so the bounding box stays in
    // place.
    for (int32_t i = 0; i < controlCount_; ++i) control_[i].x = 2 * cx - control_[i].x;
    Compute();
}

void CPath::Flip()
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (int32_t i = 0; i < controlCount_; ++i) control_[i].y = 2 * cy - control_[i].y;
    Compute();
}

void CPath::Rotate(float angle)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    const float b = angle * kPi / 180.0f;
    const float c = std::cos(b), s = std::sin(b);
    for (int32_t i = 0; i < controlCount_; ++i) {
        // Both offsets are taken before either coordinate is written, since each result needs the
        // old pair.
        const float x = control_[i].x - cx, y = control_[i].y - cy;
        // Counter-clockwise on a screen whose y grows downward: at 90 degrees a point 1 to the
        // right of the centre ends up 1 above it.
        control_[i].x = c * x + s * y + cx;
        control_[i].y = c * y - s * x + cy;
    }
    Compute();
}

void CPath::Rescale(float xscale, float yscale)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (int32_t i = 0; i < controlCount_; ++i) {
        // Scales about the centre; a negative factor also mirrors, and 0 collapses that axis onto
        // the centre.
        control_[i].x = xscale * (control_[i].x - cx) + cx;
        control_[i].y = yscale * (control_[i].y - cy) + cy;
    }
    Compute();
}

void CPath::Reverse()
{
    // Each speed travels with its point.
    std::reverse(control_, control_ + controlCount_);
    Compute();
}

// ---- drawing ----

int32_t CPath::GetDrawVertexCount() const
{
    // One vertex for each 4 units of length: 100 units give 25, or 26 when closed, and 10 units
    // give 2, as 2.5 rounds to even.
    const float n = std::nearbyint(length_ * 0.25f);  // the default rounding: halves to even
    if (!(n >= 1)) return 0;
    // The cap keeps the conversion within int32 and leaves room for the extra vertex of a closed
    // path.
    const int32_t count = n >= 2147483646.0f ? 2147483646 : static_cast<int32_t>(n);
    return closed_ ? count + 1 : count;
}

// xy must have room for two floats per vertex of GetDrawVertexCount.
void CPath::GetDrawVertices(float x, float y, bool absolute, float* xy) const
{
    const int32_t count = GetDrawVertexCount();
    if (!absolute) {
        const PathPoint start = GetPosition(0);
        // Moves the path so that its start lands on (x, y): a start at (50,20) drawn at (10,10)
        // shifts each vertex by (-40,-10).
        x -= start.x;
        y -= start.y;
    }
    for (int32_t i = 0; i < count; ++i) {
        const PathPoint p = GetPosition(static_cast<float>(i) / static_cast<float>(count));
        xy[2 * i] = p.x + x;
        xy[2 * i + 1] = p.y + y;
    }
}

// ---------------------------------------------------------------------------------------------
// The path table

namespace {

bool ResizeTable(int32_t capacity)
{
    PathsState& table = g_World.paths;
    // The capacity changes only after both arrays were resized. If names fails to grow, the old
    // capacity still holds for both.
    if (!Resize(table.paths, capacity) || !Resize(table.names, capacity)) return false;
    table.capacity = capacity;
    return true;
}

char* NewPathName(int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    return MemoryManager_StrDup(name, __FILE__, __LINE__);
}

// Appends a slot holding `path` with its generated name; -1 (path freed) without memory.
int32_t AppendSlot(CPath* path, bool exactCapacity)
{
    PathsState& table = g_World.paths;
    const int32_t index = table.length;
    const int32_t length = index + 1;
    // With exactCapacity the table is always resized to the new length, which also drops spare
    // slots left by earlier growth.
    if (exactCapacity || length > table.capacity) {
        int32_t capacity = length;
        if (!exactCapacity) {
            // Grows by half: 10 becomes 15. When that is not enough, as from 0 or 1, it takes
            // index + 11 instead, so an empty table starts with 11 slots.
            capacity = table.capacity * 3 / 2;
            if (capacity < length) capacity = index + 11;
        }
        if (!ResizeTable(capacity)) {
            delete path;
            return -1;
        }
    }
    table.length = length;
    table.paths[index] = path;
    table.names[index] = NewPathName(index);
    return index;
}

}  // namespace

// Null means either an index outside the table or a slot whose path was deleted.
CPath* Path_Get(int32_t index) { return index >= 0 && index < g_World.paths.length ? g_World.paths.paths[index] : nullptr; }

// Callers that pass this test may use table.paths[index] directly.
bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

int32_t Path_Add() { return AppendSlot(new CPath, false); }

int32_t Path_Duplicate(int32_t source)
{
    const CPath* from = Path_Get(source);
    if (!from) return -1;
    CPath* copy = new CPath;
    copy->Assign(*from);
    // The copy goes to a new slot at the end under a generated name, not the source's.
    return AppendSlot(copy, true);
}

bool Path_Assign(int32_t destination, int32_t source)
{
    PathsState& table = g_World.paths;
    const CPath* from = Path_Get(source);
    // The destination only has to lie inside the table; its slot may be empty. A missing source
    // fails without a report, even when both indexes are equal.
    if (!from || destination < 0 || destination >= table.length) return false;
    if (destination == source) {
        Error_Report("ERROR: Can not assign a path to itself!");
        return false;
    }
    // Revives a deleted slot. Its name stays null, which Path_GetName and Path_FindByName read as
    // empty.
    if (!table.paths[destination]) table.paths[destination] = new CPath;
    table.paths[destination]->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index)
{
    PathsState& table = g_World.paths;
    if (!Path_Exists(index)) return false;
    delete table.paths[index];
    // The slot is emptied but the table length stays, so later paths keep their indexes and this
    // one is not handed out again by Path_Add.
    table.paths[index] = nullptr;
    MemoryManager_Free(table.names[index]);
    table.names[index] = nullptr;
    return true;
}

const char* Path_GetName(int32_t index)
{
    if (!Path_Exists(index)) return "<undefined>";
    return g_World.paths.names[index] ? g_World.paths.names[index] : "";
}

int32_t Path_FindByName(const char* name)
{
    PathsState& table = g_World.paths;
    if (!name) name = "";
    for (int32_t i = 0; i < table.length; ++i) {
        // Skips deleted slots; when names repeat, the lowest index wins.
        if (table.paths[i] && std::strcmp(table.names[i] ? table.names[i] : "", name) == 0) return i;
    }
    return -1;
}

// Counts live paths only. A loop over indexes needs Path_TableLength, which includes deleted
// slots.
int32_t Path_Count()
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_World.paths.length; ++i) count += g_World.paths.paths[i] != nullptr;
    return count;
}

int32_t Path_TableLength() { return g_World.paths.length; }

void Path_FreeAll()
{
    PathsState& table = g_World.paths;
    for (int32_t i = 0; i < table.length; ++i) {
        delete table.paths[i];
        MemoryManager_Free(table.names[i]);
    }
    Resize(table.paths, 0);
    Resize(table.names, 0);
    table.length = table.capacity = 0;
}

bool Path_Load(GameFileCursor chunk)
{
    PathsState& table = g_World.paths;
    // The old paths go first, so a failed load leaves an empty table rather than the previous one.
    Path_FreeAll();
    const GameFileOffsetList list = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    const int32_t count = static_cast<int32_t>(list.Count());  // 4 bytes each fit the chunk
    if (!ResizeTable(count)) return false;
    // Set before the records are read, so that Path_FreeAll below also reaches paths loaded before
    // an error. The new slots are zero-filled, so unread ones are null.
    table.length = count;

    std::vector<PathPoint> points;
    for (int32_t i = 0; i < count; ++i) {
        // A record offset of 0 leaves its slot empty, and the following paths keep their numbers.
        if (list.Offset(static_cast<uint32_t>(i)) == 0) continue;
        GameFileCursor r = list.Record(static_cast<uint32_t>(i));
        const char* name = r.String();
        const int32_t kind = r.I32();
        const bool closed = r.U32() != 0;
        const int32_t precision = r.I32();
        // Remembered before the count is read, so that an error points at the count itself.
        const uint32_t countAt = r.Pos();
        const int32_t pointCount = r.I32();
        if (!r.Ok()) break;
        // Each point is three 4-byte floats. Checking before the resize keeps a corrupt count from
        // asking for a huge buffer, and the 64-bit product cannot wrap: 400000000 points would
        // need 4800000000 bytes.
        if (pointCount < 0 || uint64_t(pointCount) * 12 > r.Remaining()) {
            r.FailAt(countAt, "path point count " + std::to_string(pointCount) + " does not fit the chunk (" +
                                  std::to_string(r.Remaining()) + " bytes left)");
            break;
        }
        points.resize(static_cast<size_t>(pointCount));
        for (PathPoint& p : points) {
            p.x = r.F32();
            p.y = r.F32();
            p.speed = r.F32();
        }
        CPath* path = new CPath;
        path->Load(kind, closed, precision, points.data(), pointCount);
        table.paths[i] = path;
        if (name) table.names[i] = MemoryManager_StrDup(name, __FILE__, __LINE__);
    }
    // Errors in the loop only break out of it; this test turns them into a failed load, so it
    // relies on chunk seeing the errors of its records. A half-loaded table is not kept.
    if (!chunk.Ok()) {
        Path_FreeAll();
        return false;
    }
    return true;
}
