// Motion-planning grids: the table, cell marking and the breadth-first route search.
#include "world/motion/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/rvalue.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "gfx/draw_shapes.h"
#include "gfx/sprite.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/instances/instance.h"
#include "world/instances/instance_iterator.h"
#include "world/motion/path.h"
#include "world/rooms/world_state.h"

namespace {

// Held in 64 bits for the comparison in MotionGrid_Create. The cap also keeps each cell number h *
// vcells + v within the int32_t entries of the search queue.
constexpr int64_t kMaxCells = int64_t{1} << 26;

MotionGridState& State() { return g_World.motionGrids; }

// The cells of a search in the order reached; reused by every search.
std::vector<int32_t>& Queue() { return State().queue; }

}  // namespace

// The parameters give the cell counts before the cell sizes, the other way round from the member
// declarations. Both counts must be above 0, which MotionGrid_Create checks, and all cells start
// free.
CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t w, int32_t ht)
    : left(l), top(t), cellWidth(w), cellHeight(ht), hcells(h), vcells(v), cells(static_cast<size_t>(h) * static_cast<size_t>(v), 0)
{
}

void CGrid::ClearAll() { std::fill(cells.begin(), cells.end(), 0); }

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // Integer division toward zero: a rectangle just left of or above the grid still touches
    // column or row 0.
    const int64_t hmin = std::max<int64_t>(0, (int64_t{std::min(x1, x2)} - left) / cellWidth);
    // With left = 0 and cells 32 wide, x from 40 to 100 covers columns 1 to 3. The subtraction is
    // done in 64 bits so that far-apart coordinates cannot overflow.
    const int64_t hmax = std::min<int64_t>(hcells - 1, (int64_t{std::max(x1, x2)} - left) / cellWidth);
    const int64_t vmin = std::max<int64_t>(0, (int64_t{std::min(y1, y2)} - top) / cellHeight);
    const int64_t vmax = std::min<int64_t>(vcells - 1, (int64_t{std::max(y1, y2)} - top) / cellHeight);
    // A rectangle wholly past the right or bottom edge gives a minimum above the maximum, so the
    // loops do nothing.
    for (int64_t h = hmin; h <= hmax; ++h)
        for (int64_t v = vmin; v <= vmax; ++v) At(static_cast<int32_t>(h), static_cast<int32_t>(v)) = value;
}

