// A debugging session over TCP: a test debugger on its own thread connects to the runner's
// debugger server on 127.0.0.1, logs in and drives a writer-made game whose code entry is bytecode
// with line information, while this thread runs the game's ticks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_packet.h"
#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/debug_side.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "net/qz_server.h"
#include "net/socket_table.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "shell/debug_link.h"
#include "shell/game_file.h"
#include "support/free_port.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "support/game_unload.h"
#include "support/sprite_fixture.h"
#include "world/instances/object_table.h"

namespace debug_session_test {

// The game's one code entry, line by line; each line is one source line.
const std::vector<std::string> kLines = {"push.d 2\npush.d 3\nadd.d.d\n", "push.d 4\nmul.d.d\n", "ret.d\n"};
const char* const kSource = "var a = 2 + 3;\nvar b = a * 4;\nreturn b;\n";

// The debugger's end: blocking reads that give up after 5 s.
class TestDebugger {
public:
    ~TestDebugger()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Connect(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // The runner handshake: its greeting, our proof, its answer.
    bool Login()
    {
        std::vector<uint8_t> greeting = Read(kGreetingSize);
        if (greeting.size() != kGreetingSize || std::memcmp(greeting.data(), kHandshakeGreeting, kGreetingSize) != 0) return false;
        DebugWriter proof;
        for (uint32_t w : {kClientProof1, kClientProof2, 16u, 0u}) proof.U32(w);
        Write(proof.bytes);
        return Read(12).size() == 12;
    }
    void Close()
    {
        ::close(fd_);
        fd_ = -1;
    }
    void Send(uint32_t command, const std::vector<uint8_t>& payload = {})
    {
        DebugWriter w;
        w.U32(kDebugPacketMagic);
        w.U32(kDebugRequestWord);
        w.U32(static_cast<uint32_t>(16 + payload.size()));
        w.U32(command);
        w.Put(payload.data(), payload.size());
        Write(w.bytes);
    }
    // One reply, whole (empty when none came in time).
    std::vector<uint8_t> Reply()
    {
        std::vector<uint8_t> head = Read(8);
        if (head.size() != 8) return {};
        DebugReader r(head.data(), 8);
        if (r.U32() != kDebugPacketMagic) return {};
        const uint32_t size = r.U32();
        if (size < 8) return {};
        std::vector<uint8_t> rest = Read(size - 8);
        head.insert(head.end(), rest.begin(), rest.end());
        return head.size() == size ? head : std::vector<uint8_t>{};
    }
    // A batch of one sub-command; its reply body (past the batch's count and the sub-command word).
    std::vector<uint8_t> Ask(uint32_t sub, const std::vector<uint8_t>& request)
    {
        DebugWriter w;
        w.I32(1);
        w.U32(sub);
        w.Put(request.data(), request.size());
        Send(19, w.bytes);
        std::vector<uint8_t> reply = Reply();
        if (reply.size() < 20) return {};
        return std::vector<uint8_t>(reply.begin() + 20, reply.end());
    }
    // Asks for the status until the game is paused; false when it does not pause within 5 s.
    bool AwaitPause()
    {
        DebugWriter status;
        status.U32(7);  // the echo value
        status.I32(0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            std::vector<uint8_t> body = Ask(1, status.bytes);
            if (body.size() < 8) return false;
            DebugReader r(body.data(), static_cast<int32_t>(body.size()));
            if (r.U32() == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Where the paused game stands: its code words and instruction offset.
    bool StopPlace(uint64_t* words, uint32_t* offset)
    {
        DebugWriter flags;
        flags.I32(0);
        std::vector<uint8_t> body = Ask(11, flags.bytes);
        DebugReader r(body.data(), static_cast<int32_t>(body.size()));
        if (r.U32() != 1) return false;
        r.U32();
        r.U64();
        *words = r.U64();
        *offset = r.U32();
        return !r.failed;
    }
    void Breakpoint(uint64_t address, bool set)
    {
        DebugWriter w;
        w.U32(1);
        w.U64(address);
        w.U32(set ? 1 : 0);
        w.U32(0);  // no condition
        Send(9, w.bytes);
    }

private:
    std::vector<uint8_t> Read(size_t n)
    {
        std::vector<uint8_t> out(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t k = ::recv(fd_, out.data() + got, n - got, 0);
            if (k <= 0) break;
            got += static_cast<size_t>(k);
        }
        out.resize(got);
        return out;
    }
    void Write(const std::vector<uint8_t>& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    int fd_ = -1;
};

class DebugSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        VM_Init();
        Network_Reset();
        Network_Init();
        dir_ = std::filesystem::temp_directory_path() / ("orv_debug_session_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // The data file and its debug side file: one {code offset, source position} pair per line.
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::WriteAssetList(w, "ROOM", {"r_start"});
        std::string all;
        gamedata::DebugSideEntry entry{kSource, {}};
        int32_t offset = 0, position = 0;
        for (const std::string& line : kLines) {
            entry.positions.emplace_back(offset, position);
            lineStarts_.push_back(static_cast<uint32_t>(offset));
            offset += static_cast<int32_t>(gamedata::Assemble(line).bytes.size());
            position = static_cast<int32_t>(std::strchr(kSource + position, '\n') - kSource) + 1;
            all += line;
        }
        const gamedata::Bytecode code = gamedata::Assemble(all);
        gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{"mvl_GlobalScript_dbg", code.bytes, 4, 0}});
        gamedata::Vari vari{1, 2, 4, {}};
        gamedata::Func func;
        gamedata::WriteVari(w, layout, vari);
        gamedata::WriteFunc(w, layout, func);
        ASSERT_TRUE(w.Save((dir_ / "game.win").string()));
        const std::vector<uint8_t> sideBytes = gamedata::WriteDebugSide({entry});
        FILE* f = std::fopen((dir_ / "game.qzdebug").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(sideBytes.data(), 1, sideBytes.size(), f);
        std::fclose(f);

        GameFileLoadHooks hooks;
        ASSERT_TRUE(GameFile_Open((dir_ / "game.win").c_str(), hooks)) << GameFile_Error();
        ASSERT_TRUE(GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
        Variable_Global_Init();
        code_ = new CCode(0, 0);
        ASSERT_TRUE(code_->codeWords && code_->debugWords);
        words_ = reinterpret_cast<uintptr_t>(code_->codeWords->words);
        port_ = Test_FreePort();
    }
    void TearDown() override
    {
        VM_RestoreBreakpointWords();
        Debug_ShutdownRemoteInterface();
        delete code_;
        Test_UnloadGame();
        Network_Reset();
        VM_ResetState();
        std::filesystem::remove_all(dir_);
    }

    // The game's ticks: the code entry runs, then the link is served, until the debugger is done
    // (at most 10 s).
    void RunTicks(const std::atomic<bool>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < until) {
            if (!Debug_IsPaused()) {
                RValue result{};
                result.kind = KIND_UNDEFINED;
                Code_Execute(nullptr, nullptr, code_, result, 0);
                lastResult_ = result.real;
                ++ticks_;
            }
            Debug_Poll();
            ::poll(nullptr, 0, 1);
        }
    }

    std::filesystem::path dir_;
    CCode* code_ = nullptr;
    uintptr_t words_ = 0;
    int port_ = 0;
    std::vector<uint32_t> lineStarts_;
    std::atomic<int> ticks_{0};
    double lastResult_ = 0;
};

// What the debugger saw, checked on this thread once it is done.
struct Seen {
    bool loggedIn = false;
    std::string codeName;
    bool stopped = false, stepped = false, stoppedAgain = false, ranFree = false;
    uint64_t words[3] = {};
    uint32_t offsets[3] = {};
    int ticksAtStop = -1, ticksAtSecondStop = -1;
};

TEST_F(DebugSession, ConnectBreakStepContinueAndQuit)
{
    // -debugwait: the start-up holds the game until the debugger has set its breakpoints and resumed.
    ASSERT_TRUE(Debug_InitRemoteInterface(port_, true));
    std::atomic<bool> done{false};
    Seen seen;
    const uint64_t secondLine = words_ + lineStarts_[1];
    std::thread debugger([&] {
        TestDebugger d;
        seen.loggedIn = d.Connect(port_) && d.Login();
        if (seen.loggedIn) {
            d.Send(2);
            std::vector<uint8_t> data = d.Reply();
            DebugReader r(data.data(), static_cast<int32_t>(data.size()));
            for (int i = 0; i < 8; ++i) r.U32();  // magic, size, command, VER_, version, os_type, CODE, count
            r.U32();                              // code index
            seen.codeName = r.Text();

            d.Breakpoint(secondLine, true);
            d.Send(4);
            seen.stopped = d.AwaitPause() && d.StopPlace(&seen.words[0], &seen.offsets[0]);
            seen.ticksAtStop = ticks_;
            d.Send(6, {0, 0, 0, 0});  // step into
            seen.stepped = d.AwaitPause() && d.StopPlace(&seen.words[1], &seen.offsets[1]);
            d.Send(4);  // continue: the next tick stops at the breakpoint again
            seen.stoppedAgain = d.AwaitPause() && d.StopPlace(&seen.words[2], &seen.offsets[2]);
            seen.ticksAtSecondStop = ticks_;
            d.Breakpoint(secondLine, false);
            d.Send(4);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (ticks_ < seen.ticksAtSecondStop + 3 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            seen.ranFree = ticks_ >= seen.ticksAtSecondStop + 3;
            d.Send(20);
        }
        d.Close();
        done = true;
    });
    Debug_WaitForDebugger();
    const int ticksBeforeStart = ticks_;
    RunTicks(done);
    debugger.join();

    EXPECT_EQ(ticksBeforeStart, 0);
    ASSERT_TRUE(seen.loggedIn);
    EXPECT_EQ(seen.codeName, "mvl_GlobalScript_dbg");
    ASSERT_TRUE(seen.stopped);
    EXPECT_EQ(seen.words[0], words_);
    EXPECT_EQ(seen.offsets[0], lineStarts_[1]);  // the breakpoint's line
    EXPECT_EQ(seen.ticksAtStop, 0);              // inside the first tick
    ASSERT_TRUE(seen.stepped);
    EXPECT_EQ(seen.words[1], words_);
    EXPECT_EQ(seen.offsets[1], lineStarts_[2]);  // the next line's first instruction
    ASSERT_TRUE(seen.stoppedAgain);
    EXPECT_EQ(seen.offsets[2], lineStarts_[1]);
    EXPECT_EQ(seen.ticksAtSecondStop, 1);
    EXPECT_TRUE(seen.ranFree);
    EXPECT_EQ(lastResult_, 20.0);  // every stop ran the code as it was loaded

    // The quit drops the server once the debugger has gone.
    for (int i = 0; i < 200 && Debug_ServerExists(); ++i) {
        Debug_Poll();
        ::poll(nullptr, 0, 1);
    }
    EXPECT_FALSE(Debug_ServerExists());
}

// The debugger's part on its own thread while this thread runs `step` until it is done (10 s at
// most).
void Session(const std::function<void(TestDebugger&)>& script, const std::function<void()>& step)
{
    std::atomic<bool> done{false};
    std::thread debugger([&] {
        TestDebugger d;
        script(d);
        d.Close();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) {
        step();
        ::poll(nullptr, 0, 1);
    }
    debugger.join();
}

TEST_F(DebugSession, PingsTheIdeUntilADebuggerLogsIn)
{
    ASSERT_TRUE(Debug_InitRemoteInterface(port_, false));
    const int ide = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int idePort = Test_BindLoopback(ide);
    timeval limit{5, 0};
    ::setsockopt(ide, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_TRUE(Debug_StartPing("127.0.0.1", idePort));

    ConsoleCapture release(ReleaseConsole);
    Debug_Poll();
    Debug_Poll();  // within 500000 µs of the first: no second ping
    uint8_t got[64];
    const ssize_t n = ::recv(ide, got, sizeof got, 0);
    ASSERT_EQ(n, 20);
    DebugReader r(got, 12);
    EXPECT_EQ(r.U32(), 0xDEADC0DEu);
    EXPECT_EQ(r.U32(), 12u);
    EXPECT_EQ(r.U32(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got) + 12, 8), "MVS:Ping");
    EXPECT_EQ(::recv(ide, got, sizeof got, MSG_DONTWAIT), -1);
    EXPECT_NE(release.text().find("PingIP 127.0.0.1 Port:"), std::string::npos);

    // A login ends the ping.
    bool loggedIn = false;
    Session([&](TestDebugger& d) { loggedIn = d.Connect(port_) && d.Login(); }, [] { Debug_Poll(); });
    for (int i = 0; i < 50 && !Debug_IsConnected(); ++i) {
        Debug_Poll();
        ::poll(nullptr, 0, 1);
    }
    ::close(ide);
    EXPECT_TRUE(loggedIn);
    EXPECT_NE(release.text().find("DebuggerDestroyIPSocket "), std::string::npos);
}

TEST_F(DebugSession, TheDebuggerThreadAnswersWhileAModalDialogHolds)
{
    ASSERT_TRUE(Debug_InitRemoteInterface(port_, false));
    std::atomic<bool> loggedIn{false}, held{false};
    int32_t picked = 0;
    std::thread debugger([&] {
        TestDebugger d;
        loggedIn = d.Connect(port_) && d.Login();
        while (loggedIn && !held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        d.Send(15);
        std::vector<uint8_t> reply = d.Reply();
        DebugReader r(reply.data(), static_cast<int32_t>(reply.size()));
        for (int i = 0; i < 3; ++i) r.U32();
        picked = r.failed ? 0 : r.I32();
        d.Close();
    });
    for (int i = 0; i < 5000 && !loggedIn; ++i) {
        Debug_Poll();
        ::poll(nullptr, 0, 1);
    }
    // The main thread is held from here on (as in a modal dialog): only the Debugger Thread serves.
    Debug_StartModalThread();
    held = true;
    debugger.join();
    Debug_StopModalThread();
    EXPECT_EQ(picked, -1);
}

// A left click while the game is paused picks the instance under the mouse, which the debugger
// then asks for: two instances of 16 x 16 boxes, the click on the second.
TEST(DebugPick, AClickWhileTheDebuggerHoldsTheGamePicksTheInstanceUnderIt)
{
    TestSprite_ResetWithBox(16, 16, 0, 0);
    FrameDriver game;  // a 640 x 480 window over a room of the same size: window and room agree
    const int32_t object = game.AddObject("o_target");
    Object_FindByIndex(object)->sprite_index = 0;
    RoomTemplate r;
    r.width = 640;
    r.height = 480;
    const int32_t room = game.AddRoom(r);
    game.Place(room, object, 100, 100);
    const int32_t target = game.Place(room, object, 300, 200);
    game.Start();
    game.Run(1);

    VM_Init();
    Network_Reset();
    Network_Init();
    const int port = Test_FreePort();
    ASSERT_TRUE(Debug_InitRemoteInterface(port, false));
    std::atomic<bool> paused{false}, clicked{false};
    int32_t before = 0, picked = 0;
    Session(
        [&](TestDebugger& d) {
            if (!d.Connect(port) || !d.Login()) return;
            d.Send(3);  // pause
            if (!d.AwaitPause()) return;
            d.Send(15);
            std::vector<uint8_t> reply = d.Reply();
            DebugReader r(reply.data(), static_cast<int32_t>(reply.size()));
            for (int i = 0; i < 3; ++i) r.U32();
            before = r.I32();
            paused = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!clicked && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            d.Send(15);
            reply = d.Reply();
            DebugReader after(reply.data(), static_cast<int32_t>(reply.size()));
            for (int i = 0; i < 3; ++i) after.U32();
            picked = after.I32();
        },
        [&] {
            if (paused && !clicked) {
                // The window reports the pointer over the second instance, then the left button.
                Window_PushEvent(WindowEvent{WindowEventKind::kMouseMove, false, 0, 0, 308, 208});
                Window_PushEvent(WindowEvent{WindowEventKind::kMouseDown, false, 0, 1, 308, 208});
                Debug_Poll();
                clicked = true;
            }
            Debug_Poll();
        });
    Debug_ShutdownRemoteInterface();
    Network_Reset();
    VM_ResetState();
    EXPECT_EQ(before, -1);
    EXPECT_EQ(picked, target);
}

}  // namespace debug_session_test
