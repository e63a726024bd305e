// A GL context without any display: Mesa's surfaceless EGL platform. Nothing is shown; vertical
// blanks are emulated at 60 Hz so that pacing behaves as it does on a screen.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/emulated_display.h"
#include "platform/gpu/gl/gl_objects.h"

namespace {

// Every library loaded so far (the driver and what it loaded) stays loaded for the rest of the
// process, as it did before the display could be shut down: terminating the display takes the
// driver's screen and threads down, and unloading the driver as well would leave the blocks it keeps
// in its globals unreferenced (reported as leaks at exit) for nothing.
void KeepLoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) {
        if (void* library = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(library);
    }
}

// The surfaceless display is initialised on first use and kept until it is shut down (at the
// program's end at the latest): every device makes its own context on it, and the driver it loaded
// stays loaded. The first caller does the work; a caller that comes while another is at it waits.
// A display that cannot be had is not tried again until a shutdown.
struct SurfacelessState {
    std::mutex lock;
    bool tried = false;
    bool exitHandler = false;  // the shutdown at the program's end is registered
    EGLDisplay display = EGL_NO_DISPLAY;
};
SurfacelessState g_surfaceless;

EGLDisplay SurfacelessDisplay()
{
    std::lock_guard<std::mutex> hold(g_surfaceless.lock);
    if (g_surfaceless.tried) return g_surfaceless.display;
    g_surfaceless.tried = true;
    EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    KeepLoadedLibraries();
    g_surfaceless.display = d;
    if (!g_surfaceless.exitHandler) {
        g_surfaceless.exitHandler = true;
        std::atexit(Gpu_ShutdownOffscreen);
    }
    return d;
}

// The attributes of every context: OpenGL 3.3, core profile.
constexpr EGLint kContextAttributes[] = {
    EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};

// The thread that initialises the display ahead of the first device and makes that device's
// context (the driver's own set-up of a context is a long step of its own); the first device waits
// for it and takes the context. Joined at the program's end, so that the process never ends while
// the driver is half loaded.
struct DisplayPreparation {
    std::once_flag started;
    std::thread thread;
    std::thread heap;  // readies the heap for the first device's targets
    std::mutex lock;
    std::condition_variable doneSignal;
    bool running = false;               // under lock
    EGLContext spare = EGL_NO_CONTEXT;  // made ahead, not yet taken; under lock
    ~DisplayPreparation()
    {
        if (thread.joinable()) thread.join();
        if (heap.joinable()) heap.join();
    }
};
DisplayPreparation g_preparation;


void PrepareDisplayAndContext()
{
    const EGLDisplay display = SurfacelessDisplay();
    EGLContext context = EGL_NO_CONTEXT;
    if (display != EGL_NO_DISPLAY && eglBindAPI(EGL_OPENGL_API))
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kContextAttributes);
    eglReleaseThread();  // nothing of EGL stays bound to this thread
    std::lock_guard<std::mutex> hold(g_preparation.lock);
    g_preparation.spare = context;
    g_preparation.running = false;
    g_preparation.doneSignal.notify_all();
}

// The driver keeps each texture in memory of the process's heap and clears it when it is made. The
// first device's window-sized targets (back buffer, frame and its depth, application surface) come
// before the first frame, and fresh memory costs a page fault per page, which is slow on virtual
// machines. So the heap keeps large blocks (as it does anyway once a block that large was freed)
// and a thread touches a block of that size beside the driver's start and frees it: the targets
// then reuse pages already in place. Where no thread can be had, nothing is readied.
void ReadyHeapForTargets()
{
    constexpr size_t kBytes = size_t{16} << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    auto* block = static_cast<volatile uint8_t*>(std::malloc(kBytes));  // from this thread's heap, which the device's thread uses
    if (!block) return;
    try {
        g_preparation.heap = std::thread([block] {
            for (size_t at = 0; at < kBytes; at += 4096) block[at] = 0;
            std::free(const_cast<uint8_t*>(block));
        });
    } catch (const std::system_error&) {
        std::free(const_cast<uint8_t*>(block));
    }
}

