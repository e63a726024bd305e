#pragma once
// Paths: polylines or smooth curves through control points, each point carrying a speed factor,
// and the global path table keyed by path index.
//
// A path keeps two point lists: the control points it was given, and the computed points (the
// polyline actually followed and drawn, with cumulative lengths). Every edit of the control points,
// kind, closed flag or precision rebuilds the computed points at once, so they are never stale.
// Both arrays come from the memory manager and grow as documented at the growth helpers.
#include <cstdint>

class GameFileCursor;

// A control point. `speed` is a percentage factor of the follower's path speed (100 = unchanged).
struct PathPoint {
    float x = 0;
    float y = 0;
    float speed = 0;
};

// A computed point: position, speed factor, and the distance along the computed polyline from the
// first computed point.
struct PathComputedPoint {
    float x = 0;
    float y = 0;
    float speed = 0;
    float length = 0;
};

constexpr int32_t PATH_KIND_STRAIGHT = 0;
constexpr int32_t PATH_KIND_SMOOTH = 1;
// Largest subdivision depth: scripts are clamped to it, and smooth curves are never subdivided
// deeper (a data file may store a larger precision; it reads back as stored).
constexpr int32_t PATH_MAX_PRECISION = 8;

class CPath {
public:
    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // ---- control point edits (each recomputes) ----
    // Appends a point; returns its index.
    int32_t AddPoint(float x, float y, float speed);
    // Inserts before point n for 0 <= n <= count (n = count appends); other n are ignored.
    void InsertPoint(int32_t n, float x, float y, float speed);
    // Overwrites point n for 0 <= n < count; else nothing.
    void ChangePoint(int32_t n, float x, float y, float speed);
    // Removes point n for 0 <= n < count; later points move down.
    void DeletePoint(int32_t n);
    // Frees both arrays: no control or computed points, length 0. Kind, closed and precision stay.
    void Clear();
    // Appends copies of the other path's control points (the path itself doubles its list); a null
    // or pointless other path changes nothing.
    void Append(const CPath* other);
    // Takes the source's kind, closed flag, precision and control points.
    void Assign(const CPath& source);
    // 0 and 1 are taken; anything else (negatives included) becomes 0.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0 .. PATH_MAX_PRECISION.
    void SetPrecision(int32_t precision);

    // ---- geometric edits (about the centre of the control points' bounding box) ----
    void Shift(float dx, float dy);  // plain translation
    void Mirror();                   // x := 2 cx - x
    void Flip();                     // y := 2 cy - y
    // Turns the path counter-clockwise on the screen (y grows downward) by `angle` degrees.
    void Rotate(float angle);
    void Rescale(float xscale, float yscale);
    // Reverses the order of the control points.
    void Reverse();
    // Centre of the control points' bounding box; 0, 0 without points.
    void GetCentre(float* cx, float* cy) const;

    // ---- queries ----
    // x, y and speed at fraction t (clamped to 0..1, NaN counts as 0) of the length. Without
    // computed points: 0, 0, 100. A path of one computed point or of length 0 gives its first point.
    PathPoint GetPosition(float t) const;
    float GetXAt(float t) const { return GetPosition(t).x; }
    float GetYAt(float t) const { return GetPosition(t).y; }
    float GetSpeedAt(float t) const { return GetPosition(t).speed; }
    // Control point n; the point 0, 0 with speed 1 for a bad n.
    PathPoint GetPoint(int32_t n) const;
    float GetLength() const { return length_; }
    int32_t GetKind() const { return kind_; }
    bool IsClosed() const { return closed_; }
    int32_t GetPrecision() const { return precision_; }
    int32_t GetNumberOfPoints() const { return controlCount_; }
    int32_t GetComputedCount() const { return computedCount_; }
    const PathComputedPoint* GetComputedPoints() const { return computed_; }
    int32_t GetControlCapacity() const { return controlCapacity_; }

    // ---- drawing ----
    // Number of line-strip vertices that draw the path: the length / 4 rounded to the nearest
    // integer (halves to even), one more when closed, 0 when that rounds to 0.
    int32_t GetDrawVertexCount() const;
    // Writes GetDrawVertexCount() positions (x, y pairs) into `xy`: vertex i lies at fraction
    // i / count, offset by (x, y) when `absolute`, else offset so that the first point lands on
    // (x, y). The renderer adds depth and colour.
    void GetDrawVertices(float x, float y, bool absolute, float* xy) const;

    // ---- game data ----
    // Sets kind, closed, precision and control points as stored (no clamping), then recomputes.
    void Load(int32_t kind, bool closed, int32_t precision, const PathPoint* points, int32_t count);

    // Rebuilds the computed points and the length from the control points.
    void Compute();

private:
    bool ReserveControl(int32_t capacity);
    void AppendComputed(float x, float y, float speed);
    void ComputeSmooth();
    void Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);

    int32_t controlCapacity_ = 0;
    PathPoint* control_ = nullptr;
    int32_t computedCapacity_ = 0;
    PathComputedPoint* computed_ = nullptr;
    int32_t controlCount_ = 0;
    int32_t kind_ = PATH_KIND_STRAIGHT;  // 1 smooth; any other value is straight and kept as is
    bool closed_ = true;
    int32_t precision_ = 4;
    int32_t computedCount_ = 0;
    float length_ = 0;
};

// ---- the path table ----
// Indices are int32; an index names a path when it lies in the table and its slot is not empty.
// Slots of deleted paths stay empty: Path_Add and Path_Duplicate always append.

// Appends a new empty path named "__newpath<index>"; returns its index.
int32_t Path_Add();
// Appends a copy of the source named "__newpath<index>"; -1 when the source is no path.
int32_t Path_Duplicate(int32_t source);
// Copies the source into the destination (an empty destination slot gets a new, unnamed path).
// False when the source is no path or the destination is out of range; assigning a path to itself
// reports "ERROR: Can not assign a path to itself!" and gives false.
bool Path_Assign(int32_t destination, int32_t source);
// Destroys the path and frees its name, leaving the slot empty; false when the index is no path.
bool Path_Delete(int32_t index);
// The path of an index, or null.
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
// The name; "<undefined>" when the index is no path, "" for an unnamed path.
const char* Path_GetName(int32_t index);
// Lowest index whose name equals `name` exactly; -1 when none.
int32_t Path_FindByName(const char* name);
// Number of slots holding a path.
int32_t Path_Count();
// Number of slots, empty ones included.
int32_t Path_TableLength();
// Destroys every path; the table becomes empty.
void Path_FreeAll();

// Reads the PATH chunk (a cursor over its data) into the table, replacing what it held:
//   uint32 record count N, N uint32 file offsets (0 leaves that index empty); each record:
//   0 uint32 name (string reference) | 4 int32 kind | 8 uint32 closed (non-zero) |
//   12 int32 precision | 16 int32 point count P | 20 P x (float32 x, y, speed)
// A record whose name reference is 0 gets the empty name. False after a bad chunk (the cursor's
// image holds the message); the table is then empty.
bool Path_Load(GameFileCursor chunk);
