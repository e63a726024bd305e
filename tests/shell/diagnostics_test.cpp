// The debugging built-ins through the registry (messages and their pieces, debug_event's commands
// and structs, the overlay switch) and the overlay over real frames (nothing drawn without a flag
// while fps_real still changes; the frame-rate line and bars; the banner's taps and CLOSE).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_log.h"
#include "core/gc.h"
#include "data/ds.h"
#include "data/ds_native.h"
#include "gfx/debug_overlay.h"
#include "script/builtins.h"
#include "script/vm.h"
#include "shell/misc_builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"

namespace diagnostics_test {

namespace {

// Keeps every output call apart.
class PiecesConsole : public tagIConsole {
public:
    bool IsReady() override { return true; }
    // Each call becomes one entry in pieces, with its line end kept, so a test can see where a
    // long message was cut. Text past 8191 characters would be truncated here; the longest piece
    // expected below is 1025.
    void OutputV(const char* format, va_list args) override
    {
        char piece[8192];
        std::vsnprintf(piece, sizeof piece, format, args);
        pieces.emplace_back(piece);
    }
    std::vector<std::string> pieces;
};

// Two consoles are watched separately: ReleaseConsole is swapped for release_, which keeps calls
// apart, while output_ captures OutputConsole as one text. Messages are checked in the first, the
// printed resource counts in the second.
class DebugBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Misc_RegisterFamily({0, false});
        previous_ = ReleaseConsole;
        ReleaseConsole = &release_;
    }
    void TearDown() override
    {
        // ReleaseConsole points into this fixture until here, so it must be put back before
        // release_ is destroyed with the fixture.
        ReleaseConsole = previous_;
        DebugLog_Reset();
        DS_ClearAll();
        Code_Function_Clear();
        DebugOverlay_Reset();
        GC_FullCollect();
    }
    // Reads the number field of the result directly, so it suits numeric members only.
    static double Member(const Value& s, const char* name) { return Test_Call("variable_struct_get", {s, Value::Str(name)})->real; }
    static double MemberCount(const Value& s) { return Test_Call("variable_struct_names_count", {s})->real; }

    PiecesConsole release_;
    tagIConsole* previous_ = nullptr;
    ConsoleCapture output_{OutputConsole};
};

// Checks the same four messages at both ends: the console gets each with a line end added, the
// event log gets them without it and with kind 1.
TEST_F(DebugBuiltins, MessagesFillTheirPlaceholdersAndLongOnesGoInPieces)
{
    Debug_SetExtendedProtocol(true);  // the event log takes the texts as they are
    Test_Call("show_debug_message", {Value::Str("{0} and {1}"), Value::Str("a"), Value::Str("b")});
    Test_Call("show_debug_message", {Value::Real(2.5)});
    // The placeholders pick by index, not by order: "{1}{0}" over ["x", "y"] gives "yx".
    Test_Call("show_debug_message_ext", {Value::Str("{1}{0}"), Test_Texts({"x", "y"})});
    // A percent sign in a message must come out unchanged. Were the text itself used as the
    // format, "%d" would read an argument that was not passed.
    Test_Call("show_debug_message", {Value::Str("50%d")});
    EXPECT_EQ(release_.pieces, (std::vector<std::string>{"a and b\n", "2.50\n", "yx\n", "50%d\n"}));
    std::vector<std::string> logged;
    for (const DebugEventLine& line : Debug_TakeEventLog()) logged.push_back(std::to_string(line.kind) + " " + line.text);
    EXPECT_EQ(logged, (std::vector<std::string>{"1 a and b", "1 2.50", "1 yx", "1 50%d"}));

    struct Case {
        size_t length;
        std::vector<size_t> pieces;  // the last one with its line end
    };
    // A text of up to 1024 characters goes out whole, with its line end as 1025. A longer one is
    // cut into runs of 1023: 3000 leaves 3000 - 2 * 1023 = 954, plus the line end 955. 1024 and
    // 1025 sit on either side of the switch.
    for (const Case& c : {Case{1024, {1025}}, Case{1025, {1023, 3}}, Case{2047, {1023, 1023, 2}}, Case{3000, {1023, 1023, 955}}}) {
        release_.pieces.clear();
        Test_Call("show_debug_message", {Value::Str(std::string(c.length, 'm').c_str())});
        std::vector<size_t> lengths;
        for (const std::string& p : release_.pieces) lengths.push_back(p.size());
        EXPECT_EQ(lengths, c.pieces) << c.length;
        EXPECT_EQ(release_.pieces.back().back(), '\n');
    }

    // Bad arguments are reported under string_build_ext, not under the built-in that was called. A
    // number as the format is refused rather than turned into text.
    Test_ExpectReports({{"show_debug_message_ext", {Value::Real(1), Test_Texts({"x"})}, "string_build_ext :: argument 0 is not a string"},
                        {"show_debug_message_ext", {Value::Str("{0}"), Value::Real(1)}, "string_build_ext :: argument 1 is not an array"}});
}