void CGrid::AddInstance(CInstance* inst, bool precise)
{
    // Draws the box in slightly unless boxes are in whole pixels, so an edge on a cell border does
    // not take the next cell. With cells 32 wide from 0, a right edge at 64 ends in column 1;
    // without the margin it would be column 2.
    const float e = g_InstanceWholePixelBoxes ? 0.0f : 0.0001f;
    // The edges read below must match the instance's current position and shape.
    inst->EnsureBoundingBox();
    // Converting infinity or NaN to an integer is undefined, so such a value becomes 0. Truncation
    // is toward zero, as in SetRectangle.
    auto cell = [](float f) { return std::isfinite(f) ? static_cast<int64_t>(std::trunc(f)) : int64_t{0}; };
    const int64_t hmin = std::max<int64_t>(0, cell((e + inst->bbox_left - left) / static_cast<float>(cellWidth)));
    const int64_t hmax = std::min<int64_t>(hcells - 1, cell((inst->bbox_right - e - left) / static_cast<float>(cellWidth)));
    const int64_t vmin = std::max<int64_t>(0, cell((e + inst->bbox_top - top) / static_cast<float>(cellHeight)));
    const int64_t vmax = std::min<int64_t>(vcells - 1, cell((inst->bbox_bottom - e - top) / static_cast<float>(cellHeight)));
    // An instance without a mask of its own gets the shape test when its sprite has a rotated
    // rectangle, since its upright box would block cells that the shape does not touch.
    if (!precise && inst->mask_index == -1 && Sprite_Exists(inst->sprite_index)) precise = Sprite_Get(inst->sprite_index)->rotatedRect;
    for (int64_t h = hmin; h <= hmax; ++h)
        for (int64_t v = vmin; v <= vmax; ++v) {
            int32_t& c = At(static_cast<int32_t>(h), static_cast<int32_t>(v));
            if (!precise) {
                c = -1;
                continue;
            }
            // This method only ever blocks cells, so a blocked one needs no collision test.
            if (c == -1) continue;
            // The rectangle ends one pixel before the next cell: column 1 of a grid at 0 with
            // cells 32 wide is tested from 32 to 63.
            const auto x1 = static_cast<float>(left + h * cellWidth), y1 = static_cast<float>(top + v * cellHeight);
            const auto x2 = static_cast<float>(left + (h + 1) * cellWidth - 1), y2 = static_cast<float>(top + (v + 1) * cellHeight - 1);
            if (inst->CollisionRectangle(x1, y1, x2, y2, true)) c = -1;
        }
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    // The right and bottom edges are exclusive and computed in 64 bits, as left plus the grid's
    // width may not fit 32.
    const int64_t right = int64_t{left} + int64_t{cellWidth} * hcells, bottom = int64_t{top} + int64_t{cellHeight} * vcells;
    if (xs < left || xs >= right || ys < top || ys >= bottom || xg < left || xg >= right || yg < top || yg >= bottom) return false;
    // The checks above leave only offsets of 0 or more, so the division gives the cell that holds
    // the point.
    const auto sh = static_cast<int32_t>((int64_t{xs} - left) / cellWidth), sv = static_cast<int32_t>((int64_t{ys} - top) / cellHeight);
    const auto gh = static_cast<int32_t>((int64_t{xg} - left) / cellWidth), gv = static_cast<int32_t>((int64_t{yg} - top) / cellHeight);
    // Returns before any cell is marked, so there is nothing to clean up.
    if (At(sh, sv) == -1 || At(gh, gv) == -1) return false;

    std::vector<int32_t>& queue = Queue();
    queue.clear();
    // The cells themselves hold the search marks: the number of moves from the start plus 1.
    // Starting at 1 keeps 0 free to mean not reached yet.
    At(sh, sv) = 1;
    // A cell is queued as one number: with vcells = 10, cell (3, 4) is 34, which the loop splits
    // again by division and remainder.
    queue.push_back(sh * vcells + sv);
    bool found = false;
    // Open means inside, not blocked and not yet reached, so no cell is queued twice.
    auto open = [this](int32_t h, int32_t v) { return Inside(h, v) && At(h, v) == 0; };
    // Walks by index because mark appends to the queue inside the loop, which could invalidate an
    // iterator. Cells come out in the order they went in, so nearer cells are handled before
    // farther ones.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t c = queue[head];
        const int32_t h = c / vcells, v = c % vcells;
        if (h == gh && v == gv) {
            found = true;
            break;
        }
        const int32_t d = At(h, v) + 1;
        // All eight neighbours are read before any is marked. Once w is marked, open would be
        // false for it, and the corner tests below would fail.
        const bool w = open(h - 1, v), e = open(h + 1, v), n = open(h, v - 1), s = open(h, v + 1);
        const bool nw = open(h - 1, v - 1), ne = open(h + 1, v - 1), sw = open(h - 1, v + 1), se = open(h + 1, v + 1);
        auto mark = [&](int32_t mh, int32_t mv) {
            At(mh, mv) = d;
            queue.push_back(mh * vcells + mv);
        };
        if (w) mark(h - 1, v);
        if (e) mark(h + 1, v);
        if (n) mark(h, v - 1);
        if (s) mark(h, v + 1);
        if (diagonal) {
            // A corner move needs both side cells open as well, so the route does not cut past a
            // blocked cell.
            if (sw && s && w) mark(h - 1, v + 1);
            if (nw && n && w) mark(h - 1, v - 1);
            if (se && s && e) mark(h + 1, v + 1);
            if (ne && n && e) mark(h + 1, v - 1);
        }
    }
    // The path is changed only from here on, so a failed search leaves the caller's path as it
    // was.
    if (found) {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // The route is built backwards from the goal. Its ends are the exact points asked for, not
        // cell centres.
        path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100);
        // The four straight moves come first, so a search without diagonals uses just those, and
        // with diagonals a straight step back is preferred over a corner.
        static const int32_t kBack[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        int32_t h = gh, v = gv;
        // With start and goal in one cell the loop does not run, and the path has just the two end
        // points.
        while (!(h == sh && v == sv)) {
            // Each step back goes to a neighbour marked one lower, such as from 3 to 2. Only the
            // start holds 1 and the loop ends there, so this never looks for 0, the value of
            // unreached cells.
            const int32_t want = At(h, v) - 1;
            bool stepped = false;
            for (int k = 0; k < (diagonal ? 8 : 4) && !stepped; ++k) {
                const int32_t nh = h + kBack[k][0], nv = v + kBack[k][1];
                if (Inside(nh, nv) && At(nh, nv) == want) {
                    h = nh;
                    v = nv;
                    stepped = true;
                }
            }
            if (!stepped) break;  // cannot happen: every reached cell has a predecessor
            // The start cell's centre is left out, because the exact start point is added after
            // the loop.
            if (h == sh && v == sv) break;
            // The point is the middle of the cell: column 2 of a grid at 0 with cells 32 wide
            // gives 64 + 16 = 80.
            path->AddPoint(static_cast<float>(h * cellWidth + left + cellWidth / 2),
                           static_cast<float>(v * cellHeight + top + cellHeight / 2), 100);
        }
        path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100);
        // The points were added from goal to start; this makes the path run from start to goal.
        path->Reverse();
    }
    // Marks are removed whether or not a route was found, since the next search takes any value
    // other than 0 as closed. Blocked cells are negative and stay.
    for (int32_t& c : cells)
        if (c > 0) c = 0;
    return found;
}

