// The platform family: its registration (every row, in order, stubs where other platforms need
// them), the OS and environment built-ins with the pause signal, hashing and base64, URLs, analytics
// and cloud, the GUI size and application-surface built-ins, virtual keys and devices, and video on
// the null back end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "data/buffer_table.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/file_builtins.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "data/hash.h"
#include "data/request_context.h"
#include "gfx/view_state.h"
#include "input/input_recorder.h"
#include "input/input_seam.h"
#include "input/io.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "shell/platform_builtins.h"
#include "shell/shell_reset.h"
#include "shell/url_builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"
#include "world/rooms/world_reset.h"
#include "world/rooms/world_state.h"

namespace platform_builtins_test {

// Calls the platform built-ins by name through the function table and checks results, console text
// and reported errors. The fixture registers the rows, opens an 800 by 600 window on the null back
// end, resets the shared world, input and async state, and points the save area at a temporary
// directory; TearDown undoes this, since the state belongs to the whole process. Row finds a row's
// index, or -1 for an unknown name, while Text and Real unwrap results. FakeOpener takes the place
// of the system's URL opener and logs what it is given.
int32_t Row(const char* name)
{
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

std::string Text(const Value& v) { return v.Text(); }
// Reads the number field as it stands, without converting, so it suits results that are numbers or
// booleans; the kind has to be checked separately where it matters.
double Real(const Value& v) { return v.v.real; }

class PlatformBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Row indexes are compared with fixed counts, so the table must start empty and the
        // platform rows must go in before the Windows ones.
        Code_Function_Clear();
        Platform_RegisterFunctions();
        Win8_RegisterFunctions();
        Window_Init(WindowBackendKind::kNull);
        WindowCreateParams params;
        params.width = 800;
        params.height = 600;
        ASSERT_TRUE(Window_Create(params));
        World_ResetState();
        IO_ResetState();
        Async_DropAll();
        // The game's file roots, as a running game has them before any script runs.
        char pattern[] = "/tmp/orv_platform_XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable array
        // and not a pointer to a literal. Each test gets a directory of its own.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* home = std::getenv("XDG_DATA_HOME");
        hadHome_ = home != nullptr;
        // Copies the text, because the pointer from getenv may no longer be valid after setenv.
        if (home) oldHome_ = home;
        // The save area then lies in home/orvandel below the temporary directory, where the
        // recorder test looks for its file.
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        LoadSave_SetGame((root_ / "bundle" / "data.win").c_str(), "orvandel");
    }
    void TearDown() override
    {
        Shell_ResetState();
        Window_Shutdown();
        DS_ClearAll();
        GC_FullCollect();
        Async_DropAll();
        World_ResetState();
        // DrawnWithAppSurface writes to this global as well as to the world state, so resetting
        // the world alone would leave a surface size behind for the next test.
        GR_AppSurface = GRAppSurface{};
        Code_Function_Clear();
        Files_Reset();
        // A variable that was not set before is removed again; setting it to an empty text would
        // not be the same.
        if (hadHome_) setenv("XDG_DATA_HOME", oldHome_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot break the
        // teardown.
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path root_;
    bool hadHome_ = false;
    std::string oldHome_;
};

// The names are a sample in table order; rows between them are not looked at. Indexes start at 0,
// so the sum of 518 rows puts the last one before the internal routines at 517.
TEST_F(PlatformBuiltinsTest, EveryRowInItsOrderWithItsStub)
{
    const char* const order[] = {
        "Qozo_AddVirtualKey",
        "virtual_key_hide",
        "push_local_notification",
        "achievement_show_challenge_notifications",
        "cloud_file_save",
        "cloud_synchronise",
        "Qozo_OpenURL",
        "url_get_domain",
        "clickable_add",
        "clickable_set_style",
        "Qozo_GetTimer",
        "Qozo_GetPlatform",
        "Qozo_GetDevice",
        "os_get_region",
        "os_request_permission",
        "os_check_permission",
        "code_is_compiled",
        "display_get_dpi_x",
        "display_set_gui_maximize",
        "achievement_login_status",
        "Qozo_MouseCheckButton",
        "device_is_keypad_open",
        "os_is_paused",
        "window_has_focus",
        "base64_encode",
        "sha1_file",
        "os_is_network_connected",
        "os_set_orientation_lock",
        "analytics_event",
        "analytics_event_ext",
        "winphone_tile_title",
        "winphone_tile_small_background_image",
        "mvl_release_mode",
        "application_surface_is_enabled",
        "extension_stubfunc_real",
        "extension_stubfunc_string",
        "ps4_share_screenshot_enable",
        "zmc_resume_movie_recording",
        "zmc_rewarded_ad",
        "zmc_record_input_playback",
        "zmc_input_playback",
        "ps5_share_features_enable",
        "psn_post_uds_event",
        "video_open",
        "video_get_volume",
        "switch_get_operation_mode",
        "switch_mask_profanity",
        "@@NewMVLObject@@",
        "win8_livetile_tile_notification",
        "win8_livetile_notification_end",
        "uwp_livetile_tile_clear",
        "uwp_device_touchscreen_available",
    };
    int32_t previous = -1;
    for (const char* name : order) {
        const int32_t row = Row(name);
        // Starting from -1 with a strict comparison also catches a missing name, for which Row
        // gives -1.
        EXPECT_GT(row, previous) << name;
        previous = row;
    }
    // 8 + 25 + 3 + 7 + 7 + 1 + 1 + 8 + 2 + 1 + 7 + 1 + 24 + 2 + 8 + 4 + 2 + 17 + 5 + 1 + 1 + 365 + 1 + 3
    // + 14 rows before the internal routines.
    EXPECT_EQ(Row("switch_mask_profanity"),
              8 + 25 + 3 + 7 + 7 + 1 + 1 + 8 + 2 + 1 + 7 + 1 + 24 + 2 + 8 + 4 + 2 + 17 + 5 + 1 + 1 + 365 + 1 + 3 + 14 - 1);
    // psn_account_id_for_pad has two rows; lookups find the first.
    int32_t count = 0;
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const char* name = nullptr;
        Code_Function_GetRow(i, &name, nullptr, nullptr);
        if (std::string(name) == "psn_account_id_for_pad") ++count;
    }
    EXPECT_EQ(count, 2);
    int32_t args = 0;
    // Columns that are not wanted are passed as null; the last one is the number of arguments the
    // row declares.
    Code_Function_GetRow(Row("switch_controller_support_set_all"), nullptr, nullptr, &args);
    EXPECT_EQ(args, 8);
}

TEST_F(PlatformBuiltinsTest, StubsIgnoreTheirArgumentsAndAnswerFixedValues)
{
    EXPECT_EQ(Real(Test_Call("xboxone_get_user", {Value::Real(3)})), -1);
    // A text where a number is expected gives the same answer and no type error.
    EXPECT_EQ(Real(Test_Call("xboxone_get_user", {Value::Str("x")})), -1);
    EXPECT_EQ(Real(Test_Call("achievement_post", {Value::Str("a"), Value::Real(1)})), 0);
    EXPECT_EQ(Real(Test_Call("Qozo_GetPlatform", {})), 0);
    EXPECT_EQ(Real(Test_Call("Qozo_GetDevice", {})), -1);
    EXPECT_EQ(Real(Test_Call("code_is_compiled", {})), 1);
    EXPECT_EQ(Text(Test_Call("extension_stubfunc_string", {})), "");
    // Starts here so that the text compared below comes from the three Windows calls alone: two
    // from the win8 row and one from the uwp row.
    ConsoleCapture errors(ErrorConsole);
    EXPECT_EQ(Real(Test_Call("win8_share_text", {Value::Str("a"), Value::Str("b"), Value::Str("c")})), 0);
    EXPECT_EQ(Real(Test_Call("win8_share_text", {})), 0);
    EXPECT_EQ(Real(Test_Call("uwp_appbar_enable", {Value::Real(1)})), 0);
    EXPECT_EQ(errors.text(),
              "Windows8 functionality not supported\nWindows8 functionality not supported\nWindows UWP functionality not supported\n");
}

TEST_F(PlatformBuiltinsTest, OsQueries)
{
    EXPECT_EQ(Text(Test_Call("os_get_config", {})), "Default");
    EXPECT_EQ(Text(Test_Call("os_get_language", {})), System_GetLanguage());
    EXPECT_EQ(Text(Test_Call("os_get_region", {})), System_GetRegion());
    // Read before the built-in runs, so the value the script gets can be equal or later but not
    // earlier.
    const double before = static_cast<double>(Timer_GetTime());
    EXPECT_GE(Real(Test_Call("get_timer", {})), before);

    // The result is the id of a ds_map, which stays in the global table until TearDown clears it.
    const int32_t map = static_cast<int32_t>(Real(Test_Call("os_get_info", {})));
    CDS_Map* info = g_DS.maps.Find(map);
    ASSERT_NE(info, nullptr);
    // The key is kept in a variable because Find takes a pointer into it.
    Value key = Value::Str("udid");
    const DsMapNode* udid = info->Find(key.p());
    ASSERT_NE(udid, nullptr);
    EXPECT_EQ(std::string(RValue_GetCString(&udid->value)), System_GetMachineId());
    Value is64 = Value::Str("is64bit");
    ASSERT_NE(info->Find(is64.p()), nullptr);
    EXPECT_EQ(info->Find(is64.p())->value.real, 1);

    ErrorScope scope(false);
    // An unsupported argument is reported, yet the call still answers with the boolean false.
    // Without an argument, as further below, the result is a boolean too.
    const Value connected = Test_Call("os_is_network_connected", {Value::Real(4)});
    EXPECT_EQ(RValue_GetKind(connected.p()), KIND_BOOL);
    EXPECT_EQ(connected.v.real, 0);
    EXPECT_NE(scope.Take().find("os_is_network_connected called with unsupported attempt_connection parameter (4)"), std::string::npos);
    EXPECT_EQ(RValue_GetKind(Test_Call("os_is_network_connected", {}).p()), KIND_BOOL);
    EXPECT_TRUE(scope.shown().empty());
}

TEST_F(PlatformBuiltinsTest, PauseLastsOneFrameWhateverTheRequests)
{
    ConsoleCapture errors(ErrorConsole);
    Pause_Request();
    // The second request falls into the same frame and must add neither another message nor
    // another paused frame.
    Pause_Request();
    // This update turns the pending requests into the paused state, and the next one ends it.
    Pause_UpdateFrame();
    EXPECT_EQ(Real(Test_Call("os_is_paused", {})), 1);
    Pause_UpdateFrame();
    EXPECT_EQ(Real(Test_Call("os_is_paused", {})), 0);
    // One more update without a request; the two expected lines show that it prints nothing.
    Pause_UpdateFrame();
    EXPECT_EQ(errors.text(), "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(PlatformBuiltinsTest, Hashes)
{
    struct Case {
        const char* name;
        Value arg;
        const char* want;
    };
    // For the decoding rows: "YQBi" stands for the bytes 'a', 0, 'b' and so ends after "a", and in
    // "aGk*aGk=" the star ends the text after "hi", although valid characters follow it.
    const Case cases[] = {
        {"md5_string_utf8", Value::Str(""), "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1_string_utf8", Value::Str(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"md5_string_utf8", Value::Str("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", Value::Str("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // Numbers hash as their text.
        {"md5_string_utf8", Value::Real(12), "c20ad4d76fe97759aa27a0c99bff6710"},
        {"base64_encode", Value::Str("hello!?"), "aGVsbG8hPw=="},
        {"base64_decode", Value::Str("aGVsbG8hPw=="), "hello!?"},
        // Decoding stops at the first zero byte and at the first character outside the alphabet.
        {"base64_decode", Value::Str("YQBi"), "a"},
        {"base64_decode", Value::Str("aGk*aGk="), "hi"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Test_Call(c.name, {c.arg})), c.want) << c.name;
    // Two bytes per letter, the second 0.
    const uint8_t units[] = {'a', 0, 'b', 0};
    uint8_t md5[16], sha1[20];
    // The expected digests come from the same hash functions, so these checks cover the widening
    // of the text; the hashes themselves are checked against known values above.
    MD5_Digest(units, sizeof units, md5);
    SHA1_Digest(units, sizeof units, sha1);
    EXPECT_EQ(Text(Test_Call("md5_string_unicode", {Value::Str("ab")})), Digest_ToHex(md5, 16));
    EXPECT_EQ(Text(Test_Call("sha1_string_unicode", {Value::Str("ab")})), Digest_ToHex(sha1, 20));
    // A missing file gives an empty text, not the digest of empty data.
    EXPECT_EQ(Text(Test_Call("md5_file", {Value::Str("no-such-file.txt")})), "");
    EXPECT_EQ(Text(Test_Call("sha1_file", {Value::Str("no-such-file.txt")})), "");
}

TEST_F(PlatformBuiltinsTest, UnicodeFormSplitsCodePointsPastSixteenBits)
{
    // U+1F600 gives the unit 0xF600 and then 0x0001.
    const unsigned char bytes[] = {0x00, 0xF6, 0x01, 0x00};
    uint8_t digest[16];
    MD5_Digest(bytes, sizeof bytes, digest);
    EXPECT_EQ(Text(Test_Call("md5_string_unicode", {Value::Str("\xF0\x9F\x98\x80")})), Digest_ToHex(digest, 16));
}

// A program standing in for xdg-open: writes its arguments, one a line, to a file.
class FakeOpener {
public:
    FakeOpener()
    {
        // The process id keeps test programs that run at the same time out of each other's log.
        dir_ = std::filesystem::temp_directory_path() / ("orv_opener_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        script_ = (dir_ / "opener").string();
        // The quoted "$@" keeps an argument with spaces on one line, so the number of lines equals
        // the number of arguments. The stream is a temporary, which means the script is written
        // out and closed before it can be run.
        std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << Log() << "\"; done\n";
        chmod(script_.c_str(), 0755);
        System_SetUrlOpener(script_.c_str());
    }
    ~FakeOpener()
    {
        // The opener is reset before its directory goes, so no later call is pointed at a deleted
        // script.
        System_SetUrlOpener(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::string Log() const { return (dir_ / "log").string(); }
    // Waits for the opener to have written `lines` lines.
    std::string Wait(size_t lines) const
    {
        std::string text;
        // The opener is a separate process, so the log is read again every 10 milliseconds, for
        // about 10 seconds at most. After that the text found so far is returned and the caller's
        // comparison fails with it. A log that does not exist yet reads as empty, and asking for 0
        // lines returns after the first read.
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(Log());
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

private:
    std::filesystem::path dir_;
    std::string script_;
};

TEST_F(PlatformBuiltinsTest, UrlsOpenWithTheOpenerAsOneArgument)
{
    FakeOpener opener;
    ErrorScope scope(false);
    // The double slash in the path becomes one, while the space, the semicolon and the $(x) must
    // arrive unchanged and on a single line, which shows that no shell splits or expands the
    // address.
    EXPECT_EQ(Real(Test_Call("url_open", {Value::Str("https://example.com//a b;$(x)")})), 0);
    // The target and options are not handed on: the two calls together log two lines.
    EXPECT_EQ(Real(Test_Call("url_open_full", {Value::Str("mailto:a@b.c"), Value::Str("_blank"), Value::Str("x")})), 0);
    // Each opener runs as its own process, so the two may finish in either order.
    const std::string log = opener.Wait(2);
    EXPECT_NE(log.find("https://example.com/a b;$(x)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("mailto:a@b.c\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_TRUE(scope.shown().empty());
}

TEST_F(PlatformBuiltinsTest, UrlsRefused)
{
    FakeOpener opener;
    // Schemes in mixed or upper case are refused as well, and so is one that starts with a dash,
    // which a program could read as an option. The drive letter in "C:" does not count as a
    // protocol, so that path gets the message about a missing one.
    const std::vector<ReportCase> cases = {
        {"url_open", {Value::Str("JavaScript:alert(1)")}, "Requested URI protocol is not supported."},
        {"url_open", {Value::Str("FILE:///etc/passwd")}, "Requested URI protocol is not supported."},
        {"url_open", {Value::Str("-x:y")}, "Requested URI protocol is not supported."},
        {"url_open",
         {Value::Str("C:\\nothing\\here.txt")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {"url_open",
         {Value::Str("../../etc/passwd")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {"url_open", {Value::Real(3)}, "Illegal argument type"},
        {"cloud_string_save", {Value::Str("a")}, "Illegal argument count"},
        {"cloud_string_save", {Value::Real(1), Value::Real(2)}, "Illegal argument type"},
        {"analytics_event_ext",
         {Value::Str("e"), Value::Str("k"), Value::Real(1), Value::Real(2), Value::Str("v")},
         "malformed analytics parameter must be string, number pair"},
    };
    // url_open answers 0 for a refused address just as it does for an opened one, so a script
    // learns of the refusal from the error and not from the result.
    Test_ExpectReports(cases, [](const ReportCase& c, const Value& result) {
        if (std::string(c.name) == "url_open") {
            EXPECT_EQ(RValue_ToReal(result.p()), 0) << c.message;
        }
    });
    EXPECT_EQ(opener.Wait(0), "");
}

// Files of the save area: load_csv, the file digests and url_open of a file name.
TEST_F(PlatformBuiltinsTest, FilesOfTheSaveArea)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("orv_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "orvandel");
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may change what the pointer refers to. The value is the
    // fixture's own directory; it is put back at the end, and TearDown then restores the one from
    // before the test.
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string bytes = "name,score\r\n\"a, b\",3\r\n";
    // Binary mode keeps the line ends as written, so the digests of `bytes` further down match
    // those of the file.
    std::ofstream((home / "orvandel" / "table.csv").string(), std::ios::binary) << bytes;
    LoadSave_SetGame((home / "data.win").c_str(), "orvandel");
    File_RegisterBuiltins();

    const int32_t grid = static_cast<int32_t>(Real(Test_Call("load_csv", {Value::Str("table.csv")})));
    ASSERT_NE(g_DS.grids.Find(grid), nullptr);
    // Cell takes the column and then the row. Row 0 holds the headings, and the quoted comma stays
    // inside its field instead of starting a new one.
    EXPECT_STREQ(RValue_GetCString(g_DS.grids.Find(grid)->Cell(0, 1)), "a, b");
    EXPECT_EQ(Real(Test_Call("load_csv", {Value::Str("missing.csv")})), -1);
    // An argument that is not a text is reported, and the result is -1 as for a missing file.
    Test_ExpectReports({{"load_csv", {Value::Real(3)}, "load_csv - parameter should be a filename"}},
                       [](const ReportCase&, const Value& result) { EXPECT_EQ(result.v.real, -1); });

    uint8_t md5[16];
    MD5_Digest(bytes.data(), bytes.size(), md5);
    EXPECT_EQ(Text(Test_Call("md5_file", {Value::Str("table.csv")})), Digest_ToHex(md5, 16));
    uint8_t sha1[20];
    SHA1_Digest(bytes.data(), bytes.size(), sha1);
    EXPECT_EQ(Text(Test_Call("sha1_file", {Value::Str("table.csv")})), Digest_ToHex(sha1, 20));

    FakeOpener opener;
    EXPECT_EQ(Real(Test_Call("url_open", {Value::Str("table.csv")})), 0);
    // A bare name that exists in the save area goes to the opener as a file address with its full
    // path.
    EXPECT_EQ(opener.Wait(1), "file://" + (home / "orvandel" / "table.csv").string() + "\n");

    if (previous) setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    Files_Reset();
    std::filesystem::remove_all(home);
}

TEST(UrlNormalise, SlashesAsTheBrowserGetsThem)
{
    // The doubled backslash in the source is a single one in the text, and it turns into a slash.
    // The two slashes after the protocol's colon stay, while the pair in the path becomes one.
    EXPECT_EQ(Url_Normalise("http://a.b//c\\d"), "http://a.b/c/d");
    EXPECT_EQ(Url_Normalise("//server/x"), "/server/x");
    // Of three slashes after the colon, two are left.
    EXPECT_EQ(Url_Normalise("a:///b"), "a://b");
}

TEST_F(PlatformBuiltinsTest, CloudAnswersTheNextRequestIdWithoutTakingIt)
{
    *AsyncRequest_IdCounter() = 7;
    EXPECT_EQ(Real(Test_Call("cloud_synchronise", {})), 7);
    // The same number again: a second call would give 8 if the first had advanced the counter.
    EXPECT_EQ(Real(Test_Call("cloud_synchronise", {})), 7);
    EXPECT_EQ(Real(Test_Call("cloud_string_save", {Value::Str("data"), Value::Str("desc")})), 7);
    ConsoleCapture errors(ErrorConsole);
    // A file that cannot be opened gives 0 and an error line in place of a request id.
    EXPECT_EQ(Real(Test_Call("cloud_file_save", {Value::Str("missing.sav"), Value::Str("d")})), 0);
    EXPECT_EQ(errors.text(), "ERROR!!! :: Failed to open file: missing.sav\n");
    EXPECT_EQ(Text(Test_Call("url_get_domain", {})), "localhost");
}

// What the last draw stage left: an application surface of that size in use.
void DrawnWithAppSurface(int32_t width, int32_t height)
{
    // The size is held both here and in GR_AppSurface; the two are set together so that built-ins
    // reading either one see the same surface.
    AppSurfaceState& a = g_World.draw.appSurface;
    a.id = 1;
    a.inUse = true;
    a.width = width;
    a.height = height;
    GR_AppSurface.width = width;
    GR_AppSurface.height = height;
}

TEST_F(PlatformBuiltinsTest, GuiSize)
{
    // Following the window without an application surface.
    EXPECT_EQ(Real(Test_Call("display_get_gui_width", {})), 800);
    EXPECT_EQ(Real(Test_Call("display_set_gui_size", {Value::Real(320), Value::Real(240)})), 0);
    EXPECT_EQ(Real(Test_Call("display_get_gui_width", {})), 320);
    EXPECT_EQ(Real(Test_Call("display_get_gui_height", {})), 240);

    // Following an application surface of 1280 x 720.
    DrawnWithAppSurface(1280, 720);
    // With -1 for both, the fixed size of 320 by 240 is dropped and the GUI takes its size from
    // the application surface again.
    Test_Call("display_set_gui_size", {Value::Real(-1), Value::Real(-1)});
    EXPECT_EQ(Real(Test_Call("display_get_gui_width", {})), 1280);
    EXPECT_EQ(Real(Test_Call("display_get_gui_height", {})), 720);

    // A reference, so the checks after each call see the state that call left.
    const DrawStageState& d = g_World.draw;
    // With -1 for both scales, each is stored as 1. Without offset arguments, 2147483648 is stored
    // instead of 0.
    Test_Call("display_set_gui_maximise", {Value::Real(-1), Value::Real(-1)});
    EXPECT_TRUE(d.guiMaximise);
    EXPECT_EQ(d.guiMaxScaleX, 1);
    EXPECT_EQ(d.guiMaxScaleY, 1);
    EXPECT_EQ(d.guiOffsetX, 2147483648.0);
    // A -1 on one axis alone is kept as a scale, so the height below becomes 600 / -1 = -600. The
    // width is 800 / 2 = 400, with the surface's 1280 playing no part.
    Test_Call("display_set_gui_maximize", {Value::Real(2), Value::Real(-1)});
    EXPECT_EQ(d.guiMaxScaleX, 2);
    EXPECT_EQ(d.guiMaxScaleY, -1);
    EXPECT_EQ(Real(Test_Call("display_get_gui_width", {})), 400);  // the window's width over the scale
    EXPECT_EQ(Real(Test_Call("display_get_gui_height", {})), -600);
    Test_Call("display_set_gui_maximise", {Value::Real(1), Value::Real(1), Value::Real(5), Value::Real(6)});
    EXPECT_EQ(d.guiOffsetX, 5);
    EXPECT_EQ(d.guiOffsetY, 6);
    // A fixed size after a maximised one: the scale no longer divides it.
    Test_Call("display_set_gui_maximise", {Value::Real(4), Value::Real(4)});
    Test_Call("display_set_gui_size", {Value::Real(320), Value::Real(240)});
    // If the scale of 4 still applied, this would be 80.
    EXPECT_EQ(Real(Test_Call("display_get_gui_width", {})), 320);
    EXPECT_EQ(Real(Test_Call("display_get_dpi_x", {})), 96);
}

TEST_F(PlatformBuiltinsTest, ApplicationSurfacePositionAndMouseInGuiUnits)
{
    Value pos = Test_Call("application_get_position", {});
    EXPECT_EQ(Test_Text(pos), "[ 0,0,800,600 ]");
    DrawnWithAppSurface(400, 400);
    // The array holds left, top, right and bottom. The square surface is scaled by the smaller of
    // 800 / 400 and 600 / 400, which is 1.5, to 600 by 600, and the 200 pixels left over are split
    // into 100 on each side.
    EXPECT_EQ(Test_Text(Test_Call("application_get_position", {})), "[ 100,0,700,600 ]");
    Test_Call("application_surface_enable", {Value::Real(0)});
    EXPECT_EQ(Real(Test_Call("application_surface_is_enabled", {})), 0);
    EXPECT_EQ(g_World.draw.appSurface.wantedWidth, 400);
    EXPECT_EQ(Test_Text(Test_Call("application_get_position", {})), "[ 0,0,800,600 ]");
    // 0.4 counts as off, so the argument is not simply tested for being non-zero.
    Test_Call("application_surface_draw_enable", {Value::Real(0.4)});
    EXPECT_FALSE(g_World.draw.appSurface.drawEnabled);

    // The GUI of 200 x 150 over the whole 800 x 600 window: a quarter.
    DisplayFixture display(GRDeviceBackend::kNull, 800, 600);
    ASSERT_TRUE(display.Ok());
    Test_Call("display_set_gui_size", {Value::Real(200), Value::Real(150)});
    IO_SetRawMouse(3, 400, 300);
    // 400 / 4 = 100 across and 300 / 4 = 75 down.
    EXPECT_EQ(Real(Test_Call("device_mouse_x_to_gui", {Value::Real(3)})), 100);
    EXPECT_EQ(Real(Test_Call("device_mouse_y_to_gui", {Value::Real(3)})), 75);
    // A device number out of range leaves the result undefined instead of giving 0.
    EXPECT_EQ(RValue_GetKind(Test_Call("device_mouse_x_to_gui", {Value::Real(10)}).p()), KIND_UNDEFINED);
    // Maximised with an offset: the GUI origin moves by it.
    Test_Call("display_set_gui_maximise", {Value::Real(1), Value::Real(1), Value::Real(10), Value::Real(20)});
    // At scale 1 the offset is subtracted: 400 - 10 = 390 and 300 - 20 = 280.
    EXPECT_EQ(Real(Test_Call("device_mouse_x_to_gui", {Value::Real(3)})), 390);
    EXPECT_EQ(Real(Test_Call("device_mouse_y_to_gui", {Value::Real(3)})), 280);
}

TEST_F(PlatformBuiltinsTest, VirtualKeysAndDevices)
{
    const double handle =
        Real(Test_Call("virtual_key_add", {Value::Real(10), Value::Real(20), Value::Real(30), Value::Real(40), Value::Real(65)}));
    EXPECT_EQ(handle, 1);
    // Handles are one more than the slot index, so handle 1 is slot 0. The pointer is used again
    // below after the key is deleted and the slot refilled.
    const VirtualKey* key = VirtualKey_Get(0);
    EXPECT_EQ(key->flags, VIRTUAL_KEY_IN_USE);  // hidden until shown
    // The slot stores edges, not sizes: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->key, 65);
    Test_Call("Qozo_ShowVirtualKey", {Value::Real(handle)});
    EXPECT_EQ(key->flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE);
    Test_Call("virtual_key_hide", {Value::Real(handle)});
    EXPECT_EQ(key->flags, VIRTUAL_KEY_IN_USE);
    Test_Call("virtual_key_delete", {Value::Real(handle)});
    EXPECT_EQ(key->flags, 0);
    // Edges past the int32 range end at its limits.
    Test_Call("virtual_key_add", {Value::Real(INT32_MAX - 5), Value::Real(INT32_MIN), Value::Real(100), Value::Real(-10), Value::Real(65)});
    // Plain int32 addition of 100 would overflow here, and so would adding -10 to the smallest
    // value for the bottom edge. The new key has to land in the freed slot 0 for `key` to show it.
    EXPECT_EQ(key->right, INT32_MAX);
    EXPECT_EQ(key->bottom, INT32_MIN);
    // Subtracting 1 from this handle to get a slot would overflow, so it must be rejected before
    // that.
    Test_ExpectReports({{"virtual_key_hide", {Value::Real(INT32_MIN)}, "Illegal virtual key handle"}});
    // Frees slot 0, so the loop below fills the table exactly and the add after it finds no room
    // and gives -1.
    Test_Call("virtual_key_delete", {Value::Real(handle)});
    for (int i = 0; i < kVirtualKeySlots; ++i)
        Test_Call("virtual_key_add", {Value::Real(0), Value::Real(0), Value::Real(1), Value::Real(1), Value::Real(1)});
    EXPECT_EQ(Real(Test_Call("virtual_key_add", {Value::Real(0), Value::Real(0), Value::Real(1), Value::Real(1), Value::Real(1)})), -1);
    // Both handles lie just outside the valid range of 1 to kVirtualKeySlots.
    Test_ExpectReports({{"virtual_key_show", {Value::Real(0)}, "Illegal virtual key handle"},
                        {"virtual_key_delete", {Value::Real(kVirtualKeySlots + 1)}, "Illegal virtual key handle"}});

    IO_SetRawMouse(10, 7, 8);
    EXPECT_EQ(Real(Test_Call("device_mouse_raw_x", {Value::Real(10)})), 7);
    EXPECT_EQ(Real(Test_Call("Qozo_MouseYRaw", {Value::Real(10)})), 8);
    // Device 10 is the last with a raw position; 11 answers 0.
    EXPECT_EQ(Real(Test_Call("device_mouse_raw_x", {Value::Real(11)})), 0);
    EXPECT_EQ(Real(Test_Call("device_mouse_x", {Value::Real(10)})), 0);  // room positions for 0 .. 9 only
    IO_SetRawMouse(2, 5, 6);
    EXPECT_EQ(Real(Test_Call("device_mouse_x", {Value::Real(2)})), 5);  // no room: the window position
    EXPECT_EQ(Real(Test_Call("device_get_tilt_x", {})), 0);
    EXPECT_EQ(Real(Test_Call("device_is_keypad_open", {})), 0);

    // The recorder's three built-ins: record, save into the save area, load and play.
    ConsoleCapture debug(DebugConsole);
    Test_Call("zmc_record_input_playback", {Value::Real(1)});
    EXPECT_TRUE(IO_IsRecording());
    // Recording is already on, so this call changes nothing and prints the first of the two lines
    // expected below.
    Test_Call("zmc_record_input_playback", {Value::Real(1)});
    // One update while recording stores one frame, which is the count reported on loading.
    IO_Update();
    // Saving also ends the recording, so playback can start afterwards.
    Test_Call("zmc_save_input_playback", {Value::Str("run.rec")});
    EXPECT_FALSE(IO_IsRecording());
    EXPECT_TRUE(std::filesystem::exists(root_ / "home" / "orvandel" / "run.rec"));
    Test_Call("zmc_input_playback", {Value::Str("run.rec")});
    EXPECT_TRUE(IO_IsPlayingBack());
    EXPECT_EQ(debug.text(), "Input already recording, can't record\nFound input playback of 1 frames \n");
    // Ends the playback, which would otherwise go on feeding input to later code.
    IO_ResetState();
    Buffer_FreeAll();
}

TEST_F(PlatformBuiltinsTest, VideoThatCannotOpen)
{
    ConsoleCapture errors(ErrorConsole);
    EXPECT_EQ(Real(Test_Call("video_open", {Value::Str("intro.mp4")})), 0);
    // The failed open also frees the player, which prints this line.
    EXPECT_EQ(errors.text(), "Video player being freed\n");
    EXPECT_EQ(Real(Test_Call("video_get_status", {})), 0);
    // Drawing without a video still returns three elements, all -1, so a script can index the
    // result as usual.
    EXPECT_EQ(Test_Text(Test_Call("video_draw", {})), "[ -1,-1,-1 ]");
    EXPECT_EQ(Real(Test_Call("video_get_duration", {})), 0);
    EXPECT_EQ(Real(Test_Call("video_get_position", {})), 0);
    EXPECT_EQ(Real(Test_Call("video_get_volume", {})), 1);
    EXPECT_EQ(Real(Test_Call("video_is_looping", {})), 0);
    EXPECT_EQ(Real(Test_Call("video_close", {})), 0);
    // Updating after a failed open must not queue an async event for a start or an end.
    Video_Update();
    EXPECT_EQ(Async_PendingCount(), 0);  // nothing started, nothing ended
}

}  // namespace platform_builtins_test
