#pragma once
// CDS_Grid: the ds grid, width x height script values addressed by (x, y), cell (x, y) at
// x + y * width (rows one after another). Main thread only.
//
// A width or height of 0 or less is stored as given and leaves no cells. Regions are given by two
// corners in any order, both inclusive, cut to the grid; disks by a centre and a radius (cells with
// (x - xm)^2 + (y - ym)^2 <= r^2). Region and disk operations visit x ascending, then y ascending
// within each column. New cells are the real 0.
#include <cmath>
#include <cstdint>
#include <string>

#include "data/ds.h"

enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// A rectangle of cells, both ends inclusive; empty when x0 > x1 or y0 > y1.
struct DsGridRect {
    int32_t x0, y0, x1, y1;
};

class CDS_Grid {
public:
    explicit CDS_Grid(int32_t width = 0, int32_t height = 0);
    ~CDS_Grid();  // cells released, storage freed, size 0, proxy detached
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // The stored size, as created or resized.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The extent that holds cells: 0 x 0 unless both stored numbers are above 0.
    int32_t Cols() const { return cells_ ? width_ : 0; }
    int32_t Rows() const { return cells_ ? height_ : 0; }
    bool InBounds(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Cols() && y < Rows(); }
    RValue* CellAt(int32_t x, int32_t y) const
    {
        return &cells_[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width_)];
    }
    RValue* Cell(int32_t x, int32_t y) const { return InBounds(x, y) ? CellAt(x, y) : nullptr; }

    // Keeps the cells that lie inside both sizes; the others are released and new ones are 0. A
    // size that cannot be allocated leaves the grid as it was (after the memory report).
    void Resize(int32_t width, int32_t height);
    // This grid becomes a copy of source (size and every cell).
    void CopyFrom(const CDS_Grid& source);
    // Every cell := value.
    void Fill(const RValue* value);

    void OpRegion(DsGridOp op, const DsGridRect& r, const RValue* value);
    void OpDisk(DsGridOp op, double xm, double ym, double radius, const RValue* value);
    // The operation from a region of source onto this grid with the region's first cell at
    // (xpos, ypos); overlapping regions of one grid behave as if the source were copied first.
    void OpGridRegion(DsGridOp op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos, int32_t ypos);

    // The region between two corners, cut to the grid.
    DsGridRect Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // fn(x, y, cell) for each cell of the region / disk in visiting order; fn returns false to stop.
    template <class Fn>
    void ForRegion(const DsGridRect& r, Fn&& fn) const
    {
        for (int32_t x = r.x0; x <= r.x1; ++x)
            for (int32_t y = r.y0; y <= r.y1; ++y)
                if (!fn(x, y, CellAt(x, y))) return;
    }
    template <class Fn>
    void ForDisk(double xm, double ym, double radius, Fn&& fn) const
    {
        const DsGridRect r = DiskBounds(xm, ym, radius);
        const double r2 = radius * radius;
        for (int32_t x = r.x0; x <= r.x1; ++x) {
            for (int32_t y = r.y0; y <= r.y1; ++y) {
                const double dx = x - xm, dy = y - ym;
                if (dx * dx + dy * dy <= r2 && !fn(x, y, CellAt(x, y))) return;
            }
        }
    }

    // 8 x width x height swaps of two cells drawn with the game's random generator.
    void Shuffle();
    // Rows ordered by their cells in the column (ds comparison, times -1 when descending); nothing
    // for a column outside the grid.
    void Sort(int32_t column, bool ascending);

    // Hands the values at positions [from, end) of MarkLength() to the collector (marked a slice at a
    // time; see DS_GCProxy::Mark).
    uint32_t MarkLength() const;
    void MarkValues(uint32_t from, uint32_t end) const;

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    DsProxySlot proxy;

private:
    DsGridRect DiskBounds(double xm, double ym, double radius) const;
    // New zeroed storage for the size; false (nothing changed) when it cannot be allocated.
    bool MakeCells(int32_t width, int32_t height, RValue** cells) const;
    void ReleaseCells();

    RValue* cells_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// One operation on one cell of the grid:
// - set: the cell takes a copy of the value;
// - add: two strings join (the cell's text first); when neither is a string or a struct the cell
//   becomes the real sum of both as reals; otherwise (a string with a number, a struct on either
//   side) the add is a set;
// - multiply: nothing when either is a string, else the real product.
void Grid_ApplyOp(CDS_Grid& grid, DsGridOp op, RValue* cell, const RValue* value);
