// Layer effects on the offscreen GPU: a game written by our writer with a filter's descriptor
// ("FEDS"), its shader and rooms whose layers carry the effect runs through the frame driver; the
// frame read back shows the filter's change in below-layer and single-layer mode, and the effect
// built-ins drive the same effect from a script.
#include <gtest/gtest.h>

#include <cstring>

#include "gamedata/feds.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/shdr.h"
#include "core/array.h"
#include "core/gc.h"
#include "gfx/builtin_rows.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/effect_surfaces.h"
#include "gfx/gpu_device.h"
#include "gfx/shader.h"
#include "script/builtins.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/views/effect_builtins.h"
#include "world/views/effects.h"
#include "world/events/events.h"
#include "world/rooms/room.h"

namespace layer_effect_test {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kCyan = 0xFFFFFF00, kYellow = 0xFF00FFFF;
enum Object { kObjBelow, kObjAbove, kObjScript };

// Inverts the colour of the base texture by the amount u_amount (premultiplied: alpha - colour).
gamedata::ShaderRecord InvertShader()
{
    gamedata::ShaderRecord s;
    s.name = "fx_invert_shader";
    s.vertex = gamedata::MatrixVertexStage(true);
    s.pixel.code =
        "#version 330 core\n"
        "layout(std140, binding = 16) uniform PixelBuffer { float u_amount; float mv_pPreMultiplyAlpha; vec2 mv_pSurfaceDimensions; };\n"
        "layout(binding = 0) uniform sampler2D mv_BaseTexture;\n"
        "in vec2 v_TexCoord;\n"
        "out vec4 colour;\n"
        "void main() { vec4 c = texture(mv_BaseTexture, v_TexCoord); colour = vec4(mix(c.rgb, vec3(c.a) - c.rgb, u_amount), c.a); }\n";
    s.pixel.buffers = {{"PixelBuffer", 0, 16}};
    s.pixel.uniforms = {{"u_amount", 0, 0, 4, 3, 1, 1, 0}, {"mv_pPreMultiplyAlpha", 0, 4, 4, 3, 1, 1, 0}, {"mv_pSurfaceDimensions", 0, 8, 8, 3, 2, 1, 0}};
    s.pixel.samplers = {{"mv_BaseTexture", 0}};
    return s;
}

constexpr const char* kDescriptor =
    R"({"name": "fx_invert", "type": "filter", "parameters": [{"name": "u_amount", "type": "float", "elements": 1, "default": 1.0}]})";

bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }

// o_below fills the top half blue, o_above the left quarter green.
void DrawBelow(CInstance*)
{
    GR_Draw_SetColour(0xFF0000);
    GR_Draw_Rectangle(0, 0, 63, 23, false);
}
void DrawAbove(CInstance*)
{
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_Rectangle(0, 0, 15, 47, false);
}

class LayerEffects : public ::testing::Test {
protected:
    // A 64 x 48 room: a red background at depth 300, then the given layers.
    void Load(std::vector<gamedata::RoomLayerRecord> layers, std::vector<gamedata::RoomInstanceRecord> placed)
    {
        gamedata::Gen8 header;
        header.windowWidth = 64;
        header.windowHeight = 48;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::WriteShaders(w, {InvertShader()});
        gamedata::WriteEffectDescriptors(w, {{"fx_invert", kDescriptor}, {"fx_bad", "{\"name\": \"fx_bad\", "}});
        gamedata::ObjectRecord below, above, script;
        below.name = "o_below", above.name = "o_above", script.name = "o_script";
        gamedata::WriteObjt(w, header.version, {below, above, script});
        gamedata::RoomRecord r;
        r.name = "r_fx";
        r.width = 64, r.height = 48;
        gamedata::RoomLayerRecord background;
        background.name = "Background", background.id = 1, background.type = 1, background.depth = 300;
        background.bgColour = kRed;
        layers.insert(layers.begin(), background);
        r.layers = layers;
        r.instances = placed;
        gamedata::WriteRoom(w, {r});
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, [] { Code_Function_AddRows(Effect_BuiltinRows()); })) << GameFile_Error();
        d.On(kObjBelow, EV_DRAW, 0, DrawBelow);
        d.On(kObjAbove, EV_DRAW, 0, DrawAbove);
    }
    static gamedata::RoomLayerRecord Instances(const char* name, int32_t id, int32_t depth, std::vector<int32_t> ids)
    {
        gamedata::RoomLayerRecord l;
        l.name = name, l.id = id, l.type = 2, l.depth = depth;
        l.instances = std::move(ids);
        return l;
    }
    void TearDown() override { GC_FullCollect(); }
    // The shadow value of a float uniform of the filter's shader.
    static float Uniform(const char* name)
    {
        const int32_t shader = Shader_FindByName("fx_invert_shader");
        int32_t size = 0;
        const uint8_t* bytes = Shader_UniformData(shader, Shader_GetUniform(shader, name), &size);
        float v = -1;
        if (bytes && size >= 4) std::memcpy(&v, bytes, 4);
        return v;
    }

    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture debug{DebugConsole};
    ConsoleCapture output{OutputConsole};
    std::vector<uint8_t> image;
    gamedata::Writer w;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, 64, 48};
};