// ---- the table ----------------------------------------------------------------------------------

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
{
    if (cellWidth <= 0 || cellHeight <= 0) {
        Error_Report("mp_grid_create: the cell width and height must be greater than 0 (%d x %d)", cellWidth, cellHeight);
        return -1;
    }
    // The product is taken in 64 bits, so large counts cannot wrap round and slip under the cap.
    if (hcells <= 0 || vcells <= 0 || int64_t{hcells} * vcells > kMaxCells) {
        Error_Report("mp_grid_create: a grid of %d x %d cells cannot be made", hcells, vcells);
        return -1;
    }
    auto& grids = State().grids;
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
    // The first empty slot is used again, so the index of a destroyed grid may later name a new
    // one.
    for (size_t i = 0; i < grids.size(); ++i)
        if (!grids[i]) {
            grids[i] = std::move(grid);
            return static_cast<int32_t>(i);
        }
    grids.push_back(std::move(grid));
    return static_cast<int32_t>(grids.size()) - 1;
}

CGrid* MotionGrid_Get(int32_t index)
{
    auto& grids = State().grids;
    // Null covers both an index outside the table and the empty slot of a destroyed grid. The
    // table keeps ownership, so the pointer is good only until that grid is destroyed or the table
    // is cleared.
    return index >= 0 && static_cast<size_t>(index) < grids.size() ? grids[static_cast<size_t>(index)].get() : nullptr;
}

void MotionGrid_Destroy(int32_t index)
{
    // The slot is emptied but not removed, so the other grids keep their indices.
    if (MotionGrid_Get(index)) State().grids[static_cast<size_t>(index)].reset();
}

int32_t MotionGrid_Count()
{
    int32_t n = 0;
    for (const auto& g : State().grids) n += g != nullptr;
    return n;
}

int32_t MotionGrid_CountUsed(int32_t* highest, int32_t* allocated)
{
    const auto& grids = State().grids;
    int32_t n = 0, top = -1;
    // The last live slot seen is the highest: a grid, an empty slot and a grid give a count of 2,
    // a highest index of 2 and a length of 3.
    for (size_t i = 0; i < grids.size(); ++i)
        if (grids[i]) ++n, top = static_cast<int32_t>(i);
    // Either output may be null when the caller does not want it.
    if (highest) *highest = top;
    if (allocated) *allocated = static_cast<int32_t>(grids.size());
    return n;
}

void MotionGrid_FreeAll()
{
    // Unlike MotionGrid_Destroy, this drops the slots too, so new grids are numbered from 0 again.
    State().grids.clear();
    State().queue.clear();
}

// ---- built-ins ------------------------------------------------------------------------------------

