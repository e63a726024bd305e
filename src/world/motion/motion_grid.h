#pragma once
// Motion-planning grids: a rectangle of the room cut into equal cells that are free (0) or blocked
// (-1); cells are blocked by hand, by rectangles or by the instances of an object, and a breadth-
// first search writes a route between two points into a path. Grids live in one table by index,
// are not tied to rooms and are not saved. Main thread only.
//
// Decisions of this runner: a grid whose cells have no width or height, or that has no cells, is
// refused at creation (reported, -1) so that no operation divides by zero; the number of cells is
// capped at 2^26.
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    int32_t left, top, cellWidth, cellHeight, hcells, vcells;
    // Cell (h, v) at h * vcells + v: 0 free, -1 blocked (search marks are positive while it runs).
    std::vector<int32_t> cells;

    bool Inside(int32_t h, int32_t v) const { return h >= 0 && v >= 0 && h < hcells && v < vcells; }
    int32_t& At(int32_t h, int32_t v) { return cells[static_cast<size_t>(h) * static_cast<size_t>(vcells) + static_cast<size_t>(v)]; }
    void ClearAll();
    // The cells a rectangle covers (corners in any order, clamped to the grid) take the value.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells the instance's box covers (with prec, or for a sprite with rotated bounds,
    // only those its shape touches).
    void AddInstance(CInstance* inst, bool precise);
    // The breadth-first route from (xs, ys) to (xg, yg) into the path (W, E, N, S, then with diagonal
    // the corner moves both of whose side cells are free); false, the path untouched, when either
    // point is outside or blocked or no route exists.
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
};

// The table. Create reports a grid with no cells or cells of no size and gives -1.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void MotionGrid_Destroy(int32_t index);
CGrid* MotionGrid_Get(int32_t index);
int32_t MotionGrid_Count();
// The same with the highest live index (-1 when none) and the table's length.
int32_t MotionGrid_CountUsed(int32_t* highest, int32_t* allocated);
void MotionGrid_FreeAll();

// The mp_grid_* built-ins (rows of the game family, world/instances/instance_builtins.cpp).
struct RValue;
void F_MpGridCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridClearAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridClearCell(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridClearRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridAddCell(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridGetCell(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridAddRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridAddInstances(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridPath(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridDraw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpGridToDsGrid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
