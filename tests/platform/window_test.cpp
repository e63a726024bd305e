// The window layer on the null back end (sizing, quitting, signals, the event queue, touch records,
// resize requests, message boxes and the signals that close them), the SDL key translation, and
// the SDL back end on SDL's offscreen video driver when it starts here.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/keys.h"
#include "platform/window/modal_box.h"
#include "platform/window/window.h"
#include "support/console_capture.h"

namespace window_test {

// Drives the window layer through its global functions and checks what comes out of the event
// queue, the quit handler and the captured consoles. Input and quit requests are first recorded,
// then tests call Window_ProcessMessages where pumping is needed and Drain to collect the queued
// events. Because window, queue, handler and this counter are shared by the whole process, the
// fixture resets them around its tests, and the SDL test does so by hand. The size and key
// translation tests are plain tables and need no window.
int g_quitCalls = 0;
// Installed as the quit handler, so the tests can tell both when it ran and how many times by
// reading the counter before and after a pump.
void CountQuit() { ++g_quitCalls; }

// Pops until the queue reports empty, oldest event first. The queue is left empty, so a second
// call in the same test returns only what was pushed in between.
std::vector<WindowEvent> Drain()
{
    std::vector<WindowEvent> events;
    WindowEvent e{};
    while (Window_PopEvent(&e)) events.push_back(e);
    return events;
}

class NullWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion, since the tests rely on the null back end and must not go on with
        // another one.
        ASSERT_EQ(Window_Init(WindowBackendKind::kNull), WindowBackendKind::kNull);
        g_quitCalls = 0;
        Window_SetQuitHandler(CountQuit);
        // The queue is global, so events left by an earlier test would otherwise upset the exact
        // counts checked here.
        Window_ClearEvents();
    }
    void TearDown() override
    {
        // The handler is taken out before the shutdown, so CountQuit is not left installed for
        // tests outside this fixture.
        Window_SetQuitHandler(nullptr);
        Window_Shutdown();
    }
};

TEST(WindowFit, ShrinksToTheScreen)
{
    struct Case {
        int32_t w, h;
        uint32_t flags;
        int32_t allowance;
        int32_t wantW, wantH;
    };
    // With an allowance of 30 the usable height is 1080 - 30 = 1050. Keeping the aspect, 1920x1200
    // becomes 1920 * 1050 / 1200 = 1680 wide. 2560x1440 is first cut to 1920x1080, which is still
    // too high, and then to 1920 * 1050 / 1080 = 1866.67, truncated to 1866.
    const Case cases[] = {
        {1920, 1200, WINDOW_INFO_KEEP_ASPECT, 30, 1680, 1050},  // height shrinks, width in proportion
        {1920, 1200, 0, 30, 1920, 1050},                        // only the height shrinks
        {2560, 1440, WINDOW_INFO_KEEP_ASPECT, 30, 1866, 1050},  // width first, then height
        {2560, 1440, 0, 0, 1920, 1080},
        {960, 720, WINDOW_INFO_KEEP_ASPECT, 30, 960, 720},  // fits: unchanged
        {0, -5, 0, 30, 1, 1},                               // never below 1
    };
    for (const Case& c : cases) {
        const WindowSize s = Window_FitToScreen(c.w, c.h, c.flags, 1920, 1080, c.allowance);
        EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
    }
    // An unknown screen (0 x 0) limits nothing.
    EXPECT_EQ(Window_FitToScreen(4000, 3000, 0, 0, 0, 0).width, 4000);
}

