// ds grids against hand-worked cases: cell operations by kind, regions and disks (also where they
// leave the grid), grid-to-grid regions with overlap, statistics, sorting, shuffling, resizing,
// empty and negative sizes, and the normal and release-mode accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/object.h"
#include "data/ds_grid.h"
#include "script/random.h"
#include "support/ds_fixture.h"

namespace ds_grid_test {

class DsGridTest : public DsTest {
protected:
    // The grid as rows "a,b,c/d,e,f".
    static std::string Cells(int32_t grid)
    {
        const CDS_Grid* g = g_DS.grids.Find(grid);
        std::string s;
        for (int32_t y = 0; g && y < g->Rows(); ++y) {
            if (y) s += "/";
            for (int32_t x = 0; x < g->Cols(); ++x) s += (x ? "," : "") + Show(*g->CellAt(x, y));
        }
        return s;
    }
    // A new grid of that size filled row by row with the numbers.
    static int32_t Make(int32_t w, int32_t h, std::vector<double> numbers = {})
    {
        const int32_t g = DsGrid_Create(w, h);
        for (size_t i = 0; i < numbers.size(); ++i)
            Call("ds_grid_set", {N(g), N(static_cast<double>(i % static_cast<size_t>(w))), N(static_cast<double>(i / w)), N(numbers[i])});
        return g;
    }
};

TEST_F(DsGridTest, NewCellsAreZeroAndOutsideReadsReport)
{
    const int32_t g = Make(3, 2);
    EXPECT_EQ(Cells(g), "0,0,0/0,0,0");
    CaptureConsole console;
    ConsoleCapture release(ReleaseConsole);
    EXPECT_EQ(Say("ds_grid_get", {N(g), N(3), N(0)}), "undefined");
    EXPECT_EQ(release.text(), "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
    release.Clear();
    Call("ds_grid_set", {N(g), N(0), N(-1), N(1)});
    Call("ds_grid_add", {N(g), N(0), N(2), N(1)});
    EXPECT_EQ(release.text(),
              "Grid 0, index out of bounds writing [0,-1] - size is [3,2]\n"
              "Grid 0, index out of bounds writing [0,2] - size is [3,2]\n");
    EXPECT_EQ(Cells(g), "0,0,0/0,0,0");

    // Release mode: the same misses say nothing and touch nothing.
    release.Clear();
    DsGrid_SelectAccessors(false);
    EXPECT_EQ(Say("ds_grid_get", {N(g), N(3), N(0)}), "undefined");
    EXPECT_EQ(Say("ds_grid_get", {N(7), N(0), N(0)}), "undefined");
    Call("ds_grid_set", {N(g), N(9), N(9), N(1)});
    Call("ds_grid_set", {N(g), N(1), N(1), N(5)});
    EXPECT_EQ(release.text(), "");
    EXPECT_EQ(Cells(g), "0,0,0/0,5,0");
    DsGrid_SelectAccessors(true);
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(DsGridTest, CellOperationsByKind)
{
    const int32_t g = Make(1, 1);
    auto cell = [&] { return Say("ds_grid_get", {N(g), N(0), N(0)}); };
    struct Case {
        const char* op;
        Value start, operand;
        const char* result;
    } cases[] = {
        {"ds_grid_add", T("ab"), T("cd"), "\"abcd\""},
        {"ds_grid_add", T("ab"), N(5), "5"},
        {"ds_grid_add", N(5), T("ab"), "\"ab\""},
        {"ds_grid_add", N(2), N(3), "5"},
        {"ds_grid_add", Value::Int32(2), Value::Bool(true), "3"},
        {"ds_grid_multiply", T("ab"), N(5), "\"ab\""},
        {"ds_grid_multiply", N(5), T("ab"), "5"},
        {"ds_grid_multiply", N(2), N(3), "6"},
        {"ds_grid_set_pre", N(1), T("v"), "\"v\""},
    };
    for (const Case& c : cases) {
        Call("ds_grid_set", {N(g), N(0), N(0), c.start});
        Call(c.op, {N(g), N(0), N(0), c.operand});
        EXPECT_EQ(cell(), c.result) << c.op << " " << Show(c.start) << " " << Show(c.operand);
    }
    // Long texts join whole.
    const std::string long_text(900, 'x');
    Call("ds_grid_set", {N(g), N(0), N(0), T(long_text.c_str())});
    Call("ds_grid_add", {N(g), N(0), N(0), T(long_text.c_str())});
    EXPECT_EQ(cell().size(), 1802u);

    EXPECT_EQ(Say("ds_grid_set_post", {N(g), N(0), N(0), N(4)}), "\"" + long_text + long_text + "\"");
    EXPECT_EQ(Say("ds_grid_set_pre", {N(g), N(0), N(0), N(6)}), "6");
    EXPECT_EQ(cell(), "6");
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(DsGridTest, RegionsAreCutToTheGrid)
{
    const int32_t g = Make(4, 4);
    Call("ds_grid_set_region", {N(g), N(5), N(5), N(-3), N(2), N(1)});
    EXPECT_EQ(Cells(g), "0,0,0,0/0,0,0,0/1,1,1,1/1,1,1,1");
    Call("ds_grid_add_region", {N(g), N(1), N(0), N(2), N(3), N(10)});
    EXPECT_EQ(Cells(g), "0,10,10,0/0,10,10,0/1,11,11,1/1,11,11,1");
    Call("ds_grid_multiply_region", {N(g), N(9), N(9), N(20), N(20), N(0)});  // wholly outside
    Call("ds_grid_multiply_region", {N(g), N(-5), N(3), N(0), N(3), N(7)});
    EXPECT_EQ(Cells(g), "0,10,10,0/0,10,10,0/1,11,11,1/7,11,11,1");
    Call("ds_grid_clear", {N(g), T("c")});
    EXPECT_EQ(Cells(g), "\"c\",\"c\",\"c\",\"c\"/\"c\",\"c\",\"c\",\"c\"/\"c\",\"c\",\"c\",\"c\"/\"c\",\"c\",\"c\",\"c\"");
}

TEST_F(DsGridTest, Disks)
{
    const int32_t g = Make(3, 3);
    struct Case {
        double xm, ym, r;
        const char* cells;
    } cases[] = {
        {1.5, 1.5, 0, "0,0,0/0,0,0/0,0,0"}, {1, 1, 0, "0,0,0/0,1,0/0,0,0"},
        {0, 0, 1, "1,1,0/1,0,0/0,0,0"},     {1, 1, 1.5, "1,1,1/1,1,1/1,1,1"},
        {-5, -5, 2, "0,0,0/0,0,0/0,0,0"},   {3, 1, 1, "0,0,0/0,0,1/0,0,0"},
        {1, 1, -1, "0,0,0/0,0,0/0,0,0"},    {std::nan(""), 1, 1, "0,0,0/0,0,0/0,0,0"},
        {1, 1, 1e300, "1,1,1/1,1,1/1,1,1"},
    };
    for (const Case& c : cases) {
        Call("ds_grid_clear", {N(g), N(0)});
        Call("ds_grid_set_disk", {N(g), N(c.xm), N(c.ym), N(c.r), N(1)});
        EXPECT_EQ(Cells(g), c.cells) << c.xm << "," << c.ym << " r " << c.r;
    }
    Call("ds_grid_clear", {N(g), N(2)});
    Call("ds_grid_add_disk", {N(g), N(0), N(0), N(1), N(1)});
    Call("ds_grid_multiply_disk", {N(g), N(2), N(2), N(1), N(5)});
    EXPECT_EQ(Cells(g), "3,3,2/3,2,10/2,10,10");
}

TEST_F(DsGridTest, GridRegionsMoveWithoutSmearingAndAreCut)
{
    struct Case {
        const char* what;
        std::vector<double> x1y1x2y2xy;
        const char* cells;
    } cases[] = {
        {"right by one", {0, 0, 1, 0, 1, 0}, "1,1,2,4/5,6,7,8"},
        {"left by one", {1, 0, 3, 0, 0, 0}, "2,3,4,4/5,6,7,8"},
        {"down by one", {0, 0, 3, 0, 0, 1}, "1,2,3,4/1,2,3,4"},
        {"up and left", {1, 1, 3, 1, 0, 0}, "6,7,8,4/5,6,7,8"},
        {"down and right", {0, 0, 2, 0, 1, 1}, "1,2,3,4/5,1,2,3"},
        {"cut at the right edge", {0, 1, 3, 1, 2, 0}, "1,2,5,6/5,6,7,8"},
        {"negative position skips source columns", {0, 0, 3, 0, -2, 1}, "1,2,3,4/3,4,7,8"},
        {"corners outside the source", {-9, -9, 9, 9, 0, 0}, "1,2,3,4/5,6,7,8"},
        {"position past the grid", {0, 0, 3, 1, 4, 0}, "1,2,3,4/5,6,7,8"},
    };
    for (const Case& c : cases) {
        DS_Reset();
        const int32_t g = Make(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
        std::vector<Value> args = {N(g), N(g)};
        for (double v : c.x1y1x2y2xy) args.push_back(N(v));
        CallWith("ds_grid_set_grid_region", args);
        EXPECT_EQ(Cells(g), c.cells) << c.what;
    }
    // Between grids, with add and multiply.
    DS_Reset();
    const int32_t a = Make(2, 2, {1, 2, 3, 4});
    const int32_t b = Make(3, 1, {10, 10, 10});
    Call("ds_grid_add_grid_region", {N(b), N(a), N(0), N(0), N(1), N(0), N(1), N(0)});
    EXPECT_EQ(Cells(b), "10,11,12");
    Call("ds_grid_multiply_grid_region", {N(a), N(b), N(2), N(0), N(2), N(0), N(0), N(1)});
    EXPECT_EQ(Cells(a), "1,2/36,4");
    Call("ds_grid_set_grid_region", {N(a), N(9), N(0), N(0), N(1), N(1), N(0), N(0)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

TEST_F(DsGridTest, Statistics)
{
    const int32_t g = Make(3, 2);
    Call("ds_grid_set", {N(g), N(0), N(0), N(1)});
    Call("ds_grid_set", {N(g), N(1), N(0), T("a")});
    Call("ds_grid_set", {N(g), N(2), N(0), N(3)});
    Call("ds_grid_set", {N(g), N(1), N(1), N(3)});
    RunSteps({
        {"ds_grid_get_mean", {N(g), N(0), N(0), N(2), N(0)}, "2"},
        {"ds_grid_get_mean", {N(g), N(1), N(0), N(1), N(0)}, "0"},
        {"ds_grid_get_mean", {N(g), N(5), N(5), N(6), N(6)}, "0"},
        {"ds_grid_get_sum", {N(g), N(0), N(1), N(2), N(1)}, "3"},
        {"ds_grid_get_disk_sum", {N(g), N(1), N(0), N(1)}, "7"},
        {"ds_grid_get_disk_mean", {N(g), N(1), N(0), N(1)}, "2.333333333"},
        {"ds_grid_get_max", {N(g), N(0), N(1), N(2), N(1)}, "3"},
        {"ds_grid_get_min", {N(g), N(0), N(1), N(2), N(1)}, "0"},
        {"ds_grid_get_max", {N(g), N(7), N(7), N(8), N(8)}, "undefined"},
        {"ds_grid_get_disk_min", {N(g), N(2), N(1), N(0.5)}, "0"},
        {"ds_grid_value_exists", {N(g), N(0), N(0), N(2), N(1), N(3)}, "1"},
        {"ds_grid_value_x", {N(g), N(0), N(0), N(2), N(1), N(3)}, "1"},
        {"ds_grid_value_y", {N(g), N(0), N(0), N(2), N(1), N(3)}, "1"},
        {"ds_grid_value_x", {N(g), N(0), N(0), N(2), N(1), T("b")}, "-1"},
        {"ds_grid_value_exists", {N(g), N(0), N(0), N(2), N(1), T("b")}, "0"},
        {"ds_grid_value_disk_exists", {N(g), N(2), N(0), N(0.5), N(3)}, "1"},
        {"ds_grid_value_disk_x", {N(g), N(2), N(0), N(0.5), N(3)}, "2"},
        {"ds_grid_value_disk_y", {N(g), N(0), N(0), N(9), T("a")}, "0"},
    });
    EXPECT_EQ(errors.Take(), "");

    CaptureConsole console;
    ConsoleCapture release(ReleaseConsole);
    EXPECT_EQ(Say("ds_grid_get_max", {N(g), N(0), N(0), N(2), N(0)}), "3");  // "a" against a number compares as 1
    EXPECT_EQ(release.text(), "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    release.Clear();
    Say("ds_grid_get_disk_max", {N(g), N(1), N(0), N(1)});
    EXPECT_EQ(release.text(), "Warning:: ds_grid_get_disk_max called on grid with mix of strings and numerical values\n");
    release.Clear();
    DsGrid_SelectAccessors(false);
    Say("ds_grid_get_min", {N(g), N(0), N(0), N(2), N(0)});
    EXPECT_EQ(release.text(), "");
    DsGrid_SelectAccessors(true);
}

TEST_F(DsGridTest, SortMovesWholeRows)
{
    const int32_t g = Make(2, 4, {3, 30, 1, 10, 2, 20, 1.000000001, 11});
    Call("ds_grid_sort", {N(g), N(0), N(1)});
    EXPECT_EQ(Cells(g), "1,10/1.000000001,11/2,20/3,30");
    Call("ds_grid_sort", {N(g), N(1), N(0)});
    EXPECT_EQ(Cells(g), "3,30/2,20/1.000000001,11/1,10");
    Call("ds_grid_sort", {N(g), N(2), N(1)});  // a column outside: nothing
    Call("ds_grid_sort", {N(g), N(-1), N(1)});
    EXPECT_EQ(Cells(g), "3,30/2,20/1.000000001,11/1,10");
    const int32_t one = Make(1, 1, {5});
    Call("ds_grid_sort", {N(one), N(0), N(1)});
    EXPECT_EQ(Cells(one), "5");
}

TEST_F(DsGridTest, ShuffleIsSeededAndKeepsTheCells)
{
    const std::vector<double> numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const int32_t a = Make(4, 3, numbers), b = Make(4, 3, numbers);
    Random_SetSeed(7);
    Call("ds_grid_shuffle", {N(a)});
    Random_SetSeed(7);
    Call("ds_grid_shuffle", {N(b)});
    EXPECT_EQ(Cells(a), Cells(b));
    EXPECT_NE(Cells(a), "1,2,3,4/5,6,7,8/9,10,11,12");
    std::vector<double> after;
    const CDS_Grid* grid = g_DS.grids.Find(a);
    for (int32_t i = 0; i < 12; ++i) after.push_back(grid->CellAt(i % 4, i / 4)->real);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, numbers);
}

TEST_F(DsGridTest, ResizeCopyAndDestroy)
{
    const int32_t g = Make(3, 2, {1, 2, 3, 4, 5, 6});
    Call("ds_grid_resize", {N(g), N(2), N(3)});
    EXPECT_EQ(Cells(g), "1,2/4,5/0,0");
    EXPECT_EQ(Say("ds_grid_width", {N(g)}), "2");
    EXPECT_EQ(Say("ds_grid_height", {N(g)}), "3");
    const int32_t copy = Make(1, 1);
    Call("ds_grid_copy", {N(copy), N(g)});
    EXPECT_EQ(Cells(copy), "1,2/4,5/0,0");
    Call("ds_grid_destroy", {N(g)});
    EXPECT_EQ(Cells(copy), "1,2/4,5/0,0");
    EXPECT_EQ(Say("ds_grid_width", {N(g)}), "0");
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
    Call("ds_grid_destroy", {N(g)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

TEST_F(DsGridTest, EmptyAndNegativeSizesHaveNoCells)
{
    for (auto [w, h] : {std::pair{0, 5}, std::pair{4, 0}, std::pair{-2, -3}, std::pair{-1, 4}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        DS_Reset();
        const int32_t g = Make(w, h);
        EXPECT_EQ(Say("ds_grid_width", {N(g)}), std::to_string(w));
        EXPECT_EQ(Say("ds_grid_height", {N(g)}), std::to_string(h));
        Call("ds_grid_set_region", {N(g), N(0), N(0), N(5), N(5), N(1)});
        Call("ds_grid_set_disk", {N(g), N(0), N(0), N(3), N(1)});
        Call("ds_grid_clear", {N(g), N(1)});
        Call("ds_grid_shuffle", {N(g)});
        Call("ds_grid_sort", {N(g), N(0), N(1)});
        EXPECT_EQ(Say("ds_grid_get_mean", {N(g), N(0), N(0), N(5), N(5)}), "0");
        EXPECT_EQ(Say("ds_grid_get_max", {N(g), N(0), N(0), N(5), N(5)}), "undefined");
        EXPECT_EQ(Cells(g), "");
        const int32_t other = Make(2, 2, {1, 2, 3, 4});
        Call("ds_grid_set_grid_region", {N(g), N(other), N(0), N(0), N(1), N(1), N(0), N(0)});
        Call("ds_grid_set_grid_region", {N(other), N(g), N(0), N(0), N(1), N(1), N(0), N(0)});
        EXPECT_EQ(Cells(other), "1,2/3,4");
        const Value text = Call("ds_grid_write", {N(g)});
        const int32_t back = Make(1, 1);
        Call("ds_grid_read", {N(back), text});
        EXPECT_EQ(Say("ds_grid_width", {N(back)}), std::to_string(w));
        Call("ds_grid_resize", {N(g), N(2), N(1)});
        EXPECT_EQ(Cells(g), "0,0");
    }
}

}  // namespace ds_grid_test
