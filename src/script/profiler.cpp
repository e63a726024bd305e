// The frame profiler: markers, the entry tree, per-frame records, the debugger's block and the
// report file.
#include "script/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/clock.h"
#include "core/console.h"
#include "script/builtins.h"
#include "script/code_link.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Without this definition the time-stamp code is left out and each marker reading comes from the
// monotonic clock.
#define ORV_PROFILER_TICKS 1
#endif

// Raised by BeginFrame for a frame that is to be measured and dropped at once by disabling,
// pausing or shutdown. A frame during which it was dropped is not counted by EndFrame.
bool g_ProfilerActive = false;

namespace {

constexpr int32_t kEntryStart = 128;
constexpr int32_t kStackGrowth = 10;
constexpr size_t kFrameRecordStart = 0x8000;
// Keys leave the profiler in decimal form, category times this scale plus id, rather than as
// packed bits.
constexpr int32_t kKeyScale = 100000;

// Indexed by marker id, so the order must follow the ids. A name left off the end would be a null
// pointer, which RowName shows as "?".
const char* const kMarkerNames[kProfilerMarkerCount] = {
    "HandleCollision",    "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",       "HandleInstanceMovement",
    "PhysicsWorldUpdate", "UpdateActiveLists",  "HandleAlarm",         "HandleMouse",      "HandleOther",      "ParticleSystem_UpdateAll",
    "DrawRoom",           "DrawTheRoom",        "GraphicsFlush",       "SpriteDraw",       "SpriteDrawSimple", "SoundTick",
    "ProcessMessages",    "Mainloop_Process",   "RoomSpeedSync",       "DoAStep",          "RoundTrip",        "ProfileCode",
    "TickDebugger",       "Start_Frame",        "End_Frame",
};

// The category takes the top 4 bits and the id the lower 28, so category 1 with id 5 becomes
// 0x10000005. CategoryOf and IdOf undo this.
uint32_t MakeKey(int32_t category, int32_t id)
{
    return (static_cast<uint32_t>(category) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFF);
}
int32_t CategoryOf(uint32_t key) { return static_cast<int32_t>(key >> 28); }
int32_t IdOf(uint32_t key) { return static_cast<int32_t>(key & 0x0FFFFFFF); }
// Category 1 with id 5, packed as 0x10000005, becomes 5 + 1 * 100000 = 100005.
uint32_t OutsideKey(uint32_t key) { return static_cast<uint32_t>(IdOf(key) + CategoryOf(key) * kKeyScale); }

struct StackEntry {
    int32_t category;
    int32_t id;
    // An index rather than a pointer, because the entry table may move when a push makes it grow.
    int32_t entry;
    int64_t start;  // µs, overhead-corrected
};

// The markers' clock. A push and its pop read the clock three times (the push's own time goes to
// the frame's overhead), and a monotonic clock reading costs about 50 ns in a virtual machine. On
// a processor whose time-stamp counter runs at one constant rate, a reading is the monotonic
// reading taken at the frame's start plus the counter's ticks since, at the rate measured from the
// profiler's start; until 10 ms have passed to measure it, and while a test drives the clock,
// every reading is the monotonic clock's.
class MarkerClock {
public:
    void Reset()
    {
        fast_ = false;
        // The negative value makes the Read below take a fresh starting point for measuring the
        // rate.
        firstMicros_ = -1;
        Read();
    }
    // At a frame's start: the frame's start time, on the monotonic clock, where the counter's
    // readings of the frame are anchored.
    int64_t BeginFrame()
    {
        // Read returns early while a test drives the clock. Clearing the flag first keeps Now from
        // going on with an old anchor in that case.
        fast_ = false;
        return Read();
    }
    int64_t Now()
    {
#ifdef ORV_PROFILER_TICKS
        if (fast_) [[likely]]
            return anchorMicros_ + static_cast<int64_t>(static_cast<double>(__rdtsc() - anchorTicks_) * microsPerTick_);
#endif
        return Read();
    }

private:
    static constexpr int64_t kCalibrationMicros = 10000;

