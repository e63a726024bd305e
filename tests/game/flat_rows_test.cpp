// The bars' rows of flat points drawn as one stretched rectangle give the very pixels of the same
// rows drawn point by point: every row the HUD and the boss bar draw (each point sprite and frame,
// growing right and left), empty, full, partial, starting part way and with bounds off the whole
// numbers, under cameras on whole, quarter and arbitrary (shaken) positions, opaque and see-through.
// Read from the frames of the real renderer. (A row that starts part way into a point is drawn
// point by point.)
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/link/entries.h"
#include "game/scripts/draw_rows.h"
#include "support/script_room.h"

namespace flat_rows_test {

using game::Code;
using game::Value;
using namespace game;

// A bar's row: its sprite and frame, the points' spacing (negative: growing left) and height, and
// where it stands from the camera's corner.
struct Row {
    double sprite, frame, spacing, height, dx, dy;
};
constexpr Row kRows[] = {
    {186, 0, 3, 6, 28, 8},      // the active member's health
    {186, 1, 3, 6, 28, 8},      // and its recoverable part
    {32, 0, 2, 5, 23, 21},      // the resting member's health
    {32, 1, 2, 5, 23, 21},      // and its recoverable part
    {186, 0, -3, 6, 294, 221},  // the boss's health
};

struct Bounds {
    double first, last;
};
constexpr Bounds kBounds[] = {{0, 0}, {0, 1}, {0, 28}, {0, 13}, {13, 28}, {12.5, 20}, {0, 12.9999999999}, {0, 13.000001}, {3, 9.5}, {5, 3}};

// A camera place, and the draw alpha the rows are drawn with there.
struct Camera {
    double x, y, alpha;
};
constexpr Camera kCameras[] = {
    {0, 0, 1}, {100.25, 50.75, 0.4}, {37.3817, 12.0913, 1}, {3839.5, 2000.25, 1}, {1021.123456789, 717.987654321, 0.4}};

// The first pixel where two frames differ, or -1.
long FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

TEST(FlatRows, OneRectangleDrawsThePixelsOfThePointsOneByOne)
{
    ScriptRoom room(GRDeviceBackend::kOffscreen, 5000, 3000);
    room.Template().colour = 0x402010;
    const int32_t painter = room.AddObject("t_painter");
    Row row{};
    Bounds bounds{};
    double alpha = 1;
    enum class Way { kNone, kPoints, kRectangle } way = Way::kNone;
    room.On(painter, 8, 0, [&](CInstance* self) {
        const Code c(self, self);
        const Value cx = c.run(mvl_Script_cam_x), cy = c.run(mvl_Script_cam_y);
        const Value x = cx + row.dx, y = cy + row.dy;
        c.call(fn_draw_set_alpha, alpha);
        if (way == Way::kPoints) DrawRow(c, row.sprite, row.frame, bounds.first, bounds.last, x, y, row.spacing, Along::kX);
        if (way == Way::kRectangle) DrawFlatRow(c, row.sprite, row.frame, bounds.first, bounds.last, x, y, row.spacing, row.height);
        c.call(fn_draw_set_alpha, 1);
    });
    room.Put(painter);
    room.Begin();
    const auto frame = [&](Way w) {
        way = w;
        room.Run(1);
        return room.FramePixels();
    };
    int drawnRows = 0;
    for (const Camera& cam : kCameras) {
        Code(nullptr, nullptr).run(mvl_Script_cam_set_pos, cam.x, cam.y);
        alpha = cam.alpha;
        const std::vector<uint32_t> empty = frame(Way::kNone);
        ASSERT_FALSE(empty.empty()) << "the offscreen renderer gives frames";
        for (const Row& r : kRows) {
            for (const Bounds& b : kBounds) {
                row = r, bounds = b;
                SCOPED_TRACE(testing::Message()
                             << "camera " << cam.x << "," << cam.y << " alpha " << cam.alpha << " sprite " << r.sprite << " frame "
                             << r.frame << " spacing " << r.spacing << " points " << b.first << " to " << b.last);
                const std::vector<uint32_t> points = frame(Way::kPoints);
                const std::vector<uint32_t> rectangle = frame(Way::kRectangle);
                EXPECT_EQ(FirstDifference(points, rectangle), -1);
                if (b.first < b.last) {
                    EXPECT_NE(FirstDifference(points, empty), -1) << "the row shows";
                    ++drawnRows;
                }
            }
        }
    }
    EXPECT_EQ(drawnRows, 5 * 5 * 8);
}

}  // namespace flat_rows_test