TEST_F(NullWindowTest, CreatesWithSizeCaptionAndCursor)
{
    EXPECT_FALSE(Window_Exists());
    // Asking for the size before a window exists is allowed and gives 0.
    EXPECT_EQ(Window_GetClientSize().width, 0);
    WindowCreateParams p;
    p.width = 960;
    p.height = 720;
    p.caption = "Orvandel";
    p.infoFlags = WINDOW_INFO_SHOW_CURSOR;
    ASSERT_TRUE(Window_Create(p));
    EXPECT_TRUE(Window_Exists());
    EXPECT_EQ(Window_GetClientSize().width, 960);
    EXPECT_EQ(Window_GetClientSize().height, 720);
    EXPECT_EQ(Window_GetCaption(), "Orvandel");
    EXPECT_EQ(Window_GetCursor(), WINDOW_CURSOR_ARROW);
    EXPECT_TRUE(Window_HasFocus());
    EXPECT_EQ(Window_GetNativeHandle(), nullptr);

    // The cursor shows only with the header flag and the game option both on.
    p.showCursorOption = false;
    // Creating again without destroying first is allowed. The header flag in p is still set, so
    // the hidden cursor, reported as -1, comes from the option alone.
    ASSERT_TRUE(Window_Create(p));
    EXPECT_EQ(Window_GetCursor(), -1);
    Window_SetCursor(99);  // out of range: the arrow
    EXPECT_EQ(Window_GetCursor(), WINDOW_CURSOR_ARROW);

    Window_Destroy();
    EXPECT_FALSE(Window_Exists());
    EXPECT_FALSE(Window_HasFocus());
}

TEST_F(NullWindowTest, QuitReachesTheHandlerOnce)
{
    ASSERT_TRUE(Window_Create({}));
    Window_ProcessMessages();
    EXPECT_FALSE(Window_QuitRequested());
    EXPECT_EQ(g_quitCalls, 0);

    Window_PostQuit();
    EXPECT_FALSE(Window_QuitRequested());  // only the pump acts on it
    Window_ProcessMessages();
    EXPECT_TRUE(Window_QuitRequested());
    EXPECT_EQ(g_quitCalls, 1);
    // The request stays set after it was handled, yet a further pump must not call the handler a
    // second time.
    Window_ProcessMessages();
    EXPECT_EQ(g_quitCalls, 1);

    // A new window starts without a quit.
    ASSERT_TRUE(Window_Create({}));
    EXPECT_FALSE(Window_QuitRequested());
}

TEST_F(NullWindowTest, ClosingPrintsTheGameEndLine)
{
    // Has to exist before the pump, which prints the line. The comparison is exact, so any other
    // text on this console would fail the test too.
    ConsoleCapture release(ReleaseConsole);
    ASSERT_TRUE(Window_Create({}));
    Window_OnCloseRequest();
    Window_ProcessMessages();
    EXPECT_EQ(release.text(), "###game_end###254\n");
    EXPECT_EQ(g_quitCalls, 1);
}

TEST_F(NullWindowTest, InterruptAndTerminateSignalsQuit)
{
    for (int sig : {SIGINT, SIGTERM}) {
        ASSERT_EQ(Window_Init(WindowBackendKind::kNull), WindowBackendKind::kNull);  // reinstalls the handlers
        ASSERT_TRUE(Window_Create({}));
        ConsoleCapture release(ReleaseConsole);
        g_quitCalls = 0;
        // raise returns only after the handler has run on this thread, so the zero checked next
        // shows that the handler merely records the signal. The quit handler and the console
        // output wait for the pump.
        std::raise(sig);
        EXPECT_EQ(g_quitCalls, 0);  // nothing happens inside the handler
        Window_ProcessMessages();
        EXPECT_EQ(g_quitCalls, 1) << sig;
        EXPECT_TRUE(Window_QuitRequested());
        EXPECT_NE(release.text().find("Signal " + std::to_string(sig)), std::string::npos);
    }
    Window_Init(WindowBackendKind::kNull);
}

