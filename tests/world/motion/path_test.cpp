// Paths: computed points, lengths, positions, edits, drawing counts, the path table, the PATH chunk
// and path following with its end actions.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/path.h"
#include "gamedata/writer.h"
#include "support/error_capture.h"
#include "world/instances/instance.h"
#include "world/motion/path.h"
#include "world/motion/path_follow.h"
#include "world/motion/path_instance.h"

namespace path_test {

struct Pt {
    float x, y;
};

// The caller owns the returned path. Load stores kind and precision as given, without the limits
// that SetKind and SetPrecision apply, which is how the tests obtain values such as kind 5 or
// precision 30.
CPath* MakePath(std::vector<PathPoint> points, bool closed, int32_t kind = PATH_KIND_STRAIGHT, int32_t precision = 4)
{
    auto* p = new CPath;
    p->Load(kind, closed, precision, points.data(), static_cast<int32_t>(points.size()));
    return p;
}

// Computed points are what lengths and positions are based on; they can outnumber the control
// points through smoothing or closing. Controls below reads the points as they were entered.
std::vector<Pt> Computed(const CPath& p)
{
    std::vector<Pt> out;
    for (int32_t i = 0; i < p.GetComputedCount(); ++i) out.push_back({p.GetComputedPoints()[i].x, p.GetComputedPoints()[i].y});
    return out;
}

std::vector<Pt> Controls(const CPath& p)
{
    std::vector<Pt> out;
    for (int32_t i = 0; i < p.GetNumberOfPoints(); ++i) out.push_back({p.GetPoint(i).x, p.GetPoint(i).y});
    return out;
}

// The size check is fatal and leaves this helper before the loop can index past the shorter list.
// It ends only the helper, so the calling test goes on.
void ExpectPoints(const std::vector<Pt>& got, const std::vector<Pt>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << what << " point " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Computed points and lengths

TEST(Path, StraightPathsClosedAndOpen)
{
    // A new path starts closed, straight and with precision 4, so tests that need an open path
    // have to say so.
    CPath p;
    EXPECT_TRUE(p.IsClosed());
    EXPECT_EQ(p.GetKind(), 0);
    EXPECT_EQ(p.GetPrecision(), 4);
    EXPECT_EQ(p.GetComputedCount(), 0);
    EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(p.AddPoint(100, 0, 50), 1);
    EXPECT_EQ(p.GetControlCapacity(), 6);  // a full array grows to count + 5
    // A closed straight path repeats its first point at the end, giving three computed points for
    // two controls and a length of 100 out plus 100 back.
    ExpectPoints(Computed(p), {{0, 0}, {100, 0}, {0, 0}}, "closed");
    EXPECT_FLOAT_EQ(p.GetLength(), 200);

    p.SetClosed(false);
    EXPECT_FLOAT_EQ(p.GetLength(), 100);
    // A quarter of the length 100 is x 25. Speed is interpolated in the same way: from 100 towards
    // 50, a quarter of the way is 87.5.
    const PathPoint q = p.GetPosition(0.25f);
    EXPECT_FLOAT_EQ(q.x, 25);
    EXPECT_FLOAT_EQ(q.y, 0);
    EXPECT_FLOAT_EQ(q.speed, 87.5f);
}

TEST(Path, SmoothPaths)
{
    // Two open points: the straight line.
    std::unique_ptr<CPath> two(MakePath({{0, 0, 100}, {100, 0, 100}}, false, PATH_KIND_SMOOTH));
    ExpectPoints(Computed(*two), {{0, 0}, {100, 0}}, "two points");

    // Three open points: first point, the 15 points at k/16 of the curve, last point.
    std::unique_ptr<CPath> three(MakePath({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, false, PATH_KIND_SMOOTH));
    // Precision 4 halves the curve four times, which gives 2^4 - 1 = 15 inner points, plus the
    // first and last control points.
    ASSERT_EQ(three->GetComputedCount(), 17);
    const std::vector<Pt> c = Computed(*three);
    // Point 8 is the curve at t = 0.5: x = 0.25 * 50 + 0.5 * 100 + 0.25 * 100 = 87.5 and y = 0.25
    // * 50 = 12.5. The curve runs between the midpoints of the two segments, not between the
    // control points.
    ExpectPoints({c.front(), c[8], c.back()}, {{0, 0}, {87.5f, 12.5f}, {100, 100}}, "three points");
    for (int k = 1; k <= 15; ++k) {  // quadratic from (50,0) through (100,0) to (100,50)
        const float t = k / 16.0f, u = 1 - t;
        EXPECT_NEAR(c[k].x, u * u * 50 + 2 * u * t * 100 + t * t * 100, 1e-3);
        EXPECT_NEAR(c[k].y, t * t * 50, 1e-3);
    }

    // Closed: one curve per point, ending where it began.
    std::unique_ptr<CPath> square(MakePath({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}, true, PATH_KIND_SMOOTH));
    // Each of the four corners contributes 15 points, and one more repeats the first computed
    // point to close the loop.
    ASSERT_EQ(square->GetComputedCount(), 4 * 15 + 1);
    const std::vector<Pt> s = Computed(*square);
    ExpectPoints({s.front()}, {s.back()}, "closed square");
    // Rounded corners cut the square short, so the length stays below its perimeter of 400.
    EXPECT_GT(square->GetLength(), 300);
    EXPECT_LT(square->GetLength(), 400);

    // Precision 0 on a closed smooth path: no points at all.
    square->SetPrecision(0);
    EXPECT_EQ(square->GetComputedCount(), 0);
    EXPECT_EQ(square->GetLength(), 0);

    // A half whose control point lies within 4 units of its end is not split further.
    std::unique_ptr<CPath> tiny(MakePath({{0, 0, 100}, {4, 0, 100}, {4, 4, 100}}, false, PATH_KIND_SMOOTH));
    // First point, curve middle and last point: the middle is still added, but neither half is
    // divided again.
    EXPECT_EQ(tiny->GetComputedCount(), 3);
    // Only the long first half is split: first point, one split point, the middle, last point.
    std::unique_ptr<CPath> lopsided(MakePath({{0, 0, 100}, {10, 0, 100}, {10, 4, 100}}, false, PATH_KIND_SMOOTH));
    // The curve runs from (5, 0) by (10, 0) to (10, 2). Its middle is x = 1.25 + 5 + 2.5 = 8.75, y
    // = 0.5, and the extra point is the curve at t = 0.25: x = 2.8125 + 3.75 + 0.625 = 7.1875, y =
    // 0.125.
    ExpectPoints(Computed(*lopsided), {{0, 0}, {7.1875f, 0.125f}, {8.75f, 0.5f}, {10, 4}}, "lopsided");
}

// The points are a million units apart so that closeness never ends the splitting early and only
// the depth limit counts. Eight levels give 2^8 - 1 = 255 inner points whatever larger precision
// is stored; a negative precision gives none, leaving just the two ends of an open path.
TEST(Path, PrecisionFromDataIsKeptButSubdivisionStopsAtEight)
{
    const std::vector<PathPoint> big = {{0, 0, 100}, {1e6f, 0, 100}, {1e6f, 1e6f, 100}};
    std::unique_ptr<CPath> p(MakePath(big, false, PATH_KIND_SMOOTH, 30));
    EXPECT_EQ(p->GetPrecision(), 30);
    EXPECT_EQ(p->GetComputedCount(), 1 + 255 + 1);
    std::unique_ptr<CPath> negative(MakePath(big, false, PATH_KIND_SMOOTH, -3));
    EXPECT_EQ(negative->GetComputedCount(), 2);
}

// The setters limit what they are given, unlike loading. Precision is held to 0 to 8, so 12
// becomes 8 and -1 becomes 0, while a kind outside 0 and 1 turns into 0 instead of the nearest
// valid value.
TEST(Path, KindAndPrecisionSetters)
{
    CPath p;
    const struct {
        int32_t precision, stored;
    } precisions[] = {{12, 8}, {-1, 0}, {5, 5}};
    for (const auto& c : precisions) {
        p.SetPrecision(c.precision);
        EXPECT_EQ(p.GetPrecision(), c.stored) << c.precision;
    }
    const struct {
        int32_t kind, stored;
    } kinds[] = {{5, 0}, {-1, 0}, {1, 1}, {0, 0}};
    for (const auto& c : kinds) {
        p.SetKind(c.kind);
        EXPECT_EQ(p.GetKind(), c.stored) << c.kind;
    }
    // A stored kind other than 0 and 1 is kept and behaves as straight.
    std::unique_ptr<CPath> five(MakePath({{0, 0, 100}, {10, 0, 100}, {10, 10, 100}}, false, 5));
    EXPECT_EQ(five->GetKind(), 5);
    EXPECT_EQ(five->GetComputedCount(), 3);
    // Straight segments of 10 and 10 with the corner kept, where smoothing would have made it
    // shorter.
    EXPECT_FLOAT_EQ(five->GetLength(), 20);
}

// Covers the inputs that could divide by a zero length or index outside the points. An empty path
// answers the origin at speed 100, a lone point answers itself, fractions below 0 or above 1 stop
// at the ends, and NaN counts as the start.
TEST(Path, PositionsAtFractions)
{
    CPath empty;
    std::unique_ptr<CPath> single(MakePath({{7, 8, 30}}, false));
    std::unique_ptr<CPath> closedSingle(MakePath({{7, 8, 30}}, true));
    // The first two points coincide, so the speed changes at one spot. Fraction 0 gives the first
    // point's 100, but the tiniest step beyond lies on the second segment and starts from 20.
    // Halfway along the length of 10 is x 5, with speed midway between 20 and 60.
    std::unique_ptr<CPath> line(MakePath({{0, 0, 100}, {0, 0, 20}, {10, 0, 60}}, false));  // a zero-length first segment
    const struct {
        const CPath* path;
        float t;
        PathPoint want;
    } cases[] = {
        {&empty, 0.5f, {0, 0, 100}},         {single.get(), 0.5f, {7, 8, 30}}, {closedSingle.get(), 0.9f, {7, 8, 30}},
        {line.get(), -1, {0, 0, 100}},       {line.get(), 2, {10, 0, 60}},     {line.get(), 0, {0, 0, 100}},
        {line.get(), 1, {10, 0, 60}},        {line.get(), 0.5f, {5, 0, 40}},   {line.get(), NAN, {0, 0, 100}},
        {line.get(), 1e-7f, {1e-6f, 0, 20}},
    };
    for (const auto& c : cases) {
        const PathPoint got = c.path->GetPosition(c.t);
        EXPECT_NEAR(got.x, c.want.x, 1e-4) << c.t;
        EXPECT_NEAR(got.y, c.want.y, 1e-4) << c.t;
        EXPECT_NEAR(got.speed, c.want.speed, 1e-3) << c.t;
    }
    EXPECT_EQ(single->GetLength(), 0);
    // The point and its closing copy: two computed points that still add up to no length.
    EXPECT_EQ(closedSingle->GetComputedCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Edits

TEST(Path, PointEdits)
{
    CPath p;
    // Opened first so that the lengths below count each segment once, with no way back to the
    // start.
    p.SetClosed(false);
    p.AddPoint(0, 0, 100);
    p.InsertPoint(1, 10, 0, 100);   // n = count appends
    p.InsertPoint(3, 99, 99, 100);  // beyond the count: ignored
    p.InsertPoint(-1, 99, 99, 100);
    p.InsertPoint(0, -10, 0, 100);
    ExpectPoints(Controls(p), {{-10, 0}, {0, 0}, {10, 0}}, "inserts");
    EXPECT_FLOAT_EQ(p.GetLength(), 20);
    // Changing and deleting accept only existing point numbers. With three points, number 3 is
    // refused here, whereas an insert at the count appends.
    p.ChangePoint(2, 20, 0, 100);
    p.ChangePoint(3, 99, 99, 100);
    p.DeletePoint(0);
    p.DeletePoint(5);
    ExpectPoints(Controls(p), {{0, 0}, {20, 0}}, "change and delete");
    EXPECT_FLOAT_EQ(p.GetLength(), 20);
    // A bad point number yields a neutral point, (0, 0) with speed 1, instead of failing. The same
    // holds for a number equal to the count, checked just below.
    const PathPoint bad = p.GetPoint(-1);
    EXPECT_EQ(bad.x, 0);
    EXPECT_EQ(bad.speed, 1);
    EXPECT_EQ(p.GetPoint(2).speed, 1);

    // Source and destination are the same array, so an append that kept reading the growing count
    // would never finish, and one that kept a pointer to the old points could lose them when the
    // array grows.
    p.Append(&p);  // a path appended to itself doubles
    ExpectPoints(Controls(p), {{0, 0}, {20, 0}, {0, 0}, {20, 0}}, "self append");
    p.Append(nullptr);
    EXPECT_EQ(p.GetNumberOfPoints(), 4);

    CPath copy;
    // The copy gets its own precision and point first, so the checks show that Assign replaces the
    // old contents and settings and does not add to them.
    copy.SetPrecision(2);
    copy.AddPoint(5, 5, 5);
    copy.Assign(p);
    EXPECT_FALSE(copy.IsClosed());
    EXPECT_EQ(copy.GetPrecision(), 4);
    ExpectPoints(Controls(copy), Controls(p), "assign");
    // Three segments of 20 each: out, back and out again.
    EXPECT_FLOAT_EQ(copy.GetLength(), 60);

    p.SetKind(1);
    // Clearing drops the points and what was computed from them, but keeps the kind and the open
    // state.
    p.Clear();
    EXPECT_EQ(p.GetNumberOfPoints(), 0);
    EXPECT_EQ(p.GetComputedCount(), 0);
    EXPECT_EQ(p.GetLength(), 0);
    EXPECT_EQ(p.GetKind(), 1);
    EXPECT_FALSE(p.IsClosed());
}

// Mirror, flip, rotate and rescale all work about the centre of the bounding box. For the
// rotation, (0, 0) is (-10, -5) from the centre; a quarter turn with y pointing down makes that
// (-5, 10), so the point lands on (5, 15). Rescaling doubles the x offset to -20 and halves the y
// offset to -2.5, giving (-10, 2.5).
TEST(Path, GeometricEdits)
{
    // Bounding box (0,0)-(20,10), centre (10,5).
    const struct {
        const char* name;
        void (*edit)(CPath&);
        std::vector<Pt> want;
    } cases[] = {
        {"shift", [](CPath& p) { p.Shift(1, -2); }, {{1, -2}, {21, -2}, {21, 8}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{20, 0}, {0, 0}, {0, 10}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 10}, {20, 10}, {20, 0}}},
        {"rotate 90 turns counter-clockwise on screen", [](CPath& p) { p.Rotate(90); }, {{5, 15}, {5, -5}, {15, -5}}},
        {"rescale", [](CPath& p) { p.Rescale(2, 0.5f); }, {{-10, 2.5f}, {30, 2.5f}, {30, 7.5f}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{20, 10}, {20, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        // Every edit starts from a new path, so the cases don't build on each other. It is open
        // and straight, which makes its computed points equal its control points and lets one
        // expected list serve both checks.
        std::unique_ptr<CPath> p(MakePath({{0, 0, 100}, {20, 0, 100}, {20, 10, 100}}, false));
        c.edit(*p);
        ExpectPoints(Controls(*p), c.want, c.name);
        ExpectPoints(Computed(*p), c.want, c.name);  // recomputed
    }
    CPath none;
    float cx, cy;
    // With no points there is no box to take the middle of, and the centre is given as (0, 0).
    none.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    none.Reverse();
    none.Rotate(45);
    EXPECT_EQ(none.GetNumberOfPoints(), 0);
}

// The expected counts follow length / 4 rounded to the nearest whole number, with halves going to
// the even one: 6 gives 1.5 and so 2, 10 gives 2.5 and also 2, 14 gives 3.5 and so 4. A closed
// path gets one more, unless its length is 0.
TEST(Path, DrawVertices)
{
    const struct {
        float length;
        bool closed;
        int32_t vertices;
    } cases[] = {{2, false, 0}, {6, false, 2}, {6, true, 3}, {10, false, 2}, {14, false, 4}, {0, true, 0}};
    for (const auto& c : cases) {
        // A closed path runs out and back, so its points are half as far apart.
        const float reach = c.closed ? c.length / 2 : c.length;
        std::unique_ptr<CPath> p(MakePath({{0, 0, 100}, {reach, 0, 100}}, c.closed));
        EXPECT_EQ(p->GetDrawVertexCount(), c.vertices) << c.length << " closed " << c.closed;
    }
    std::unique_ptr<CPath> p(MakePath({{10, 10, 100}, {26, 10, 100}}, false));  // length 16: 4 vertices
    // Two floats per vertex, so the caller's buffer needs twice the number GetDrawVertexCount
    // reports.
    float xy[8];
    p->GetDrawVertices(100, 200, false, xy);  // relative: the first point lands on (100, 200)
    // The vertices stand 4 apart and stop one step short of the end, which would be at 116.
    const float wantX[] = {100, 104, 108, 112};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(xy[2 * i], wantX[i]);
        EXPECT_FLOAT_EQ(xy[2 * i + 1], 200);
    }
    p->GetDrawVertices(0, 0, true, xy);
    EXPECT_FLOAT_EQ(xy[0], 10);
    EXPECT_FLOAT_EQ(xy[6], 22);
}

// ---------------------------------------------------------------------------------------------
// The path table

class PathTable : public ::testing::Test {
protected:
    // Emptied before as well as after, because the tests rely on the first added path getting
    // index 0 even if another test left paths behind.
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override { Path_FreeAll(); }
};

TEST_F(PathTable, AddDeleteDuplicateAndNames)
{
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_STREQ(Path_GetName(1), "__newpath1");
    EXPECT_TRUE(Path_Get(0)->IsClosed());
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_FALSE(Path_Exists(0));
    // The two indices just outside the table, which holds paths 0 and 1 at this point, give null
    // instead of reading past it.
    EXPECT_EQ(Path_Get(-1), nullptr);
    EXPECT_EQ(Path_Get(2), nullptr);
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    EXPECT_EQ(Path_Add(), 2);  // indices are never reused
    // A failed duplication takes no index, so the table length stays 3.
    EXPECT_EQ(Path_Duplicate(0), -1);
    EXPECT_EQ(Path_TableLength(), 3);

    Path_Get(1)->AddPoint(0, 0, 100);
    Path_Get(1)->AddPoint(30, 40, 100);
    const int32_t dup = Path_Duplicate(1);
    EXPECT_EQ(dup, 3);
    EXPECT_STREQ(Path_GetName(dup), "__newpath3");
    // The segment is 50 long (30, 40, 50) and the path is closed, so its length is 100.
    EXPECT_FLOAT_EQ(Path_Get(dup)->GetLength(), 100);
    // Counts living paths only: 1, 2 and 3. The deleted index 0 still takes up a place in the
    // table length.
    EXPECT_EQ(Path_Count(), 3);

    // Names are compared with case, and a deleted path can no longer be found by its old name.
    EXPECT_EQ(Path_FindByName("__newpath2"), 2);
    EXPECT_EQ(Path_FindByName("__NEWPATH2"), -1);
    EXPECT_EQ(Path_FindByName("__newpath0"), -1);  // deleted

    // Growth past the first capacity keeps every path.
    for (int i = 0; i < 40; ++i) Path_Add();
    EXPECT_EQ(Path_TableLength(), 44);
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 100);
    EXPECT_STREQ(Path_GetName(43), "__newpath43");
}

TEST_F(PathTable, Assign)
{
    ErrorScope errors(false);
    Path_Add();
    Path_Add();
    Path_Get(0)->AddPoint(0, 0, 100);
    Path_Get(0)->AddPoint(10, 0, 100);
    Path_Get(0)->SetClosed(false);

    EXPECT_TRUE(Path_Assign(1, 0));
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 10);
    EXPECT_FALSE(Path_Get(1)->IsClosed());
    // Index 2 is one past the table. Unlike a deleted slot, a place the table doesn't have is
    // never created by assigning.
    EXPECT_FALSE(Path_Assign(2, 0));  // destination out of range
    EXPECT_FALSE(Path_Assign(1, 7));  // no source
    // Neither refusal above writes a report; only assigning a path to itself does.
    EXPECT_TRUE(errors.Take().empty());
    EXPECT_FALSE(Path_Assign(0, 0));
    EXPECT_NE(errors.Take().find("ERROR: Can not assign a path to itself!"), std::string::npos);

    // A deleted destination gets a fresh, unnamed path.
    Path_Delete(1);
    EXPECT_TRUE(Path_Assign(1, 0));
    EXPECT_STREQ(Path_GetName(1), "");
    EXPECT_EQ(Path_FindByName(""), 1);
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 10);
}

// ---------------------------------------------------------------------------------------------
// The PATH chunk

struct LoadedFile {
    // The image is built from a pointer to these bytes, so both are kept together. Being declared
    // first, the bytes are destroyed after the image, and moving the struct leaves the vector's
    // buffer where it is.
    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;
    // Stays false if the walk meets no PATH chunk, so a missing chunk counts as a failed load.
    bool ok = false;
};

// Writes the records to a data file in memory and loads them back through the real chunk reader.
// An entry without a value stands for a missing path that still takes up an index.
LoadedFile LoadPaths(const std::vector<std::optional<gamedata::PathRecord>>& paths)
{
    gamedata::Writer w;
    gamedata::WritePath(w, paths);
    LoadedFile f;
    f.bytes = w.Bytes();
    f.image = std::make_unique<GameFileImage>(f.bytes.data(), f.bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(*f.image); walk.Next(chunk);) {
        if (chunk.tag == GameFile_Tag("PATH")) f.ok = Path_Load(GameFileCursor(*f.image, chunk));
    }
    return f;
}

TEST_F(PathTable, ChunkRoundTrip)
{
    gamedata::PathRecord curve;
    curve.name = "pth_curve";
    curve.kind = 1;
    curve.closed = 0;
    curve.precision = 4;
    curve.points = {{0, 0, 100}, {100, 0, 50}, {100, 100, 25}};
    gamedata::PathRecord odd;
    // Values outside the usual ranges, to show which ones loading keeps and which it turns into
    // something simpler.
    odd.kind = 5;
    odd.closed = 7;
    odd.precision = 11;
    odd.points = {{1, 2, 3}, {4, 6, 9}};
    gamedata::PathRecord empty;
    empty.name = "pth_empty";

    Path_Add();  // replaced by the load
    const LoadedFile f = LoadPaths({curve, std::nullopt, odd, empty});
    ASSERT_TRUE(f.ok) << f.image->Error();
    // The missing entry leaves a hole at index 1, so the later paths keep the indices they have in
    // the file: four places, three paths.
    EXPECT_EQ(Path_TableLength(), 4);
    EXPECT_EQ(Path_Count(), 3);

    const CPath* c = Path_Get(0);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(Path_GetName(0), "pth_curve");
    EXPECT_EQ(c->GetKind(), 1);
    EXPECT_FALSE(c->IsClosed());
    EXPECT_EQ(c->GetComputedCount(), 17);
    EXPECT_FLOAT_EQ(c->GetPoint(2).speed, 25);

    EXPECT_FALSE(Path_Exists(1));
    const CPath* o = Path_Get(2);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(Path_GetName(2), "");
    EXPECT_EQ(o->GetKind(), 5);
    // A stored 7 counts as closed, while kind 5 and precision 11 are kept exactly as written.
    EXPECT_TRUE(o->IsClosed());
    EXPECT_EQ(o->GetPrecision(), 11);
    // The points are 3 and 4 apart in x and y, so 5 each way.
    EXPECT_FLOAT_EQ(o->GetLength(), 10);  // out and back
    EXPECT_EQ(Path_Get(3)->GetNumberOfPoints(), 0);
    EXPECT_EQ(Path_FindByName("pth_empty"), 3);
}

// A failed load must leave the table empty. The faulty record comes second in each case, so the
// good path read before it has to be dropped too.
TEST_F(PathTable, BadChunksFailCleanly)
{
    gamedata::PathRecord good;
    good.name = "p";
    good.points = {{0, 0, 100}, {5, 0, 100}};
    gamedata::PathRecord tooMany = good;
    // The stored count is set apart from the two points really present.
    tooMany.pointCount = 3;
    gamedata::PathRecord negative = good;
    negative.pointCount = -1;
    gamedata::PathRecord huge = good;
    // Multiplied by the size of a point, this count no longer fits in 32 bits, so a bounds check
    // done in 32-bit arithmetic could wrap round and accept it.
    huge.pointCount = 0x7FFFFFFF;
    const struct {
        const char* name;
        gamedata::PathRecord record;
    } cases[] = {{"more points than the chunk holds", tooMany}, {"negative point count", negative}, {"huge point count", huge}};
    for (const auto& c : cases) {
        Path_FreeAll();
        const LoadedFile f = LoadPaths({good, c.record});
        EXPECT_FALSE(f.ok) << c.name;
        EXPECT_NE(f.image->Error().find("Bad data file: chunk PATH"), std::string::npos) << f.image->Error();
        EXPECT_EQ(Path_TableLength(), 0) << c.name;
    }

    // A record offset that points outside the chunk.
    gamedata::Writer w;
    gamedata::Chunk chunk = w.AddChunk("PATH");
    // One entry, whose offset lies far beyond the end of the file.
    chunk.U32(1).U32(0x7FFFFFF0);
    std::vector<uint8_t> bytes = w.Bytes();
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk found;
    GameFileChunkWalk walk(image);
    ASSERT_TRUE(walk.Next(found));
    EXPECT_FALSE(Path_Load(GameFileCursor(image, found)));
    EXPECT_NE(image.Error().find("chunk PATH"), std::string::npos) << image.Error();
    EXPECT_EQ(Path_TableLength(), 0);
}

// ---------------------------------------------------------------------------------------------
// Following

// An instance following a path, counting the End Of Path events the frame body would perform.
struct Follower {
    CInstance inst{INSTANCE_ID_FIRST, 0};
    int endOfPath = 0;

    // Takes an absolute flag for readable cases and passes on its opposite, since
    // PathFollow_StartInstance expects to be told whether the path is relative.
    void Start(int32_t path, float speed, int32_t endAction, bool absolute, float scale = 1)
    {
        PathFollow_StartInstance(&inst, path, speed, scale, 0, !absolute, endAction);
    }
    // The advance returns true on a step that reaches an end, so adding the result counts the
    // events.
    void Step() { endOfPath += PathFollow_AdvanceInstance(&inst); }
    // Valid only after Start: an instance that never started a path has no record, and this would
    // go through a null pointer.
    PathTimelineRecord& State() { return *inst.path_timeline; }
};

class PathFollowing : public PathTable {
protected:
    // The base class empties the table first, so the line is always path 0. Its points have speed
    // 100, which leaves the follower's speed unchanged: speed 10 covers 10 units a step.
    void SetUp() override
    {
        PathTable::SetUp();
        line_ = Path_Add();  // (0,0) - (100,0), length 100
        Path_Get(line_)->SetClosed(false);
        Path_Get(line_)->AddPoint(0, 0, 100);
        Path_Get(line_)->AddPoint(100, 0, 100);
    }
    int32_t line_ = -1;
};

// The line is 100 long, so speed 10 moves a tenth of it per step and step 10 reaches the end.
// Restart jumps back to 0 on that step, and the direction of 180 comes from the move from 90 to 0.
// Continue lays the path again from where it ended, so step 13 is at 130. Reverse runs 10 steps
// out, 10 back and 3 out again, ending at 30 after two events.
TEST_F(PathFollowing, EndActions)
{
    const struct {
        const char* name;
        float speed;
        int32_t endAction;
        bool absolute;
        float x0, y0, orientation;
        int steps;
        Pt want;
        int events;
        // Whether the instance still has its path afterwards; once following has ended the index
        // is -1.
        bool following;
        float direction;
    } cases[] = {
        {"stop, nine steps", 10, PATH_END_STOP, true, 7, 7, 0, 9, {90, 0}, 0, true, 0},
        {"stop at the end", 10, PATH_END_STOP, true, 7, 7, 0, 10, {100, 0}, 1, false, 0},
        {"stop, later steps do nothing", 10, PATH_END_STOP, true, 7, 7, 0, 14, {100, 0}, 1, false, 0},
        {"backwards", -10, PATH_END_STOP, true, 0, 0, 0, 10, {0, 0}, 1, false, 180},
        {"relative", 10, PATH_END_STOP, false, 50, 50, 0, 10, {150, 50}, 1, false, 0},
        {"relative turned 90", 10, PATH_END_STOP, false, 50, 50, 90, 10, {50, -50}, 1, false, 90},
        {"restart: back on the start", 10, PATH_END_RESTART, true, 0, 0, 0, 10, {0, 0}, 1, true, 180},
        {"restart: advancing again", 10, PATH_END_RESTART, true, 0, 0, 0, 13, {30, 0}, 1, true, 0},
        {"continue: staircase", 10, PATH_END_CONTINUE, true, 0, 0, 0, 13, {130, 0}, 1, true, 0},
        {"continue backwards", -10, PATH_END_CONTINUE, true, 0, 0, 0, 13, {-30, 0}, 1, true, 180},
        {"reverse: runs back", 10, PATH_END_REVERSE, true, 0, 0, 0, 13, {70, 0}, 1, true, 180},
        {"reverse: both ends", 10, PATH_END_REVERSE, true, 0, 0, 0, 23, {30, 0}, 2, true, 0},
        {"other end action stops", 10, 7, true, 0, 0, 0, 10, {100, 0}, 1, false, 0},
        {"speed 0 and stop: nothing", 0, PATH_END_STOP, true, 0, 0, 0, 5, {0, 0}, 0, true, 0},
        {"speed 0, other end action: on the end", 0, 7, true, 0, 0, 0, 1, {100, 0}, 0, false, 0},
    };
    for (const auto& c : cases) {
        Follower f;
        f.inst.x = c.x0, f.inst.y = c.y0;
        f.Start(line_, c.speed, c.endAction, c.absolute);
        // Set after Start, because starting is what makes the record. The path turns about its
        // origin, and 90 degrees points up the screen, so y goes from 50 to -50.
        f.State().path_orientation = c.orientation;
        for (int i = 0; i < c.steps; ++i) f.Step();
        EXPECT_NEAR(f.inst.x, c.want.x, 1e-3) << c.name;
        EXPECT_NEAR(f.inst.y, c.want.y, 1e-3) << c.name;
        EXPECT_EQ(f.endOfPath, c.events) << c.name;
        EXPECT_EQ(f.State().path_index, c.following ? line_ : -1) << c.name;
        // The instance's own motion is cleared; the direction follows the last move.
        EXPECT_EQ(f.inst.speed, 0) << c.name;
        EXPECT_EQ(f.inst.hspeed, 0) << c.name;
        EXPECT_EQ(f.inst.vspeed, 0) << c.name;
        EXPECT_NEAR(f.inst.direction, c.direction, 1e-3) << c.name;
    }
}

TEST_F(PathFollowing, StartStateAndRefusals)
{
    Follower f;
    f.inst.x = 5, f.inst.y = 6;
    // A negative speed starts at position 1, and the previous position is set to match. The origin
    // remains the path's own start at x 0, not the end where the instance is placed.
    f.Start(line_, -4, PATH_END_RESTART, true);
    EXPECT_EQ(f.State().path_position, 1);
    EXPECT_EQ(f.State().path_positionprevious, 1);
    EXPECT_EQ(f.inst.x, 100);  // on the end when running backwards
    EXPECT_EQ(f.State().path_origin_x, 0);
    EXPECT_EQ(f.State().path_endaction, PATH_END_RESTART);

    // Stopping: a negative index is only stored.
    f.Start(-1, 0, 0, false);
    EXPECT_EQ(f.State().path_index, -1);
    // The speed passed with a negative index is not taken over: the old -4 is still there.
    EXPECT_EQ(f.State().path_speed, -4);
    EXPECT_FALSE(PathFollow_AdvanceInstance(&f.inst));

    Follower fresh;  // no record: nothing happens and none is made
    EXPECT_FALSE(PathFollow_AdvanceInstance(&fresh.inst));
    EXPECT_EQ(fresh.inst.path_timeline, nullptr);

    const int32_t single = Path_Add();  // one point: length 0
    Path_Get(single)->AddPoint(3, 3, 100);
    const int32_t none = Path_Add();
    // None of these may leave a half-started path: the index becomes -1 and the instance stays
    // put, even for the single point at (3, 3). NaN needs a case of its own because it passes a
    // plain test for scale < 0.
    const struct {
        const char* name;
        int32_t path;
        float scale;
    } refused[] = {{"no such path", 99, 1},
                   {"no points", none, 1},
                   {"one point", single, 1},
                   {"negative scale", line_, -1},
                   {"NaN scale", line_, NAN}};
    for (const auto& c : refused) {
        Follower g;
        g.Start(c.path, 10, PATH_END_STOP, true, c.scale);
        EXPECT_EQ(g.State().path_index, -1) << c.name;
        EXPECT_EQ(g.inst.x, 0) << c.name;
    }
}

TEST_F(PathFollowing, PointSpeedAndScale)
{
    // Point speeds work as percentages: at 50, a follower with speed 10 covers 5 units a step, so
    // ten steps reach x 50.
    Path_Get(line_)->ChangePoint(0, 0, 0, 50);
    Path_Get(line_)->ChangePoint(1, 100, 0, 50);
    Follower half;
    half.Start(line_, 10, PATH_END_STOP, true);
    for (int i = 0; i < 10; ++i) half.Step();
    EXPECT_NEAR(half.inst.x, 50, 1e-3);

    Path_Get(line_)->ChangePoint(0, 0, 0, 100);
    Path_Get(line_)->ChangePoint(1, 100, 0, 100);
    Follower twice;
    twice.inst.x = 10;
    // Scale 2 stretches the 100 units to 200 without making the instance faster. Nineteen steps
    // bring it from 10 to 200, and the twentieth reaches the end at 210.
    twice.Start(line_, 10, PATH_END_STOP, false, 2);  // 200 units at 10 a step
    for (int i = 0; i < 19; ++i) twice.Step();
    EXPECT_NEAR(twice.inst.x, 200, 1e-3);
    EXPECT_EQ(twice.endOfPath, 0);
    twice.Step();
    EXPECT_NEAR(twice.inst.x, 210, 1e-3);
    EXPECT_EQ(twice.endOfPath, 1);
}

TEST_F(PathFollowing, ZeroScaleHoldsOnTheOrigin)
{
    for (int32_t endAction : {0, 1, 2, 3, 9}) {
        Follower f;
        f.inst.x = 20, f.inst.y = 30;
        f.Start(line_, 10, endAction, false);
        // One normal step brings the position to 0.1 before the scale drops. After that the
        // position is frozen, and the instance is held at the origin (20, 30), whatever the end
        // action.
        f.Step();
        f.State().path_scale = 0;  // set by a script while following
        for (int i = 0; i < 20; ++i) f.Step();
        EXPECT_FLOAT_EQ(f.State().path_position, 0.1f) << endAction;
        EXPECT_EQ(f.inst.x, 20) << endAction;
        EXPECT_EQ(f.inst.y, 30) << endAction;
        EXPECT_EQ(f.endOfPath, 0) << endAction;
        EXPECT_EQ(f.State().path_index, line_) << endAction;
        // At an end too: no end is reached while the scale is 0.
        f.State().path_position = 1;
        f.Step();
        EXPECT_EQ(f.endOfPath, 0) << endAction;
    }
}

TEST_F(PathFollowing, PathEmptiedOrDeletedWhileFollowing)
{
    Follower f;
    f.Start(line_, 10, PATH_END_STOP, true);
    f.Step();
    // Emptying the path halts the instance where it is, at x 10, without ending the following.
    // Deleting the path does the same: the index is kept and no event is reported.
    Path_Get(line_)->Clear();
    f.Step();
    EXPECT_FLOAT_EQ(f.inst.x, 10);
    EXPECT_EQ(f.State().path_index, line_);
    Path_Delete(line_);
    EXPECT_FALSE(PathFollow_AdvanceInstance(&f.inst));
    EXPECT_EQ(f.State().path_index, line_);
}

// NaN fails every comparison, so a plain pair of range checks would let it through; here it
// becomes 0, the start of the path. Infinity is limited to 1 like other large values.
TEST(PathFollowClamp, Fractions)
{
    const struct {
        float in, out;
    } cases[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.5f, 1}, {NAN, 0}, {INFINITY, 1}};
    for (const auto& c : cases) EXPECT_EQ(PathFollow_ClampFraction(c.in), c.out) << c.in;
}

}  // namespace path_test
