// Machine queries, the null window's geometry, the video colour conversion and the diagnosis of
// shared libraries that will not load.
#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dynlib/dynlib.h"
#include "platform/system/system.h"
#include "platform/video/video.h"
#include "platform/window/window.h"
#include "support/console_capture.h"

namespace system_test {

// Compares what the platform helpers answer with fixed expectations, mostly through tables of
// cases run in a loop. Several tests change state that belongs to the whole process, such as the
// search path, the URL opener and the window, and set it back or shut it down before they end.
// Files needed as input are written to temporary directories named after the process id, so that
// test programs running side by side do not meet.
TEST(System, LocaleNames)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    };
    // The language ends at the underscore and the region at the dot or the at sign. Names that
    // state no language (C, POSIX, the empty one) count as English without a region.
    const Case cases[] = {
        {"de_AT.UTF-8", "de", "AT"},
        {"en_US", "en", "US"},
        {"pt_BR.UTF-8@euro", "pt", "BR"},
        {"fr", "fr", ""},
        {"C", "en", ""},
        {"POSIX", "en", ""},
        {"", "en", ""},
        {"C.UTF-8", "en", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System_LanguageOf(c.locale), c.language) << c.locale;
        EXPECT_EQ(System_RegionOf(c.locale), c.region) << c.locale;
    }
    // The language part has 25 letters here and is cut to 15.
    EXPECT_EQ(System_LanguageOf("averyveryverylonglanguage_XX").size(), 15u);
}

TEST(System, MachineFacts)
{
    EXPECT_GT(System_GetOsVersion(), 65536.0);  // a kernel of major version 1 or later
    EXPECT_FALSE(System_GetOsName().empty());
    EXPECT_FALSE(System_GetMachineId().empty());
    (void)System_IsNetworkConnected();  // answers either way without failing
}

// Every way an address fails to open names the address on the error console: an opener that
// cannot be started (1, and the remedy when it is the desktop's own), and one that ends with a
// failure status (found when the openers are reaped); one that succeeds says nothing.
TEST(System, AnAddressThatCannotBeOpenedIsNamed)
{
    const std::string dir = ::testing::TempDir() + "orv_openers_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string noBrowser = dir + "/no_browser";
    // This script starts properly and then fails, so opening reports 0 and the failure shows only
    // in its exit status.
    std::ofstream(noBrowser) << "#!/bin/sh\nexit 3\n";
    // Without the execute permission the script could not be started, and the case would test the
    // same failure as the missing opener.
    std::filesystem::permissions(noBrowser, std::filesystem::perms::owner_all);
    const char* url = "https://example.com/page";
    struct Case {
        const char* name;
        std::string opener;
        double result;
        const char* said;  // "" nothing
    } cases[] = {
        {"a missing opener", "/nonexistent/opener", 1.0,
         "OpenURL: could not open https://example.com/page: /nonexistent/opener could not be started (error 2: No such file or directory).\n"},
        {"an opener that opens nothing", noBrowser, 0.0,
         "could not open https://example.com/page (exit status 3: no program that opens it was found (is a web browser installed?)).\n"},
        {"an opener that opens it", "true", 0.0, ""},
        {"no xdg-open on the path", "", 1.0, "xdg-open could not be started (error 2: No such file or directory); it comes with the package xdg-utils.\n"},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Made anew for each case, so that one case's messages do not count for the next.
        ConsoleCapture errors(ErrorConsole);
        System_SetUrlOpener(k.opener.c_str());
        // An empty opener means xdg-open. The path is narrowed to a directory holding only the
        // script, so xdg-open is not found even on a machine that has it.
        if (k.opener.empty()) setenv("PATH", dir.c_str(), 1);
        EXPECT_EQ(System_OpenUrl(url), k.result);
        // Put back at once, before any check that could leave the path narrowed for later tests.
        setenv("PATH", path.c_str(), 1);
        // Has to come before the text is read: a started opener's failure is written while it is
        // being reaped.
        EXPECT_EQ(System_ReapUrlOpeners(true), 0);
        if (*k.said) EXPECT_NE(errors.text().find(k.said), std::string::npos) << errors.text();
        else EXPECT_EQ(errors.text(), "");
    }
    EXPECT_EQ(System_OpenUrl(nullptr), 1.0);
    EXPECT_EQ(System_ReapUrlOpeners(), 0) << "nothing left to reap";
    System_SetUrlOpener(nullptr);
    std::filesystem::remove_all(dir);
}

TEST(NullWindowGeometry, PositionSizeBorderAndDisplay)
{
    ASSERT_EQ(Window_Init(WindowBackendKind::kNull), WindowBackendKind::kNull);
    WindowCreateParams params;
    params.width = 320;
    params.height = 200;
    ASSERT_TRUE(Window_Create(params));
    // The null back end has no real display and gives the created window's size as the display's.
    EXPECT_EQ(Window_GetDisplaySize().width, 320);
    Window_SetClientSize(640, 480);
    EXPECT_EQ(Window_GetClientSize().width, 640);
    // One bad dimension drops the whole call: the height stays 480 and does not become 10.
    Window_SetClientSize(0, 10);  // ignored
    EXPECT_EQ(Window_GetClientSize().height, 480);
    Window_SetPosition(11, 12);
    EXPECT_EQ(Window_GetPosition().x, 11);
    EXPECT_EQ(Window_GetPosition().y, 12);
    EXPECT_TRUE(Window_IsBordered());
    Window_SetBordered(false);
    EXPECT_FALSE(Window_IsBordered());
    EXPECT_EQ(Window_GetDisplayDpi().x, 96.0f);
    Window_WarpMouse(5, 6);
    EXPECT_EQ(Window_GetMouseX(), 5);
    Window_Shutdown();
    // Shutting down forgets the geometry, so nothing of it reaches a later window.
    EXPECT_EQ(Window_GetClientSize().width, 0);
}

