// Loaded before a program (LD_PRELOAD) to time its start: wraps SDL_GL_SwapWindow and, after the
// first swap returns, writes "first_present_us=<CLOCK_REALTIME in microseconds> cpu_us=<processor
// time of all the program's threads so far> faults=<page faults so far>" to the file named by
// FIRST_PRESENT_OUT. With FIRST_PRESENT_EXIT=1 the program then ends at once (exit code 0), so
// nothing after the first frame is timed. FIRST_PRESENT_SKIP=N passes over the first N swaps, for a
// program that swaps before its first frame (our runner's device swaps once when it is made, to see
// whether the window keeps its picture). The same wrapper serves any program that presents
// through SDL's GL swap, so two programs are timed at the same point.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapFn)(void*);

void SDL_GL_SwapWindow(void* window)
{
    static SwapFn real;
    static int presented;
    if (!real) real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    static int skip = -1;
    if (skip < 0) {
        const char* n = getenv("FIRST_PRESENT_SKIP");
        skip = n ? atoi(n) : 0;
    }
    if (presented++ != skip) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    const long long cpu = (long long)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000LL + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
    const char* out = getenv("FIRST_PRESENT_OUT");
    if (out && *out) {
        FILE* f = fopen(out, "w");
        if (f) {
            fprintf(f, "first_present_us=%lld cpu_us=%lld faults=%ld\n", (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000, cpu,
                    ru.ru_minflt + ru.ru_majflt);
            fclose(f);
        }
    }
    const char* quit = getenv("FIRST_PRESENT_EXIT");
    if (quit && quit[0] == '1') _exit(0);
}
