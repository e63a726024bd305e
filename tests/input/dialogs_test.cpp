// The modal dialogs over the scripted dialog layer: what get_integer, get_string and show_question
// answer, the request the dialog gets (title, prompt, default cut to 8193 bytes), and that nothing
// typed before reaches the game afterwards.
#include <gtest/gtest.h>

#include <string>

#include "core/gc.h"
#include "input/interaction_builtins.h"
#include "input/io.h"
#include "platform/dialog/scripted/scripted_dialog.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/value_fixtures.h"

namespace dialogs_test {

Value S(const std::string& s) { return Value::Str(s.c_str()); }

// What a built-in gave: a text as it is, a real as a whole number, else "undefined".
std::string Shown(const Value& v)
{
    if (v->kind == KIND_STRING) return v.Text();
    if (v->kind == KIND_REAL) return std::to_string(static_cast<int>(v->real));
    return "undefined";
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        IO_ResetState();
        IO_Init();
        IO_Update();
        Dialog_Open(DialogBackendKind::kScripted);
        Interaction_RegisterBuiltins("Orvandel", false);
    }
    void TearDown() override
    {
        Dialog_Close();
        Code_Function_Clear();
        IO_ResetState();
        GC_FullCollect();
    }
};

TEST_F(Dialogs, TheAnswersOfTheModalBuiltIns)
{
    struct Case {
        const char* name;
        DialogAnswer answer;
        std::string result;  // the text form of what the built-in gave
    };
    const Case cases[] = {
        {"get_integer", {true, "12abc", ""}, "12"},
        {"get_integer", {true, "abc", ""}, "0"},
        {"get_integer", {false, "12", ""}, "undefined"},
        {"get_string", {true, "hello", ""}, "hello"},
        {"get_string", {false, "hello", ""}, ""},
        {"show_question", {true, "1", ""}, "1"},
        {"show_question", {false, "", ""}, "0"},
    };
    for (const Case& c : cases) {
        DialogScripted_Answer(c.answer);
        const std::string name = c.name;
        const Value v = name == "show_question" ? Test_Call(c.name, {S("Sure?")}) : Test_Call(c.name, {S("Number?"), Value::Real(5)});
        EXPECT_EQ(Shown(v), c.result) << c.name << " " << c.answer.text;
    }
    const DialogRequest& asked = DialogScripted_Shown().front();
    EXPECT_EQ(asked.form, DialogForm::kTextEntry);
    EXPECT_EQ(asked.title, "Orvandel");
    EXPECT_EQ(asked.prompt, "Number?");
    EXPECT_EQ(asked.text, "5");  // the default's text form
}

TEST_F(Dialogs, ALongDefaultIsCutAndNothingTypedBeforeReachesTheGame)
{
    IO_OnKeyDown(65, false);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(65));
    Test_Call("get_string", {S("Name?"), S(std::string(9000, 'd'))});
    EXPECT_EQ(DialogScripted_Shown().back().text.size(), 8193u);
    EXPECT_FALSE(IO_KeyDown(65));
}

}  // namespace dialogs_test
