// Start-up to the first frame, and shutdown, of the runner on a one-room game written by our
// writer: the steps of the program's main line (command line, module list, start-up sequence, one
// tick), then the end of the run (game end, finish, shutdown list, window layer). Goal: start-up
// below 50 ms. The first tick runs unpaced: its wait for the frame period is not start-up work.
// The window is the one the runner picks (the null window where there is no display).
//   in a running program: first_startup_ms is the first start in the benchmark program, as a fresh
//     executable meets it when this benchmark runs first (--benchmark_filter=Startup): the graphics
//     driver and the audio libraries load and initialise only then. startup_ms and shutdown_ms are
//     the means of the later runs (a restart in a running program).
//   in a new process: the benchmark program started again as a child for each start, which runs
//     the same steps once and reports the time of each stage (from its main; exec_ms is the time
//     from the spawn to main: loading the program and its libraries), so the first start is
//     measured on every iteration whatever ran before, stage by stage.
//   driver floor: a child that only starts the offscreen GL driver, as a bare program would
//     (display, context, a first clear read back) and then compiles, links and draws with one tiny
//     shader pair: what no start-up of ours can go below.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "gamedata/samples.h"
#include "platform/gpu/gl/gl_api.h"
#include "platform/window/window.h"
#include "shell/command_line.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StartupGame {
    std::string path;
    explicit StartupGame(std::string p = "orv_bench_startup.win") : path(std::move(p))
    {
        const std::vector<uint8_t> bytes = gamedata::OneRoomGame();
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~StartupGame() { std::remove(path.c_str()); }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The consoles and the memory statistics' output, silenced for the life of the object.
class Quiet {
public:
    explicit Quiet(tagIConsole* console) : saved_{DebugConsole, ReleaseConsole, ErrorConsole}
    {
        DebugConsole = ReleaseConsole = ErrorConsole = console;
        savedOutput_ = MemoryManager_SetOutput([](const char*) {});  // the statistics at game start
    }
    ~Quiet()
    {
        DebugConsole = saved_[0];
        ReleaseConsole = saved_[1];
        ErrorConsole = saved_[2];
        MemoryManager_SetOutput(savedOutput_);
    }

private:
    tagIConsole* saved_[3];
    MemoryManagerTextFn savedOutput_;
};

// One start to the first frame, then the end of the run. `mark` is called between the steps.
template <typename Mark>
bool StartAndEnd(const std::string& path, Mark mark)
{
    g_RunnerSettings = RunnerSettings{};
    Runner_ParseCommandLine(("-game " + CommandLine_Quote(path)).c_str());
    Runner_InitModules();
    mark("modules");
    const bool started = Runner_Init() == RunnerInitResult::kStarted;
    Run_SetFrameLimiting(false);
    Window_SnapshotTouchPointers();
    Run_Tick();
    mark("first frame");
    Run_SetRunning(false);  // as the main loop ends
    Run_EndGame();
    Runner_FinishLoop();
    Runner_Shutdown();
    Runner_PrepareRestart();
    Runner_ResetForRestart();
    Window_Shutdown();
    mark("shut down");
    return started;
}

void BM_StartupToFirstFrameAndShutdown(benchmark::State& state)
{
    static const StartupGame game;
    DummyConsole quiet;
    const Quiet silence(&quiet);
    double startMs = 0, endMs = 0;
    static double firstMs = -1;  // the program's first start: drivers and libraries load only then
    int later = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now(), t1, t2;
        const bool started = StartAndEnd(game.path, [&](const char* what) {
            if (std::strcmp(what, "first frame") == 0) t1 = Clock::now();
            else if (std::strcmp(what, "shut down") == 0) t2 = Clock::now();
        });
        if (!started) state.SkipWithError("the game did not start");
        if (firstMs < 0) {
            firstMs = Ms(t1 - t0);
            continue;
        }
        startMs += Ms(t1 - t0);
        endMs += Ms(t2 - t1);
        ++later;
    }
    const double n = later > 0 ? later : 1;
    state.counters["startup_ms"] = startMs / n;
    state.counters["startup_to_goal"] = startMs / n / 50.0;  // below 1 meets the 50 ms goal
    state.counters["shutdown_ms"] = endMs / n;
    state.counters["first_startup_ms"] = firstMs;
}
BENCHMARK(BM_StartupToFirstFrameAndShutdown)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- children ----------------------------------------------------------------------------------
// A child writes one line per mark, "<ms since the spawn> <mark>", to the pipe the parent gave it.

struct ChildReport {
    int fd = -1;
    int64_t spawnNs = 0;
    void Mark(const char* what) const
    {
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%.3f %s\n", static_cast<double>(now - spawnNs) / 1e6, what);
        if (n > 0 && write(fd, line, static_cast<size_t>(n)) != n) std::_Exit(3);
    }
};

// Marks every line the start-up prints to its consoles (its stage names) with its time.
class MarkingConsole final : public tagIConsole {
public:
    explicit MarkingConsole(const ChildReport& report) : report_(report) {}
    bool IsReady() override { return true; }
    void OutputV(const char* format, va_list args) override
    {
        char text[64];
        std::vsnprintf(text, sizeof text, format, args);
        size_t n = std::strlen(text);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = 0;
        if (n > 0 && !std::strchr(text, '\n')) report_.Mark(text);
    }

private:
    const ChildReport& report_;
};

void ChildStart(const ChildReport& report)
{
    const StartupGame game("orv_bench_startup_child_" + std::to_string(getpid()) + ".win");
    MarkingConsole marking(report);
    const Quiet silence(&marking);
    report.Mark("main");
    if (!StartAndEnd(game.path, [&](const char* what) { report.Mark(what); })) report.Mark("not started");
}

