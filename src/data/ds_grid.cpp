// The ds grid container: storage, resizing, the cell operations over regions, disks and other
// grids, shuffling and sorting.
#include "data/ds_grid.h"

#include <algorithm>
#include <string>

#include "core/ref_string.h"
#include "core/value_convert.h"
#include "data/ds_sort.h"
#include "script/random.h"

// Implements a two-dimensional array of script values held in one block, row after row. Resize and
// CopyFrom allocate the new block before they give up the old one, so a refused allocation changes
// nothing. Region, disk and grid-region operations cut their area to the grid, walk it and pass
// each cell to Grid_ApplyOp, which computes in place or stores through DS_Store with the grid's
// proxy. Shuffle and Sort rearrange cells inside the block after calling proxy.BeforeMove.
CDS_Grid::CDS_Grid(int32_t width, int32_t height)
{
    // MakeCells also succeeds for a size of 0 or less, so -3 x 5 is stored as given without cells;
    // a refused allocation leaves the grid 0 x 0.
    if (MakeCells(width, height, &cells_)) {
        width_ = width;
        height_ = height;
    }
}

CDS_Grid::~CDS_Grid()
{
    // Must come before the size is zeroed, because the number of cells to destroy is computed from
    // it.
    ReleaseCells();
    width_ = height_ = 0;
    proxy.Detach();
}

bool CDS_Grid::MakeCells(int32_t width, int32_t height, RValue** cells) const
{
    *cells = nullptr;
    if (width <= 0 || height <= 0) return true;
    // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which would wrap in 32 bits
    // and pass for a small request.
    return DS_ResizeValues(*cells, static_cast<int64_t>(width) * height);
}

void CDS_Grid::ReleaseCells()
{
    const size_t n = static_cast<size_t>(Cols()) * static_cast<size_t>(Rows());
    for (size_t i = 0; i < n; ++i) RValue_Destroy(&cells_[i]);
    DS_ResizeValues(cells_, 0);
}

void CDS_Grid::Resize(int32_t width, int32_t height)
{
    RValue* cells = nullptr;
    if (!MakeCells(width, height, &cells)) return;
    proxy.BeforeMove();
    // The kept part is the overlap of both sizes, and a negative size counts as 0. From 4 x 3 to 2
    // x 5 it is 2 x 3, and cell (1, 2) moves from position 1 + 2 * 4 = 9 to 1 + 2 * 2 = 5.
    const int32_t keepW = std::min(Cols(), std::max(width, 0));
    const int32_t keepH = std::min(Rows(), std::max(height, 0));
    for (int32_t y = 0; y < keepH; ++y) {
        for (int32_t x = 0; x < keepW; ++x) {
            RValue* from = CellAt(x, y);
            cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)] = *from;
            // The payload now belongs to the new block; without this reset ReleaseCells would
            // destroy it a second time.
            DS_SetZeroRaw(from);
        }
    }
    ReleaseCells();
    cells_ = cells;
    width_ = width;
    height_ = height;
}

void CDS_Grid::CopyFrom(const CDS_Grid& source)
{
    // Copying a grid onto itself has to stop here, since ReleaseCells would destroy the values the
    // loop below reads.
    if (&source == this) return;
    RValue* cells = nullptr;
    if (!MakeCells(source.width_, source.height_, &cells)) return;
    ReleaseCells();
    cells_ = cells;
    width_ = source.width_;
    height_ = source.height_;
    if (source.proxy.get()) proxy.Ensure(DS_KIND_GRID, this);
    const size_t n = static_cast<size_t>(Cols()) * static_cast<size_t>(Rows());
    for (size_t i = 0; i < n; ++i) DS_Store(proxy, DS_KIND_GRID, this, &cells_[i], &source.cells_[i]);
}

