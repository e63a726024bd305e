// The CSV reader: line breaks, quoted fields with commas and doubled quotes, rows wider or narrower
// than the first, and texts that hold no line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ref_string.h"
#include "data/csv_load.h"
#include "data/ds.h"
#include "data/ds_grid.h"

namespace csv_load_test {

std::string Cell(const CDS_Grid* grid, int32_t x, int32_t y)
{
    const RValue* v = grid->Cell(x, y);
    if (!v) return "<outside>";
    if (RValue_GetKind(v) != KIND_STRING) return "<" + std::to_string(v->real) + ">";
    return RValue_GetCString(v);
}

// The grid as rows of cells joined by "|", rows by "/".
std::string Load(const std::string& text, int32_t* width = nullptr)
{
    const int32_t index = CSV_LoadTextToGrid(text.data(), text.size());
    if (index < 0) return "-1";
    const CDS_Grid* grid = g_DS.grids.Find(index);
    if (width) *width = grid->Width();
    std::string out;
    for (int32_t y = 0; y < grid->Height(); ++y) {
        if (y) out += "/";
        for (int32_t x = 0; x < grid->Width(); ++x) out += (x ? "|" : "") + Cell(grid, x, y);
    }
    delete g_DS.grids.Take(index);
    return out;
}

TEST(CsvLoad, Cases)
{
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"CR LF breaks, empty line skipped", "a,b\r\n\r\nc,d\r\n", "a|b/c|d"},
        {"lone CR and LF", "a\rb\nc", "a/b/c"},
        {"no final break", "x,y\nz,w", "x|y/z|w"},
        {"quoted comma", "1,\"a,b\",3\n", "1|a,b|3"},
        {"doubled quote", "\"say \"\"hi\"\"\",2", "say \"hi\"|2"},
        {"quotes inside an unquoted field pair up", "a\"b\"c,d", "ab\"c|d"},
        {"numbers stay text", "1.5,2", "1.5|2"},
        {"longer line cut to the width", "a,b\nc,d,e", "a|b/c|d"},
        {"shorter line leaves the rest", "a,b,c\nd", "a|b|c/d|<0.000000>|<0.000000>"},
        {"empty fields", ",,\n", "||"},
        {"text ends at a zero byte", std::string("a,b\nc\0d,e\n", 10), "a|b/c|<0.000000>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.text), c.want) << c.name;
    int32_t width = 0;
    Load("\"a,b\",c,d\n1", &width);
    EXPECT_EQ(width, 3);
}

TEST(CsvLoad, NothingToRead)
{
    for (const std::string& text : {std::string(), std::string("\r\n\n\r"), std::string("\0abc", 4)})
        EXPECT_EQ(CSV_LoadTextToGrid(text.data(), text.size()), -1);
    EXPECT_EQ(CSV_LoadTextToGrid(nullptr, 3), -1);
    EXPECT_FALSE(CSV_FillGrid(nullptr, 1, 1, 0));
}

}  // namespace csv_load_test
