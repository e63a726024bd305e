#pragma once
// The frame profiler: where a frame's time goes. Runner stages, code entries and built-in
// functions open and close markers; the profiler keeps a tree of entries (one per distinct marker
// under each parent) with call counts and microsecond totals, takes its own time out of every
// interval, and either hands the data to the debugger link (WriteToDebugger, optionally with
// per-frame records) or writes a text report ("-profiledump").
//
// Marker keys: category in the top 4 bits, id in the low 28. Categories: 0 a built-in function (its
// row), 1 a code entry (its code index), 6 a runner stage (PROFILE_* below). Outside the profiler a
// key reads as id + category * 100000.
//
// Markers are pushed only while profiling is active for the current frame (Profiler_Active());
// every push is paired with a pop. Main thread only. There is one profiler.
#include <cstdint>
#include <string>
#include <vector>

enum ProfilerCategory : int32_t {
    PROFILE_CATEGORY_BUILTIN = 0,
    PROFILE_CATEGORY_CODE = 1,
    PROFILE_CATEGORY_RUNNER = 6,
};

// Runner stage ids (category 6), with their names in Profiler_MarkerName.
enum ProfilerMarker : int32_t {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE = 1,
    PROFILE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_PRECISE_COLLISION = 3,
    PROFILE_HANDLE_STEP = 4,
    PROFILE_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_PARTICLES_UPDATE_ALL = 11,
    PROFILE_DRAW_ROOM = 12,
    PROFILE_DRAW_THE_ROOM = 13,
    PROFILE_GRAPHICS_FLUSH = 14,
    PROFILE_SPRITE_DRAW = 15,
    PROFILE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_SOUND_TICK = 17,
    PROFILE_PROCESS_MESSAGES = 18,
    PROFILE_MAINLOOP_PROCESS = 19,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_ROUND_TRIP = 22,
    PROFILE_PROFILE_CODE = 23,
    PROFILE_TICK_DEBUGGER = 24,
    PROFILE_START_FRAME = 25,
    PROFILE_END_FRAME = 26,
};
constexpr int32_t kProfilerMarkerCount = 27;
// "HandleCollision" ... "End_Frame"; null outside 0..26.
const char* Profiler_MarkerName(int32_t id);

// One entry of the tree (entry 0 is the root, key 0).
struct ProfilerEntry {
    uint32_t key = 0;
    uint64_t calls = 0;
    uint64_t totalMicros = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t frameMicros = 0;  // time in the current frame
};

// Whether markers are pushed this frame (set at every frame start).
extern bool g_ProfilerActive;
inline bool Profiler_Active() { return g_ProfilerActive; }

class Profiler {
public:
    // Once at game start. Resets every total, makes the stack and the table with the root entry;
    // records per frame when there is no file and the extended protocol is off; with a file
    // (already a full path): enabled, writing every `intervalSeconds` (0: only at shutdown).
    static void Start(const char* fileName, int32_t intervalSeconds, bool extendedProtocol);
    // First thing of every tick: active = enabled and not paused.
    static void BeginFrame();
    static void Push(int32_t category, int32_t id);
    static void Pop();
    // Around the frame body: the step's start, then marker "DoAStep"; the end pops it and counts the
    // step's time.
    static void BeginStep();
    static void EndStep();
    // Last thing of every tick: counts the frame, records it, writes the report when due.
    static void EndFrame();
    static void SetEnabled(bool enabled);
    static void SetPaused(bool paused);
    // The debugger's status block: see the implementation. Appends to `out` and starts over.
    static void WriteToDebugger(std::vector<uint8_t>& out);
    // Writes the report file now; false when it cannot be opened ("...FAILED to open file\n").
    static bool DumpReport();
    // At shutdown: the report, when started in file mode with a name.
    static void DumpIfDue();
    static void Shutdown();

    // What the report's first line names: the game file and the operating system's name.
    static void SetReportTitle(const std::string& gameFile, const std::string& osName);
    // The last frame's own overhead (µs), which the frame pacing leaves out of the elapsed time.
    static int64_t LastFrameOverhead();

    // Reading (tests, the debugger link).
    static bool Started();
    static bool Enabled();
    static int32_t FrameCount();
    static const std::vector<ProfilerEntry>& Entries();
    static int32_t StackDepth();
    // The report's rows as text, without the header lines (tests).
    static std::string ReportText();
};

// Scope guard of instrumented runner code: pushes on construction and pops at the end, both only
// while profiling is active.
class ProfilerScope {
public:
    ProfilerScope(int32_t category, int32_t id) : pushed_(g_ProfilerActive)
    {
        if (pushed_) Profiler::Push(category, id);
    }
    explicit ProfilerScope(ProfilerMarker marker) : ProfilerScope(PROFILE_CATEGORY_RUNNER, marker) {}
    ~ProfilerScope()
    {
        if (pushed_ && g_ProfilerActive) Profiler::Pop();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool pushed_;
};