    // A monotonic reading, which anchors the counter's readings once the rate is known.
    int64_t Read()
    {
        const int64_t now = Timer_GetTime();
#ifdef ORV_PROFILER_TICKS
        if (!Invariant() || Timer_GetTimeSource()) return now;
        const uint64_t ticks = __rdtsc();
        // Measuring starts over when there is no starting point or when either clock has not moved
        // on from it. This also guarantees that the tick difference used as divisor below is above
        // zero.
        if (firstMicros_ < 0 || ticks <= firstTicks_ || now < firstMicros_) {
            firstTicks_ = ticks, firstMicros_ = now;
        } else if (now - firstMicros_ >= kCalibrationMicros) {
            // The rate spans the whole time since the starting point, so it gets finer as the run
            // goes on. For example, 30,000,000 ticks in 10,000 µs give 1/3000 µs per tick.
            microsPerTick_ = static_cast<double>(now - firstMicros_) / static_cast<double>(ticks - firstTicks_);
            anchorTicks_ = ticks, anchorMicros_ = now;
            fast_ = true;
        }
#endif
        return now;
    }
#ifdef ORV_PROFILER_TICKS
    // CPUID leaf 0x80000007, EDX bit 8: the counter runs at one rate in every power state.
    static bool Invariant()
    {
        // A static local, so the processor is asked once. When the leaf isn't supported,
        // __get_cpuid returns 0 and the counter is not used.
        static const bool invariant = [] {
            unsigned a, b, c, d;
            return __get_cpuid(0x80000007u, &a, &b, &c, &d) && (d & (1u << 8)) != 0;
        }();
        return invariant;
    }
#endif
    bool fast_ = false;
    uint64_t firstTicks_ = 0, anchorTicks_ = 0;
    int64_t firstMicros_ = -1, anchorMicros_ = 0;
    double microsPerTick_ = 0;
};

// The profiler's whole state.
struct ProfilerState {
    MarkerClock clock;
    // Time spent inside Push during the frame. Subtracting it from a clock reading gives the
    // corrected time in which marker starts, steps and frames are measured.
    int64_t overhead = 0;  // of the current frame
    int64_t lastOverhead = 0;
    std::vector<StackEntry> stack;
    std::vector<ProfilerEntry> entries;
    bool started = false, enabled = false, paused = false, frameInProgress = false, recording = false, dumpToFile = false;
    std::string fileName;
    std::string gameFile, osName;
    int64_t lastReport = -1;  // -1: not yet
    std::vector<std::string> codeNames;
    bool codeNamesBuilt = false;
    int32_t interval = 0;
    int32_t frameCount = 0;
    int64_t frameStart = 0;
    int64_t totalFrame = 0, totalWall = 0;
    int64_t stepStart = 0, totalStep = 0, lastStep = 0;
    // Index of the entry whose children the next push searches; 0 is the root, which stands for no
    // open marker.
    int32_t current = 0;
    std::vector<int32_t> records;
};

// The state is built on first use, so the profiler's functions can be called at any point of
// start-up.
ProfilerState& S()
{
    static ProfilerState state;
    return state;
}

void ResetTables(ProfilerState& s)
{
    // The stack holds indices into the entry table, so the two must be emptied together.
    s.stack.clear();
    s.stack.reserve(kStackGrowth);
    s.entries.clear();
    s.entries.reserve(kEntryStart);
    // Entry 0 is the root of the tree. Nothing is ever timed against it; it only holds the link to
    // the first top-level marker.
    s.entries.push_back(ProfilerEntry{});
    s.current = 0;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    // The bytes go out in the processor's own order.
    std::memcpy(out.data() + at, &v, 4);
}
void PutFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}

