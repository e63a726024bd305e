// Script effects over the compiled fake game: a descriptor of kind "effect" builds its struct with
// the constructor script of its name, and the struct receives the parameters' defaults, the
// single-layer switch and a dispose member; kinds that cannot be made give no effect.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/array.h"
#include "gfx/builtin_rows.h"
#include "core/variable_names.h"
#include "gfx/effect_descriptor.h"
#include "script/object_model.h"
#include "script/variables.h"
#include "support/fake_game.h"
#include "world/views/effects.h"

namespace script_effect_test {

// The member of that name, or an unset value.
RValue Member(QZObjectBase* object, const char* name)
{
    RValue v{};
    // A name without a member id skips the lookup, so the value stays unset; the tests read that
    // as "no such member".
    RValue_InitUnset(&v);
    const int32_t id = Code_Variable_FindMember(name);
    if (id >= 0) Variable_GetSlot(object, id, ARRAY_INDEX_WHOLE, &v, false, false);
    return v;
}

class ScriptEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_game::Load();
        Object_RegisterInternalBuiltins();
    }
    void TearDown() override
    {
        // Live effects hold structs built by the game's scripts, so they are dropped while the
        // game is still loaded.
        Effects_Reset();
        fake_game::Unload();
    }
    // Parses the JSON and hands the descriptor over to the store. The key is what Effects_Create
    // is later asked for; it is separate from the "name" inside the JSON, as with "fx_point" and
    // "Point".
    static void Store(const char* key, const std::string& json)
    {
        auto d = std::make_unique<EffectDescriptor>();
        EffectDescriptor_Parse(json.data(), json.size(), d.get());
        EffectDescriptor_Store(key, std::move(d));
    }
};

TEST_F(ScriptEffects, TheConstructorBuildsTheStructWithItsParameters)
{
    // Four cases in one descriptor: an array of two, a single bool, a sampler naming a missing
    // sprite, and a parameter with no element count.
    Store("fx_point", R"({"name": "Point", "type": "effect", "parameters": [
        {"name": "scale", "type": "float", "elements": 2, "defaults": [1.5, 2]},
        {"name": "on", "type": "bool", "elements": 1, "default": true},
        {"name": "tex", "type": "sampler", "elements": 1, "default": "spr_none"},
        {"name": "bare", "type": "int"}]})");
    EffectInstance* fx = Effects_Create("fx_point");
    ASSERT_NE(fx, nullptr);
    RValue holder{};
    // The functions below take script values, so the raw pointer is wrapped by hand; both the
    // pointer and the kind must be set.
    holder.obj = fx;
    holder.kind = KIND_OBJECT;
    EXPECT_TRUE(Effect_IsInstance(&holder));
    QZObjectBase* object = EffectInstance_GetScriptObject(&holder);
    ASSERT_NE(object, nullptr);
    // No parameter is called "px", so only the constructor script can have put it there.
    const RValue px = Member(object, "px");
    EXPECT_NE(RValue_GetKind(&px), KIND_UNSET) << "the constructor ran on the struct";

    RValue scale = Member(object, "scale");
    // The length is asserted because the next line dereferences an element.
    ASSERT_EQ(Array_LengthOf(&scale), 2);
    EXPECT_EQ(RValue_ElementAt(&scale, 0)->real, 1.5);
    const RValue on = Member(object, "on");
    // The JSON true arrives as the integer 1, not as a value of a bool kind.
    EXPECT_EQ(RValue_GetKind(&on), KIND_INT32);
    EXPECT_EQ(Member(object, "on").i32, 1);
    EXPECT_EQ(Member(object, "tex").i32, -1) << "a sprite that does not exist";
    const RValue bare = Member(object, "bare");
    EXPECT_EQ(RValue_GetKind(&bare), KIND_UNSET) << "no elements: no member";
    EXPECT_EQ(Member(object, "mvAffectsSingleLayerOnly").i32, 0);
    const RValue dispose = Member(object, "@@Dispose@@");
    // The kind is tested first, as the object pointer means something only for an object value.
    EXPECT_TRUE(RValue_GetKind(&dispose) == KIND_OBJECT && dispose.obj->objectKind == OBJKIND_METHOD);

    // Room-data parameters: one value, or an array of several.
    const float values[3] = {4, 5, 6};
    // The count passed in decides the array's length, not the descriptor's "elements": 3 values
    // replace the array of 2.
    fx->SetParameter("scale", EFFECT_PARAM_FLOAT, 3, values);
    RValue set = Member(object, "scale");
    ASSERT_EQ(Array_LengthOf(&set), 3);
    EXPECT_EQ(RValue_ElementAt(&set, 2)->real, 6);
    // With a count of 1 the member becomes a plain number, here values[0], and no longer an array.
    fx->SetParameter("scale", EFFECT_PARAM_FLOAT, 1, values);
    EXPECT_EQ(Member(object, "scale").real, 4);
}

TEST_F(ScriptEffects, KindsThatCannotBeMadeGiveNoEffect)
{
    Store("fx_empty", R"({"type": "effect"})");
    EXPECT_EQ(Effects_Create("fx_empty"), nullptr) << "kind 0";
    // Nothing was stored under this key, so the descriptor found further down was made by this
    // failed call.
    EXPECT_EQ(Effects_Create("effect_nowhere"), nullptr) << "no constructor script of that name";
    EXPECT_EQ(Effects_Create("fx_noshader"), nullptr) << "a filter without its shader";
    ASSERT_NE(EffectDescriptor_Find("effect_nowhere"), nullptr) << "the made-up descriptor is kept";
    EXPECT_EQ(EffectDescriptor_Find("effect_nowhere")->kind, EFFECT_KIND_SCRIPT);
    EXPECT_EQ(Effects_Create(nullptr), nullptr);
}

}  // namespace script_effect_test
