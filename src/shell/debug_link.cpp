// The debugger link: its state, the command dispatcher and the per-tick service.
#include "shell/debug_link.h"

#include <memory>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "core/debug_packet.h"
#include "gfx/debug_overlay.h"
#include "input/input_state.h"
#include "input/io.h"
#include "net/qz_server.h"
#include "net/socket_table.h"
#include "platform/window/window.h"
#include "script/code_link.h"
#include "script/error_report.h"
#include "input/dialogs.h"
#include "script/profiler.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "shell/debug_link_internal.h"
#include "shell/run.h"
#include "shell/shell_state.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room_switch.h"
#include "world/views/window_mapping.h"

// Serves a remote debugger from inside the game: packets are decoded by ProcessDebugPacket, which
// either changes this shared state or fills the reply that OnPacket sends back. Debug_Poll drives
// this once per tick, Debug_WaitPaused while script code is stopped, and a helper thread while a
// modal dialog holds the main thread. Every serving pass takes g_Net.mutex.
// Debug_InitRemoteInterface must come first, since it installs the hooks through which the
// interpreter, the run loop, errors and dialogs reach this code; Debug_ShutdownRemoteInterface
// removes them before the server goes.
DebugLinkState g_DebugLink;

namespace {

// Despite its name this spaces out the pings, not the polls. It is in Timer_GetTime units,
// microseconds, so half a second.
constexpr int64_t kPollInterval = 500000;

// ---- breakpoints -------------------------------------------------------------------------------

// Whether an address from the debugger is an instruction word of a loaded bytecode entry: only
// such a word may be patched.
bool IsInstructionWord(uint64_t address)
{
    // Finds the entry whose words span the address, then asks its index map. With words at 0x1000
    // and a size of 16 bytes, 0x1008 is offset 8 and map entry 2, 0x1006 fails the alignment test,
    // and 0x1010 is already outside. A negative map entry marks a word where no instruction
    // starts.
    for (CCode* code = Code_ListHead(); code; code = code->next) {
        VMBuffer* b = code->codeWords;
        if (!b || !b->words || b->size <= 0) continue;
        const auto start = reinterpret_cast<uintptr_t>(b->words);
        if (address < start || address >= start + static_cast<uintptr_t>(b->size)) continue;
        const uint64_t offset = address - start;
        if (offset % 4 != 0 || !b->Decode()) return false;
        return b->indexMap[offset / 4] >= 0;
    }
    return false;
}

void SetBreakpoints(DebugReader& in)
{
    DebugLinkState& s = g_DebugLink;
    // Set even for an empty list: the start-up wait needs to know that the debugger has spoken,
    // not that it set anything.
    s.breakpointsReceived = true;
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && !in.failed; ++i) {
        const uint64_t address = in.U64();
        const uint32_t set = in.U32();
        const uint8_t* condition = nullptr;
        uint32_t conditionLength = 0;
        // The condition is read before the address is judged, so that skipping a bad address still
        // leaves the reader at the start of the next record.
        if (Debug_ExtendedProtocol()) {
            conditionLength = in.U32();
            condition = in.Bytes(conditionLength);
        }
        // A record cut short is not applied, while those before it stay in force.
        if (in.failed) break;
        if (!IsInstructionWord(address)) {
            DebugConsole->Output("Debug_SetBreakpoints: address %llx is not an instruction of loaded code, ignored\n",
                                 static_cast<unsigned long long>(address));
            continue;
        }
        auto* word = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address));
        if (set) Debug_AddBreakpoint(word, static_cast<int32_t>(conditionLength), condition);
        else VM_RemoveBreakpoint(word);
    }
}

void WriteRaw(DebugWriter& out)
{
    out.BeginRaw();
    const std::vector<uint8_t>& side = g_Shell.gameFile.debug.bytes;
    // With no side file loaded the debugger still gets an answer, a single zero word.
    if (!side.empty()) out.Put(side.data(), side.size());
    else out.U32(0);
    DebugConsole->Output("Debug_SendQZDebug: packet size %d\n", static_cast<int32_t>(out.Size()));
}

void StartStep(int32_t mode)
{
    // Resuming clears the step's origin: it is taken afterwards.
    Debug_SetPaused(false);
    // Line, text and depth are reset before DebugLink_StepOrigin fills them in. The mode goes
    // last; a value of 0 or more is what makes Debug_WaitPaused return true.
    VMStepRequest& step = VM_GetStepRequest();
    step.line = -1;
    step.sourceText = nullptr;
    step.depth = 0;
    DebugLink_StepOrigin(&step);
    step.mode = mode;
}

