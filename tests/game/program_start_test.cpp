// The program started as a player starts it, as its own process: on data files that are not its
// game's (missing, empty, cut, foreign; another game whose code is bytecode) and on its own game,
// whose console says what a plain start says and nothing that reads as an error. Every start runs
// without a display and again with SDL's offscreen window, as machines without an X server have
// them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/samples.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"

extern char** environ;

namespace program_start_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Display { kNone, kOffscreenWindow };
const char* Name(Display d) { return d == Display::kNone ? "no display" : "offscreen window"; }

struct Outcome {
    int exitCode = -1;  // -1: ended by a signal
    bool timedOut = false;
    std::string out, err;
};

struct RunOptions {
    std::vector<std::string> env;   // NAME=value added to the program's environment
    const char* stopWhen = nullptr;  // once standard output holds this, SIGTERM after stopAfter
    std::chrono::milliseconds stopAfter{0};
    std::chrono::seconds timeout{180};
};

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("orv_program_start_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Runs the program with the arguments: standard input empty, no display named (SDL's offscreen
    // driver for the offscreen window), the save areas in the test's folder.
    Outcome Run(const std::vector<std::string>& args, Display display, const RunOptions& options = {})
    {
        // A sanitized build's exit code is the program's own: its leaks are the in-process tests' to find.
        std::vector<std::string> set{"XDG_DATA_HOME=" + (folder_ / "data").string(), "ASAN_OPTIONS=detect_leaks=0"};
        if (display == Display::kOffscreenWindow) set.push_back("SDL_VIDEODRIVER=offscreen");
        set.insert(set.end(), options.env.begin(), options.env.end());
        const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> env = set;
        for (char** e = environ; *e; ++e) {
            const std::string name = nameOf(*e);
            const bool replaced = std::any_of(set.begin(), set.end(), [&](const std::string& s) { return nameOf(s) == name; });
            if (!replaced && name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER") env.push_back(*e);
        }
        std::vector<std::string> argv{ORV_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp, envp;
        for (std::string& a : argv) argp.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argp.push_back(nullptr);
        envp.push_back(nullptr);

        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(input, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
        close(input);
        close(out[1]);
        close(err[1]);
        Outcome o;
        const Clock::time_point deadline = Clock::now() + options.timeout;
        Clock::time_point stopAt = Clock::time_point::max();
        bool stopped = false;
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* texts[2] = {&o.out, &o.err};
        for (int open = 2; open > 0;) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                o.timedOut = true;
                kill(pid, SIGKILL);
                break;
            }
            if (!stopped && options.stopWhen && stopAt == Clock::time_point::max() && o.out.find(options.stopWhen) != std::string::npos)
                stopAt = now + options.stopAfter;
            if (!stopped && now >= stopAt) {
                kill(pid, SIGTERM);
                stopped = true;
            }
            if (poll(fds, 2, 50) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[i]->append(buffer, size_t(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        for (pollfd& f : fds)
            if (f.fd >= 0) close(f.fd);
        int status = 0;
        waitpid(pid, &status, 0);
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return o;
    }

    fs::path folder_;
};

// ---- data files that are not the game's ----

// A data file that cannot be read ends the program with code 1 and says why on standard error,
// with or without a window to show it in.
TEST_F(ProgramStart, ADataFileThatCannotBeReadEndsWithItsReasonOnStandardError)
{
    const std::vector<uint8_t> game = gamedata::OneRoomGame();
    // A game with a chunk whose tag is no text.
    gamedata::Writer foreignChunk;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(foreignChunk, header);
    gamedata::WriteAssetList(foreignChunk, "ROOM", {"r_first"});
    foreignChunk.AddChunk("\x01\x9F\xFF\x7F").U32(0);
    struct Case {
        const char* name;
        fs::path file;
        std::string says;
    };
    const Case cases[] = {
        {"missing", folder_ / "nothing_here.win", "Unable to find game!!: " + (folder_ / "nothing_here.win").string()},
        {"empty", Write("empty.win", {}), "file of 0 bytes is too short"},
        {"cut", Write("cut.win", {game.begin(), game.begin() + std::ptrdiff_t(game.size() / 2)}), "unexpected size"},
        {"foreign", Write("foreign.win", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}), "not a FORM container"},
        {"unprintable chunk name", Write("chunk.win", foreignChunk.Bytes()), "unknown Chunk 0x7FFF9F01:"},
    };
    for (Display display : {Display::kNone, Display::kOffscreenWindow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(display));
            RunOptions options;
            options.timeout = std::chrono::seconds(60);
            const Outcome o = Run({"-game", c.file.string()}, display, options);
            EXPECT_FALSE(o.timedOut);
            EXPECT_EQ(o.exitCode, 1);
            EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
            const std::string all = o.out + o.err;
            const auto raw = std::find_if(all.begin(), all.end(), [](char ch) { return !std::isprint(uint8_t(ch)) && !std::isspace(uint8_t(ch)); });
            EXPECT_TRUE(raw == all.end()) << "a byte printed as it stands: " << int(uint8_t(*raw)) << " in\n" << all;
        }
    }
}

// Another game's data file runs on its own bytecode, not on the compiled game's code: its object
// says so and ends the game with code 7.
TEST_F(ProgramStart, AnotherGamesDataFileRunsOnItsOwnBytecode)
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.gameName = "other";
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::ObjectRecord object;
    object.name = "o_other";
    object.events = {{0, 0, {0}}};  // Create: code entry 0
    gamedata::WriteObjt(w, header.version, {object});
    gamedata::WriteRoom(w, {gamedata::SingleDrawerRoom("r_other", 64, 48, 0xFF000000, 0)});
    const gamedata::Bytecode code = gamedata::Assemble(
        "push.s \"the other game's own code ran\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n"
        "push.d 7\nconv.d.v\ncall.i game_end 1\npopz.v\nexit.i\n",
        [&](std::string_view text) { return w.StringIndex(text); });
    gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{"mvl_Object_o_other_Create_0", code.bytes, 1, 0}});
    gamedata::Vari vari{0, 0, 1, {}};
    gamedata::Func func;
    gamedata::AddBytecodeReferences(code, 0, vari, func);
    gamedata::WriteVari(w, layout, vari);
    gamedata::WriteFunc(w, layout, func);
    const fs::path file = Write("other.win", w.Bytes());
    for (Display display : {Display::kNone, Display::kOffscreenWindow}) {
        SCOPED_TRACE(Name(display));
        RunOptions options;
        options.timeout = std::chrono::seconds(60);  // the game ends itself at its first step
        const Outcome o = Run({"-game", file.string()}, display, options);
        EXPECT_FALSE(o.timedOut);
        EXPECT_EQ(o.exitCode, 7) << o.out << o.err;
        EXPECT_NE(o.out.find("the other game's own code ran"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("was not made for this build of Orvandel: running its own code"), std::string::npos) << o.out;
    }
}

// ---- the game's own start ----

// The lines a player's plain start prints: the start-up's own, once, and nothing that reads as an
// error, here without a sound device either. The start runs a second and a half past the main
// loop's entry (the game sizes its window, so the display is reset), then SIGTERM ends it.
TEST_F(ProgramStart, APlainStartPrintsNoErrors)
{
    for (Display display : {Display::kNone, Display::kOffscreenWindow}) {
        SCOPED_TRACE(Name(display));
        RunOptions options;
        options.env = {"SDL_AUDIODRIVER=no_such_driver"};
        options.stopWhen = "Entering main loop.";
        options.stopAfter = std::chrono::milliseconds(1500);
        const Outcome o = Run({}, display, options);
        EXPECT_FALSE(o.timedOut);
        EXPECT_EQ(o.exitCode, 0);
        const std::string all = o.out + o.err;
        for (const char* said : {"Graphics: ", "Could not initialize audio output device.  Falling back to use dummy output.",
                                 "Entering main loop.", "Signal 15: ending the game"})
            EXPECT_NE(all.find(said), std::string::npos) << said << "\n" << all;
        for (const char* unsaid : {"rror", "RROR", "DirectX11", "drop below", "FAILED", "Unable", "unable"})
            EXPECT_EQ(all.find(unsaid), std::string::npos) << unsaid << "\n" << all;
        const size_t fallback = all.find("reverting to sleep");
        if (fallback != std::string::npos) {
            EXPECT_EQ(all.find("reverting to sleep", fallback + 1), std::string::npos) << all;
        }
    }
}

}  // namespace program_start_test
