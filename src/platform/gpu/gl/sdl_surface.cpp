// A GL context on the SDL window: OpenGL 3.3 core, frames shown by swapping the window with the
// requested swap interval (which paces the presentation to the display's vertical blank).
#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/gpu/gl/gl_objects.h"

namespace {

class SdlSurface final : public GlSurface {
public:
    explicit SdlSurface(SDL_Window* window) : window_(window) {}
    ~SdlSurface() override
    {
        if (context_) SDL_GL_DeleteContext(context_);
    }

    bool Open(std::string* why)
    {
        if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) {
            if (why) *why = "the window is not made for OpenGL";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        context_ = SDL_GL_CreateContext(window_);
        if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
            if (why) *why = SDL_GetError();
            return false;
        }
        SDL_GL_SetSwapInterval(0);
        return true;
    }

    void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
    bool HasWindow() const override { return true; }
    void DrawableSize(int32_t* width, int32_t* height) override { SDL_GL_GetDrawableSize(window_, width, height); }

    void Swap(uint32_t interval) override
    {
        if (static_cast<int>(interval) != interval_) {
            // A driver without longer intervals waits for every blank instead.
            if (SDL_GL_SetSwapInterval(static_cast<int>(interval)) != 0 && interval > 1) SDL_GL_SetSwapInterval(1);
            interval_ = static_cast<int>(interval);
        }
        SDL_GL_SwapWindow(window_);
    }

    uint32_t SetFullscreen(bool on) override
    {
        return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? GPU_OK : GPU_E_NOT_AVAILABLE;
    }

    // The swap interval paces presentation here; there is no separate wait for the blank.
    uint32_t WaitForVerticalBlank() override { return GPU_E_UNSUPPORTED; }

    double RefreshRate() override
    {
        SDL_DisplayMode mode;
        return SDL_GetCurrentDisplayMode(DisplayIndex(), &mode) == 0 ? mode.refresh_rate : 0.0;
    }
    int32_t DisplayIndex() override { return std::max(SDL_GetWindowDisplayIndex(window_), 0); }
    void DesktopSize(int32_t* width, int32_t* height) override
    {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) != 0) mode.w = mode.h = 0;
        *width = mode.w;
        *height = mode.h;
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
    int interval_ = 0;
};

}  // namespace

std::unique_ptr<GlSurface> GlSurface_CreateSdl(void* sdlWindow, std::string* why)
{
    auto surface = std::make_unique<SdlSurface>(static_cast<SDL_Window*>(sdlWindow));
    if (!surface->Open(why)) return nullptr;
    return surface;
}
