// Calling a registered built-in by name from a test.
#include "support/builtin_call.h"

#include <gtest/gtest.h>

#include "script/builtins.h"

RValue Test_CallBuiltin(const char* name, CInstance* self, const std::vector<double>& numbers)
{
    RValue result;
    RValue_InitUnset(&result);
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    if (id < 0) return result;
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_FromReal(&args[i], numbers[i]);
    Code_Function_Call(id, result, self, self, static_cast<int>(args.size()), args.data());
    return result;
}
