#pragma once
// The script runtime as compiled game code meets it: the fake game loaded (reports raise
// QZMVLException), the object model started, and the runtime's own built-in families registered
// (the "@@" rows, the type and method rows, the variable, struct and collector rows). Built-ins are
// called by name through Code_Function_CallByIndex, exactly as compiled code calls them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/value_fixtures.h"

class CInstance;

class ScriptRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The result of the built-in of that name called with the values (self is self and other).
    static Value Call(const char* name, std::initializer_list<const Value*> args = {}, QZObjectBase* self = nullptr);
    // The message of the script exception the call raises ("" when none).
    static std::string Raised(const char* name, std::initializer_list<const Value*> args = {}, QZObjectBase* self = nullptr);
    // A new plain struct value (the struct prototype, class name "Object").
    static Value NewStruct();
    // A struct member's value by name (undefined when it has none).
    static Value Member(const Value& object, const char* name);
};
