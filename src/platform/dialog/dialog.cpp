// The dialogs' front: back-end choice and forwarding. Without a back end (the null one) every
// dialog is cancelled, a modeless one at the first poll.
#include "platform/dialog/dialog.h"

#include "platform/dialog/backend.h"

namespace {

struct DialogFront {
    std::unique_ptr<DialogBackend> backend;
    bool shown = false;  // a modeless dialog waits for its answer (null back end)
};
DialogFront g_front;

}  // namespace

DialogBackendKind Dialog_Open(DialogBackendKind wanted)
{
    g_front = DialogFront{};
    if (wanted == DialogBackendKind::kSdl) g_front.backend = DialogBackend_CreateSdl();
    else if (wanted == DialogBackendKind::kScripted) g_front.backend = DialogBackend_CreateScripted();
    return g_front.backend ? g_front.backend->Kind() : DialogBackendKind::kNull;
}

void Dialog_Close() { g_front = DialogFront{}; }

DialogAnswer Dialog_Run(const DialogRequest& request) { return g_front.backend ? g_front.backend->Run(request) : DialogAnswer{}; }

void Dialog_Show(const DialogRequest& request)
{
    if (g_front.backend) g_front.backend->Show(request);
    else g_front.shown = true;
}

std::optional<DialogAnswer> Dialog_Poll()
{
    if (g_front.backend) return g_front.backend->Poll();
    if (!g_front.shown) return std::nullopt;
    g_front.shown = false;
    return DialogAnswer{};
}
