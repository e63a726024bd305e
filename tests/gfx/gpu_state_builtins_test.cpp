// The gpu_* built-ins: what each setter writes into the render-state store and each getter reads
// back, the argument-count and array messages, the state stack through the built-ins, and the
// round trip of every state through a ds map.
#include <gtest/gtest.h>

#include <vector>

#include "core/gc.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "gfx/gpu_state_builtins.h"
#include "gfx/render_state.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"

namespace gpu_state_builtins_test {

using R = RenderStateManager;

Value N(double x) { return Value::Real(x); }

// Tests drive the built-ins by name, as a script would, and check the result either through the
// matching getter or straight from the store through R. The store, the ds tables and the function
// table are not members of the fixture, so SetUp and TearDown both reset them; otherwise one
// test's states would become the next one's defaults.
class GpuStateBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is emptied before registering, so the names found by a test are the ones
        // GR_RegisterGpuStateBuiltins has just added.
        Code_Function_Clear();
        GR_RegisterGpuStateBuiltins();
        R::Reset();
        DS_Reset();
    }
    void TearDown() override
    {
        R::Reset();
        DS_Reset();
        Code_Function_Clear();
        GC_FullCollect();
    }
    // Reads the result as a number. Getters that return an array, such as gpu_get_fog, go through
    // Test_Call and Test_Text instead.
    static double Call(const char* name, const std::vector<Value>& args = {}) { return Test_Call(name, args)->real; }

    // Every current state, for comparing whole stores.
    static std::vector<uint32_t> Snapshot()
    {
        // The order is fixed: render state i sits at index i, and sampler state i of stage t at
        // kRenderStateCount + t * kSamplerStateCount + i. SetStateReadsTheStageAfterASamplerName
        // computes indices from this layout, so a change here must be made there too.
        std::vector<uint32_t> s;
        for (int i = 0; i < kRenderStateCount; ++i) s.push_back(R::GetRenderState(i));
        for (int t = 0; t < kTextureStages; ++t)
            for (int i = 0; i < kSamplerStateCount; ++i) s.push_back(R::GetSamplerState(t, i));
        return s;
    }
};

TEST_F(GpuStateBuiltins, SettersWriteTheirStatesAndGettersReadThemBack)
{
    // The getter need not be the setter's twin: blend mode 3 is checked through its source factor,
    // and some pairs mix the two spellings of a name, such as texfilter and tex_filter.
    struct Case {
        const char* set;
        std::vector<Value> args;
        const char* get;
        double expected;
    };
    // The blend rows also check how a mode is worked out from its factors: the pair 5, 6 reads
    // back as mode 0 and 5, 4 as mode 2, while separate alpha factors 2, 2 beside 5, 6 match no
    // mode and give -1.
    const std::vector<Case> cases = {
        {"gpu_set_zfunc", {N(3)}, "gpu_get_zfunc", 3},
        {"gpu_set_ztestenable", {N(1)}, "gpu_get_ztestenable", 1},
        {"gpu_set_zwriteenable", {Value::Bool(false)}, "gpu_get_zwriteenable", 0},
        {"gpu_set_cullmode", {N(2)}, "gpu_get_cullmode", 2},
        {"gpu_set_alphatestenable", {N(1)}, "gpu_get_alphatestenable", 1},
        {"gpu_set_alphatestref", {N(128)}, "gpu_get_alphatestref", 128},
        {"gpu_set_blendenable", {N(0)}, "gpu_get_blendenable", 0},
        {"gpu_set_blendmode", {N(1)}, "gpu_get_blendmode", 1},
        {"gpu_set_blendmode", {N(3)}, "gpu_get_blendmode_src", 1},
        {"gpu_set_blendmode_ext", {N(5), N(6)}, "gpu_get_blendmode", 0},
        {"gpu_set_blendmode_ext", {Test_Reals({5, 4})}, "gpu_get_blendmode", 2},
        {"gpu_set_blendmode_ext_sepalpha", {N(5), N(6), N(2), N(2)}, "gpu_get_blendmode", -1},
        {"gpu_set_blendmode_ext_sepalpha", {Test_Reals({9, 1, 7, 8})}, "gpu_get_blendmode_destalpha", 8},
        {"gpu_set_texfilter", {N(0)}, "gpu_get_tex_filter", 0},
        {"gpu_set_tex_repeat", {N(1)}, "gpu_get_texrepeat", 1},
        {"gpu_set_tex_mip_filter", {N(2)}, "gpu_get_tex_mip_filter", 2},
        {"gpu_set_tex_mip_bias", {N(-0.5)}, "gpu_get_tex_mip_bias", -0.5},
        {"gpu_set_tex_min_mip", {N(1.5)}, "gpu_get_tex_min_mip", 1.5},
        {"gpu_set_tex_max_mip", {N(4)}, "gpu_get_tex_max_mip", 4},
        {"gpu_set_tex_max_aniso", {N(8)}, "gpu_get_tex_max_aniso", 8},
        {"gpu_set_tex_max_aniso", {N(0)}, "gpu_get_tex_max_aniso", 16},  // refused: stays the default
        {"gpu_set_tex_mip_enable", {N(0)}, "gpu_get_tex_mip_enable", 0},
    };
    for (const Case& c : cases) {
        // Without this reset a row could pass or fail on what the row before left behind. The
        // refused anisotropy of 0 would then read 8 from the previous row, not the default 16.
        R::Reset();
        // Setters return -1 whether or not they accept the value; the refused anisotropy row
        // expects it as well.
        EXPECT_EQ(Call(c.set, c.args), -1) << c.set;
        // Exact comparison works for the fractional rows because -0.5 and 1.5 have exact binary
        // forms.
        EXPECT_EQ(Call(c.get), c.expected) << c.set << " then " << c.get;
    }
}

