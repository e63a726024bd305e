// N moving 16x16 sprites at 960x720, the whole runner on a game written by our writer:
//   draw: one controller keeps the positions in arrays, moves them in its Step event and draws
//         them with one draw_sprite call each in its Draw event;
//   inst: N instances, each with a Step event that moves it, drawn by the default draw.
// Every sprite moves every frame (a bounce off the window's edges), so nothing can be cached.
// Each configuration runs in a new process (the benchmark program started again), offscreen (no
// display) or in a window (when DISPLAY names one, for example under xvfb-run), unpaced: 30
// warm-up frames, then 300 timed ones. Reported per frame: the median and 90th-percentile time
// from one tick's start to the next (frame_ms, p90_ms), the main thread's processor time
// (main_cpu_ms) and the whole process's (process_cpu_ms: the rasteriser's threads too).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "gamedata/writer.h"
#include "platform/window/window.h"
#include "shell/command_line.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

using namespace gamedata;

constexpr int kWidth = 960, kHeight = 720, kSize = 16;
constexpr int kWarmUp = 30, kTimed = 300;

uint32_t Rgba(double r, double g, double b, double a)
{
    auto c = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// The sprite: four coloured quadrants, a white diagonal and a half-transparent border.
PixelImage SpriteImage()
{
    PixelImage img{kSize, kSize, std::vector<uint32_t>(kSize * kSize)};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint32_t p;
            if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) p = Rgba(0, 0, 0, 0.5);
            else if (x == y) p = Rgba(1, 1, 1, 1);
            else if (x < 8) p = Rgba(y < 8 ? 1 : 0.2, y < 8 ? 0.3 : 0.8, 0.2, 1);
            else p = Rgba(0.2, y < 8 ? 0.5 : 0.9, 1, 1);
            img.rgba[y * kSize + x] = p;
        }
    return img;
}

// The event code, as assembly.
struct Sources {
    std::string dotCreate, dotStep, ctlCreate, ctlStep, ctlDraw;
};

Sources MakeSources(int n)
{
    const std::string N = std::to_string(n), xMax = std::to_string(kWidth - kSize), yMax = std::to_string(kHeight - kSize);
    Sources s;
    const std::string velocity = "push.d 4\nconv.d.v\ncall.i random 1\npush.d 2\nsub.d.v\n";
    s.dotCreate = velocity + "pop.v.v self.vx\n" + velocity + "pop.v.v self.vy\nexit.i\n";
    // One axis of the bounce: p += v, or v = -v and p stays when p + v leaves [0, max]. `get`
    // pushes a variable, `put` pops into it.
    auto axis = [](auto get, auto put, const std::string& p, const std::string& v, const std::string& max, const std::string& tag) {
        return get(p) + get(v) +
               "add.v.v\npop.v.v local.n\n"
               "pushloc local.n\npush.d 0\nset.d.v lt\nbt flip" +
               tag +
               "\n"
               "pushloc local.n\npush.d " +
               max + "\nset.d.v gt\nbf keep" + tag +
               "\n"
               "flip" +
               tag + ":\n" + get(v) + "neg.v\n" + put(v) + get(p) +
               "pop.v.v local.n\n"
               "keep" +
               tag + ":\npushloc local.n\n" + put(p);
    };
    auto own = [](const std::string& a) { return "push.v self." + a + "\n"; };
    auto setOwn = [](const std::string& a) { return "pop.v.v self." + a + "\n"; };
    auto elem = [](const std::string& a) { return "pushloc local.i\nconv.v.i\npush.v self." + a + "[]\n"; };
    auto store = [](const std::string& a) { return "pushloc local.i\nconv.v.i\npop.v.v self." + a + "[]\n"; };
    s.dotStep = axis(own, setOwn, "x", "vx", xMax, "x") + axis(own, setOwn, "y", "vy", yMax, "y") + "exit.i\n";
    const std::string head = "push.d 0\nconv.d.v\npop.v.v local.i\nloop:\npushloc local.i\npush.d " + N + "\nset.d.v lt\nbf done\n";
    const std::string tail = "pushloc local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\nexit.i\n";
    s.ctlCreate = head + "push.d " + xMax + "\nconv.d.v\ncall.i random 1\n" + store("xs") + "push.d " + yMax +
                  "\nconv.d.v\ncall.i random 1\n" + store("ys") + velocity + store("vxs") + velocity + store("vys") + tail;
    s.ctlStep = head + axis(elem, store, "xs", "vxs", xMax, "x") + axis(elem, store, "ys", "vys", yMax, "y") + tail;
    s.ctlDraw = head + elem("ys") + elem("xs") + "push.d 0\nconv.d.v\npush.d 0\nconv.d.v\ncall.i draw_sprite 4\npopz.v\n" + tail;
    return s;
}