void CDS_Grid::Fill(const RValue* value)
{
    const size_t n = static_cast<size_t>(Cols()) * static_cast<size_t>(Rows());
    for (size_t i = 0; i < n; ++i) DS_Store(proxy, DS_KIND_GRID, this, &cells_[i], value);
}

// ---- cell operations -----------------------------------------------------------------------------

void Grid_ApplyOp(CDS_Grid& grid, DsGridOp op, RValue* cell, const RValue* value)
{
    const uint32_t ck = RValue_GetKind(cell), vk = RValue_GetKind(value);
    switch (op) {
        case DS_GRID_ADD:
            if (ck == KIND_STRING && vk == KIND_STRING) {
                // The joined text is built in a separate string first, because the cell's own text
                // is one of its inputs.
                const std::string joined = std::string(RValue_GetCString(cell)) + RValue_GetCString(value);
                RValue_SetString(cell, joined.c_str());
                return;
            }
            if (ck != KIND_STRING && vk != KIND_STRING && ck != KIND_OBJECT && vk != KIND_OBJECT) {
                const double sum = RValue_ToReal(cell) + RValue_ToReal(value);
                RValue_AssignReal(cell, sum);
                cell->flags = 0;
                return;
            }
            break;
        case DS_GRID_MULTIPLY: {
            if (ck == KIND_STRING || vk == KIND_STRING) return;
            const double product = RValue_ToReal(cell) * RValue_ToReal(value);
            RValue_AssignReal(cell, product);
            cell->flags = 0;
            return;
        }
        // DS_GRID_SET has no case of its own and reaches the store below.
        default: break;
    }
    DS_Store(grid.proxy, DS_KIND_GRID, &grid, cell, value);
}

DsGridRect CDS_Grid::Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // On a 4 x 4 grid the corners (5, 1) and (2, 9) give columns 2 to 3 and rows 1 to 3. A region
    // wholly outside comes out empty: columns 6 to 8 become x0 = 6, x1 = 3.
    return DsGridRect{std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0), std::min(std::max(x1, x2), Cols() - 1),
                      std::min(std::max(y1, y2), Rows() - 1)};
}

DsGridRect CDS_Grid::DiskBounds(double xm, double ym, double radius) const
{
    // Bounds are clamped as reals before they become integers (NaN and huge values included).
    auto low = [](double v) { return v > 0 ? static_cast<int32_t>(std::min(v, 2147483647.0)) : 0; };
    auto high = [](double v, int32_t last) { return v < last ? static_cast<int32_t>(std::max(v, -1.0)) : last; };
    DsGridRect r{low(std::floor(xm - radius)), low(std::floor(ym - radius)), high(std::ceil(xm + radius), Cols() - 1),
                 high(std::ceil(ym + radius), Rows() - 1)};
    // Both clamps fail their comparison on NaN and would yield the whole grid, so the rectangle is
    // emptied explicitly.
    if (std::isnan(xm) || std::isnan(ym) || std::isnan(radius)) r.x1 = -1;
    return r;
}

void CDS_Grid::OpRegion(DsGridOp op, const DsGridRect& r, const RValue* value)
{
    ForRegion(r, [&](int32_t, int32_t, RValue* cell) {
        Grid_ApplyOp(*this, op, cell, value);
        return true;
    });
}

void CDS_Grid::OpDisk(DsGridOp op, double xm, double ym, double radius, const RValue* value)
{
    ForDisk(xm, ym, radius, [&](int32_t, int32_t, RValue* cell) {
        Grid_ApplyOp(*this, op, cell, value);
        return true;
    });
}