// One line of the report: formatted into at most 1022 characters, then "\n".
void Print(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(std::string& out, const char* format, ...)
{
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += '\n';
}

std::string RowName(ProfilerState& s, uint32_t key)
{
    const int32_t id = IdOf(key);
    switch (CategoryOf(key)) {
        case PROFILE_CATEGORY_RUNNER: {
            const char* name = Profiler_MarkerName(id);
            return std::string("[") + (name ? name : "?") + "]";
        }
        case PROFILE_CATEGORY_CODE: {
            // The table is built when a code name is first wanted and then kept until the next
            // Start or Shutdown. Code linked after that has no name here and shows as "<?>".
            if (!s.codeNamesBuilt) {
                s.codeNamesBuilt = true;
                for (CCode* c = Code_ListHead(); c; c = c->next) {
                    if (c->codeIndex < 0) continue;
                    // The list need not be in index order, so the table grows to fit each index;
                    // gaps stay empty and are shown as "<?>".
                    if (static_cast<size_t>(c->codeIndex) >= s.codeNames.size()) s.codeNames.resize(static_cast<size_t>(c->codeIndex) + 1);
                    s.codeNames[static_cast<size_t>(c->codeIndex)] = c->name ? c->name : "";
                }
            }
            if (id < static_cast<int32_t>(s.codeNames.size()) && !s.codeNames[static_cast<size_t>(id)].empty())
                return s.codeNames[static_cast<size_t>(id)];
            return "<?>";
        }
        case PROFILE_CATEGORY_BUILTIN: {
            const char* name = nullptr;
            if (Code_Function_GetRow(id, &name, nullptr, nullptr) && name) return name;
            return "<?>";
        }
        default: return "<?>";
    }
}

// The sum of the tree entries that share a key, whatever parent they were called from.
struct Row {
    uint32_t key;
    uint64_t calls = 0, total = 0;
};

// Entries 1 .. n-1 merged by key, largest total first (keys in order of first appearance break
// ties).
std::vector<Row> MergedRows(const ProfilerState& s)
{
    std::vector<Row> rows;
    std::map<uint32_t, size_t> at;
    // Starts at 1 to leave out the root, which is no marker.
    for (size_t i = 1; i < s.entries.size(); ++i) {
        const ProfilerEntry& e = s.entries[i];
        // The emplace changes nothing when the key is known and then gives the row made earlier.
        // For a new key it stores rows.size(), which is the index of the row pushed on the next
        // line.
        auto [it, fresh] = at.emplace(e.key, rows.size());
        if (fresh) rows.push_back(Row{e.key});
        rows[it->second].calls += e.calls;
        rows[it->second].total += e.totalMicros;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });
    return rows;
}

void WriteRows(ProfilerState& s, std::string& f)
{
    const float frames = static_cast<float>(s.frameCount);
    for (const Row& r : MergedRows(s)) {
        // Totals are in microseconds, and the factor 0.001 turns them into milliseconds. A total
        // of 6000 over 3 frames and 12 calls prints 2.000 ms per frame, 0.500 ms per call and
        // 4.000 calls per frame.
        const float total = static_cast<float>(r.total);
        // No frame measured: every per-frame figure is 0 rather than a division by zero.
        const float perFrame = s.frameCount ? total / frames * 0.001f : 0.0f;
        // An entry exists from its first push but counts a call only at the pop, so a marker that
        // is still open can have no calls yet.
        const float perCall = r.calls ? total / static_cast<float>(r.calls) * 0.001f : 0.0f;
        const float callsPerFrame = s.frameCount ? static_cast<float>(r.calls) / frames : 0.0f;
        Print(f, "%-50s %-12.3f %-12.3f %.3f", RowName(s, r.key).c_str(), perFrame, perCall, callsPerFrame);
    }
}

}  // namespace

const char* Profiler_MarkerName(int32_t id) { return id >= 0 && id < kProfilerMarkerCount ? kMarkerNames[id] : nullptr; }

void Profiler::Start(const char* fileName, int32_t intervalSeconds, bool extendedProtocol)
{
    ProfilerState& s = S();
    s.overhead = s.lastOverhead = 0;
    s.clock.Reset();
    s.frameCount = 0;
    s.totalFrame = s.totalWall = s.totalStep = s.lastStep = 0;
    // Zero means there is no earlier frame, so the first BeginFrame adds nothing to the wall time.
    s.frameStart = 0;
    s.lastReport = -1;
    s.codeNames.clear();
    s.codeNamesBuilt = false;
    ResetTables(s);
    const bool withFile = fileName && *fileName;
    // Per-frame records are kept only without a report file and without the extended protocol.
    // With either of them, just the totals are collected.
    s.recording = !withFile && !extendedProtocol;
    s.records.clear();
    if (s.recording) s.records.reserve(kFrameRecordStart);
    s.dumpToFile = withFile;
    s.interval = intervalSeconds;
    s.fileName = withFile ? fileName : "";
    // A run with a report file switches itself on. Otherwise the enabled state stays as it was,
    // and SetEnabled decides.
    if (withFile) s.enabled = true;
    s.started = true;
}