void Restart()
{
    // The flag stays up until Debug_OnRoomChange sees the restarted room, clears it and arms the
    // breakpoints again.
    VM_GetStepRequest().armingOff = true;
    VM_RestoreBreakpointWords();
    Run_SetRoomSwitchCode(ROOM_SWITCH_RESTART);
    Debug_LogEvent(DEBUG_EVENT_FLOW, "Game restarted");
    // Resuming lets a Debug_WaitPaused loop end, so that the run loop can get to the room switch.
    if (g_DebugLink.paused) Debug_SetPaused(false);
}

// ---- the server ----------------------------------------------------------------------------------

void OnPacket(qzSocket* socket, const uint8_t* bytes, int32_t length)
{
    // One writer is shared by all replies. Commands that only change state return false, and
    // nothing is sent for them.
    DebugWriter& reply = g_DebugLink.reply;
    if (ProcessDebugPacket(bytes, length, reply)) {
        const std::vector<uint8_t>& out = reply.Finish();
        socket->Write(out.data(), static_cast<int32_t>(out.size()));
    }
}

// A login ends the ping: the IDE has found the runner.
void DebuggerDestroyIPSocket()
{
    DebugLinkState& s = g_DebugLink;
    // An index of -1 means no socket is held, so login, shutdown and a new ping can each call this
    // without checking first.
    if (s.pingSocket >= 0) {
        ReleaseConsole->Output("DebuggerDestroyIPSocket %d\n", s.pingSocket);
        FreeSocket(s.pingSocket);
        s.pingSocket = -1;
    }
    s.pinging = false;
}

void Ping()
{
    DebugLinkState& s = g_DebugLink;
    const int64_t now = Timer_GetTime();
    // Exactly one interval is still too early: after a ping at 2000000 the next goes out from
    // 2500001 on.
    if (!s.pinging || now - s.lastPing <= kPollInterval) return;
    MutexLock lock(g_Net.mutex);
    ReleaseConsole->Output("PingIP %s Port:%d\n", s.ideAddress.c_str(), s.idePort);
    // Only the table index is kept between pings, so the slot is looked up afresh under the lock
    // and may turn out to be free by now.
    if (s.pingSocket >= 0 && s.pingSocket < kSocketTableSize && g_Net.table[static_cast<size_t>(s.pingSocket)].inUse) {
        if (qzSocket* socket = g_Net.table[static_cast<size_t>(s.pingSocket)].socket) {
            const int32_t sent = socket->SendUdp(s.ideAddress.c_str(), s.idePort, "MVS:Ping", 8, true);
            DebugConsole->Output("---sent= %d\n", sent);
        }
    }
    // Renewed even when nothing could be sent, so a failing ping is retried at the normal pace and
    // not on every tick.
    s.lastPing = now;
}