// A modal box shown by a process of its own (as SDL shows them), waited for with the wait taken up
// again after every signal: SIGINT or SIGTERM kills the box's process, and the signal reaches the
// window's handler once the box is gone, so the game ends.
TEST_F(NullWindowTest, SignalsCloseAModalBoxShownByAChildProcess)
{
    for (int sig : {SIGINT, SIGTERM}) {
        ASSERT_EQ(Window_Init(WindowBackendKind::kNull), WindowBackendKind::kNull);
        ASSERT_TRUE(Window_Create({}));
        ConsoleCapture release(ReleaseConsole);
        g_quitCalls = 0;
        // Declared outside the block because both are checked after the box object has gone.
        int status = 0, signalled = 0;
        {
            // The block sets the lifetime of the box: it is created before the child starts and
            // destroyed before the pump. Signalled has to be read while it still exists.
            ModalBoxSignals box;
            const pid_t child = fork();
            if (child == 0) {
                // pause returns after a handled signal, hence the loop. The child never leaves it,
                // so it cannot run the rest of the test as a second copy; it has to be killed.
                for (;;) pause();  // the box, until it is answered
            }
            std::thread sender([sig] {
                // The delay gives the main thread time to reach waitpid, so that the signal
                // normally arrives while the box is being waited for.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Addresses the process as a whole, so either thread may run the handler. The wait
                // below works both ways: it is interrupted and resumed, or simply ends when the
                // child dies.
                kill(getpid(), sig);
            });
            pid_t waited;
            // A handled signal can make waitpid return -1 with EINTR before the child has been
            // collected. Only a successful wait fills status and leaves no zombie, so the call is
            // repeated.
            do waited = waitpid(child, &status, 0);
            while (waited == -1 && errno == EINTR);
            // A std::thread destroyed while still joinable terminates the program, so the join
            // must come before the block ends.
            sender.join();
            signalled = box.Signalled();
            EXPECT_EQ(g_quitCalls, 0);
        }
        // SIGKILL, not sig, must have ended the child: this shows that it was killed on purpose
        // and did not simply receive the same signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << sig;
        EXPECT_EQ(signalled, sig);
        // The signal that closed the box is not used up by it. The first pump afterwards turns it
        // into exactly one quit.
        Window_ProcessMessages();
        EXPECT_EQ(g_quitCalls, 1) << sig;
        EXPECT_NE(release.text().find("Signal " + std::to_string(sig)), std::string::npos);
    }
    Window_Init(WindowBackendKind::kNull);
}

TEST_F(NullWindowTest, EventsComeOutInOrderAndTheQueueIsBounded)
{
    WindowEvent move{WindowEventKind::kMouseMove};
    move.x = 12;
    move.y = -3;
    Window_PushEvent(move);
    WindowEvent key{WindowEventKind::kKeyDown};
    key.code = 0x41;
    Window_PushEvent(key);
    // Read before anything is drained: the position follows the push of a move event, not its
    // removal from the queue.
    EXPECT_EQ(Window_GetMouseX(), 12);
    EXPECT_EQ(Window_GetMouseY(), -3);
    std::vector<WindowEvent> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, WindowEventKind::kMouseMove);
    EXPECT_EQ(got[1].code, 0x41);

    // Each event carries its push number as code, so the last one left in the queue tells which
    // were dropped. Ten more are pushed than fit.
    for (size_t i = 0; i < kWindowEventQueueMax + 10; ++i) {
        key.code = static_cast<int32_t>(i);
        Window_PushEvent(key);
    }
    EXPECT_EQ(Window_PendingEvents(), kWindowEventQueueMax);
    got = Drain();
    EXPECT_EQ(got.back().code, static_cast<int32_t>(kWindowEventQueueMax - 1));  // the newest were dropped
}

TEST_F(NullWindowTest, TheMouseStaysCapturedWhileAnyButtonIsHeld)
{
    ASSERT_TRUE(Window_Create({}));
    Window_OnMouseButton(true, 1, 5, 6);
    Window_OnMouseButton(true, 2, 5, 6);
    // Button 2 is still down, so releasing button 1 must not end the capture.
    Window_OnMouseButton(false, 1, 7, 8);
    EXPECT_TRUE(Window_IsMouseCaptured());
    Window_OnMouseButton(false, 2, 7, 8);
    EXPECT_FALSE(Window_IsMouseCaptured());
    Window_OnMouseButton(false, 3, 7, 8);  // a release without a press (pressed outside)
    EXPECT_FALSE(Window_IsMouseCaptured());
    // Guards the bookkeeping after the unmatched release: had that been counted as one button
    // fewer than none, this press would only bring the count back to zero and capture nothing.
    Window_OnMouseButton(true, 3, 1, 1);
    EXPECT_TRUE(Window_IsMouseCaptured());
    EXPECT_EQ(Window_GetMouseX(), 1);
    const std::vector<WindowEvent> got = Drain();
    // Three presses and three releases, the unmatched release included: it changes no capture but
    // is still reported as an event.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2].kind, WindowEventKind::kMouseUp);
    EXPECT_EQ(got[2].code, 1);
    EXPECT_EQ(got[2].x, 7);
}