void ChildDriverFloor(const ChildReport& report)
{
    report.Mark("main");
    EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) return;
    report.Mark("display");
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    GlApi gl;
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx) ||
        !gl.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr))
        return;
    report.Mark("context");
    GLuint texture = 0, fbo = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.Viewport(0, 0, 64, 64);
    const float blue[4] = {0, 0, 1, 1};
    gl.ClearBufferfv(GL_COLOR, 0, blue);
    uint8_t pixel[4] = {};
    gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    report.Mark("clear");
    const auto compile = [&gl](GLenum stage, const char* code) {
        const GLuint s = gl.CreateShader(stage);
        gl.ShaderSource(s, 1, &code, nullptr);
        gl.CompileShader(s);
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER,
                              "#version 330 core\nconst vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
                              "void main() { gl_Position = vec4(p[gl_VertexID], 0.0, 1.0); }\n");
    const GLuint ps = compile(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, ps);
    gl.LinkProgram(program);
    gl.UseProgram(program);
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    report.Mark(pixel[0] == 255 && pixel[2] == 0 ? "draw" : "draw failed");
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, ctx);
}

struct Mark {
    double ms;
    std::string what;
};

// Runs the benchmark program again as a child of `kind` and returns its marks (empty on failure).
std::vector<Mark> RunChild(const char* kind)
{
    const int64_t spawnNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::string text;
    if (!BenchChild_Collect(BenchChild_Start(kind, {std::to_string(spawnNs)}, true), &text)) return {};
    std::vector<Mark> marks;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const size_t space = line.find(' ');
        if (space != std::string::npos) marks.push_back({std::strtod(line.c_str(), nullptr), line.substr(space + 1)});
    }
    return marks;
}

// The time of a child's first mark named `what`; -1 when it is missing.
double At(const std::vector<Mark>& marks, const char* what)
{
    for (const Mark& m : marks)
        if (m.what == what) return m.ms;
    return -1;
}

// A stage of the report: from one mark to the next, accumulated over the iterations.
struct Stage {
    const char* counter;
    const char* from;
    const char* to;
};

void ReportStages(benchmark::State& state, const char* kind, const Stage* stages, size_t count, const char* total)
{
    std::vector<double> sums(count, 0.0);
    int runs = 0;
    for (auto _ : state) {
        const std::vector<Mark> marks = RunChild(kind);
        if (marks.empty() || At(marks, total) < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const double from = At(marks, stages[i].from), to = At(marks, stages[i].to);
            if (from >= 0 && to >= 0) sums[i] += to - from;
        }
        state.SetIterationTime((At(marks, total) - At(marks, "main")) / 1000.0);
        ++runs;
    }
    for (size_t i = 0; i < count; ++i) state.counters[stages[i].counter] = runs ? sums[i] / runs : 0;
}

// The first start in a new process, stage by stage; the benchmark's own time is main to the first
// frame. The stages follow the start-up's own console lines.
void BM_FirstStartInNewProcess(benchmark::State& state)
{
    static const Stage kStages[] = {
        {"exec_ms", "spawn", "entry"},                         // loading the program and its libraries
        {"modules_ms", "main", "modules"},                     // the module list (window layer, tables)
        {"open_ms", "modules", "Get Resolution"},              // job threads, reading the game file
        {"first_pass_ms", "Get Resolution", "Create Window"},  // header, options, built-in registration
        {"window_ms", "Create Window", "GR_D3D_Init()"},
        {"graphics_ms", "GR_D3D_Init()", "IO Init"},  // the device (waits for the driver), built-in shaders
        {"load_ms", "IO Init", "Variable_Global_Init()"},
        {"audio_ms", "Audio_Init()", "Game_Prepare()"},  // the sound output's start
        {"prepare_ms", "Game_Prepare()", "Run_Start"},
        {"first_tick_ms", "Run_Start", "first frame"},
        {"to_first_frame_ms", "main", "first frame"},
        {"shutdown_ms", "first frame", "shut down"},
    };
    ReportStages(state, "start", kStages, std::size(kStages), "first frame");
}
BENCHMARK(BM_FirstStartInNewProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The driver's own start in a new process: the floor under the graphics part of a first start.
void BM_DriverStartFloorInNewProcess(benchmark::State& state)
{
    static const Stage kStages[] = {
        {"exec_ms", "spawn", "entry"},        {"display_ms", "main", "display"},  // loading and initialising the driver
        {"context_ms", "display", "context"},                                     // an OpenGL 3.3 core context made current
        {"clear_ms", "context", "clear"},                                         // a 64 x 64 target cleared and read back
        {"first_draw_ms", "clear", "draw"},                                       // one tiny shader pair compiled, linked, drawn
        {"to_clear_ms", "main", "clear"},
    };
    ReportStages(state, "driver", kStages, std::size(kStages), "draw");
}
BENCHMARK(BM_DriverStartFloorInNewProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A child's entry: arguments are the spawn time (ns) and the pipe's write end.
template <void (*Work)(const ChildReport&)>
int ChildEntry(const std::vector<std::string>& args)
{
    if (args.size() != 2) return 2;
    ChildReport report;
    report.spawnNs = std::atoll(args[0].c_str());
    report.fd = std::atoi(args[1].c_str());
    const char zero[] = "0 spawn\n";
    if (write(report.fd, zero, sizeof zero - 1) != sizeof zero - 1) return 3;
    report.Mark("entry");
    Work(report);
    close(report.fd);
    return 0;
}
const BenchChildEntryRow g_startChild("start", &ChildEntry<&ChildStart>);
const BenchChildEntryRow g_driverChild("driver", &ChildEntry<&ChildDriverFloor>);

}  // namespace