TEST(Video, NullBackEndOpensNothing)
{
    auto player = VideoBackend_CreateNull();
    EXPECT_FALSE(player->Open("any.mp4"));
    std::vector<uint32_t> frame;
    EXPECT_FALSE(player->LatestFrame(&frame));
}

TEST(Video, Yuy2ToColour)
{
    // Four bytes describe two pixels: first brightness, shared U, second brightness, shared V.
    // Brightness runs from 16 (black) to 235 (white), and 128 in U and V means no colour. The
    // results hold alpha in the top byte, then red, green and blue, so pure red is 0xFFFF0000.
    struct Case {
        uint8_t group[4];
        uint32_t first, second;
    };
    const Case cases[] = {
        {{16, 128, 235, 128}, 0xFF000000u, 0xFFFFFFFFu},  // black and white
        {{81, 90, 81, 240}, 0xFFFF0000u, 0xFFFF0000u},    // red: V high
        {{41, 240, 41, 110}, 0xFF0000FFu, 0xFF0000FFu},   // blue: U high
    };
    for (const Case& c : cases) {
        uint32_t out[2];
        Video_Yuy2ToRgba(c.group, out);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
    }
}

// Gives each test a directory of its own for made-up library files, which are only inspected and
// never loaded, so a few header bytes are enough.
class DynLibInspect : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("orv_dynlib_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const char* name, const std::string& bytes)
    {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // An ELF header of the given class and machine, padded to 128 bytes.
    static std::string Elf(uint8_t elfClass, uint16_t machine)
    {
        // The padding gets the file past the size check, so that the machine type is what gets
        // judged.
        std::string b(128, '\0');
        b[0] = 0x7F;
        b[1] = 'E';
        b[2] = 'L';
        b[3] = 'F';
        b[EI_CLASS] = static_cast<char>(elfClass);
        // The machine type is a 16-bit field at offset 18, written low byte first: AArch64, 183,
        // gives 0xB7 and then 0.
        b[18] = static_cast<char>(machine & 0xFF);
        b[19] = static_cast<char>(machine >> 8);
        return b;
    }
    std::filesystem::path dir_;
};

// The faults come in the order of a widening look at the file: whether it is there, its size, its
// signature, then its machine type. Each made-up file is sound up to the one fault it shows. The
// expected texts call the game 64-bit, so they hold for a 64-bit build.
TEST_F(DynLibInspect, PlainWordsForEachFault)
{
    const std::string own = std::to_string(DynLib_OwnMachine());
    EXPECT_EQ(DynLib_Inspect((dir_ / "none.so").c_str()), "File doesn't exist.");
    EXPECT_EQ(DynLib_Inspect(dir_.c_str()), "Path points to a directory, not a file.");
    EXPECT_EQ(DynLib_Inspect(Write("empty.so", "").c_str()), "The file is empty.");
    EXPECT_EQ(DynLib_Inspect(Write("small.so", "tiny").c_str()), "The file is too small to be a valid shared library.");
    // The reported signature is the file's first four bytes: M, Z and two x give 4d 5a 78 78.
    EXPECT_EQ(DynLib_Inspect(Write("win.dll", "MZ" + std::string(100, 'x')).c_str()),
              "The file is not a valid shared library (expected an ELF signature 0x7f454c46, got 0x4d5a7878). Looks like a Windows "
              "binary (DLL).");
    // The length is given because the text continues with zero bytes that a plain C string would
    // end at.
    EXPECT_EQ(DynLib_Inspect(Write("mac.dylib", std::string("\xCF\xFA\xED\xFE", 4) + std::string(100, '\0')).c_str()),
              "The file is not a valid shared library (expected an ELF signature 0x7f454c46, got 0xcffaedfe). Looks like a Mac binary "
              "(DyLib).");
    // Picks a machine the test is not running on, so the mismatch arises on x86-64 and on AArch64
    // alike.
    const int other = DynLib_OwnMachine() == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    EXPECT_EQ(DynLib_Inspect(Write("arm.so", Elf(ELFCLASS64, static_cast<uint16_t>(other))).c_str()),
              "Machine type mismatch - library is type " + std::to_string(other) + " (" + DynLib_MachineName(other) +
                  ", 64-bit), game is type " + own + " (" + DynLib_MachineName(DynLib_OwnMachine()) + ", 64-bit).");
    EXPECT_EQ(DynLib_Inspect(Write("x86.so", Elf(ELFCLASS32, EM_386)).c_str()),
              "Machine type mismatch - library is type 3 (x86/I386, 32-bit), game is type " + own + " (" +
                  DynLib_MachineName(DynLib_OwnMachine()) + ", 64-bit).");
    // The running program is an ELF file for this very machine, so there is no fault to tell and
    // the text is empty.
    EXPECT_EQ(DynLib_Inspect("/proc/self/exe"), "");
    std::string error;
    EXPECT_EQ(DynLib_Open((dir_ / "none.so").c_str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace system_test
