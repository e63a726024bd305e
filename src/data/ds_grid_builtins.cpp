// The ds_grid_* built-ins, with the normal and release-mode forms of ds_grid_set and ds_grid_get.
#include <string>

#include "core/console.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "script/builtins.h"

namespace {

using Grids = DsFamily<CDS_Grid, &DsState::grids>;

// Null means the index named no live grid and the error has been reported, so callers test the
// pointer and simply return.
CDS_Grid* Grid(int argc, RValue* args, int n = 0) { return Grids::At(argc, args, n); }

// The cell at arguments 1 and 2, or null after "Grid %d, index out of bounds writing [%d,%d] - size
// is [%d,%d]\n" on the release console.
RValue* CheckedCell(CDS_Grid* g, int argc, RValue* args)
{
    // Takes a live grid; the coordinates are read once and serve both the look-up and the message.
    // The message shows the stored size, which may be negative for a grid without cells.
    const int32_t x = Arg_GetInt32(argc, args, 1), y = Arg_GetInt32(argc, args, 2);
    RValue* cell = g->Cell(x, y);
    if (!cell)
        ReleaseConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", Arg_GetInt32(argc, args, 0), x, y,
                               g->Width(), g->Height());
    return cell;
}

// For callers that need only the cell. A dead index gives the structure report and a cell outside
// gives the console line, never both.
RValue* CheckedCell(int argc, RValue* args)
{
    CDS_Grid* g = Grid(argc, args);
    return g ? CheckedCell(g, argc, args) : nullptr;
}

// Reads the corners from arguments 1 to 4, the same places for the region operations and the
// region statistics. The result is already cut to the grid, which ForRegion relies on because it
// uses CellAt without a bounds test.
DsGridRect RegionArgs(const CDS_Grid* g, int argc, RValue* args)
{
    return g->Region(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3), Arg_GetInt32(argc, args, 4));
}

// ---- life and size ------------------------------------------------------------------------------------

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Sizes are not rejected here: a width or height of 0 or less still yields an index, for a
    // grid without cells.
    DS_ResultReal(result, DsGrid_Create(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1)));
}

void F_DsGridCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g = Grid(argc, args);
    // The source is looked up only once the destination is known to be live, so two dead indices
    // produce one report.
    const CDS_Grid* source = g ? Grid(argc, args, 1) : nullptr;
    if (source) g->CopyFrom(*source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Grid* g = Grid(argc, args)) g->Resize(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2));
}

template <bool kHeight>
void F_DsGridSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Preset so that a dead index returns 0 after the report, where most built-ins here leave the
    // result untouched.
    DS_ResultReal(result, 0);
    if (CDS_Grid* g = Grid(argc, args)) DS_ResultReal(result, kHeight ? g->Height() : g->Width());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing second argument fills the grid with undefined, through DS_Arg.
    if (CDS_Grid* g = Grid(argc, args)) g->Fill(DS_Arg(argc, args, 1));
}

// ---- single cells -------------------------------------------------------------------------------------

template <DsGridOp kOp>
void F_DsGridOpCell(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // One body serves set, add and multiply; kOp picks the operation at compile time. The grid is
    // fetched apart from the cell because Grid_ApplyOp needs its proxy for the store.
    CDS_Grid* g = Grid(argc, args);
    if (RValue* cell = g ? CheckedCell(g, argc, args) : nullptr) Grid_ApplyOp(*g, kOp, cell, DS_Arg(argc, args, 3));
}

void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g = Grid(argc, args);
    if (RValue* cell = g ? CheckedCell(g, argc, args) : nullptr) {
        Grid_ApplyOp(*g, DS_GRID_SET, cell, DS_Arg(argc, args, 3));
        // Read back from the cell after the store, so the script receives the new value. An index
        // or cell that fails the checks leaves the result as it was.
        DS_CopyOut(&result, cell);
    }
}

void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g = Grid(argc, args);
    if (RValue* cell = g ? CheckedCell(g, argc, args) : nullptr) {
        // The old value has to be handed out before the store below replaces it; this order is the
        // whole difference from F_DsGridSetPre.
        DS_CopyOut(&result, cell);
        Grid_ApplyOp(*g, DS_GRID_SET, cell, DS_Arg(argc, args, 3));
    }
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const RValue* cell = CheckedCell(argc, args)) DS_CopyOut(&result, cell);
}