TEST_F(NullWindowTest, TouchRecordsAndDeviceMice)
{
    ASSERT_TRUE(Window_Create({}));
    // Touch n gets id 100 * n and position (n, 2 * n), so each record and event can be traced to
    // its touch. Touch 10 is the last to produce an event, with code 9 because the codes count
    // from zero.
    for (int32_t id = 1; id <= 11; ++id) Window_TouchDown(id * 100, id, 2 * id);
    EXPECT_EQ(g_TouchPointers[10].state, TOUCH_STATE_PRESSED);  // the eleventh touch is tracked
    EXPECT_EQ(g_TouchPointers[10].id, 1100);
    std::vector<WindowEvent> got = Drain();
    ASSERT_EQ(got.size(), 10u);  // ...but drives no device mouse
    EXPECT_EQ(got[9].kind, WindowEventKind::kTouchDown);
    EXPECT_EQ(got[9].code, 9);
    EXPECT_EQ(got[9].x, 10);

    // Copies the current records to the previous ones. The move that follows changes only the
    // current set, so the previous record of touch 300 keeps its pressed state and x = 3.
    Window_SnapshotTouchPointers();
    Window_TouchMove(300, 50, 60);
    EXPECT_EQ(g_TouchPointers[2].state, TOUCH_STATE_MOVED);
    EXPECT_EQ(g_TouchPointersPrevious[2].state, TOUCH_STATE_PRESSED);
    EXPECT_EQ(g_TouchPointersPrevious[2].x, 3);
    Window_TouchUp(300, 55, 66);
    EXPECT_EQ(g_TouchPointers[2].state, 0u);
    EXPECT_EQ(g_TouchPointers[2].id, 0);
    Window_TouchMove(300, 1, 1);  // no longer tracked: ignored
    got = Drain();
    // Only the move and the release made while touch 300 was tracked are here. The release event
    // keeps its own position although the record has been cleared.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, WindowEventKind::kTouchMove);
    EXPECT_EQ(got[1].kind, WindowEventKind::kTouchUp);
    EXPECT_EQ(got[1].x, 55);

    Window_TouchDown(7, 0, 0);  // takes the freed record
    EXPECT_EQ(g_TouchPointers[2].id, 7);
}

TEST_F(NullWindowTest, ResizeRequestsWaitForTheCountdown)
{
    Window_OnClientResized(800, 600);
    // A reference to the live request, so the later calls show through it, and setting the
    // countdown here changes what the layer sees.
    WindowResizeRequest& r = Window_Resize();
    EXPECT_TRUE(r.sizeChanged);
    EXPECT_EQ(r.countdown, 10);
    EXPECT_EQ(r.width, 800);
    Window_OnClientResized(1024, 768);  // a reset is already counting down
    EXPECT_EQ(r.width, 800);
    // Zero ends the wait, so the next size is taken. With a width of 0 both sides become -1, even
    // though the height of 768 was valid.
    r.countdown = 0;
    Window_OnClientResized(0, 768);
    EXPECT_EQ(r.width, -1);
    EXPECT_EQ(r.height, -1);
}

TEST_F(NullWindowTest, MessagesGoToTheConsolesAndTheClipboardKeepsText)
{
    ConsoleCapture release(ReleaseConsole);
    ConsoleCapture error(ErrorConsole);
    // The null window has nobody to answer, so the text goes to the release console and the call
    // returns at once with 1.
    EXPECT_EQ(Window_ShowMessage("Unable to find game!!: x"), 1);
    EXPECT_EQ(release.text(), "Unable to find game!!: x\n");
    EXPECT_EQ(Window_ShowErrorDialog("boom", true), 1);  // nobody to ask: Abort
    EXPECT_EQ(error.text(), "");

    EXPECT_FALSE(Window_HasClipboardText());
    // The bytes after the space are the euro sign in UTF-8, so the round trip covers text beyond
    // ASCII.
    EXPECT_TRUE(Window_SetClipboardText("copied \xE2\x82\xAC"));
    EXPECT_TRUE(Window_HasClipboardText());
    EXPECT_EQ(Window_GetClipboardText(), "copied \xE2\x82\xAC");
}

