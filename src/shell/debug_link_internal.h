#pragma once
// The debugger link's state and the pieces its files share.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/debug_packet.h"

class qzServer;
struct Thread;
struct VMBuffer;
struct VMStepRequest;

constexpr size_t kDebugFrameSamples = 128;

struct DebugLinkState {
    std::unique_ptr<qzServer> server;
    bool connected = false;
    bool quitRequested = false;
    bool breakpointsReceived = false;
    bool waitForDebugger = false;
    bool paused = false;
    int32_t picked = -1;
    bool lastLeftDown = false;
    int64_t lastPoll = 0;
    std::vector<float> frameSamples;  // extended protocol
    float fpsSum = 0;                 // basic protocol
    int32_t fpsCount = 0;
    int32_t nameLimit = 100000;       // variable ids below it go by number (set by the names section)
    void (*waitPump)() = nullptr;     // window messages while the pause loop waits
    std::string pendingError;         // a runtime error's text for the next paused reply
    // The struct and array addresses sent during the current pause: the only ones the link follows
    // when the debugger sends them back (the paused game frees nothing, so they stay alive).
    std::unordered_set<uintptr_t> sentHandles;
    DebugWriter reply;
    // The ping that tells the IDE where the runner is, until a debugger logs in.
    int32_t pingSocket = -1;
    std::string ideAddress;
    int32_t idePort = 0;
    bool pinging = false;
    int64_t lastPing = 0;
    // The thread that serves the link while a modal dialog holds the main thread.
    std::unique_ptr<Thread> modalThread;

    void Reset();
};
extern DebugLinkState g_DebugLink;

// The sub-command readers: the reply body of sub-command `sub` from its request.
void Debug_ReadCommand(int32_t sub, DebugWriter& out, DebugReader& in);

struct RValue;
// A value record: the whole kind word, then the payload of its kind.
void DebugLink_WriteValue(DebugWriter& out, const RValue* v);
// A container page's counts: the total, then how many elements the page holds (see the .cpp);
// *start becomes 0 when negative. Returns that page count.
int32_t DebugLink_WritePageCounts(DebugWriter& out, int32_t total, int32_t* start);

// Answers a batch of requests: `count` items, each read and answered by `item` until one finds the
// packet short (it then answers nothing), with the number answered written in front of them.
template <class Item>
void DebugLink_Batch(DebugWriter& out, int64_t count, Item&& item)
{
    const size_t countAt = out.Placeholder();
    uint32_t done = 0;
    while (done < count && item()) ++done;
    out.Patch(countAt, done);
}

// Data structures: sub-command 13 (pages of lists, maps, stacks, queues, priority queues and
// grids) and sub-command 17 (one element written).
void DebugLink_WriteDsPages(DebugWriter& out, DebugReader& in);
void DebugLink_SetDsValue(DebugWriter& out, DebugReader& in);

// Command 2: the reply describing the game (debug_description.cpp).
void DebugLink_WriteGameData(DebugWriter& out);

// Where a step starts: the running bytecode's line, source and depth (left as they are without
// running bytecode).
void DebugLink_StepOrigin(VMStepRequest* step);
// The source line of a code offset through an entry's line table.
int32_t DebugLink_LineOf(const VMBuffer* lineTable, int32_t offset, const char** text);