// Release mode: no messages, but nothing outside the grid is touched either.
RValue* SilentCell(int argc, RValue* args, CDS_Grid** grid)
{
    *grid = g_DS.grids.Find(Arg_GetInt32(argc, args, 0));
    // The grid is passed back through the pointer even when it is null, so callers may use it only
    // after a non-null cell. The table is searched directly because Grids::At would report a dead
    // index.
    return *grid ? (*grid)->Cell(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2)) : nullptr;
}

void DsGrid_SetUnchecked(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g;
    // g is set by SilentCell before it is used: a non-null cell implies a live grid.
    if (RValue* cell = SilentCell(argc, args, &g)) Grid_ApplyOp(*g, DS_GRID_SET, cell, DS_Arg(argc, args, 3));
}

void DsGrid_GetUnchecked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g;
    if (const RValue* cell = SilentCell(argc, args, &g)) DS_CopyOut(&result, cell);
}

// ---- regions, disks and grid regions --------------------------------------------------------------------

template <DsGridOp kOp>
void F_DsGridOpRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The four corners come first, so the value is argument 5. The rectangle may be empty, and
    // then nothing is visited.
    if (CDS_Grid* g = Grid(argc, args)) g->OpRegion(kOp, RegionArgs(g, argc, args), DS_Arg(argc, args, 5));
}

// The centre and radius stay reals, so a disk may be centred between cells: centre (0.5, 0.5) with
// radius 1 covers the four cells (0, 0) to (1, 1), each at squared distance 0.5.
template <DsGridOp kOp>
void F_DsGridOpDisk(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Grid* g = Grid(argc, args))
        g->OpDisk(kOp, Arg_GetReal(argc, args, 1), Arg_GetReal(argc, args, 2), Arg_GetReal(argc, args, 3), DS_Arg(argc, args, 4));
}

// Arguments 0 and 1 are the destination and the source, and may name the same grid, since
// OpGridRegion picks a walking order that suits overlap. Arguments 2 to 7 are the two source
// corners followed by the target position.
template <DsGridOp kOp>
void F_DsGridOpGridRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g = Grid(argc, args);
    const CDS_Grid* source = g ? Grid(argc, args, 1) : nullptr;
    if (!source) return;
    int32_t a[6];
    for (int i = 0; i < 6; ++i) a[i] = Arg_GetInt32(argc, args, 2 + i);
    g->OpGridRegion(kOp, *source, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// ---- statistics -----------------------------------------------------------------------------------------

// Visits the region (arguments 1 to 4) or the disk (arguments 1 to 3) of the grid in argument 0.
template <bool kDisk, class Fn>
bool Visit(int argc, RValue* args, Fn&& fn)
{
    // False is returned only for a dead index, already reported. An empty area, or a visitor that
    // stops early, still returns true, so callers can tell "nothing there" from "no grid" and
    // leave the result alone only in the second case.
    const CDS_Grid* g = Grid(argc, args);
    if (!g) return false;
    if (kDisk) g->ForDisk(Arg_GetReal(argc, args, 1), Arg_GetReal(argc, args, 2), Arg_GetReal(argc, args, 3), fn);
    else g->ForRegion(RegionArgs(g, argc, args), fn);
    return true;
}

// Each cell is converted as if it were a one-element argument list, so cells of other kinds go
// through Arg_GetReal. The disk sum below differs: it skips whatever is not a plain real.
void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    if (Visit<false>(argc, args, [&](int32_t, int32_t, const RValue* cell) {
            sum += Arg_GetReal(1, cell, 0);
            return true;
        }))
        DS_ResultReal(result, sum);
}

// Shared by the region mean, the disk sum and the disk mean. Cells that are not KIND_REAL add to
// neither sum nor count: the cells 4, "a" and 8 give the sum 12 and the mean 12 / 2 = 6.
template <bool kDisk>
void F_DsGridRealSumOrMean(RValue& result, bool mean, int argc, RValue* args)
{
    double sum = 0;
    int64_t count = 0;
    const bool ok = Visit<kDisk>(argc, args, [&](int32_t, int32_t, const RValue* cell) {
        if (RValue_GetKind(cell) == KIND_REAL) {
            sum += cell->real;
            ++count;
        }
        return true;
    });
    // The count is tested before the division, so an area without real cells has the mean 0 rather
    // than NaN.
    if (ok) DS_ResultReal(result, !mean ? sum : count ? sum / static_cast<double>(count) : 0.0);
}

