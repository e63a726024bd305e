// The draw, colour, matrix, light and effect built-ins called the way a game calls them: by script
// name through the runner's own registration, one table per family (name, arguments, and the result,
// pixel or message expected), and the rows whose routines were left unregistered before (tiles and
// tile maps, the desktop mouse, a buffer's surface pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "data/buffer_table.h"
#include "gfx/draw_state.h"
#include "gfx/lights.h"
#include "gfx/matrix_builtins.h"
#include "gfx/surface.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "shell/startup.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"
#include "world/rooms/asset_builtins.h"
#include "world/world_hooks.h"

namespace builtin_registry_test {

Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }

class BuiltinRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Runner_RegisterBuiltins();
        // The matrix stack, GPU state and light rows are those of games of major version 2 and
        // later, and the effect rows those of the layer format, which the registration above
        // (without a game) leaves out.
        GR_Register3DBuiltins(true);
        Resource_RegisterFunctions(true);
        World_InstallHooks();
    }
    void TearDown() override
    {
        Test_Call("matrix_stack_clear", {});
        GR_DrawState_Reset();
        Buffer_FreeAll();
        Code_Function_Clear();
        GC_FullCollect();
    }
    static double Real(const Value& v) { return v.v.real; }
};

struct ResultCase {
    const char* name;
    std::vector<Value> args;
    double expected;
};

void ExpectResults(const std::vector<ResultCase>& cases)
{
    for (const ResultCase& c : cases) {
        const Value v = Test_Call(c.name, c.args);
        ASSERT_EQ(RValue_GetKind(v.p()), KIND_REAL) << c.name;
        EXPECT_NEAR(v.v.real, c.expected, 1e-6) << c.name;
    }
}

// Colours as numbers: packing, channels, HSV both ways, merging with ties to even.
TEST_F(BuiltinRegistry, ColourFamily)
{
    ExpectResults({
        {"make_colour_rgb", {R(255), R(128), R(0)}, 0x0080FF},
        {"make_color_rgb", {R(300), R(0), R(0)}, 300},  // a component past 255 spills over
        {"colour_get_red", {R(0x0080FF)}, 255},
        {"color_get_green", {R(0x0080FF)}, 128},
        {"colour_get_blue", {R(0xC00000)}, 192},
        {"colour_get_hue", {R(0x00FF00)}, 85},  // 120 degrees of 360 on 0..255
        {"color_get_saturation", {R(0x404040)}, 0},
        {"colour_get_value", {R(0x404040)}, 64},
        {"make_colour_hsv", {R(0), R(255), R(255)}, 0x0000FF},
        {"make_color_hsv", {R(0), R(0), R(300)}, 0xFFFFFF},  // components clamped to 255
        {"merge_colour", {R(0), R(0xFFFFFF), R(0.5)}, 0x808080},  // 127.5 rounds to the even 128
        {"merge_color", {R(0x0000FF), R(0xFF0000), R(0.25)}, 191 + 64 * 65536},
    });
}