// The context made ahead, once the preparation is done (waiting for it when it runs); no context
// when there was no preparation or its context was taken already.
EGLContext TakePreparedContext()
{
    std::unique_lock<std::mutex> hold(g_preparation.lock);
    g_preparation.doneSignal.wait(hold, [] { return !g_preparation.running; });
    const EGLContext context = g_preparation.spare;
    g_preparation.spare = EGL_NO_CONTEXT;
    return context;
}

class EglSurface final : public GlSurface {
public:
    ~EglSurface() override
    {
        if (display_ == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    }

    bool Open(std::string* why)
    {
        display_ = SurfacelessDisplay();
        if (display_ == EGL_NO_DISPLAY) return Fail(why, "no surfaceless EGL display");
        const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) return Fail(why, "EGL lacks surfaceless contexts");
        if (!eglBindAPI(EGL_OPENGL_API)) return Fail(why, "EGL has no OpenGL");
        context_ = TakePreparedContext();
        if (context_ == EGL_NO_CONTEXT) context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kContextAttributes);
        if (context_ == EGL_NO_CONTEXT) return Fail(why, "EGL cannot make an OpenGL 3.3 core context");
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return Fail(why, "EGL cannot make the context current");
        return true;
    }

    void* GetProcAddress(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
    bool HasWindow() const override { return false; }
    void DrawableSize(int32_t* width, int32_t* height) override { *width = *height = 0; }
    void Swap(uint32_t) override {}
    uint32_t SetFullscreen(bool) override { return GPU_OK; }
    uint32_t WaitForVerticalBlank() override { return screen_.WaitForVerticalBlank(); }
    bool VerticalBlankWaitSleeps() override { return true; }
    double RefreshRate() override { return EmulatedDisplay::RefreshRate(); }
    int32_t DisplayIndex() override { return 0; }
    void DesktopSize(int32_t* width, int32_t* height) override { EmulatedDisplay::DesktopSize(width, height); }

private:
    static bool Fail(std::string* why, const char* text)
    {
        if (why) *why = text;
        return false;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EmulatedDisplay screen_;
};

}  // namespace

void GlSurface_PrepareEgl()
{
    std::call_once(g_preparation.started, [] {
        {
            std::lock_guard<std::mutex> hold(g_preparation.lock);
            g_preparation.running = true;
        }
        ReadyHeapForTargets();
        try {
            g_preparation.thread = std::thread(PrepareDisplayAndContext);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> hold(g_preparation.lock);
            g_preparation.running = false;  // no thread to be had: the first device does it all
        }
    });
}

std::unique_ptr<GlSurface> GlSurface_CreateEgl(std::string* why)
{
    auto surface = std::make_unique<EglSurface>();
    if (!surface->Open(why)) return nullptr;
    return surface;
}

// Also registered to run at the program's end, after everything registered later and before
// anything registered ahead of the display's start (the sanitizers' leak check among them).
void Gpu_ShutdownOffscreen()
{
    if (g_preparation.thread.joinable()) g_preparation.thread.join();
    if (g_preparation.heap.joinable()) g_preparation.heap.join();
    std::lock_guard<std::mutex> hold(g_surfaceless.lock);
    if (g_surfaceless.display != EGL_NO_DISPLAY) {
        {
            std::lock_guard<std::mutex> spare(g_preparation.lock);
            if (g_preparation.spare != EGL_NO_CONTEXT) eglDestroyContext(g_surfaceless.display, g_preparation.spare);
            g_preparation.spare = EGL_NO_CONTEXT;
        }
        eglTerminate(g_surfaceless.display);
        eglReleaseThread();
    }
    g_surfaceless.display = EGL_NO_DISPLAY;
    g_surfaceless.tried = false;
}