void OnConnected(bool on)
{
    if (on) {
        DebuggerDestroyIPSocket();
        Debug_SetConnected(true);
        return;
    }
    // On a lost connection the game must not stay stopped with nobody to resume it: clearing the
    // pause also ends a running Debug_WaitPaused loop.
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

// True as soon as the server exists, even before a debugger has logged in; Debug_IsConnected tells
// the login.
bool Attached() { return g_DebugLink.server != nullptr; }
bool GameRunning() { return Run_IsRunning(); }
int64_t Now() { return Timer_GetTime(); }
void WaitPausedHook() { Debug_WaitPaused(); }
void ProfilerPaused(bool on) { Profiler::SetPaused(on); }

void ServeServer()
{
    if (!g_DebugLink.server) return;
    // The main thread and the Debugger Thread both come through here, and the lock keeps their
    // passes apart.
    MutexLock lock(g_Net.mutex);
    g_DebugLink.server->Poll();
}

// The Debugger Thread: serves the link every 16 ms until asked to stop.
int64_t ServeWhileModal(Thread* self)
{
    for (;;) {
        ServeServer();
        // Tested after serving, so a stop request takes effect after at most one more sleep and
        // pass.
        if (self->StopRequested()) return 0;
        Thread_SleepMs(16);
    }
}

void ModalBegin()
{
    if (!Debug_IsConnected()) return;
    Debug_LogEvent(DEBUG_EVENT_DIALOG, "Show modal dialog");
    Debug_StartModalThread();
}

void ModalEnd()
{
    // Asks for the thread and not for the connection, because the debugger may have disconnected
    // while the dialog was open.
    if (g_DebugLink.modalThread) Debug_StopModalThread();
}

// A runtime error while a debugger is connected: its text goes out with the next paused reply and
// the game waits for the debugger instead of opening the dialog.
bool ErrorToDebugger(const char* text)
{
    DebugLinkState& s = g_DebugLink;
    if (!s.server || !s.connected) return false;
    s.pendingError = text ? text : "";
    // Debug_WaitPaused takes any mode of 0 or more as a new step, so one left from earlier would
    // end the wait at once.
    VM_GetStepRequest().mode = -1;
    Debug_LogEvent(DEBUG_EVENT_DIALOG, "Show error");
    Debug_WaitPaused();
    s.pendingError.clear();
    return true;
}

// Picking while paused: the window's messages reach the mouse state as the window procedure would
// deliver them; a press of the left button picks at its room position.
void PickUnderMouse()
{
    DebugLinkState& s = g_DebugLink;
    IO_DrainWindowEvents();
    const IO_MessageState& m = g_Input.message;
    const bool down = m.buttonHeld[0] != 0;
    // Only a change of the button counts. A held button therefore picks once, and the release is
    // recorded so that the next press picks again.
    if (down == s.lastLeftDown) return;
    s.lastLeftDown = down;
    if (!down) return;
    float x = 0, y = 0;
    Window_WindowToRoom(m.mouseX, m.mouseY, &x, &y);
    Debug_PickAt(x, y);
}

}  // namespace

void DebugLinkState::Reset()
{
    // The whole state returns to its defaults, the wait pump included, so a pump has to be set
    // after Debug_InitRemoteInterface, which passes through here.
    server.reset();
    *this = DebugLinkState{};
}

bool ProcessDebugPacket(const uint8_t* bytes, int32_t length, DebugWriter& reply)
{
    DebugRequest request;
    if (!DebugPacket_Parse(bytes, length, &request)) return false;
    DebugReader in(request.payload, request.length);
    DebugLinkState& s = g_DebugLink;
    switch (request.command) {
        // These read commands share Debug_ReadCommand with the batch in case 19; here the packet
        // carries just one answer.
        case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18:
            reply.Begin(request.command);
            Debug_ReadCommand(static_cast<int32_t>(request.command), reply, in);
            return true;
        case 2:
            DebugLink_WriteGameData(reply);
            return true;
        case 3:
            Debug_SetPaused(true);
            return false;
        case 4:
            Debug_SetPaused(false);
            return false;
        case 6:
            StartStep(in.I32());
            return false;
        case 9:
            SetBreakpoints(in);
            return false;
        case 14:
            Restart();
            return false;
        case 15:
            reply.Begin(15);
            reply.I32(s.picked);
            return true;
        case 19: {
            reply.Begin(19);
            const int32_t count = in.I32();
            // The count is patched in afterwards because the input may end early. If 5 are
            // announced but the third number cannot be read, the reply says 2.
            const size_t countAt = reply.Placeholder();
            uint32_t done = 0;
            for (int32_t i = 0; i < count && !in.failed; ++i, ++done) {
                const int32_t sub = in.I32();
                if (in.failed) break;
                reply.U32(static_cast<uint32_t>(sub));
                Debug_ReadCommand(sub, reply, in);
            }
            reply.Patch(countAt, done);
            return true;
        }
        case 20:
            // Only noted here, since the server is still handling this packet. Debug_Poll takes it
            // down once the debugger has disconnected.
            s.quitRequested = true;
            ReleaseConsole->Output("Got Debugger quit command\n");
            return false;
        case 21:
            WriteRaw(reply);
            return true;
        default:
            ReleaseConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(request.command));
            return false;
    }
}