TEST_F(GpuStateBuiltins, SamplerVariantsCoverAllStagesOrOne)
{
    Call("gpu_set_texrepeat", {N(1)});
    for (int t = 0; t < kTextureStages; ++t) {
        // Repeat switched on is stored as 0 in both address states, yet the getter in the table
        // above reads 1, so the flag is translated on the way in and out.
        EXPECT_EQ(R::GetSamplerState(t, SS_ADDRESS_U), 0u);
        EXPECT_EQ(R::GetSamplerState(t, SS_ADDRESS_V), 0u);
    }
    // Puts the filters back to 1 and the max mips to 16, the values the loop below expects on the
    // stages that are not written.
    R::Reset();
    Call("gpu_set_tex_filter_ext", {N(3), N(0)});
    Call("gpu_set_tex_max_mip_ext", {N(5), N(2.5)});
    for (int t = 0; t < kTextureStages; ++t) {
        EXPECT_EQ(R::GetSamplerState(t, SS_MIN_FILTER), t == 3 ? 0u : 1u) << t;
        EXPECT_EQ(Call("gpu_get_texfilter_ext", {N(t)}), t == 3 ? 0 : 1) << t;
        EXPECT_EQ(Call("gpu_get_tex_max_mip_ext", {N(t)}), t == 5 ? 2.5 : 16.0) << t;
    }
    // A stage outside 0..7 changes nothing and reports nothing; getters give their default.
    const auto before = Snapshot();
    ErrorScope raising(true);
    // Stages 9 and -1 try both sides of the range; the getters below use 8, the first index past
    // the end.
    Call("gpu_set_texrepeat_ext", {N(9), N(1)});
    Call("gpu_set_tex_max_aniso_ext", {N(-1), N(4)});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {N(8)}), -1);
    EXPECT_EQ(Call("gpu_get_texfilter_ext", {N(8)}), 0);
}

TEST_F(GpuStateBuiltins, FogAndColourWriteTakeFourValuesOrAnArray)
{
    // The colour comes back with its top byte set: 0x336699 reads as 0xFF336699.
    Call("gpu_set_fog", {N(1), N(0x336699), N(10), N(200)});
    EXPECT_EQ(Test_Text(Test_Call("gpu_get_fog", {})), Test_Text(Test_Reals({1, 0xFF336699u, 10, 200})));
    // Fog off leaves colour, start and end alone.
    Call("gpu_set_fog", {Test_Reals({0, 255, 0, 100})});
    EXPECT_EQ(Test_Text(Test_Call("gpu_get_fog", {})), Test_Text(Test_Reals({0, 0xFF336699u, 10, 200})));

    Call("gpu_set_colourwriteenable", {N(1), N(0), N(1), N(0)});
    // The four flags pack into one mask with the first argument in bit 0, so 1, 0, 1, 0 gives 1 +
    // 4 = 5.
    EXPECT_EQ(R::GetRenderState(RS_COLOUR_WRITE), 5u);
    Call("gpu_set_colorwriteenable", {Test_Reals({0, 1, 0, 1})});
    EXPECT_EQ(Test_Text(Test_Call("gpu_get_colourwriteenable", {})), Test_Text(Test_Reals({0, 1, 0, 1})));
}

