// The dialog prompt's layout (wrapping and fitting with a fixed measure) and the SDL back end's
// text entry and login window on SDL's offscreen video driver, answered by events pushed into SDL.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/fit_text.h"

namespace entry_dialog_test {

// Every character 6 px wide, lines 10 px high.
DialogTextMetrics Fixed() { return {10, [](uint32_t) { return 6; }}; }

TEST(DialogLayout, PromptsFitTheirLines)
{
    struct Case {
        const char* text;
        int32_t height;  // the prompt's, in a prompt 60 px (ten characters) wide that was 10 px high
    } cases[] = {
        {"abc", 20},             // one line is given room for two
        {"a\nb\nc", 40},         // two ended lines, then one line given room for two
        {"", 0},                 // no text, no lines
        {"a\n", 10},             // nothing after the last line feed
        {"aaaa bbbb cccc", 30},  // wraps after "aaaa bbbb" (54 px): two lines, room for three
    };
    for (const Case& c : cases) {
        DialogRect dialog{0, 0, 100, 100}, prompt{10, 10, 60, 10}, ok{10, 50, 30, 12}, field{10, 30, 60, 14};
        DialogRect* const below[] = {&ok, &field};
        const int32_t growth = Dialog_FitText(c.text, dialog, prompt, below, Fixed());
        EXPECT_EQ(prompt.h, c.height) << c.text;
        EXPECT_EQ(growth, c.height - 10) << c.text;
        EXPECT_EQ(dialog.h, 100 + growth) << c.text;
        EXPECT_EQ(ok.y, 50 + growth) << c.text;
        EXPECT_EQ(field.y, 30 + growth) << c.text;
        EXPECT_EQ(ok.x, 10) << c.text;
    }
}

TEST(DialogLayout, WrapsAtSpacesAndLeavesLongWordsWhole)
{
    EXPECT_EQ(Dialog_WrapText("ab cd", 12, Fixed()), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(Dialog_WrapText("ab cd", 30, Fixed()), (std::vector<std::string>{"ab cd"}));
    EXPECT_EQ(Dialog_WrapText("abcdefghij x", 30, Fixed()), (std::vector<std::string>{"abcdefghij", "x"}));
    EXPECT_EQ(Dialog_WrapText("", 30, Fixed()), (std::vector<std::string>{""}));
    // Width is measured in characters, not bytes: five two-byte letters fit 30 px.
    EXPECT_EQ(Dialog_WrapText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30, Fixed()).size(), 1u);
}

void PushText(const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

class EntryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
        // Video stays up for the whole run: what SDL's input-method support loads then stays
        // loaded, instead of being loaded and dropped by each dialog.
        static const bool started = [] {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }();
        if (!started) GTEST_SKIP() << "SDL's offscreen video driver does not start here";
        ASSERT_EQ(Dialog_Open(DialogBackendKind::kSdl), DialogBackendKind::kSdl);
    }
    void TearDown() override
    {
        Dialog_Close();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

TEST_F(EntryWindow, TypedTextAnswersWithEnterAndEscapeCancels)
{
    DialogRequest entry{DialogForm::kTextEntry, "Question", "How many?\nA number, please.", "7", ""};
    PushText("12");
    PushText("ab\xC3\xA9");
    PushKey(SDLK_BACKSPACE);  // the two-byte letter goes whole
    PushText("c");
    PushKey(SDLK_RETURN);
    DialogAnswer a = Dialog_Run(entry);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "712abc");

    PushText("never");
    PushKey(SDLK_ESCAPE);
    a = Dialog_Run(entry);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "");
}

TEST_F(EntryWindow, LoginTabsBetweenItsFields)
{
    DialogRequest login{DialogForm::kLogin, "Log in", "", "ann", "old"};
    PushKey(SDLK_TAB);
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_BACKSPACE);
    PushText("s3cret");
    PushKey(SDLK_TAB);
    PushText("e");
    PushKey(SDLK_KP_ENTER);
    const DialogAnswer a = Dialog_Run(login);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "anne");
    EXPECT_EQ(a.password, "s3cret");
}

TEST_F(EntryWindow, AQuitRequestCancelsAndStaysForTheGame)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(Dialog_Run({DialogForm::kTextEntry, "t", "p", "x", ""}).ok);
    SDL_PumpEvents();
    EXPECT_TRUE(SDL_HasEvent(SDL_QUIT));
}

}  // namespace entry_dialog_test