TEST_F(LayerEffects, ABelowLayerFilterChangesEverythingDrawnBeforeItsLayerEnds)
{
    gamedata::RoomLayerRecord fx;
    fx.name = "Fx", fx.id = 3, fx.type = 6, fx.depth = 200, fx.effect = "fx_invert";
    ASSERT_NO_FATAL_FAILURE(Load({Instances("Below", 2, 250, {100001}), fx, Instances("Above", 4, 0, {100002})},
                                 {{0, 0, kObjBelow, 100001}, {0, 0, kObjAbove, 100002}}));
    d.Start();
    ASSERT_EQ(d.Run(2), 2);
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
    EXPECT_EQ(d.FramePixel(40, 4), kYellow) << "blue drawn below the filter comes out inverted";
    EXPECT_EQ(d.FramePixel(40, 40), kCyan) << "the red background too";
    EXPECT_EQ(d.FramePixel(4, 4), kGreen) << "drawn after the filter's layer: unchanged";
    EXPECT_EQ(d.FramePixel(4, 40), kGreen);
    EXPECT_EQ(Uniform("mv_pSurfaceDimensions"), 64.0f);
    EXPECT_EQ(Uniform("mv_pPreMultiplyAlpha"), 0.0f);
    // One temporary surface, recycled from frame to frame.
    const int32_t pooled = EffectSurfaces_Count();
    d.Run(3);
    EXPECT_EQ(EffectSurfaces_Count(), pooled);
    EXPECT_EQ(pooled, 1);
}

TEST_F(LayerEffects, ASingleLayerFilterBlendsItsFilteredLayerOverTheOnesBelow)
{
    gamedata::RoomLayerRecord mid = Instances("Mid", 2, 200, {100001});
    mid.effect = "fx_invert";
    ASSERT_NO_FATAL_FAILURE(Load({mid}, {{0, 0, kObjBelow, 100001}}));
    d.Start();
    ASSERT_EQ(d.Run(2), 2);
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
    EXPECT_EQ(d.FramePixel(40, 4), kYellow) << "the layer's blue, inverted";
    EXPECT_EQ(d.FramePixel(40, 40), kRed) << "the layer below shows through where the layer drew nothing";
    EXPECT_EQ(Uniform("mv_pPreMultiplyAlpha"), 1.0f);
}

TEST_F(LayerEffects, TheBuiltInsCreateSetAndAttachAnEffect)
{
    ASSERT_NO_FATAL_FAILURE(Load({Instances("Below", 2, 250, {100001}), Instances("Top", 3, 100, {})}, {{0, 0, kObjBelow, 100001}}));
    // From a script, once the room runs: an effect with no inversion on the top layer, then full.
    double amount = 0;
    d.On(kObjBelow, EV_STEP, 0, [&](CInstance*) {
        Value fx = Test_Call("layer_get_fx", {Value::Str("Top")});
        if (!Effect_IsInstance(fx.p())) return;  // -1: not set yet
        Test_Call("fx_set_parameter", {fx, Value::Str("u_amount"), Value::Real(amount)});
    });
    d.Start();
    Value fx = Test_Call("fx_create", {Value::Str("fx_invert")});
    ASSERT_TRUE(Effect_IsInstance(fx.p()));
    EXPECT_EQ(Test_Text(Test_Call("fx_get_name", {fx})), "fx_invert");
    Value names = Test_Call("fx_get_parameter_names", {fx});
    ASSERT_EQ(Array_LengthOf(names.p()), 1);
    EXPECT_STREQ(RValue_GetCString(RValue_ElementAt(names.p(), 0)), "u_amount");
    EXPECT_EQ(Test_Call("fx_get_parameter", {fx, Value::Str("u_amount")})->real, 1.0);
    EXPECT_EQ(Test_Call("fx_get_parameter", {fx, Value::Str("nothing")})->real, -1);
    EXPECT_EQ(Test_Call("fx_get_single_layer", {fx})->real, 0);
    EXPECT_EQ(Test_Call("layer_fx_is_enabled", {Value::Str("Top")})->real, 1);
    Test_Call("fx_set_parameter", {fx, Value::Str("u_amount"), Value::Real(0)});
    Test_Call("layer_set_fx", {Value::Str("Top"), fx});
    ASSERT_EQ(d.Run(2), 2);
    if (Offscreen()) {
        EXPECT_EQ(d.FramePixel(40, 40), kRed) << "amount 0 leaves the colours";
    }
    amount = 1;
    d.Run(2);
    if (Offscreen()) {
        EXPECT_EQ(d.FramePixel(40, 40), kCyan);
    }
    // Disabled: it stops after the next step; cleared: gone.
    Test_Call("layer_enable_fx", {Value::Str("Top"), Value::Real(0)});
    EXPECT_EQ(Test_Call("layer_fx_is_enabled", {Value::Str("Top")})->real, 0);
    d.Run(2);
    if (Offscreen()) {
        EXPECT_EQ(d.FramePixel(40, 40), kRed);
    }
    Test_Call("layer_clear_fx", {Value::Str("Top")});
    EXPECT_EQ(Test_Call("layer_get_fx", {Value::Str("Top")})->real, -1);
    EXPECT_EQ(Test_Call("layer_fx_is_enabled", {Value::Str("Nowhere")})->real, 1);
    // A key without a descriptor or shader makes no effect; nor does a descriptor that was not JSON
    // (said on the output console when the data file was read).
    EXPECT_EQ(Test_Call("fx_create", {Value::Str("fx_missing")})->real, -1);
    EXPECT_EQ(Test_Call("fx_create", {Value::Str("fx_bad")})->real, -1);
    EXPECT_NE(output.text().find("JSON parse error\n"), std::string::npos);
}

}  // namespace layer_effect_test