TEST_F(GpuStateBuiltins, WrongArgumentsReportTheirMessages)
{
    // Each row is a name, its arguments and the expected message. Some messages spell the function
    // differently from the name that was called, as gpu_set_colorwriteenable does, so the texts
    // must not be derived from the names.
    Test_ExpectReports({
        {"gpu_set_zfunc", {}, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_blendenable", {N(1), N(1)},
         "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
        {"gpu_set_fog", {N(1), N(2)}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_fog", {Test_Reals({1, 2, 3})}, "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_blendmode_ext", {Test_Reals({1, 2, 3})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_colorwriteenable", {N(1)}, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_tex_mip_bias_ext", {N(1)}, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_get_zfunc", {N(1)}, "gpu_get_zfunc() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", {N(1)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_tex_max_mip_ext", {}, "gpu_get_texmaxmip_ext() - should take stage index"},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", {N(77)}, "gpu_set_state() - ds_map index is invalid"},
    });
    ConsoleCapture capture(OutputConsole);
    Call("gpu_set_tex_max_aniso", {N(17)});
    EXPECT_NE(capture.text().find("gpu_set_tex_max_aniso() - value must be between 1 and 16"), std::string::npos);
    // 16 is the default and also the upper limit. The table's row with 0, which would read 1 if it
    // were clamped, is what shows that a bad value is refused.
    EXPECT_EQ(R::GetSamplerState(0, SS_MAX_ANISO), 16u);
}

TEST_F(GpuStateBuiltins, PushAndPopRestoreEveryState)
{
    // The pushes nest: the first saves the defaults, the second the changed states. Each pop must
    // bring back the whole store, so entire snapshots are compared, including the bias on stage 6.
    const auto defaults = Snapshot();
    Call("gpu_push_state");
    Call("gpu_set_blendmode", {N(1)});
    Call("gpu_set_tex_mip_bias_ext", {N(6), N(2)});
    Call("gpu_set_fog", {N(1), N(255), N(1), N(2)});
    Call("gpu_push_state");
    const auto changed = Snapshot();
    Call("gpu_set_cullmode", {N(1)});
    Call("gpu_pop_state");
    EXPECT_EQ(Snapshot(), changed);
    Call("gpu_pop_state");
    EXPECT_EQ(Snapshot(), defaults);
}

TEST_F(GpuStateBuiltins, AStateSavedToAMapAndLoadedBackIsTheSameState)
{
    // The four factors all differ, so two swapped keys would show, and stage 7 covers the last
    // stage. The fractions are exact in binary, which lets the stores be compared bit for bit.
    Call("gpu_set_blendmode_ext_sepalpha", {N(2), N(3), N(7), N(8)});
    Call("gpu_set_fog", {N(1), N(0x123456), N(0.25), N(64.5)});
    Call("gpu_set_tex_mip_bias_ext", {N(7), N(-1.25)});
    Call("gpu_set_texrepeat_ext", {N(2), N(1)});
    const auto saved = Snapshot();

    const int32_t map = static_cast<int32_t>(Call("gpu_get_state"));
    // Fatal on failure, because the next line dereferences the map.
    ASSERT_NE(DsMap_Get(map), nullptr);
    // 98 entries: 18 without a stage, and ten for each of the eight stages.
    EXPECT_EQ(DsMap_Get(map)->Size(), 18 + 10 * 8);

    // Passing the map back unchanged changes nothing.
    Call("gpu_set_state", {N(map)});
    EXPECT_EQ(Snapshot(), saved);

    // Loading over unchanged states would also pass if the load did nothing; after a reset the
    // values can only come from the map.
    R::Reset();
    Call("gpu_set_state", {N(map)});
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {N(7)}), -1.25);
    EXPECT_EQ(Call("gpu_get_blendmode_srcalpha"), 7);
}

TEST_F(GpuStateBuiltins, SetStateReadsTheStageAfterASamplerName)
{
    // Digits after a sampler name choose the stage and no digits mean stage 0, so maxaniso3 goes
    // to stage 3 and mipbias12 to a stage that does not exist. The filter's default is 1, so a
    // write from minfilterx would show as a 0.
    const int32_t map = DsMap_CreateWithEntries(
        {{"maxaniso3", 4}, {"maxaniso", 2}, {"mipbias12", 3}, {"minfilterx", 0}, {"zfunc", 7}, {"unknown", 1}});
    const auto before = Snapshot();
    Call("gpu_set_state", {N(map)});
    EXPECT_EQ(R::GetSamplerState(3, SS_MAX_ANISO), 4u);
    EXPECT_EQ(R::GetSamplerState(0, SS_MAX_ANISO), 2u);
    EXPECT_EQ(R::GetRenderState(RS_DEPTH_FUNC), 7u);
    // The out-of-range stage, the key with letters after the name and the unknown key write nothing.
    auto after = Snapshot();
    // The three expected writes are put back to their old values; whatever still differs was
    // written by a key that should have been ignored. Stage 0 needs no stage term in its index.
    after[RS_DEPTH_FUNC] = before[RS_DEPTH_FUNC];
    after[kRenderStateCount + 3 * kSamplerStateCount + SS_MAX_ANISO] = before[kRenderStateCount + 3 * kSamplerStateCount + SS_MAX_ANISO];
    after[kRenderStateCount + SS_MAX_ANISO] = before[kRenderStateCount + SS_MAX_ANISO];
    EXPECT_EQ(after, before);
}

}  // namespace gpu_state_builtins_test