bool WriteGame(bool instances, int n, const std::string& path)
{
    Writer w;
    Gen8 h;
    h.gameName = "sprites";
    h.windowWidth = kWidth, h.windowHeight = kHeight;
    h.roomOrder = {0};
    h.gameSpeed = 1000000.0f;  // the frame period is far below any frame's work
    h.lastInstanceId = 100000 + n + 10;
    WriteGen8(w, h);
    PixelPages pages;
    WriteSprites(w, {pages.Sprite(w, "spr_dot", {SpriteImage()}, 0, 0)});

    const Sources s = MakeSources(n);
    const std::pair<const char*, const std::string*> sources[] = {{"dot_create", &s.dotCreate},
                                                                  {"dot_step", &s.dotStep},
                                                                  {"ctl_create", &s.ctlCreate},
                                                                  {"ctl_step", &s.ctlStep},
                                                                  {"ctl_draw", &s.ctlDraw}};
    std::vector<Bytecode> assembled;
    std::vector<CodeEntry> entries;
    for (const auto& [name, text] : sources) {
        assembled.push_back(Assemble(*text, [&](std::string_view t) { return w.StringIndex(t); }));
        entries.push_back({std::string("mvl_Object_") + name, assembled.back().bytes, 4, 0});
    }
    ObjectRecord dot, ctl;
    dot.name = "o_dot";
    dot.sprite = 0;
    if (instances) dot.events = {{0, 0, {0}}, {3, 0, {1}}};
    ctl.name = "o_ctl";
    ctl.events = {{0, 0, {2}}, {3, 0, {3}}, {8, 0, {4}}};
    WriteObjt(w, h.version, {dot, ctl});

    RoomRecord room;
    room.name = "r_sprites";
    room.width = kWidth, room.height = kHeight, room.speed = 60;
    room.colour = 0;
    RoomLayerRecord layer;
    layer.name = "Instances", layer.id = 1, layer.type = 2;
    int id = 100001;
    double seed = 12345;  // Park-Miller positions
    auto rnd = [&] {
        seed = std::fmod(seed * 16807, 2147483647.0);
        return seed / 2147483647.0;
    };
    for (int i = 0; i < (instances ? n : 1); ++i) {
        RoomInstanceRecord r;
        r.x = instances ? static_cast<int32_t>(rnd() * (kWidth - kSize)) : 0;
        r.y = instances ? static_cast<int32_t>(rnd() * (kHeight - kSize)) : 0;
        r.object = instances ? 0 : 1, r.id = id;
        room.instances.push_back(r);
        layer.instances.push_back(id++);
    }
    room.layers = {layer};
    WriteRoom(w, {room});
    pages.Write(w);
    CodeLayout layout = WriteCode(w, h.version, entries);
    Vari vari{0, 16, 4, {}};
    Func func;
    for (size_t i = 0; i < assembled.size(); ++i) {
        AddBytecodeReferences(assembled[i], static_cast<uint32_t>(i), vari, func);
        func.locals.push_back({entries[i].name, {"i", "n"}});
    }
    WriteVari(w, layout, vari);
    WriteFunc(w, layout, func);
    return w.Save(path);
}

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }
double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return Seconds(t);
}
double ProcessCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return Seconds(t);
}

