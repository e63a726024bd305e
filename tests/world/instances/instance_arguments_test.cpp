// The argument readers on instance values: an instance reads as its id, and is not a struct.
#include <gtest/gtest.h>

#include <cmath>

#include "core/array.h"
#include "core/gc.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/world_hooks.h"

namespace instance_arguments_test {

// Checks how the argument readers treat object and array values. Each test builds a value by hand,
// passes it as argument 0 of a one-argument call, and looks at the result or the raised message.
// The fixture installs the world hooks first, because reading an instance as a number depends on
// the world code.
template <class R>
R Read(R (*reader)(int, const RValue*, int), const Value& v)
{
    return reader(1, v.p(), 0);
}

class Readers : public ::testing::Test {
protected:
    void SetUp() override { World_InstallHooks(); }
    // Names the running builtin while a test lasts; the readers put this name at the front of
    // their error messages.
    CurrentBuiltinScope name_{"test_builtin"};
};

TEST_F(Readers, StructsConvertThroughTheObjectNumber)
{
    ErrorScope errors(true);
    CInstance* inst = new CInstance(CInstance::NextId(), 0);
    Value v = Value::Of(KIND_OBJECT, 0);
    v->obj = inst;
    EXPECT_EQ(Read(Arg_GetReal, v), inst->id);
    EXPECT_EQ(Read(Arg_GetInt32, v), inst->id);

    // A plain struct has no id to offer, so its number is NaN, where the instance above gave its
    // id.
    QZObjectBase* plain = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    v->obj = plain;
    EXPECT_TRUE(std::isnan(Read(Arg_GetReal, v)));
    plain->Destroy(false);
    inst->Destroy(false);
}

TEST_F(Readers, StructAndArrayReaders)
{
    {
        ErrorScope errors(true);
        QZObjectBase* plain = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        CInstance* inst = new CInstance(CInstance::NextId(), 0);
        Value v = Value::Of(KIND_OBJECT, 0);
        v->obj = plain;
        EXPECT_EQ(Read(Arg_GetStruct, v), plain);
        v->obj = inst;
        EXPECT_EQ(RaisedMessage([&] { Read(Arg_GetStruct, v); }), "test_builtin argument 1 incorrect type (struct) needs to be a struct");

        Value arr;
        RValue_SetNewArray(arr.p(), nullptr);
        EXPECT_EQ(Arg_GetArray(1, arr.p(), 0, true), arr->arr);
        // The last argument asks for an array that may be changed. An immutable one is refused
        // then, but still returned when it is false.
        arr->arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
        EXPECT_EQ(Arg_GetArray(1, arr.p(), 0, false), arr->arr);
        EXPECT_EQ(RaisedMessage([&] { Arg_GetArray(1, arr.p(), 0, true); }), "test_builtin :: argument 0 cannot be an immutable array");
        plain->Destroy(false);
        inst->Destroy(false);
    }
    // Runs after the inner block has ended, because a collection inside it would still find the
    // array held by its value.
    GC_FullCollect();  // the arrays made above, now that no value holds them
}

}  // namespace instance_arguments_test