// Works out the source span that fits both grids, then walks it. For two 5 x 5 grids, region (0,
// 0) to (3, 1) and target (-1, 2): sx0 = 1, dx = -1 and sx1 = 3, so columns 1 to 3 land on 0 to 2;
// sy0 = 0, dy = 2 and sy1 = 1, so rows 0 and 1 land on 2 and 3, row 1 first.
void CDS_Grid::OpGridRegion(DsGridOp op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos, int32_t ypos)
{
    // Source columns [sx0, sx1] land at sx + dx; rows likewise. 64-bit so that no corner overflows.
    const int64_t sx0 = std::max<int64_t>(0, std::min(x1, x2)) + std::max<int64_t>(0, -static_cast<int64_t>(xpos));
    const int64_t sy0 = std::max<int64_t>(0, std::min(y1, y2)) + std::max<int64_t>(0, -static_cast<int64_t>(ypos));
    const int64_t dx = std::max<int64_t>(0, xpos) - sx0;
    const int64_t dy = std::max<int64_t>(0, ypos) - sy0;
    const int64_t sx1 = std::min<int64_t>({source.Cols() - 1, std::max(x1, x2), Cols() - 1 - dx});
    const int64_t sy1 = std::min<int64_t>({source.Rows() - 1, std::max(y1, y2), Rows() - 1 - dy});
    if (sx0 > sx1 || sy0 > sy1) return;
    // A destination to the right of (below) its source is filled from the far end, so that a region
    // moved within one grid reads each cell before it is overwritten.
    const int64_t xStep = dx > 0 ? -1 : 1, yStep = dy > 0 ? -1 : 1;
    const int64_t xFirst = dx > 0 ? sx1 : sx0, yFirst = dy > 0 ? sy1 : sy0;
    for (int64_t i = 0, sx = xFirst; i <= sx1 - sx0; ++i, sx += xStep) {
        for (int64_t j = 0, sy = yFirst; j <= sy1 - sy0; ++j, sy += yStep) {
            const RValue* from = source.Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            RValue* to = Cell(static_cast<int32_t>(sx + dx), static_cast<int32_t>(sy + dy));
            if (from && to) Grid_ApplyOp(*this, op, to, from);
        }
    }
}

// ---- shuffle and sort ------------------------------------------------------------------------------

void CDS_Grid::Shuffle()
{
    const int32_t w = Cols(), h = Rows();
    proxy.BeforeMove();
    // A 3 x 2 grid makes 48 rounds. An empty grid makes none, so the generator is never asked for
    // a number below 0 cells.
    for (int64_t n = 8 * static_cast<int64_t>(w) * h; n > 0; --n) {
        // The four draws are separate statements to fix their order; reordering them would change
        // the result for a given random sequence.
        const int32_t xa = static_cast<int32_t>(Random_NextInt(w));
        const int32_t xb = static_cast<int32_t>(Random_NextInt(w));
        const int32_t ya = static_cast<int32_t>(Random_NextInt(h));
        const int32_t yb = static_cast<int32_t>(Random_NextInt(h));
        if (xa != xb || ya != yb) std::swap(*CellAt(xa, ya), *CellAt(xb, yb));
    }
}

void CDS_Grid::Sort(int32_t column, bool ascending)
{
    if (column < 0 || column >= Cols()) return;
    proxy.BeforeMove();
    // The row order is complete before a cell moves, since the comparison reads the column in
    // place. DS_ApplyOrder then moves whole rows, width_ cells each.
    const std::vector<int32_t> order = DS_SortOrder(Rows(), ascending ? 1 : -1, [&](int32_t row) { return CellAt(column, row); });
    DS_ApplyOrder(cells_, static_cast<int64_t>(Cols()) * Rows(), order, width_);
}

// Grids larger than 2^32 cells cannot be made (DS_ResizeValues refuses more than INT32_MAX).
uint32_t CDS_Grid::MarkLength() const { return static_cast<uint32_t>(static_cast<size_t>(Cols()) * static_cast<size_t>(Rows())); }

// No range check here: the caller keeps end within MarkLength(), and the grid must not change size
// between the two calls.
void CDS_Grid::MarkValues(uint32_t from, uint32_t end) const
{
    for (uint32_t i = from; i < end; ++i) RValue_QueueMark(&cells_[i]);
}