bool Debug_InitRemoteInterface(int32_t port, bool waitForDebugger)
{
    // Any earlier server and its hooks go first, which makes a second call a restart.
    Debug_ShutdownRemoteInterface();
    auto server = std::make_unique<qzServer>(false);
    {
        MutexLock lock(g_Net.mutex);
        if (server->Init(0, port, 1, true) != 0) {
            ReleaseConsole->Output("Debugger: cannot serve port %d\n", port);
            return false;
        }
    }
    // Stored only after the port is being served, so a failure above leaves neither a server nor
    // hooks behind.
    g_DebugLink.server = std::move(server);
    g_DebugLink.waitForDebugger = waitForDebugger;
    // Static, as is the table below, so that the pointers handed over remain valid after this
    // function returns.
    static const NetDebuggerHooks net{OnPacket, OnConnected};
    Net_SetDebuggerHooks(&net);
    static const VMDebuggerHooks vm{Attached, GameRunning, Now, Debug_Poll, WaitPausedHook, ProfilerPaused, DebugLink_LineOf, nullptr};
    VM_SetDebuggerHooks(&vm);
    Run_SetDebugPoll(Debug_Poll);
    Error_SetDebuggerHook(ErrorToDebugger);
    Dialog_SetModalHooks(ModalBegin, ModalEnd);
    ReleaseConsole->Output("Debugger: serving 127.0.0.1:%d\n", port);
    return true;
}

void Debug_ShutdownRemoteInterface()
{
    if (!g_DebugLink.server) {
        g_DebugLink.Reset();
        return;
    }
    // The original words go back while the breakpoints are still known; only then is the list
    // cleared.
    VM_RestoreBreakpointWords();
    Debug_ClearBreakpoints();
    Net_SetDebuggerHooks(nullptr);
    VM_SetDebuggerHooks(nullptr);
    Run_SetDebugPoll(nullptr);
    Error_SetDebuggerHook(nullptr);
    Dialog_SetModalHooks(nullptr, nullptr);
    // The thread polls the server, so it must have ended before the server is destroyed.
    // g_Net.mutex must not be held here: the thread takes it on each pass and could never finish.
    Debug_StopModalThread();
    DebuggerDestroyIPSocket();
    {
        MutexLock lock(g_Net.mutex);
        g_DebugLink.server.reset();
    }
    g_DebugLink.Reset();
}

bool Debug_ServerExists() { return g_DebugLink.server != nullptr; }

void Debug_Poll()
{
    DebugLinkState& s = g_DebugLink;
    if (!s.server) return;
    s.lastPoll = Timer_GetTime();
    // Commands must see the real bytecode, not the patched words, so the breakpoints are lifted
    // around serving and armed again afterwards, including those just received.
    VM_RestoreBreakpointWords();
    ServeServer();
    Debug_ArmBreakpoints();
    // Debug_WaitForDebugger pauses before its first poll, so finding the game unpaused here means
    // it has been resumed.
    if (s.waitForDebugger && !s.paused) s.waitForDebugger = false;
    Ping();
    if (s.paused) PickUnderMouse();
    if (!s.paused) {
        const float fps = static_cast<float>(DebugOverlay_FpsReal());
        // The extended protocol keeps single samples up to a fixed limit and drops the rest;
        // otherwise a sum and a count are enough for an average.
        if (Debug_ExtendedProtocol()) {
            if (s.frameSamples.size() < kDebugFrameSamples) s.frameSamples.push_back(fps);
        } else {
            s.fpsSum += fps;
            ++s.fpsCount;
        }
    }
    if (!s.connected && s.quitRequested) {
        ReleaseConsole->Output("Killing debug server\n");
        s.quitRequested = false;
        Debug_ShutdownRemoteInterface();
    }
}

bool Debug_IsConnected() { return g_DebugLink.connected; }

void Debug_SetConnected(bool on)
{
    g_DebugLink.connected = on;
    if (on) {
        ReleaseConsole->Output("Debugger connected\n");
        return;
    }
    ReleaseConsole->Output("Debugger disconnected\n");
    // Frame limiting and the profiler go back to their normal settings, so the game does not run
    // on with what a debugger had chosen.
    Run_SetFrameLimiting(true);
    Profiler::SetEnabled(false);
}

bool Debug_IsPaused() { return g_DebugLink.paused; }

void Debug_SetPaused(bool paused)
{
    // Keeps the profiler, the link and the run loop in agreement. The step's origin is cleared in
    // both directions but its mode is not, so callers set up a step after this call.
    Profiler::SetPaused(paused);
    g_DebugLink.paused = paused;
    g_DebugLink.sentHandles.clear();
    Run_SetPaused(paused);
    VMStepRequest& step = VM_GetStepRequest();
    step.line = -1;
    step.sourceText = nullptr;
}