TEST(WindowKeys, SdlKeysBecomeVirtualKeys)
{
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scan;
        std::vector<int32_t> codes;
        bool numLock = true;
    };
    // Control and Alt give two codes, the general one before the one for the side, while the right
    // Shift gives only 16. Keys outside ASCII are resolved by their position: the Greek alpha sits
    // on the A key and becomes 0x41. An unknown key gives no code at all.
    const Case cases[] = {
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, {17, 0xA3}},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, {17, 0xA2}},
        {SDLK_LALT, SDL_SCANCODE_LALT, {18, 0xA4}},
        {SDLK_RALT, SDL_SCANCODE_RALT, {18, 0xA5}},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, {16}},
        {SDLK_a, SDL_SCANCODE_A, {0x41}},
        {SDLK_z, SDL_SCANCODE_Z, {0x5A}},
        {SDLK_0, SDL_SCANCODE_0, {0x30}},
        {SDLK_F1, SDL_SCANCODE_F1, {0x70}},
        {SDLK_F12, SDL_SCANCODE_F12, {0x7B}},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, {0x25}},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, {0x28}},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, {0x20}},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, {0x0D}},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, {0x0D}},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, {0x1B}},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, {0x67}},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, {0x24}, false},  // NumLock off: Home
        {SDLK_KP_0, SDL_SCANCODE_KP_0, {0x2D}, false},  // Insert
        {SDLK_KP_5, SDL_SCANCODE_KP_5, {0x0C}, false},  // Clear
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, {0x2E}, false},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, {0x6B}, false},  // not a digit: the same either way
        {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, {0x90}},
        {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, {0xA6}},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, {0xBA}},
        {0xE4 /* a layout's a-umlaut */, SDL_SCANCODE_APOSTROPHE, {0xDE}},
        {0x3B1 /* a Greek layout's alpha */, SDL_SCANCODE_A, {0x41}},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, {}},
    };
    for (const Case& c : cases) {
        // No key yields more than two codes. The -1 filling makes an entry that was counted but
        // not written show up as a mismatch.
        int32_t codes[2] = {-1, -1};
        const int n = Window_VirtualKeysFromSdl(c.key, c.scan, c.numLock, codes);
        // Fatal on a wrong count, since the loop below uses n to index the expected codes.
        ASSERT_EQ(n, static_cast<int>(c.codes.size())) << c.key;
        for (int i = 0; i < n; ++i) EXPECT_EQ(codes[i], c.codes[static_cast<size_t>(i)]) << c.key;
    }
}

TEST(WindowKeys, EditingKeysAlsoTypeTheirControlCharacters)
{
    // A result of 0 means that the key types no control character, as for a letter, Delete and the
    // space bar.
    const std::pair<SDL_Keycode, int32_t> cases[] = {{SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},      {SDLK_RETURN, 13},
                                                      {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_a, 0},
                                                      {SDLK_DELETE, 0},    {SDLK_SPACE, 0}};
    for (const auto& [key, c] : cases) EXPECT_EQ(Window_ControlCharFromSdl(key), c) << key;
}

TEST(WindowInit, WithoutADisplayTheNullWindowIsTakenAndSaidSo)
{
    // SDL finds its display through these variables, so they must be gone before the
    // initialisation. They are not put back and stay unset for the rest of the process.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    ConsoleCapture release(ReleaseConsole);
    // The return value names the back end that really started, which may differ from the one asked
    // for.
    EXPECT_EQ(Window_Init(WindowBackendKind::kSdl), WindowBackendKind::kNull);
    EXPECT_NE(release.text().find("No display: running with the null window\n"), std::string::npos);
    Window_Shutdown();
}