void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    F_DsGridRealSumOrMean<false>(result, true, argc, args);
}
void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    F_DsGridRealSumOrMean<true>(result, false, argc, args);
}
void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    F_DsGridRealSumOrMean<true>(result, true, argc, args);
}

// The largest (smallest) cell; ties keep the earlier one. In normal mode a comparison between a
// string and a number is warned about after the scan.
template <bool kDisk, bool kMax>
void F_DsGridExtreme(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Points into the grid rather than at a copy, which holds because the scan changes nothing. It
    // stays null for a dead index and for an empty area, so the return value of Visit is not
    // needed and the result is then left as it was.
    const RValue* best = nullptr;
    bool mixed = false;
    Visit<kDisk>(argc, args, [&](int32_t, int32_t, const RValue* cell) {
        if (!best) {
            best = cell;
            return true;
        }
        // Checked against the best cell so far, before it may be replaced, since that is the pair
        // about to be compared.
        mixed = mixed || ((RValue_GetKind(best) == KIND_STRING) != (RValue_GetKind(cell) == KIND_STRING));
        const int c = DS_Compare(best, cell);
        // The comparisons are strict to keep the earlier of equal cells. For the maximum of 2, 5,
        // 5 the first 5 replaces 2, while the second compares as 0 and is passed over.
        if (kMax ? c < 0 : c > 0) best = cell;
        return true;
    });
    // Warned once per call, however many mixed pairs were met. The name comes from
    // g_pCurrentBuiltinName because this body is registered under four names.
    if (mixed && g_DS.gridNormalMode)
        ReleaseConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", g_pCurrentBuiltinName);
    if (best) DS_CopyOut(&result, best);
}

// ds_grid_value_exists / _x / _y and their disk forms: the first equal cell in visiting order.
enum class Found { kExists, kX, kY };

// The value follows the area, so it is argument 4 after a disk and 5 after a region. With equal
// cells at (1, 0) and (0, 3) the match is (0, 3), because column 0 is visited first.
template <bool kDisk, Found kWhat>
void F_DsGridValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* value = DS_Arg(argc, args, kDisk ? 4 : 5);
    // Visited coordinates are never negative, so -1 can stand for "not found": the position forms
    // return it as it is, and the exists form tests fx against 0.
    int32_t fx = -1, fy = -1;
    const bool ok = Visit<kDisk>(argc, args, [&](int32_t x, int32_t y, const RValue* cell) {
        if (!DS_Equal(cell, value)) return true;
        fx = x;
        fy = y;
        // Stops the walk, so a later equal cell cannot overwrite the position.
        return false;
    });
    if (!ok) return;
    if (kWhat == Found::kExists) DS_ResultReal(result, fx >= 0 ? 1.0 : 0.0);
    else DS_ResultReal(result, kWhat == Found::kX ? fx : fy);
}

// ---- whole grid -------------------------------------------------------------------------------------------

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Grid* g = Grid(argc, args)) g->Shuffle();
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A column outside the grid is ignored by Sort without a message.
    if (CDS_Grid* g = Grid(argc, args)) g->Sort(Arg_GetInt32(argc, args, 1), Arg_GetBool(argc, args, 2));
}

}  // namespace

// The table holds the new grid from here on; ds_grid_destroy takes it out again and deletes it.
int32_t DsGrid_Create(int32_t width, int32_t height) { return g_DS.grids.Insert(new CDS_Grid(width, height)); }

void DsGrid_SelectAccessors(bool normal)
{
    // Stored besides the rebinding below because F_DsGridExtreme tests it on each call and
    // DsGrid_RegisterBuiltins picks its two accessors by it.
    g_DS.gridNormalMode = normal;
    Code_Function_Replace("ds_grid_set", normal ? &F_DsGridOpCell<DS_GRID_SET> : &DsGrid_SetUnchecked);
    Code_Function_Replace("ds_grid_get", normal ? &F_DsGridGet : &DsGrid_GetUnchecked);
}