bool Debug_WaitPaused()
{
    DebugLinkState& s = g_DebugLink;
    Debug_SetPaused(true);
    while (s.server) {
        PickUnderMouse();
        s.lastPoll = Timer_GetTime();
        if (s.waitPump) s.waitPump();
        ServeServer();
        // Must precede the pause test: StartStep also clears the pause, and the other order would
        // report a step as a plain resume.
        if (VM_GetStepRequest().mode >= 0) return true;
        if (!s.paused || !s.server || Window_QuitRequested()) return false;
        Thread_SleepMs(1);  // the debugger's next packet, without spinning
    }
    return false;
}

void Debug_OnRoomChange()
{
    VMStepRequest& step = VM_GetStepRequest();
    // Only the room change after a debugger restart has work to do; ordinary ones leave here.
    if (!g_DebugLink.server || !step.armingOff) return;
    step.armingOff = false;
    Debug_ArmBreakpoints();
}

void Debug_WaitForDebugger()
{
    DebugLinkState& s = g_DebugLink;
    if (!s.server || !s.waitForDebugger) return;
    // Without this pause the first Debug_Poll would take the game as resumed and drop the wait.
    Debug_SetPaused(true);
    ReleaseConsole->Output("...Waiting for debugger to connect...\n");
    ReleaseConsole->Output("Waiting for debugger to connect...\n");
    // Both conditions must be met: a resume before any breakpoint list has arrived does not start
    // the game. The server is tested again because Debug_Poll may shut it down.
    while (s.server && (s.waitForDebugger || !s.breakpointsReceived) && !Window_QuitRequested()) {
        if (s.waitPump) s.waitPump();
        Debug_Poll();
        Thread_SleepMs(1);
    }
}

void Debug_SetWaitPump(void (*pump)()) { g_DebugLink.waitPump = pump; }

int32_t Debug_PickedInstance() { return g_DebugLink.picked; }

void Debug_PickAt(float roomX, float roomY)
{
    // Cleared first, so a click on empty space removes the earlier pick. Where instances overlap,
    // the first in list order wins.
    g_DebugLink.picked = -1;
    for (CInstance* inst : Room_ActiveInstances()) {
        if (inst->instanceFlags & 0x100003u) continue;
        if (inst->CollisionPoint(roomX, roomY, true)) {
            g_DebugLink.picked = inst->id;
            return;
        }
    }
}

bool Debug_WaitingForDebugger() { return g_DebugLink.server && (g_DebugLink.waitForDebugger || !g_DebugLink.breakpointsReceived); }

bool Debug_StartPing(const char* address, int32_t port)
{
    DebugLinkState& s = g_DebugLink;
    if (!s.server || !address) return false;
    // Gives back the slot of an earlier ping before asking for a new one, so at most one is held.
    DebuggerDestroyIPSocket();
    MutexLock lock(g_Net.mutex);
    const int32_t index = Socket_AllocateSlot();
    if (index < 0) return false;
    auto* socket = new qzSocket(SOCKET_UDP);
    socket->tableIndex = index;
    socket->OpenSocket();
    g_Net.table[static_cast<size_t>(index)].socket = socket;
    s.pingSocket = index;
    s.ideAddress = address;
    s.idePort = port;
    s.pinging = true;
    // Zero makes the first ping due at once when the clock is already past one interval.
    s.lastPing = 0;
    return true;
}

void Debug_StartModalThread()
{
    DebugLinkState& s = g_DebugLink;
    Profiler::SetPaused(true);
    if (s.modalThread || !s.server) return;
    s.modalThread = std::make_unique<Thread>();
    // A thread that failed to start is dropped, so a non-null modalThread means there is one to
    // stop and wait for.
    if (!s.modalThread->Start(ServeWhileModal, nullptr, "Debugger Thread", THREAD_KIND_NORMAL)) s.modalThread.reset();
}

void Debug_StopModalThread()
{
    DebugLinkState& s = g_DebugLink;
    if (!s.modalThread) return;
    Profiler::SetPaused(false);
    s.modalThread->RequestStop();
    // The object may only be freed once the thread has left its loop, as ServeWhileModal reads the
    // stop request from it.
    s.modalThread->WaitForExit();
    s.modalThread.reset();
}