// The SDL back end on the offscreen driver: events pushed into SDL come out translated.
TEST(SdlWindow, OffscreenEventsAreTranslated)
{
    // SDL reads this variable when its video part starts, so it has to be set before Window_Init.
    // Each way out through the skip or the end removes it again.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (Window_Init(WindowBackendKind::kSdl) != WindowBackendKind::kSdl) {
        unsetenv("SDL_VIDEODRIVER");
        GTEST_SKIP() << "SDL's offscreen video driver does not start here";
    }
    g_quitCalls = 0;
    Window_SetQuitHandler(CountQuit);
    WindowCreateParams p;
    p.width = 320;
    p.height = 240;
    p.caption = "test";
    p.openGL = false;  // loading the system's OpenGL library here would only show its own leaks
    ASSERT_TRUE(Window_Create(p));
    EXPECT_NE(Window_GetNativeHandle(), nullptr);
    EXPECT_EQ(Window_GetClientSize().width, 320);

    // Size limits reach the SDL window (0: none).
    Window_SetSizeLimits({200, 100, 0, 600});
    int maxW = 0, maxH = 0, minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(static_cast<SDL_Window*>(Window_GetNativeHandle()), &minW, &minH);
    SDL_GetWindowMaximumSize(static_cast<SDL_Window*>(Window_GetNativeHandle()), &maxW, &maxH);
    EXPECT_EQ(minW, 200);
    EXPECT_EQ(maxH, 600);
    EXPECT_GT(maxW, 4000);
    Window_SetSizeLimits({});
    // Creating and resizing the window may have queued events of their own. Pumping and clearing
    // here makes the exact count of seven below possible.
    Window_ProcessMessages();
    Window_ClearEvents();
    const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(Window_GetNativeHandle()));

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_RCTRL;
    e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
    e.key.keysym.mod = KMOD_RCTRL;
    // SDL_PushEvent copies the event, so e can be changed into the key release and pushed again.
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.keysym.mod = 0;
    SDL_PushEvent(&e);
    SDL_Event altF4 = e;  // the window manager's key: not reported
    altF4.type = SDL_KEYDOWN;
    altF4.key.keysym.sym = SDLK_F4;
    altF4.key.keysym.scancode = SDL_SCANCODE_F4;
    altF4.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&altF4);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = id;
    // SDL numbers the right button 3, but the window layer reports it as 2.
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 30;
    b.button.y = 40;
    SDL_PushEvent(&b);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = id;
    // One SDL text event with two characters: "a" and the two-byte UTF-8 form of U+00E9. It must
    // come out as two character events, with the codes 'a' and 0xE9.
    SDL_strlcpy(t.text.text, "a\xC3\xA9", sizeof t.text.text);
    SDL_PushEvent(&t);
    Window_ProcessMessages();

    const std::vector<WindowEvent> got = Drain();
    // Two codes for the key press, two for its release, one mouse press and two characters make
    // seven. Alt+F4 would push the count higher if it were reported.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0].kind, WindowEventKind::kKeyDown);
    EXPECT_EQ(got[0].code, 17);
    EXPECT_EQ(got[0].modifiers, WINDOW_MOD_CTRL);
    EXPECT_EQ(got[1].code, 0xA3);
    EXPECT_EQ(got[2].kind, WindowEventKind::kKeyUp);
    EXPECT_EQ(got[2].code, 17);
    EXPECT_EQ(got[3].code, 0xA3);
    EXPECT_EQ(got[4].kind, WindowEventKind::kMouseDown);
    EXPECT_EQ(got[4].code, 2);
    EXPECT_EQ(got[4].x, 30);
    EXPECT_EQ(got[5].kind, WindowEventKind::kChar);
    EXPECT_EQ(got[5].code, 'a');
    EXPECT_EQ(got[6].code, 0xE9);

    ConsoleCapture release(ReleaseConsole);
    SDL_Event c{};
    c.type = SDL_WINDOWEVENT;
    c.window.windowID = id;
    c.window.event = SDL_WINDOWEVENT_CLOSE;
    // The close button in SDL has to lead to the same result as Window_OnCloseRequest: the line on
    // the console and one call of the handler within a single pump.
    SDL_PushEvent(&c);
    Window_ProcessMessages();
    EXPECT_EQ(g_quitCalls, 1);
    EXPECT_EQ(release.text(), "###game_end###254\n");

    // No fixture cleans up after this test, so handler, window layer and driver variable are reset
    // here.
    Window_SetQuitHandler(nullptr);
    Window_Shutdown();
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace window_test