namespace {

bool SetReal(RValue& result, double v)
{
    // The old value is released before the number is written over it.
    RValue_Destroy(&result);
    RValue_FromReal(&result, v);
    return true;
}

}  // namespace

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A refused grid reaches the script as -1, which MotionGrid_Get then treats as no grid.
    SetReal(result, MotionGrid_Create(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2),
                                      Arg_GetInt32(argc, args, 3), Arg_GetInt32(argc, args, 4), Arg_GetInt32(argc, args, 5)));
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) { MotionGrid_Destroy(Arg_GetInt32(argc, args, 0)); }

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0))) g->ClearAll();
}

namespace {
void SetCell(int argc, RValue* args, int32_t value)
{
    CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0));
    const int32_t h = Arg_GetInt32(argc, args, 1), v = Arg_GetInt32(argc, args, 2);
    // An unknown grid or a cell outside it is ignored without a report.
    if (g && g->Inside(h, v)) g->At(h, v) = value;
}
void SetRectangle(int argc, RValue* args, int32_t value)
{
    if (CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0)))
        g->SetRectangle(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3), Arg_GetInt32(argc, args, 4),
                        value);
}
}  // namespace

void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetCell(argc, args, 0); }
void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetCell(argc, args, -1); }
void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetRectangle(argc, args, 0); }
void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetRectangle(argc, args, -1); }

void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0));
    const int32_t h = Arg_GetInt32(argc, args, 1), v = Arg_GetInt32(argc, args, 2);
    // A missing grid or a cell outside it gives -1, the same answer as a blocked cell.
    SetReal(result, g && g->Inside(h, v) ? g->At(h, v) : -1);
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0));
    if (!g) return;
    const bool precise = Arg_GetBool(argc, args, 2);
    InstanceIterator it;
    for (it.Begin(Arg_GetInt32(argc, args, 1), self, other); it.Current(); it.Next()) {
        auto* inst = dynamic_cast<CInstance*>(it.Current());
        // Anything the iterator yields that is not an instance, or is not active, blocks nothing.
        if (inst && inst->IsActive()) g->AddInstance(inst, precise);
    }
}

void F_MpGridPath(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0));
    const int32_t pathIndex = Arg_GetInt32(argc, args, 1);
    // The path is checked before the grid. A missing path is reported and leaves the result unset,
    // while a missing grid quietly gives 0.
    if (!Path_Exists(pathIndex)) {
        Error_Report("Trying to assign to a non-existing path.");
        return;
    }
    if (!g) {
        SetReal(result, 0);
        return;
    }
    const bool found = g->FindPath(Path_Get(pathIndex), Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3),
                                   Arg_GetInt32(argc, args, 4), Arg_GetInt32(argc, args, 5), Arg_GetBool(argc, args, 6));
    SetReal(result, found ? 1 : 0);
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0));
    if (!g) return;
    for (int32_t h = 0; h < g->hcells; ++h)
        for (int32_t v = 0; v < g->vcells; ++v) {
            // Only -1 picks the first colour; any other value is drawn as free.
            const uint32_t c = g->At(h, v) == -1 ? 255u : 32768u;
            GR_Draw_RectangleColour(static_cast<float>(g->left + g->cellWidth * h), static_cast<float>(g->top + g->cellHeight * v),
                                    static_cast<float>(g->left + g->cellWidth * (h + 1)),
                                    static_cast<float>(g->top + g->cellHeight * (v + 1)), c, c, c, c, false);
        }
}

void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CGrid* g = MotionGrid_Get(Arg_GetInt32(argc, args, 0));
    int32_t length = 0;
    CDS_Grid* const* table = DS_GetGridArray(&length);
    const int32_t target = Arg_GetInt32(argc, args, 1);
    // An index outside the table becomes null, so the test below covers it together with an empty
    // slot.
    CDS_Grid* ds = target >= 0 && target < length ? table[target] : nullptr;
    if (!g || !ds) {
        Error_Report("Invalid source or destination grid");
        return;
    }
    // The sizes must match exactly, as cells are copied one to one with no scaling or clipping.
    if (ds->Width() != g->hcells || ds->Height() != g->vcells) {
        Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t v = 0; v < g->vcells; ++v)
        for (int32_t h = 0; h < g->hcells; ++h)
            if (RValue* cell = ds->Cell(h, v)) {
                // Releases what the cell held before its number, 0 or -1, is stored.
                RValue_Destroy(cell);
                RValue_FromReal(cell, g->At(h, v));
            }
}
