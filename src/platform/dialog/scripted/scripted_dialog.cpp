// The scripted dialogs.
#include "platform/dialog/scripted/scripted_dialog.h"

#include <deque>

#include "platform/dialog/backend.h"

namespace {

// Plays dialogs without a screen, from answers queued beforehand. The free functions and the back
// end meet in one shared state: DialogScripted_Answer fills the queue, Run and Poll empty it from
// the front through TakeAnswer, and Run and Show append each request to the record.
struct ScriptedState {
    std::deque<DialogAnswer> answers;
    std::vector<DialogRequest> shown;
    bool waiting = false;  // a modeless dialog is open
};
ScriptedState g_scripted;

DialogAnswer TakeAnswer()
{
    if (g_scripted.answers.empty()) return {};
    DialogAnswer a = std::move(g_scripted.answers.front());
    g_scripted.answers.pop_front();
    return a;
}

class ScriptedDialogs final : public DialogBackend {
public:
    // Wipes the queue and the record alike, so answers must be queued after the back end is
    // created.
    ScriptedDialogs() { g_scripted = ScriptedState{}; }
    DialogBackendKind Kind() const override { return DialogBackendKind::kScripted; }
    DialogAnswer Run(const DialogRequest& request) override
    {
        g_scripted.shown.push_back(request);
        return TakeAnswer();
    }
    void Show(const DialogRequest& request) override
    {
        g_scripted.shown.push_back(request);
        g_scripted.waiting = true;
    }
    std::optional<DialogAnswer> Poll() override
    {
        // With no dialog open, a queued answer stays for the next one.
        if (!g_scripted.waiting || g_scripted.answers.empty()) return std::nullopt;
        g_scripted.waiting = false;
        return TakeAnswer();
    }
};

}  // namespace

std::unique_ptr<DialogBackend> DialogBackend_CreateScripted() { return std::make_unique<ScriptedDialogs>(); }

void DialogScripted_Answer(DialogAnswer answer) { g_scripted.answers.push_back(std::move(answer)); }
const std::vector<DialogRequest>& DialogScripted_Shown() { return g_scripted.shown; }