TEST_F(DebugBuiltins, DebugEventCommandsAndTheirStructs)
{
    // "DumpMemory" is known by its first six characters and fills the memory figures.
    const Value memory = Test_Call("debug_event", {Value::Str("DumpMem"), Value::Bool(true)});
    EXPECT_GT(Member(memory, "totalUsed"), 0);
    // An unknown command still returns a struct, an empty one, so a script can inspect the result
    // without checking its type first.
    EXPECT_EQ(Test_Call("debug_event", {Value::Str("NoSuchCommand")})->kind, KIND_OBJECT);
    EXPECT_EQ(MemberCount(Test_Call("debug_event", {Value::Str("NoSuchCommand")})), 0);
    EXPECT_EQ(MemberCount(Test_Call("debug_event", {Value::Str("CrashNow")})), 0);
    EXPECT_GT(Member(Test_Call("debug_event", {Value::Str("GetUsedMem")}), "usedMem"), 0);

    struct Switch {
        const char* on;
        const char* off;
        bool (*read)();
    };
    const Switch switches[] = {
        {"VMTraceOn", "VMTraceOff", VM_DisassemblyTrace},
        {"VMBadRefsIgnore", "VMBadRefsCrash", VM_BadReferencesIgnored},
        {"MultithreadGCOn", "MultithreadGCOff", GC_IsThreadWanted},
        {"OutputDebugOn", "OutputDebugOff", Console_DebuggerOutput},
    };
    // Each pair is switched on and then off, so both commands are proven whatever the setting was
    // before, and each setting is left off afterwards.
    for (const Switch& s : switches) {
        Test_Call("debug_event", {Value::Str(s.on)});
        EXPECT_TRUE(s.read()) << s.on;
        Test_Call("debug_event", {Value::Str(s.off)});
        EXPECT_FALSE(s.read()) << s.off;
    }
    // The fifteenth character tells the collector's two apart; longer texts still match.
    Test_Call("debug_event", {Value::Str("MultithreadGCOnPlease")});
    EXPECT_TRUE(GC_IsThreadWanted());
    Test_Call("debug_event", {Value::Str("MultithreadGCOffPlease")});
    EXPECT_FALSE(GC_IsThreadWanted());

    Debug_SetExtendedProtocol(true);
    Test_Call("debug_event", {Value::Str("gg_callback %d")});
    const std::vector<DebugEventLine> log = Debug_TakeEventLog();
    // Stops the test here if the count is wrong, since the next line indexes the log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "gg_callback %d");
}

TEST_F(DebugBuiltins, ResourceCountsFillTheStructAndPrintUnlessQuiet)
{
    // Four maps are made and one destroyed, so three stay live. The highest index is 2 if the
    // freed slot is used again and 3 if not, which is why the index and size checks below are
    // lower bounds.
    const int32_t a = DsMap_CreateWithEntries({{"k", 1.0}});
    DsMap_CreateWithEntries({{"k", 2.0}});
    DsMap_Destroy(a);
    DsMap_CreateWithEntries({{"k", 3.0}});
    DsMap_CreateWithEntries({{"k", 4.0}});
    const Value counts = Test_Call("debug_event", {Value::Str("ResourceCounts"), Value::Bool(true)});
    EXPECT_EQ(Member(counts, "mapCount"), 3);
    EXPECT_GE(Member(counts, "mapMaxIndex"), 2);
    EXPECT_GE(Member(counts, "mapArrayAllocatedSize"), 3);
    EXPECT_EQ(Member(counts, "listCount"), 0);
    // With no list alive the highest index is -1, which keeps it apart from a single list at index
    // 0.
    EXPECT_EQ(Member(counts, "listMaxIndex"), -1);
    EXPECT_EQ(Member(counts, "partSystemCount"), 0);
    EXPECT_EQ(Member(counts, "timelineCount"), 0);
    EXPECT_EQ(Test_Call("variable_struct_exists", {counts, Value::Str("instanceCount")})->real, 0) << "no room is current";
    // Pins the size of the struct without instanceCount; a member added to the command's result
    // changes this number.
    EXPECT_EQ(MemberCount(counts), 41);
    EXPECT_EQ(output_.text(), "");

    Test_Call("debug_event", {Value::Str("ResourceCounts")});
    // rfind with position 0 matches only at the start, so this checks how the printed text begins.
    EXPECT_EQ(output_.text().rfind("Resource Counts\nDS Lists: 0\nDS Maps: 3\nDS Queues: 0\n", 0), 0u) << output_.text();
    EXPECT_NE(output_.text().find("Timelines: 0\n"), std::string::npos);
}

TEST_F(DebugBuiltins, ShowDebugOverlaySwitchesTheFrameRateLine)
{
    // The banner flag is set beforehand to show that the built-in changes its own bit and leaves
    // the others alone.
    DebugOverlayFlags = DEBUG_OVERLAY_BANNER;
    Test_Call("show_debug_overlay", {Value::Bool(true)});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_FPS);
    Test_Call("show_debug_overlay", {Value::Bool(false)});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_BANNER);
}

