#pragma once
// Comma-separated text into a ds grid (the body of load_csv). Lines end at CR, LF or CR LF; empty
// lines are not lines. The first line's fields fix the grid's width; every line is a row. A field
// that starts with '"' is quoted: it may hold commas, and a doubled '"' in it gives one '"'. Every
// cell holds a string; fields past the width are dropped, cells a short line does not reach keep
// the grid's initial value.
#include <cstddef>
#include <cstdint>

class CDS_Grid;

// A new grid of the text's rows and columns; its index, or -1 for empty text, text that starts
// with a zero byte, and text of line breaks only. The text is read up to `size` or its first zero
// byte and is not changed.
int32_t CSV_LoadTextToGrid(const char* text, size_t size);

// Fills grid `gridIndex` from `count` zero-terminated lines (null entries skipped); false when the
// table is missing or the index names no grid.
bool CSV_FillGrid(char* const* lines, int32_t count, int32_t columns, int32_t gridIndex);

// Stores a new string in cell (column, row); nothing outside the grid or for a null text.
void DsGrid_SetString(CDS_Grid* grid, int32_t column, int32_t row, const char* text);
