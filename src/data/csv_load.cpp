// The CSV reader: counting and cutting lines, counting fields, filling a ds grid.
#include "data/csv_load.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"

namespace {

// Walks the line breaks of text[0 .. size) (or up to a zero byte): `onStart` gets the index of the
// first ordinary character of each line, `onBreak` each CR or LF; returns the number of lines. A
// CR or LF after an ordinary character ends a line; after another break or at the start it ends
// nothing, so CR LF is one break and empty lines are not lines.
template <class OnStart, class OnBreak>
int32_t WalkLines(const char* text, size_t size, OnStart onStart, OnBreak onBreak)
{
    bool ordinaryBefore = false;
    int32_t count = 0;
    for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (ordinaryBefore) ++count;
            ordinaryBefore = false;
            onBreak(i);
            continue;
        }
        if (!ordinaryBefore) onStart(i);
        ordinaryBefore = true;
    }
    if (ordinaryBefore) ++count;
    return count;
}

bool EndsField(const char* p) { return p[1] == ',' || p[1] == '\0'; }

int32_t CountColumns(const char* line)
{
    int32_t columns = 1;
    bool quoted = false, fieldStart = true;
    for (const char* p = line; *p; ++p) {
        if (*p == ',' && !quoted) {
            ++columns;
            fieldStart = true;
            continue;
        }
        if (*p == '"') {
            if (quoted && EndsField(p)) quoted = false;
            else if (fieldStart && !quoted) quoted = true;
        }
        fieldStart = false;
    }
    return columns;
}

}  // namespace

void DsGrid_SetString(CDS_Grid* grid, int32_t column, int32_t row, const char* text)
{
    if (!grid || !text) return;
    RValue* cell = grid->Cell(column, row);
    if (!cell) return;
    RValue value;
    RValue_InitUnset(&value);
    RValue_SetString(&value, text);
    Grid_ApplyOp(*grid, DS_GRID_SET, cell, &value);
    RValue_Destroy(&value);
}

bool CSV_FillGrid(char* const* lines, int32_t count, int32_t columns, int32_t gridIndex)
{
    CDS_Grid* grid = g_DS.grids.Find(gridIndex);
    if (!lines || !grid) return false;
    (void)columns;  // cells past the grid's width fall outside it
    std::string cell;
    for (int32_t r = 0; r < count; ++r) {
        const char* line = lines[r];
        if (!line) continue;
        int32_t c = 0;
        bool quoted = false, afterSeparator = false, pendingQuote = false;
        cell.clear();
        for (const char* p = line; *p; ++p) {
            const bool fieldStart = p == line || afterSeparator;
            afterSeparator = false;
            if (*p == ',' && !quoted) {
                DsGrid_SetString(grid, c++, r, cell.c_str());
                cell.clear();
                afterSeparator = true;
            } else if (*p != '"') {
                cell += *p;
            } else if (quoted && EndsField(p)) {
                quoted = false;
            } else if (fieldStart && !quoted) {
                quoted = true;
            } else {
                // Quotes pair up across the row: the first of a pair is dropped, the second kept.
                if (pendingQuote) cell += '"';
                pendingQuote = !pendingQuote;
            }
        }
        DsGrid_SetString(grid, c, r, cell.c_str());
    }
    return true;
}

int32_t CSV_LoadTextToGrid(const char* text, size_t size)
{
    if (!text || size == 0 || text[0] == '\0') return -1;
    std::vector<char> copy(text, text + size);
    copy.push_back('\0');
    std::vector<char*> lines;
    const int32_t count = WalkLines(
        copy.data(), size, [&](size_t i) { lines.push_back(copy.data() + i); }, [&](size_t i) { copy[i] = '\0'; });
    if (count == 0) return -1;
    const int32_t columns = CountColumns(lines[0]);
    const int32_t grid = DsGrid_Create(columns, count);
    if (!CSV_FillGrid(lines.data(), count, columns, grid)) {
        delete g_DS.grids.Take(grid);
        return -1;
    }
    return grid;
}
