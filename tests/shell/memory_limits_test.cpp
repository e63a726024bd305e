// The runner as a process, with its address space limited to 1,500,000 KB (as `ulimit -v 1500000`
// does), on small bytecode games that ask for more memory than that: a huge buffer, a zip bomb and
// an HTTP reply announcing 2 GB. Each ends with a clear line and an exit code of the runner's or
// the game's own, never an abort.
//
// A runner built with the sanitizers reserves terabytes of address space for its shadow memory
// before the game starts, so the limit is then what the process already reserves (this test's
// own reservation stands for it) plus the 1,500,000 KB. ORV_RUNNER=path runs another executable,
// one built without sanitizers, under the plain limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "support/http_server.h"
#include "support/zip_bomb.h"

namespace memory_limits_test {

namespace fs = std::filesystem;

constexpr rlim_t kLimitKb = 1500000;
const char* const kReady = "memory_limits: ready";

// The game: one object in one room; its Create event and its Async HTTP event (other, 62) run
// the given bytecode, each ending with its own exit (the Create event first prints kReady).
std::vector<uint8_t> Game(const std::string& create, const std::string& http)
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.gameName = "memory_limits";
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::ObjectRecord object;
    object.name = "o_case";
    object.events = {{0, 0, {0}}, {7, 62, {1}}};
    gamedata::WriteObjt(w, header.version, {object});
    gamedata::WriteRoom(w, {gamedata::SingleDrawerRoom("r_case", 64, 64, 0, 0)});
    const std::string say = std::string("push.s \"") + kReady + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
    const auto strings = [&](std::string_view text) { return w.StringIndex(text); };
    const gamedata::Bytecode createCode = gamedata::Assemble(say + create, strings);
    const gamedata::Bytecode httpCode = gamedata::Assemble(http, strings);
    gamedata::CodeLayout layout = gamedata::WriteCode(
        w, header.version, {{"mvl_Object_o_case_Create_0", createCode.bytes, 1, 0}, {"mvl_Object_o_case_Other_62", httpCode.bytes, 1, 0}});
    gamedata::Vari vari{1, 2, 1, {}};
    gamedata::Func func;
    gamedata::AddBytecodeReferences(createCode, 0, vari, func);
    gamedata::AddBytecodeReferences(httpCode, 1, vari, func);
    gamedata::WriteVari(w, layout, vari);
    gamedata::WriteFunc(w, layout, func);
    return w.Bytes();
}

// Code that shows `prefix` followed by the value `value` leaves on the stack, then ends the game
// with 2.
std::string ShowAndEnd(const std::string& prefix, const std::string& value)
{
    return "push.s \"" + prefix + "\"\nconv.s.v\n" + value + "call.i string 1\nadd.v.v\ncall.i show_debug_message 1\npopz.v\n" +
           "push.d 2\nconv.d.v\ncall.i game_end 1\npopz.v\n";
}

// The address space the process reserves beyond what it is given: this process's own when the
// build has the sanitizers and runs its own runner, else nothing.
rlim_t ReservedKb(bool ownRunner)
{
#if defined(__SANITIZE_ADDRESS__)
    if (!ownRunner) return 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
#endif
    (void)ownRunner;
    return 0;
}

struct Outcome {
    bool exited = false;
    int code = -1;      // the exit code, or the signal that ended it
    std::string text;   // standard output and standard error
    bool ran = true;    // the game's own code ran (its Create event came before the main loop)
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the runner on the game under the address-space limit (at most 90 s). A runner that reaches
// its main loop without the game's Create event will not run the case: it is stopped.
Outcome RunLimited(const fs::path& dir, const fs::path& game)
{
    const char* other = std::getenv("ORV_RUNNER");
    const std::string runner = other ? other : ORV_RUNNER_EXECUTABLE;
    const rlim_t limit = (ReservedKb(!other) + kLimitKb) * 1024;
    const fs::path log = dir / "run.log";
    // Everything the child needs is made before the fork: this process has threads (the HTTP
    // server's), so the child only makes system calls until it runs the runner.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir / "data").string(), "SDL_AUDIODRIVER=dummy",
                                    "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1"};
    const auto replaced = [](std::string_view entry) {
        for (const char* name : {"XDG_DATA_HOME=", "SDL_AUDIODRIVER=", "ASAN_OPTIONS=", "DISPLAY=", "WAYLAND_DISPLAY="})
            if (entry.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = runner, gameSwitch = "-game", gamePath = game.string(), noAudio = "-noaudio";
    for (std::string* a : {&program, &gameSwitch, &gamePath, &noAudio}) argv.push_back(a->data());
    argv.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const rlimit space{limit, limit};
    const pid_t pid = fork();
    if (pid == 0) {
        setrlimit(RLIMIT_AS, &space);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    Outcome o;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const std::string text = ReadAll(log);
        o.ran = text.find("Entering main loop.") == std::string::npos || text.find(kReady) != std::string::npos;
        if (std::chrono::steady_clock::now() > end || !o.ran) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    o.text = ReadAll(log);
    return o;
}

TEST(MemoryLimits, GamesThatAskForTooMuchEndWithAReportNeverAnAbort)
{
    const fs::path dir = fs::temp_directory_path() / ("orv_memory_limits_" + std::to_string(getpid()));
    fs::create_directories(dir);
    LoopbackHttpServer server;
    ASSERT_TRUE(zip_bomb::Write((dir / "bomb.zip").string(), uint64_t{3} << 29));  // 1.5 GiB in one entry

    struct Case {
        const char* what;
        std::string create;
        std::string http;
        int code;                // the exit code
        std::vector<std::string> lines;  // texts the output holds
    };
    const std::string status = "push.s \"status\"\nconv.s.v\npush.v self.async_load\ncall.i ds_map_find_value 2\n";
    const Case cases[] = {
        {"a buffer of 2 GB",
         "push.d 1\nconv.d.v\npush.d 0\nconv.d.v\npush.d 2147481599\nconv.d.v\ncall.i buffer_create 3\npopz.v\n"
         "push.s \"memory_limits: the buffer was made\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\nexit.i\n",
         "exit.i\n",
         1,
         {"Memory allocation failed"}},
        {"a zip bomb of 1.5 GiB",
         ShowAndEnd("unzip ", "push.s \"out\"\nconv.s.v\npush.s \"bomb.zip\"\nconv.s.v\ncall.i zip_unzip 2\n") + "exit.i\n",
         "exit.i\n",
         2,
         {"unzip 0"}},
        // Progress events (status 1) pass; the reply's event shows its status and ends the game.
        {"an HTTP reply announcing 2 GB",
         "push.s \"" + server.Url("/claims?n=2000000000") + "\"\nconv.s.v\ncall.i http_get 1\npopz.v\nexit.i\n",
         status + "push.d 1\nconv.d.v\nset.v.v eq\nbt done\n" + ShowAndEnd("http status ", status) + "done: exit.i\n",
         2,
         {"HttpError:The reply is larger than", "http status -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = dir / "game.win";
        const std::vector<uint8_t> bytes = Game(c.create, c.http);
        std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const Outcome o = RunLimited(dir, game);
        ASSERT_NE(o.text.find(kReady), std::string::npos) << "the game's own code did not run:\n" << o.text;
        EXPECT_TRUE(o.exited) << "ended by signal " << o.code << ":\n" << o.text;
        EXPECT_EQ(o.code, c.code) << o.text;
        for (const std::string& line : c.lines) EXPECT_NE(o.text.find(line), std::string::npos) << line << " in:\n" << o.text;
    }
    server.Stop();
    fs::remove_all(dir);
}

}  // namespace memory_limits_test
