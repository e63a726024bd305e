// Dialogs as SDL2 message boxes: a message with OK, a question with Yes and No (closing the box
// any other way asks again); a text entry or login in a window of our own (entry_window.h).
// A modeless dialog is shown at the next poll and answered there.
#include <SDL2/SDL.h>

#include <array>

#include "core/console.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/sdl/entry_window.h"
#include "platform/window/modal_box.h"

namespace {

DialogAnswer RunBox(const DialogRequest& r)
{
    if (r.form == DialogForm::kMessage) {
        ModalBoxSignals signals;  // SIGINT and SIGTERM close the box
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, r.title.c_str(), r.prompt.c_str(), nullptr) != 0 && !signals.Signalled())
            ReleaseConsole->Output("%s\n", r.prompt.c_str());  // no way to show a box: the console has it
        return {true, "OK", ""};
    }
    if (r.form != DialogForm::kQuestion) return EntryWindow_Run(r);
    enum { kYes = 1, kNo = 0 };
    const std::array<SDL_MessageBoxButtonData, 2> buttons{{{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"}, {0, kNo, "No"}}};
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, nullptr, r.title.c_str(), r.prompt.c_str(), 2, buttons.data(), nullptr};
    for (;;) {
        int pressed = -1;
        ModalBoxSignals signals;  // SIGINT and SIGTERM close the box as No
        if (SDL_ShowMessageBox(&box, &pressed) != 0) return {};
        if (pressed == kYes) return {true, "1", ""};
        if (pressed == kNo) return {};
    }
}

class SdlDialogs final : public DialogBackend {
public:
    DialogBackendKind Kind() const override { return DialogBackendKind::kSdl; }
    DialogAnswer Run(const DialogRequest& request) override { return RunBox(request); }
    void Show(const DialogRequest& request) override { pending_ = request; }
    std::optional<DialogAnswer> Poll() override
    {
        if (!pending_) return std::nullopt;
        const DialogRequest r = std::move(*pending_);
        pending_.reset();
        return RunBox(r);
    }

private:
    std::optional<DialogRequest> pending_;
};

}  // namespace

std::unique_ptr<DialogBackend> DialogBackend_CreateSdl() { return std::make_unique<SdlDialogs>(); }