// The number in each row counts the grid index too: a region operation has 6 arguments (index,
// four corners, value) and a region statistic 5. Keep it in step with the argument positions the
// bodies read.
void DsGrid_RegisterBuiltins()
{
    Code_Function_Add("ds_grid_create", &F_DsGridCreate, 2, false);
    Code_Function_Add("ds_grid_destroy", &Grids::Destroy, 1, false);
    Code_Function_Add("ds_grid_copy", &F_DsGridCopy, 2, false);
    Code_Function_Add("ds_grid_resize", &F_DsGridResize, 3, false);
    Code_Function_Add("ds_grid_width", &F_DsGridSize<false>, 1, false);
    Code_Function_Add("ds_grid_height", &F_DsGridSize<true>, 1, false);
    Code_Function_Add("ds_grid_clear", &F_DsGridClear, 2, false);
    // This row and ds_grid_get follow the current mode, so registration agrees with a mode
    // selected earlier. The names must match those DsGrid_SelectAccessors replaces.
    Code_Function_Add("ds_grid_set", g_DS.gridNormalMode ? &F_DsGridOpCell<DS_GRID_SET> : &DsGrid_SetUnchecked, 4, false);
    Code_Function_Add("ds_grid_set_pre", &F_DsGridSetPre, 4, false);
    Code_Function_Add("ds_grid_set_post", &F_DsGridSetPost, 4, false);
    Code_Function_Add("ds_grid_add", &F_DsGridOpCell<DS_GRID_ADD>, 4, false);
    Code_Function_Add("ds_grid_multiply", &F_DsGridOpCell<DS_GRID_MULTIPLY>, 4, false);
    Code_Function_Add("ds_grid_set_region", &F_DsGridOpRegion<DS_GRID_SET>, 6, false);
    Code_Function_Add("ds_grid_add_region", &F_DsGridOpRegion<DS_GRID_ADD>, 6, false);
    Code_Function_Add("ds_grid_multiply_region", &F_DsGridOpRegion<DS_GRID_MULTIPLY>, 6, false);
    Code_Function_Add("ds_grid_set_disk", &F_DsGridOpDisk<DS_GRID_SET>, 5, false);
    Code_Function_Add("ds_grid_add_disk", &F_DsGridOpDisk<DS_GRID_ADD>, 5, false);
    Code_Function_Add("ds_grid_multiply_disk", &F_DsGridOpDisk<DS_GRID_MULTIPLY>, 5, false);
    Code_Function_Add("ds_grid_set_grid_region", &F_DsGridOpGridRegion<DS_GRID_SET>, 8, false);
    Code_Function_Add("ds_grid_add_grid_region", &F_DsGridOpGridRegion<DS_GRID_ADD>, 8, false);
    Code_Function_Add("ds_grid_multiply_grid_region", &F_DsGridOpGridRegion<DS_GRID_MULTIPLY>, 8, false);
    Code_Function_Add("ds_grid_get", g_DS.gridNormalMode ? &F_DsGridGet : &DsGrid_GetUnchecked, 3, false);
    Code_Function_Add("ds_grid_get_sum", &F_DsGridGetSum, 5, false);
    Code_Function_Add("ds_grid_get_max", &F_DsGridExtreme<false, true>, 5, false);
    Code_Function_Add("ds_grid_get_min", &F_DsGridExtreme<false, false>, 5, false);
    Code_Function_Add("ds_grid_get_mean", &F_DsGridGetMean, 5, false);
    Code_Function_Add("ds_grid_get_disk_sum", &F_DsGridGetDiskSum, 4, false);
    Code_Function_Add("ds_grid_get_disk_max", &F_DsGridExtreme<true, true>, 4, false);
    Code_Function_Add("ds_grid_get_disk_min", &F_DsGridExtreme<true, false>, 4, false);
    Code_Function_Add("ds_grid_get_disk_mean", &F_DsGridGetDiskMean, 4, false);
    Code_Function_Add("ds_grid_value_exists", &F_DsGridValue<false, Found::kExists>, 6, false);
    Code_Function_Add("ds_grid_value_x", &F_DsGridValue<false, Found::kX>, 6, false);
    Code_Function_Add("ds_grid_value_y", &F_DsGridValue<false, Found::kY>, 6, false);
    Code_Function_Add("ds_grid_value_disk_exists", &F_DsGridValue<true, Found::kExists>, 5, false);
    Code_Function_Add("ds_grid_value_disk_x", &F_DsGridValue<true, Found::kX>, 5, false);
    Code_Function_Add("ds_grid_value_disk_y", &F_DsGridValue<true, Found::kY>, 5, false);
    Code_Function_Add("ds_grid_shuffle", &F_DsGridShuffle, 1, false);
    // Write and read use the shared DsFamily bodies, which call the grid's own WriteText and
    // ReadText.
    Code_Function_Add("ds_grid_write", &Grids::Write, 1, false);
    Code_Function_Add("ds_grid_read", &Grids::Read, 2, false);
    Code_Function_Add("ds_grid_sort", &F_DsGridSort, 3, false);
}
