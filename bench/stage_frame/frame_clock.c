// Loaded before a program (LD_PRELOAD) to measure the processor time of its frames: wraps
// SDL_GL_SwapWindow, counts the swaps, and over a span of them reads the processor time of the
// whole process and of its main thread (the one whose id is the process id), so any program that
// presents through SDL's GL swap is measured at the same points.
//
//   FRAME_CLOCK_FROM=S   the span starts when swap S returns (swaps count from 1)
//   FRAME_CLOCK_COUNT=N  and ends when swap S+N returns: N frames
//   FRAME_CLOCK_OUT=f    where the figures go, one line:
//       frames=N wall_ms=.. process_ms=.. main_ms=.. draws=.. clears=.. blits=..   (totals over the
//       span; draws, clears and blits count the GL draw, clear and framebuffer copy calls made
//       through entry points the program got from SDL_GL_GetProcAddress)
//     then one line per thread name: "thread NAME ms=.." (all threads of that name together)
//   FRAME_CLOCK_CAPTURE=f (optional) before the swap that follows the span, the window's picture
//     is read back and written to f as raw RGBA rows (opaque), top row first, shrunk by
//     FRAME_CLOCK_SHRINK (1 by default; 3 keeps the middle pixel of every 3x3 block); its size
//     goes to f.size as "W H"
//   FRAME_CLOCK_FIRST=f (optional) the same for the frame shown just before the span starts (read
//     before swap S, so not timed either)
//   FRAME_CLOCK_EXIT=1   the program ends (exit code 0) once the span is measured (and the
//     picture taken)
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapFn)(void*);
typedef void* (*ProcFn)(const char*);
typedef void (*SizeFn)(void*, int*, int*);
typedef void (*GetIntFn)(unsigned, int*);
typedef void (*BindFn)(unsigned, unsigned);
typedef void (*ReadBufferFn)(unsigned);
typedef void (*PixelStoreFn)(unsigned, int);
typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);

#define MAX_THREADS 256

struct Thread {
    int tid;
    char name[32];
    long long ns;
};

struct Reading {
    long long wall_ns, process_ns, main_ns;
    long long draws, clears, blits;
    int threads;
    struct Thread thread[MAX_THREADS];
};

