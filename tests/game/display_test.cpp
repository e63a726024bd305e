// The display controller: the sizes it sets at start-up, the window's start-up size and centring,
// the window size keys, and the view every room start leaves.
#include <gtest/gtest.h>

#include "game/link/entries.h"
#include "platform/window/window.h"
#include "support/error_capture.h"
#include "support/script_room.h"
#include "world/views/camera_manager.h"

namespace display_test {

using game::Code;
using game::Value;
using namespace game;

namespace {

constexpr int32_t kView = 47;
constexpr int32_t kF1 = 112;

Value Call(const char* builtin, std::initializer_list<Value> args) { return ScriptRoom::Builtin(builtin, args); }

struct Size {
    double width, height;
    bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << " x " << s.height; }

Size Gui() { return {Call("display_get_gui_width", {}).real(), Call("display_get_gui_height", {}).real()}; }
Size Picture()
{
    const Value surface = global(v_application_surface);
    return {Call("surface_get_width", {surface}).real(), Call("surface_get_height", {surface}).real()};
}
// The client size last asked of the window.
Size Window() { return {static_cast<double>(Window_Resize().width), static_cast<double>(Window_Resize().height)}; }
WindowPoint Position() { return Window_GetPosition(); }

// A null window of 640 x 480 while it lives (the harness runs without one); its display is as large
// as the window itself.
struct TestWindow {
    TestWindow() { EXPECT_TRUE(Window_Create({})); }
    ~TestWindow() { Window_Destroy(); }
};

}  // namespace

TEST(Display, StartUpSizesTheGuiThePictureAndThenTheWindow)
{
    ScriptRoom room;
    const int32_t view = room.Put(kView);
    TestWindow window;
    ErrorScope reports(false);
    room.Begin();
    EXPECT_EQ(reports.Take().find("ERROR"), std::string::npos) << "the picture's size is asked before a frame has made it";
    const Code c = ScriptRoom::As(view);
    EXPECT_TRUE(c[v_persistent].get().truthy());
    for (const CodeLinkVariable* font : {&v_en, &v_zh}) {
        EXPECT_NE(c[*font].real(), -1) << font->name;
        EXPECT_TRUE(Call("font_exists", {c[*font]}).truthy()) << font->name;
    }
    EXPECT_FALSE(c[v_en] == c[v_zh]);
    EXPECT_EQ(Gui(), (Size{320, 240}));
    Window_Resize() = {};
    Call("window_set_position", {50, 40});
    room.Run(1);
    EXPECT_EQ(Picture(), (Size{960, 720})) << "the first frame makes the picture at the size asked";
    EXPECT_EQ(Window(), (Size{960, 720}));
    room.Run(1);
    EXPECT_EQ(Position().x, 50) << "not centred yet";
    room.Run(1);
    const WindowSize display = Window_GetDisplaySize(), client = Window_GetClientSize();
    EXPECT_EQ(Position().x, (display.width - client.width) / 2);
    EXPECT_EQ(Position().y, (display.height - client.height) / 2);

    // The size keys change the window only: it keeps its place, the GUI and the picture their
    // sizes (which of two keys wins is the common scripts' test).
    Call("window_set_position", {50, 40});
    room.KeyDown(room.Frame() + 1, kF1);
    room.Run(1);
    EXPECT_EQ(Window(), (Size{320, 240}));
    EXPECT_EQ(Position().x, 50);
    EXPECT_EQ(Gui(), (Size{320, 240}));
    EXPECT_EQ(Picture(), (Size{960, 720}));
}

TEST(Display, EveryRoomStartShowsView0WithA320By240Camera)
{
    ScriptRoom room;
    room.Put(kView);
    // A room whose view 0 is hidden and whose camera is larger.
    RoomTemplate other;
    other.name = "r_other";
    other.views[0].camera = g_CameraManager.CreateCameraFromView({0, 0, 640, 480, 32, 32, -1, -1, -1})->GetID();
    g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());
    const int32_t next = Room_Count() + room.AddRoom(other);
    room.Template().views[0].visible = false;
    room.Template().viewsEnabled = false;
    room.Begin();
    const auto expectView = [] {
        EXPECT_TRUE(global(v_view_enabled).get().truthy());
        EXPECT_TRUE(Call("view_get_visible", {0}).truthy());
        const Value camera = Call("view_get_camera", {0});
        EXPECT_EQ(Call("camera_get_view_width", {camera}).real(), 320);
        EXPECT_EQ(Call("camera_get_view_height", {camera}).real(), 240);
    };
    expectView();
    Call("room_goto", {next});
    room.Run(1);
    ASSERT_EQ(GameHarness::CurrentRoom(), next);
    EXPECT_EQ(GameHarness::Count(kView), 1);
    expectView();
}

}  // namespace display_test