// ---- the overlay over frames -------------------------------------------------------------------------

class OverlayFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        RoomTemplate room;
        room.name = "r_overlay";
        room.width = 640;
        room.height = 480;
        d.Place(d.AddRoom(room), d.AddObject("o_nothing"));
        d.Start();
    }
    void TearDown() override { DebugOverlay_Reset(); }

    // Pixels of the top band (rows 0 to 24) that differ from the room's clear colour.
    int Marked()
    {
        const std::vector<uint32_t> p = d.FramePixels();
        // The clear colour is sampled at column 320 of row 400, far below the band being counted.
        const uint32_t clear = p.at(static_cast<size_t>(400) * 640 + 320);
        int n = 0;
        for (size_t y = 0; y < 25; ++y)
            for (size_t x = 0; x < 640; ++x) n += p[y * 640 + x] != clear;
        return n;
    }

    // Declared before the driver, so the capture is in place when the driver is built and outlasts
    // it.
    ConsoleCapture release{ReleaseConsole};
    // The size must stay 640 by 480: the pixel arithmetic in these tests uses a row length of 640.
    FrameDriver d{false, GRDeviceBackend::kOffscreen, 640, 480};
};

TEST_F(OverlayFrames, NothingDrawnWithoutAFlagWhileFpsRealChanges)
{
    std::vector<double> rates;
    for (int i = 0; i < 3; ++i) {
        d.Run(1);
        rates.push_back(DebugOverlay_FpsReal());
    }
    EXPECT_GT(rates[0], 0);
    // Two neighbouring frames may happen to give the same rate, so one change across the three is
    // enough.
    EXPECT_TRUE(rates[1] != rates[0] || rates[2] != rates[1]);
    EXPECT_EQ(Marked(), 0);
}

TEST_F(OverlayFrames, TheFrameRateLineAndBars)
{
    DebugOverlayFlags = DEBUG_OVERLAY_FPS;
    d.Run(2);
    const std::vector<uint32_t> p = d.FramePixels();
    // The white tick at x 0 from y 8 to 20, the frame's "Total" bar from x 0 along y 10 to 20, and
    // white glyphs of "NNfps" in rows 0 to 14.
    EXPECT_EQ(p[18 * 640 + 0], 0xFFFFFFFFu);
    // The second tick stands a quarter of the width along, at x 160.
    EXPECT_EQ(p[18 * 640 + 640 / 4], 0xFFFFFFFFu) << "the second tick";
    // Counting from x 2 keeps the tick at x 0 out, so the white pixels found come from the text.
    int white = 0;
    for (size_t y = 0; y < 14; ++y)
        for (size_t x = 2; x < 40; ++x) white += p[y * 640 + x] == 0xFFFFFFFFu;
    EXPECT_GT(white, 20);
    EXPECT_GT(Marked(), 200);
}

TEST_F(OverlayFrames, SevenTapsOpenTheBannerAndCloseShutsIt)
{
    const DebugOverlayTap* taps = DebugOverlay_BannerTaps();
    for (int i = 0; i < kDebugOverlayBannerTaps; ++i) {
        // The taps are given as cells of a 10 by 10 grid over the window, each 64 by 48; adding 32
        // and 24 aims at the middle of the cell.
        const int x = taps[i].column * 64 + 32, y = taps[i].row * 48 + 24;
        // Tap i is pressed in frame 2i + 1 and released in frame 2i + 2, so the first takes frames
        // 1 and 2 and the seventh frames 13 and 14.
        d.MouseMove(2 * i + 1, x, y);
        d.MouseDown(2 * i + 1, 1, x, y);
        d.MouseUp(2 * i + 2, 1, x, y);
    }
    // Stops one frame before the last release: the banner must still be shut, and the next frame
    // opens it.
    d.Run(2 * kDebugOverlayBannerTaps - 1);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_BANNER, 0);
    d.Run(1);
    EXPECT_NE(DebugOverlayFlags & DEBUG_OVERLAY_BANNER, 0);
    // The flag was only just set, so one more frame runs before the pixels are read.
    d.Run(1);
    const std::vector<uint32_t> p = d.FramePixels();
    int white = 0;  // "CLOSE" at (560, 80)
    for (size_t y = 80; y < 94; ++y)
        for (size_t x = 560; x < 590; ++x) white += p[y * 640 + x] == 0xFFFFFFFFu;
    EXPECT_GT(white, 20);

    // Input is scheduled by absolute frame number, so the click is placed relative to the frames
    // already run.
    const int frame = d.Frame();
    d.MouseMove(frame + 1, 600, 88);
    d.MouseDown(frame + 1, 1, 600, 88);  // on "CLOSE"
    d.MouseUp(frame + 2, 1, 600, 88);
    d.Run(2);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_BANNER, 0);
}

}  // namespace

}  // namespace diagnostics_test