static long long Now(clockid_t clock)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// A thread's time on a processor in nanoseconds (schedstat's first field), or its user and system
// ticks from stat where the kernel keeps no schedstat.
static long long ThreadNs(int tid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    FILE* f = fopen(path, "r");
    long long ns = -1;
    if (f) {
        if (fscanf(f, "%lld", &ns) != 1) ns = -1;
        fclose(f);
    }
    if (ns >= 0) return ns;
    snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    f = fopen(path, "r");
    if (!f) return 0;
    char line[1024];
    const size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = 0;
    const char* p = strrchr(line, ')');  // the name may hold spaces
    unsigned long long utime = 0, stime = 0;
    if (p) sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime);
    return (long long)(utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

static long long g_draws, g_clears, g_blits;

static void Read(struct Reading* r)
{
    r->draws = g_draws, r->clears = g_clears, r->blits = g_blits;
    r->wall_ns = Now(CLOCK_MONOTONIC);
    r->process_ns = Now(CLOCK_PROCESS_CPUTIME_ID);
    r->main_ns = ThreadNs(getpid());
    r->threads = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return;
    for (struct dirent* e; (e = readdir(d)) && r->threads < MAX_THREADS;) {
        if (e->d_name[0] == '.') continue;
        struct Thread* t = &r->thread[r->threads++];
        t->tid = atoi(e->d_name);
        t->ns = ThreadNs(t->tid);
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%d/comm", t->tid);
        FILE* f = fopen(path, "r");
        t->name[0] = 0;
        if (f) {
            if (fgets(t->name, sizeof t->name, f)) t->name[strcspn(t->name, "\n")] = 0;
            fclose(f);
        }
    }
    closedir(d);
}

static int Env(const char* name, int otherwise)
{
    const char* v = getenv(name);
    return v && *v ? atoi(v) : otherwise;
}

// The window's back buffer, read before it is swapped.
static void Capture(void* window, const char* file)
{
    ProcFn proc = (ProcFn)dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress");
    SizeFn size = (SizeFn)dlsym(RTLD_DEFAULT, "SDL_GL_GetDrawableSize");
    if (!proc || !size) return;
    GetIntFn getInt = (GetIntFn)proc("glGetIntegerv");
    BindFn bind = (BindFn)proc("glBindFramebuffer");
    ReadBufferFn readBuffer = (ReadBufferFn)proc("glReadBuffer");
    PixelStoreFn pixelStore = (PixelStoreFn)proc("glPixelStorei");
    ReadPixelsFn readPixels = (ReadPixelsFn)proc("glReadPixels");
    if (!getInt || !bind || !readBuffer || !pixelStore || !readPixels) return;
    int w = 0, h = 0;
    size(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    enum { READ_FRAMEBUFFER = 0x8CA8, READ_FRAMEBUFFER_BINDING = 0x8CAA, READ_BUFFER = 0x0C02, BACK = 0x0405 };
    enum { PACK_ALIGNMENT = 0x0D05, PACK_BUFFER_BINDING = 0x88ED, PIXEL_PACK_BUFFER = 0x88EB, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401 };
    int readFb = 0, readBuf = 0, align = 4, packBuffer = 0;
    getInt(READ_FRAMEBUFFER_BINDING, &readFb);
    getInt(READ_BUFFER, &readBuf);
    getInt(PACK_ALIGNMENT, &align);
    getInt(PACK_BUFFER_BINDING, &packBuffer);
    BindFn bindBuffer = (BindFn)proc("glBindBuffer");
    if (packBuffer && bindBuffer) bindBuffer(PIXEL_PACK_BUFFER, 0);
    bind(READ_FRAMEBUFFER, 0);
    readBuffer(BACK);
    pixelStore(PACK_ALIGNMENT, 1);
    uint8_t* pixels = malloc((size_t)w * h * 4);
    if (pixels) readPixels(0, 0, w, h, RGBA, UNSIGNED_BYTE, pixels);
    pixelStore(PACK_ALIGNMENT, align);
    bind(READ_FRAMEBUFFER, (unsigned)readFb);
    readBuffer((unsigned)readBuf);
    if (packBuffer && bindBuffer) bindBuffer(PIXEL_PACK_BUFFER, (unsigned)packBuffer);
    if (!pixels) return;
    const int shrink = Env("FRAME_CLOCK_SHRINK", 1) > 0 ? Env("FRAME_CLOCK_SHRINK", 1) : 1;
    const int ow = w / shrink, oh = h / shrink;
    FILE* f = fopen(file, "wb");
    if (f) {
        // GL's row 0 is the bottom one.
        for (int y = 0; y < oh; ++y) {
            const int sy = h - 1 - (y * shrink + shrink / 2);
            for (int x = 0; x < ow; ++x) {
                uint8_t* p = pixels + ((size_t)sy * w + x * shrink + shrink / 2) * 4;
                p[3] = 255;  // what the window shows is opaque, whatever alpha its buffer holds
                fwrite(p, 1, 4, f);
            }
        }
        fclose(f);
    }
    free(pixels);
    char sizeFile[4096];
    snprintf(sizeFile, sizeof sizeFile, "%s.size", file);
    f = fopen(sizeFile, "w");
    if (f) {
        fprintf(f, "%d %d\n", ow, oh);
        fclose(f);
    }
}

// ---- GL calls counted over the span: draws, clears and framebuffer copies ----------------------
// The program's GL entry points come through SDL_GL_GetProcAddress; the wrapped names get a
// counting wrapper in front of the real function.
typedef unsigned GlEnum;
static void* g_real[16];
enum {
    DRAW_ARRAYS,
    DRAW_ELEMENTS,
    DRAW_ARRAYS_INSTANCED,
    DRAW_ELEMENTS_INSTANCED,
    DRAW_ELEMENTS_BASE_VERTEX,
    DRAW_RANGE_ELEMENTS,
    DRAW_ELEMENTS_INSTANCED_BASE_VERTEX,
    DRAW_RANGE_ELEMENTS_BASE_VERTEX,
    CLEAR,
    CLEAR_BUFFERFV,
    BLIT_FRAMEBUFFER,
    HOOKS
};

static void W_DrawArrays(GlEnum m, int f, int n)
{
    ++g_draws;
    ((void (*)(GlEnum, int, int))g_real[DRAW_ARRAYS])(m, f, n);
}
static void W_DrawElements(GlEnum m, int n, GlEnum t, const void* i)
{
    ++g_draws;
    ((void (*)(GlEnum, int, GlEnum, const void*))g_real[DRAW_ELEMENTS])(m, n, t, i);
}
static void W_DrawArraysInstanced(GlEnum m, int f, int n, int k)
{
    ++g_draws;
    ((void (*)(GlEnum, int, int, int))g_real[DRAW_ARRAYS_INSTANCED])(m, f, n, k);
}
static void W_DrawElementsInstanced(GlEnum m, int n, GlEnum t, const void* i, int k)
{
    ++g_draws;
    ((void (*)(GlEnum, int, GlEnum, const void*, int))g_real[DRAW_ELEMENTS_INSTANCED])(m, n, t, i, k);
}
static void W_DrawElementsBaseVertex(GlEnum m, int n, GlEnum t, const void* i, int b)
{
    ++g_draws;
    ((void (*)(GlEnum, int, GlEnum, const void*, int))g_real[DRAW_ELEMENTS_BASE_VERTEX])(m, n, t, i, b);
}
static void W_DrawRangeElements(GlEnum m, unsigned s, unsigned e, int n, GlEnum t, const void* i)
{
    ++g_draws;
    ((void (*)(GlEnum, unsigned, unsigned, int, GlEnum, const void*))g_real[DRAW_RANGE_ELEMENTS])(m, s, e, n, t, i);
}
static void W_DrawElementsInstancedBaseVertex(GlEnum m, int n, GlEnum t, const void* i, int k, int b)
{
    ++g_draws;
    ((void (*)(GlEnum, int, GlEnum, const void*, int, int))g_real[DRAW_ELEMENTS_INSTANCED_BASE_VERTEX])(m, n, t, i, k, b);
}
static void W_DrawRangeElementsBaseVertex(GlEnum m, unsigned s, unsigned e, int n, GlEnum t, const void* i, int b)
{
    ++g_draws;
    ((void (*)(GlEnum, unsigned, unsigned, int, GlEnum, const void*, int))g_real[DRAW_RANGE_ELEMENTS_BASE_VERTEX])(m, s, e, n, t, i, b);
}
static void W_Clear(unsigned mask)
{
    ++g_clears;
    ((void (*)(unsigned))g_real[CLEAR])(mask);
}
static void W_ClearBufferfv(GlEnum b, int d, const float* v)
{
    ++g_clears;
    ((void (*)(GlEnum, int, const float*))g_real[CLEAR_BUFFERFV])(b, d, v);
}
static void W_BlitFramebuffer(int a, int b, int c, int d, int e, int f, int g, int h, unsigned m, GlEnum x)
{
    ++g_blits;
    ((void (*)(int, int, int, int, int, int, int, int, unsigned, GlEnum))g_real[BLIT_FRAMEBUFFER])(a, b, c, d, e, f, g, h, m, x);
}

static const struct {
    const char* name;
    void* wrapper;
} kHooks[HOOKS] = {
    {"glDrawArrays", (void*)W_DrawArrays},
    {"glDrawElements", (void*)W_DrawElements},
    {"glDrawArraysInstanced", (void*)W_DrawArraysInstanced},
    {"glDrawElementsInstanced", (void*)W_DrawElementsInstanced},
    {"glDrawElementsBaseVertex", (void*)W_DrawElementsBaseVertex},
    {"glDrawRangeElements", (void*)W_DrawRangeElements},
    {"glDrawElementsInstancedBaseVertex", (void*)W_DrawElementsInstancedBaseVertex},
    {"glDrawRangeElementsBaseVertex", (void*)W_DrawRangeElementsBaseVertex},
    {"glClear", (void*)W_Clear},
    {"glClearBufferfv", (void*)W_ClearBufferfv},
    {"glBlitFramebuffer", (void*)W_BlitFramebuffer},
};

void* SDL_GL_GetProcAddress(const char* name)
{
    static ProcFn real;
    if (!real) real = (ProcFn)dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress");
    void* f = real ? real(name) : NULL;
    if (!f || !name) return f;
    for (int i = 0; i < HOOKS; ++i) {
        if (strcmp(name, kHooks[i].name) != 0) continue;
        g_real[i] = f;
        return kHooks[i].wrapper;
    }
    return f;
}

static void Report(const struct Reading* a, const struct Reading* b, int frames)
{
    const char* out = getenv("FRAME_CLOCK_OUT");
    FILE* f = out && *out ? fopen(out, "w") : NULL;
    if (!f) return;
    fprintf(f, "frames=%d wall_ms=%.3f process_ms=%.3f main_ms=%.3f draws=%lld clears=%lld blits=%lld\n", frames,
            (b->wall_ns - a->wall_ns) / 1e6, (b->process_ns - a->process_ns) / 1e6, (b->main_ns - a->main_ns) / 1e6, b->draws - a->draws,
            b->clears - a->clears, b->blits - a->blits);
    // Threads of one name together, each name once, in the order first met.
    for (int i = 0; i < b->threads; ++i) {
        int first = 1;
        for (int j = 0; j < i && first; ++j) first = strcmp(b->thread[j].name, b->thread[i].name) != 0;
        if (!first) continue;
        long long ns = 0;
        for (int j = i; j < b->threads; ++j) {
            if (strcmp(b->thread[j].name, b->thread[i].name) != 0) continue;
            long long before = 0;  // a thread started inside the span counts from 0
            for (int k = 0; k < a->threads; ++k)
                if (a->thread[k].tid == b->thread[j].tid) before = a->thread[k].ns;
            ns += b->thread[j].ns - before;
        }
        fprintf(f, "thread %s ms=%.3f\n", b->thread[i].name, ns / 1e6);
    }
    fclose(f);
}

void SDL_GL_SwapWindow(void* window)
{
    static SwapFn real;
    static int swaps, from = -1, count;
    static struct Reading start, end;
    if (!real) real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (from < 0) {
        from = Env("FRAME_CLOCK_FROM", 1);
        count = Env("FRAME_CLOCK_COUNT", 600);
    }
    const char* first = getenv("FRAME_CLOCK_FIRST");
    if (first && *first && swaps + 1 == from) Capture(window, first);
    const char* capture = getenv("FRAME_CLOCK_CAPTURE");
    const int capturing = capture && *capture;
    // The picture is taken from the frame after the span, so that reading it back is not timed.
    if (capturing && swaps == from + count) {
        Capture(window, capture);
        if (Env("FRAME_CLOCK_EXIT", 0) == 1) _exit(0);
    }
    if (real) real(window);
    ++swaps;
    if (swaps == from) Read(&start);
    if (swaps != from + count) return;
    Read(&end);
    Report(&start, &end, count);
    if (!capturing && Env("FRAME_CLOCK_EXIT", 0) == 1) _exit(0);
}