// The child: args mode ("draw" or "inst"), N, "window" or "offscreen", the report descriptor.
// Writes "frame_ms p90_ms main_cpu_ms process_cpu_ms alive" to the descriptor.
int SpritesChild(const std::vector<std::string>& args)
{
    if (args.size() != 4) return 2;
    const bool instances = args[0] == "inst";
    const int n = std::atoi(args[1].c_str());
    if (args[2] != "window") unsetenv("DISPLAY"), unsetenv("WAYLAND_DISPLAY");
    const int fd = std::atoi(args[3].c_str());
    const std::string path = "orv_bench_sprites_" + std::to_string(getpid()) + ".win";
    if (!WriteGame(instances, n, path)) return 3;
    DummyConsole quiet;
    DebugConsole = ReleaseConsole = ErrorConsole = &quiet;
    MemoryManager_SetOutput([](const char*) {});
    g_RunnerSettings = RunnerSettings{};
    Runner_ParseCommandLine(("-game " + CommandLine_Quote(path) + " -noaudio").c_str());
    Runner_InitModules();
    const bool started = Runner_Init() == RunnerInitResult::kStarted;
    std::remove(path.c_str());
    if (!started) return 4;
    Run_SetFrameLimiting(false);
    std::vector<double> frames;
    double mainCpu = 0, processCpu = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double thread0 = ThreadCpu(), process0 = ProcessCpu();
    for (int i = 0; i < kWarmUp + kTimed + 1 && Run_IsRunning(); ++i) {
        const Clock::time_point now = Clock::now();
        if (i == kWarmUp) thread0 = ThreadCpu(), process0 = ProcessCpu();
        if (i > kWarmUp) frames.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (i == kWarmUp + kTimed) {
            mainCpu = (ThreadCpu() - thread0) * 1000 / kTimed;
            processCpu = (ProcessCpu() - process0) * 1000 / kTimed;
            break;
        }
        Run_Tick();
        Window_ProcessMessages();
    }
    const bool alive = Run_IsRunning() && static_cast<int>(frames.size()) == kTimed;
    Run_SetRunning(false);
    Run_EndGame();
    Runner_FinishLoop();
    Runner_Shutdown();
    Window_Shutdown();
    std::sort(frames.begin(), frames.end());
    const double median = frames.empty() ? 0 : (frames[frames.size() / 2 - 1] + frames[frames.size() / 2]) / 2;
    const double p90 = frames.empty() ? 0 : frames[frames.size() * 9 / 10];
    char line[160];
    const int len = std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %d\n", median, p90, mainCpu, processCpu, alive ? 1 : 0);
    return len > 0 && write(fd, line, static_cast<size_t>(len)) == len ? 0 : 5;
}
const BenchChildEntryRow kSpritesChild("moving-sprites", &SpritesChild);

// Runs one configuration a few times in new processes; reports the median run.
void MovingSprites(benchmark::State& state, const char* mode, bool window)
{
    if (window && !std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run for the window figures)");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    struct Run {
        double frame, p90, mainCpu, processCpu;
    };
    std::vector<Run> runs;
    for (auto _ : state) {
        const BenchChildRun child = BenchChild_Start("moving-sprites", {mode, std::to_string(n), window ? "window" : "offscreen"}, true);
        std::string out;
        Run r{};
        int alive = 0;
        if (!BenchChild_Collect(child, &out) ||
            std::sscanf(out.c_str(), "%lf %lf %lf %lf %d", &r.frame, &r.p90, &r.mainCpu, &r.processCpu, &alive) != 5 || !alive) {
            state.SkipWithError("the sprites game did not run its frames");
            return;
        }
        state.SetIterationTime(r.frame / 1000);
        runs.push_back(r);
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.frame < b.frame; });
    const Run& m = runs[runs.size() / 2];
    state.counters["frame_ms"] = m.frame;
    state.counters["p90_ms"] = m.p90;
    state.counters["main_cpu_ms"] = m.mainCpu;
    state.counters["process_cpu_ms"] = m.processCpu;
}

void Counts(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BM_MovingSprites_DrawCalls_Offscreen(benchmark::State& s) { MovingSprites(s, "draw", false); }
void BM_MovingSprites_Instances_Offscreen(benchmark::State& s) { MovingSprites(s, "inst", false); }
void BM_MovingSprites_DrawCalls_Window(benchmark::State& s) { MovingSprites(s, "draw", true); }
void BM_MovingSprites_Instances_Window(benchmark::State& s) { MovingSprites(s, "inst", true); }
BENCHMARK(BM_MovingSprites_DrawCalls_Offscreen)->Apply(Counts);
BENCHMARK(BM_MovingSprites_Instances_Offscreen)->Apply(Counts);
BENCHMARK(BM_MovingSprites_DrawCalls_Window)->Apply(Counts);
BENCHMARK(BM_MovingSprites_Instances_Window)->Apply(Counts);

}  // namespace
