// Motion-planning grids: routes of hand-worked cases (straight, around a wall, diagonal corners, no
// route), the cell marking rules, and a grid whose cells have no size refused with a report.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/error_capture.h"
#include "world/motion/motion_grid.h"
#include "world/motion/path.h"

namespace motion_grid_test {

using Points = std::vector<std::pair<float, float>>;

// Reads the control points back as plain pairs so that whole routes can be compared with ==. The
// path must exist: the pointer from Path_Get is used without a null check.
Points Route(int32_t path)
{
    Points out;
    const CPath* p = Path_Get(path);
    for (int32_t i = 0; i < p->GetNumberOfPoints(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
    return out;
}

// Each test gets one fresh path, and both the grid table and the path table are emptied
// afterwards, because grids and paths live in global tables that would otherwise carry over into
// the next test.
class MotionGridTest : public ::testing::Test {
protected:
    void SetUp() override { path = Path_Add(); }
    void TearDown() override
    {
        MotionGrid_FreeAll();
        Path_FreeAll();
    }
    int32_t path = -1;
};

TEST_F(MotionGridTest, RoutesOfHandWorkedGrids)
{
    // h and v are counts of cells and blocked holds cell indices, while the start (xs, ys) and
    // goal (xg, yg) are positions in the same units as the 32 by 32 cells.
    struct Case {
        const char* name;
        int32_t h, v;
        std::vector<std::pair<int32_t, int32_t>> blocked;
        int32_t xs, ys, xg, yg;
        bool diagonal;
        bool found;
        Points route;
    };
    // A route is the exact start, the centres of the cells in between, then the exact goal. In the
    // first case x 5 lies in column 0 and x 90 in column 2 (90 / 32 = 2.8), so only the middle
    // cell adds its centre, (48, 16). Around the wall the route goes down column 0 to row 2,
    // across, and up column 2.
    const Case cases[] = {
        {"straight along one row", 3, 1, {}, 5, 5, 90, 20, false, true, {{5, 5}, {48, 16}, {90, 20}}},
        {"same cell", 3, 1, {}, 5, 5, 20, 25, false, true, {{5, 5}, {20, 25}}},
        {"a wall in one row", 3, 1, {{1, 0}}, 5, 5, 90, 20, false, false, {}},
        {"around a wall, west before east, north before south",
         3,
         3,
         {{1, 0}, {1, 1}},
         5,
         5,
         70,
         5,
         false,
         true,
         {{5, 5}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {80, 48}, {70, 5}}},
        {"diagonal through free corners", 3, 3, {}, 5, 5, 80, 80, true, true, {{5, 5}, {48, 48}, {80, 80}}},
        {"no diagonal past a blocked side cell", 2, 2, {{1, 0}}, 5, 5, 40, 40, true, true, {{5, 5}, {16, 48}, {40, 40}}},
        {"goal blocked", 2, 2, {{1, 1}}, 5, 5, 40, 40, true, false, {}},
        {"start outside", 2, 2, {}, -1, 5, 40, 40, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t g = MotionGrid_Create(0, 0, c.h, c.v, 32, 32);
        ASSERT_GE(g, 0);
        CGrid* grid = MotionGrid_Get(g);
        for (auto [h, v] : c.blocked) grid->At(h, v) = -1;
        // The path is shared by all cases, so the previous route has to go before the marker point
        // is added.
        Path_Get(path)->Clear();
        Path_Get(path)->AddPoint(1, 2, 100);  // what a failed search must leave alone
        EXPECT_EQ(grid->FindPath(Path_Get(path), c.xs, c.ys, c.xg, c.yg, c.diagonal), c.found);
        const Points untouched = {{1, 2}};
        EXPECT_EQ(Route(path), c.found ? c.route : untouched);
        // Blocked cells hold -1 and free ones 0, so a value above 0 could only be left over from
        // the search.
        for (int32_t cell : grid->cells) EXPECT_LE(cell, 0) << "no search mark survives";
        MotionGrid_Destroy(g);
    }
}

TEST_F(MotionGridTest, RectanglesTableAndZeroSizeCells)
{
    const int32_t g = MotionGrid_Create(10, 10, 4, 3, 16, 16);
    // Columns count from the grid's left edge at 10: x 40 gives 30 / 16, column 1, and x 5 falls 5
    // units before the edge. In y, 12 to 30 covers rows 0 and 1.
    CGrid* grid = MotionGrid_Get(g);
    // Corners in any order; a rectangle just left of the grid still touches column 0.
    grid->SetRectangle(40, 30, 5, 12, -1);
    for (int32_t h = 0; h < 4; ++h)
        for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(grid->At(h, v), (h <= 1 && v <= 1) ? -1 : 0) << h << "," << v;
    // A rectangle far larger than the grid is limited to the cells that exist, and the value 0
    // clears them all.
    grid->SetRectangle(-1000, -1000, 1000, 1000, 0);
    for (int32_t cell : grid->cells) EXPECT_EQ(cell, 0);

    // A destroyed slot is taken again first.
    const int32_t second = MotionGrid_Create(0, 0, 1, 1, 8, 8);
    // Freeing the lower slot while the second grid is alive shows that the next creation refills
    // the gap instead of extending the table.
    MotionGrid_Destroy(g);
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 8, 8), g);
    EXPECT_EQ(MotionGrid_Count(), 2);
    EXPECT_NE(second, g);

    ErrorScope errors(false);
    // Both refusals return -1 in place of a grid index, but a cell size of 0 and a negative cell
    // count have different reports.
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 0, 16), -1);
    EXPECT_NE(errors.Take().find("cell width and height must be greater than 0"), std::string::npos);
    EXPECT_EQ(MotionGrid_Create(0, 0, -2, 4, 16, 16), -1);
    EXPECT_NE(errors.Take().find("cannot be made"), std::string::npos);
}

}  // namespace motion_grid_test