// The draw state and the drawing rows' messages.
TEST_F(BuiltinRegistry, DrawFamily)
{
    Test_Call("draw_set_colour", {R(0x123456)});
    Test_Call("draw_set_alpha", {R(0.4)});  // kept as a byte: 102 / 255
    ExpectResults({{"draw_get_colour", {}, 0x123456}, {"draw_get_color", {}, 0x123456}, {"draw_get_alpha", {}, 0.4}});
    Test_ExpectReports({
        {"draw_sprite", {R(42), R(0), R(0), R(0)}, "Trying to draw non-existing sprite."},
        {"draw_sprite_ext", {R(-1), R(0), R(0), R(0), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, "Trying to draw non-existing sprite."},
        {"draw_sprite_stretched", {R(42), R(0), R(0), R(0), R(4), R(4)}, "Trying to draw non-existing sprite."},
    });
}

// The matrix stack: 50 pushes fit; a rejected argument still pushes (so that its pop balances);
// the messages of the Part.
TEST_F(BuiltinRegistry, MatrixFamily)
{
    for (int i = 0; i < 49; ++i) Test_Call("matrix_stack_push", {});
    ASSERT_EQ(GR_MatrixStack_Depth(), 49);
    {
        ErrorScope shown(false);
        Test_Call("matrix_stack_push", {S("not a matrix")});
        EXPECT_NE(shown.shown().find("matrix_stack_push() - argument must be matrix"), std::string::npos);
    }
    EXPECT_EQ(GR_MatrixStack_Depth(), 50) << "the depth rises before the argument is checked";
    Test_ExpectReports({
        {"matrix_stack_push", {}, "matrix_stack_push() - stack is full"},
        {"matrix_stack_set", {R(1)}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {Test_Reals({1, 2, 3})}, "matrix_stack_set() - Illegal matrix"},
        {"matrix_multiply", {Test_Reals({1})}, "Illegal argument count expected 2 got 1"},
        {"matrix_multiply", {R(1), R(2)}, "Illegal argument type expected array"},
    });
    Test_Call("matrix_stack_clear", {});
    Test_ExpectReports({{"matrix_stack_push", {Test_Reals({1, 2})}, "matrix_stack_push() - matrix not valid"}});
    EXPECT_EQ(Real(Test_Call("matrix_stack_is_empty", {})), 0);
    Test_Call("matrix_stack_pop", {});
    EXPECT_EQ(Real(Test_Call("matrix_stack_is_empty", {})), 1);
    // A translation pushed onto the identity is the new top.
    Test_Call("matrix_stack_push", {Test_Call("matrix_build", {R(5), R(6), R(7), R(0), R(0), R(0), R(1), R(1), R(1)})});
    EXPECT_EQ(Test_Text(Test_Call("matrix_stack_top", {})), "[ 1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1 ]");
}

// Lights: a direction is stored normalised and negated, a point with its range; out-of-range
// indices are reported.
TEST_F(BuiltinRegistry, LightFamily)
{
    Test_Call("draw_light_define_direction", {R(0), R(0), R(0), R(2), R(0x0000FF)});
    Test_Call("draw_light_enable", {R(0), R(1)});
    EXPECT_EQ(Test_Text(Test_Call("draw_light_get", {R(0)})), "[ 1,0,0,0,-1,1,4278190335 ]");
    Test_Call("draw_light_define_point", {R(3), R(1), R(2), R(3), R(50), R(0x00FF00)});
    EXPECT_EQ(Test_Text(Test_Call("draw_light_get", {R(3)})), "[ 0,1,1,2,3,50,4278255360 ]");
    Test_Call("draw_light_define_ambient", {R(0x102030)});
    ExpectResults({{"draw_light_get_ambient", {}, 0x102030}});
    Test_ExpectReports({
        {"draw_light_enable", {R(8), R(1)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_direction", {R(-1), R(0), R(0), R(1), R(0)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_point", {R(9), R(0), R(0), R(0), R(1), R(0)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
        {"draw_light_get", {R(8)}, "draw_light_get() - light index out of range"},
    });
}

// Effects: the messages for calls that cannot work.
TEST_F(BuiltinRegistry, EffectFamily)
{
    Test_ExpectReports({
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_set_parameters", {R(1), R(5)}, "fx_set_parameters() - first parameter should be an FX object"},
        {"layer_set_fx", {R(1)}, "layer_set_fx() - wrong number of arguments"},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments"},
        {"layer_clear_fx", {}, "layer_clear_fx() - wrong number of arguments"},
    });
}

// Rows that did nothing although their routines existed.
TEST_F(BuiltinRegistry, TileAndMouseRowsReachTheirRoutines)
{
    {
        ConsoleCapture debug(OutputConsole);
        EXPECT_EQ(Real(Test_Call("draw_tile", {R(99), R(0), R(0), R(0), R(0)})), -1);
        EXPECT_EQ(Real(Test_Call("draw_tilemap", {R(99), R(0), R(0)})), -1);
        EXPECT_EQ(debug.text(), "draw_tile() - couldn't find specified tilemap\ndraw_tilemap() - couldn't find specified tilemap\n");
    }
    Test_ExpectReports({{"draw_tile", {R(0)}, "draw_tile() - wrong number of arguments"},
                        {"draw_tilemap", {R(0)}, "draw_tilemap() - wrong number of arguments"}});

    Window_Init(WindowBackendKind::kNull);
    ASSERT_TRUE(Window_Create(WindowCreateParams{}));
    Test_Call("display_mouse_set", {R(30), R(40)});
    EXPECT_EQ(Real(Test_Call("display_mouse_get_x", {})), 30);
    EXPECT_EQ(Real(Test_Call("display_mouse_get_y", {})), 40);
    Window_Shutdown();
}

// A buffer's bytes into a surface and back: the pixels land at the offset and the position ends
// after them; a buffer too small for the surface writes nothing.
TEST_F(BuiltinRegistry, BufferSurfacePixels)
{
    const double buffer = Real(Test_Call("buffer_create", {R(64), R(1), R(1)}));  // buffer_grow
    Test_ExpectReports({{"buffer_get_surface", {R(buffer), R(7), R(0)}, "surface does not exist 7"},
                        {"buffer_set_surface", {R(buffer), R(7), R(0)}, "surface does not exist 7"}});
    DisplayFixture display{GRDeviceBackend::kOffscreen, 8, 8};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    const double surface = Real(Test_Call("surface_create", {R(2), R(2)}));
    ASSERT_GE(surface, 0);
    const double source = Real(Test_Call("buffer_create", {R(20), R(0), R(1)}));  // buffer_fixed
    for (int i = 0; i < 20; ++i) Test_Call("buffer_write", {R(source), R(1), R(i * 10)});
    // Bytes 4 .. 19 are the four pixels, rows top first: pixel (1, 0) is bytes 8 .. 11.
    Test_Call("buffer_set_surface", {R(source), R(surface), R(4)});
    EXPECT_EQ(Real(Test_Call("surface_getpixel_ext", {R(surface), R(1), R(0)})), 80 + 90 * 256 + 100 * 65536 + 110 * 16777216.0);
    Test_Call("buffer_set_surface", {R(source), R(surface), R(5)});  // 15 bytes left: nothing
    EXPECT_EQ(Real(Test_Call("surface_getpixel_ext", {R(surface), R(0), R(0)})), 40 + 50 * 256 + 60 * 65536 + 70 * 16777216.0);

    Test_Call("buffer_get_surface", {R(buffer), R(surface), R(3)});
    EXPECT_EQ(Real(Test_Call("buffer_tell", {R(buffer)})), 3 + 16);
    for (int i = 0; i < 16; ++i) {
        Value byte = Test_Call("buffer_peek", {R(buffer), R(3 + i), R(1)});
        EXPECT_EQ(RValue_ToReal(byte.p()), (4 + i) * 10) << i;
    }
    Test_Call("surface_free", {R(surface)});
}

}  // namespace builtin_registry_test