void Profiler::BeginFrame()
{
    ProfilerState& s = S();
    if (!s.enabled || s.paused) {
        g_ProfilerActive = false;
        // Forgets the last frame's start, so the time spent disabled or paused isn't added to the
        // wall time when measuring resumes.
        s.frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    s.frameInProgress = true;
    s.lastOverhead = s.overhead;
    s.overhead = 0;
    // Markers left open by the last frame are dropped without being counted, and the tree position
    // goes back to the root. The entries themselves stay and go on adding up.
    s.stack.clear();
    s.current = 0;
    const int64_t now = s.clock.BeginFrame();
    // Wall time runs from one frame's start to the next, so unlike the frame time it includes what
    // happens between EndFrame and BeginFrame, and the profiler's own overhead.
    if (s.frameStart != 0) s.totalWall += now - s.frameStart;
    s.frameStart = now;
}

void Profiler::Push(int32_t category, int32_t id)
{
    ProfilerState& s = S();
    const int64_t t0 = s.clock.Now();
    // After Shutdown, or before any Start, the table is empty; the root must exist before its
    // children can be searched.
    if (s.entries.empty()) ResetTables(s);
    const uint32_t key = MakeKey(category, id);
    ProfilerEntry& parent = s.entries[static_cast<size_t>(s.current)];
    int32_t found = -1, last = -1;
    // Only the children of the current entry are searched, so the same function called from two
    // places gets two entries, each with its own times.
    for (int32_t i = parent.firstChild; i >= 0; i = s.entries[static_cast<size_t>(i)].nextSibling) {
        if (s.entries[static_cast<size_t>(i)].key == key) {
            found = i;
            break;
        }
        last = i;
    }
    if (found < 0) {
        // The table doubles when its count reaches capacity - 1.
        if (s.entries.size() + 1 >= s.entries.capacity()) s.entries.reserve(s.entries.capacity() * 2);
        found = static_cast<int32_t>(s.entries.size());
        ProfilerEntry e;
        e.key = key;
        s.entries.push_back(e);
        // The parent is reached by index again here, because growing the table may have moved it
        // and left the reference above dangling. The new entry goes to the end of the sibling
        // list, so children stay in order of first call.
        if (last < 0) s.entries[static_cast<size_t>(s.current)].firstChild = found;
        else s.entries[static_cast<size_t>(last)].nextSibling = found;
    }
    s.current = found;
    if (s.stack.size() == s.stack.capacity()) s.stack.reserve(s.stack.capacity() + kStackGrowth);
    // The start excludes the overhead so far, and the line below then adds this push's own time.
    // With overhead 5 and t0 100 the start is 95; if the push ends at 102, the overhead becomes 7,
    // and a pop at 150 gives 150 - 7 - 95 = 48 µs.
    s.stack.push_back(StackEntry{category, id, found, t0 - s.overhead});
    s.overhead += s.clock.Now() - t0;
}

void Profiler::Pop()
{
    ProfilerState& s = S();
    // The clock is read before any other work, so the bookkeeping of the pop isn't charged to the
    // marker being closed.
    const int64_t t = s.clock.Now();
    // A pop without an open marker is ignored. This happens when BeginFrame has emptied the stack
    // between a push and its pop.
    if (s.stack.empty()) return;
    const StackEntry top = s.stack.back();
    s.stack.pop_back();
    // The time includes nested markers, since only the pushes' overhead is taken out. A parent's
    // total therefore covers its children's.
    const int64_t d = t - s.overhead - top.start;
    ProfilerEntry& e = s.entries[static_cast<size_t>(top.entry)];
    e.calls += 1;
    e.totalMicros += static_cast<uint64_t>(d > 0 ? d : 0);
    e.frameMicros += static_cast<int32_t>(d);
    // The enclosing marker becomes current again, or the root when none is open.
    s.current = s.stack.empty() ? 0 : s.stack.back().entry;
}

void Profiler::BeginStep()
{
    ProfilerState& s = S();
    // Taken before the push, in corrected time, so that EndStep can subtract it from a reading
    // corrected in the same way.
    s.stepStart = s.clock.Now() - s.overhead;
    s.lastStep = 0;
    Push(PROFILE_CATEGORY_RUNNER, PROFILE_DO_A_STEP);
}

void Profiler::EndStep()
{
    ProfilerState& s = S();
    // Closes whatever marker is on top, so pushes made during the step must have been popped by
    // now for the step's own marker to be the one that ends.
    Pop();
    s.lastStep = s.clock.Now() - s.overhead - s.stepStart;
    s.totalStep += s.lastStep;
}

void Profiler::EndFrame()
{
    ProfilerState& s = S();
    // Cleared even for a frame that isn't counted, because WriteToDebugger gives no data while it
    // is set.
    s.frameInProgress = false;
    if (!g_ProfilerActive) return;
    s.frameCount += 1;
    const int64_t frameTime = s.clock.Now() - s.overhead - s.frameStart;
    s.totalFrame += frameTime;
    if (s.recording) {
        const size_t n = s.entries.size();
        // Room for one record: frame time, step time and entry count, then three values for each
        // entry. A tree of 4 entries takes 3 + 12 = 15 values.
        s.records.reserve(std::max(s.records.capacity(), s.records.size() + 3 + 3 * n));
        s.records.push_back(static_cast<int32_t>(frameTime));
        s.records.push_back(static_cast<int32_t>(s.lastStep));
        s.records.push_back(static_cast<int32_t>(n));
        // With the root alone, the count of 1 is written and no entry values follow, so a reader
        // must test the count before reading on.
        if (n > 1) {
            for (ProfilerEntry& e : s.entries) {
                s.records.push_back(static_cast<int32_t>(OutsideKey(e.key)));
                s.records.push_back(e.frameMicros);
                // The per-frame time starts again from 0 for the next record, while the totals go
                // on.
                e.frameMicros = 0;
                s.records.push_back(
                    static_cast<int32_t>((static_cast<uint32_t>(e.nextSibling) << 16) | (static_cast<uint32_t>(e.firstChild) & 0xFFFF)));
            }
        }
    }
    if (s.dumpToFile && s.interval > 0) {
        const int64_t now = s.clock.Now();
        // The first measured frame only starts the interval. With an interval of 5, the first
        // report comes at the end of a frame more than 5,000,000 µs later.
        if (s.lastReport < 0) {
            s.lastReport = now;
        } else if (now - s.lastReport > static_cast<int64_t>(s.interval) * 1000000) {
            DumpReport();
            s.lastReport = now;
        }
    }
}

// Switching off takes effect at once, but switching on waits for the next BeginFrame, so measuring
// never starts in the middle of a frame.
void Profiler::SetEnabled(bool enabled)
{
    S().enabled = enabled;
    if (!enabled) g_ProfilerActive = false;
}

void Profiler::SetPaused(bool paused)
{
    S().paused = paused;
    // As with disabling, a pause stops the current frame at once, and resuming waits for the next
    // BeginFrame.
    if (paused) g_ProfilerActive = false;
}

void Profiler::WriteToDebugger(std::vector<uint8_t>& out)
{
    ProfilerState& s = S();
    // In the middle of a frame the tree and the totals don't agree yet, so a frame count of 0 is
    // sent as the whole block and the data is kept for a later call.
    if (s.frameInProgress || s.frameCount == 0) {
        Put32(out, 0);
        return;
    }
    Put32(out, static_cast<uint32_t>(s.frameCount));
    PutFloat(out, static_cast<float>(s.totalFrame) / 1000.0f);
    PutFloat(out, static_cast<float>(s.totalStep) / 1000.0f);
    PutFloat(out, static_cast<float>(s.totalWall) / 1000.0f);
    const int32_t n = static_cast<int32_t>(s.entries.size());
    Put32(out, static_cast<uint32_t>(n));
    // The same rule as in the frame records: a count of 1 means only the root exists and no
    // entries follow.
    if (n > 1) {
        for (const ProfilerEntry& e : s.entries) {
            Put32(out, OutsideKey(e.key));
            Put32(out, static_cast<uint32_t>(e.calls));
            Put32(out, static_cast<uint32_t>(e.totalMicros));
            Put32(out, static_cast<uint32_t>(e.firstChild));
            Put32(out, static_cast<uint32_t>(e.nextSibling));
        }
    }
    if (s.recording) {
        Put32(out, 1);
        // No length is written. Each counted frame added one record, so the frame count at the
        // start of the block tells how many follow, and each record holds its own entry count.
        for (int32_t v : s.records) Put32(out, static_cast<uint32_t>(v));
        s.records.clear();
    } else {
        Put32(out, 0);
    }
    // Each block covers only the frames since the last one, so the totals, the records and the
    // tree are emptied together.
    s.frameCount = 0;
    s.totalFrame = s.totalStep = s.totalWall = 0;
    ResetTables(s);
}

bool Profiler::DumpReport()
{
    ProfilerState& s = S();
    OutputConsole->Output("Dumping profile data to %s\n", s.fileName.c_str());
    // Mode "w" replaces the file, so it holds only the latest report. The totals are not reset
    // here, so the next report includes these frames again.
    FILE* file = std::fopen(s.fileName.c_str(), "w");
    if (!file) {
        OutputConsole->Output("...FAILED to open file\n");
        return false;
    }
    const int32_t frames = s.frameCount;
    const double frameMs = static_cast<double>(s.totalFrame) / 1000.0, stepMs = static_cast<double>(s.totalStep) / 1000.0;
    std::string f;
    // The format ends in a line break of its own and Print adds another, which leaves a blank line
    // below the title.
    Print(f, "%s (%s)\n", s.gameFile.c_str(), s.osName.empty() ? "?" : s.osName.c_str());
    Print(f, "%-30s %d", "Frame Count:", frames);
    Print(f, "%-30s %d", "Frame total ms:", static_cast<int>(frameMs));
    // No frame measured: the averages are 0 rather than a division by zero.
    Print(f, "%-30s %.2f", "Average frame time(ms):", frames ? frameMs / frames : 0.0);
    Print(f, "%-30s %.2f", "Average step time(ms):", frames ? stepMs / frames : 0.0);
    Print(f, "%s", "");
    Print(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    WriteRows(s, f);
    std::fwrite(f.data(), 1, f.size(), file);
    std::fclose(file);
    return true;
}

void Profiler::DumpIfDue()
{
    const ProfilerState& s = S();
    // The interval isn't looked at. A run with interval 0, for which EndFrame never writes, gets
    // its report through this call.
    if (s.started && s.dumpToFile && !s.fileName.empty()) DumpReport();
}

void Profiler::Shutdown()
{
    ProfilerState& s = S();
    // DumpIfDue tests this flag, so a last report must be asked for before the shutdown. The frame
    // count and totals are left as they are until the next Start.
    s.started = false;
    s.enabled = false;
    g_ProfilerActive = false;
    s.stack = {};
    s.entries = {};
    s.records = {};
    s.codeNames = {};
    s.codeNamesBuilt = false;
}

void Profiler::SetReportTitle(const std::string& gameFile, const std::string& osName)
{
    S().gameFile = gameFile;
    S().osName = osName;
}

// This is the overhead of the frame before the current one, moved over by BeginFrame; the running
// frame's own figure is still growing.
int64_t Profiler::LastFrameOverhead() { return S().lastOverhead; }
bool Profiler::Started() { return S().started; }
bool Profiler::Enabled() { return S().enabled; }
int32_t Profiler::FrameCount() { return S().frameCount; }
// Gives the live table, not a copy: a later push may move it, and a reset empties it, so
// references to entries must not be kept.
const std::vector<ProfilerEntry>& Profiler::Entries() { return S().entries; }
int32_t Profiler::StackDepth() { return static_cast<int32_t>(S().stack.size()); }

// The same rows as in the report file, without the title, the totals and the column heads.
std::string Profiler::ReportText()
{
    std::string text;
    WriteRows(S(), text);
    return text;
}
