// The message and input dialogs, modal and asynchronous.
#include "input/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "core/mutex.h"
#include "data/ds_native.h"
#include "data/request_context.h"
#include "platform/dialog/dialog.h"
#include "platform/window/window.h"

namespace {

// Asks the player for text, a yes or no, or a login, either blocking the caller or through a queue
// of asynchronous requests. The blocking calls build a request, run it between the modal hooks and
// return the answer directly. The asynchronous ones queue a context and return its id; Step later
// collects the answer and Process turns it into the event's map. One queued dialog is shown at a
// time, the oldest, and finishing it brings up the next.
std::string Cut(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() > kDialogTextBytes) s.resize(kDialogTextBytes);
    return s;
}

// Null strings become empty ones. The caption is read here, not when a queued dialog finally
// appears. The byte limit applies to the text but not to the prompt.
DialogRequest Request(DialogForm form, const char* prompt, const char* text = nullptr)
{
    DialogRequest r;
    r.form = form;
    r.title = Window_GetCaption();
    r.prompt = prompt ? prompt : "";
    r.text = Cut(text);
    return r;
}

// One asynchronous request, from its built-in call until its event has run.
struct DialogContext : HTTP_REQ_CONTEXT {
    // Defined further down because it passes Process and Cleanup, which themselves need the
    // complete type.
    DialogContext(DialogRequest r);
    DialogRequest request;
    DialogAnswer answer;
};

// Either hook may be null and is then skipped.
void (*g_modalBegin)() = nullptr;
void (*g_modalEnd)() = nullptr;

// A modal dialog, bracketed by the modal hooks.
DialogAnswer RunModal(const DialogRequest& request)
{
    if (g_modalBegin) g_modalBegin();
    DialogAnswer answer = Dialog_Run(request);
    if (g_modalEnd) g_modalEnd();
    return answer;
}

// Newest first; the dialog shown is the oldest's.
std::deque<DialogContext*> g_queue;

// New requests enter at the front, so the back is the oldest. Call it just when a different
// request has become the oldest.
void ShowOldest()
{
    if (!g_queue.empty()) Dialog_Show(g_queue.back()->request);
}

// Every dispatch: the shown request takes the player's answer once there is one.
void Step(HTTP_REQ_CONTEXT* context)
{
    auto* c = static_cast<DialogContext*>(context);
    // Waiting requests must not poll, or they would take the answer meant for the dialog on
    // screen. The state test stops a second poll between the answer and its event.
    if (g_queue.empty() || g_queue.back() != c || c->state.load() == REQ_STATE_DONE) return;
    if (std::optional<DialogAnswer> a = Dialog_Poll()) {
        c->answer = std::move(*a);
        // Stored after the answer and with release order, so a thread that reads the state with
        // acquire also sees the complete answer.
        c->state.store(REQ_STATE_DONE, std::memory_order_release);
    }
}

int32_t Process(HTTP_REQ_CONTEXT* context, void*, int32_t* map)
{
    auto* c = static_cast<DialogContext*>(context);
    const double id = c->id;
    const DialogAnswer& a = c->answer;
    const double status = a.ok ? 1 : 0;
    switch (c->request.form) {
        // The answer "12abc" gives value 12, and text that does not start with a number gives 0.
        case DialogForm::kTextEntry:
            *map = DsMap_CreateWithEntries(
                {{"id", id}, {"result", 0, a.text.c_str()}, {"value", std::atof(a.text.c_str())}, {"status", status}});
            break;
        case DialogForm::kQuestion:
            *map = DsMap_CreateWithEntries({{"id", id}, {"result", 0, a.ok ? "1" : ""}, {"value", status}, {"status", status}});
            break;
        // Status is 1 however the message was closed.
        case DialogForm::kMessage: *map = DsMap_CreateWithEntries({{"id", id}, {"status", 1}}); break;
        // Status is the name's length plus one: a name of three bytes gives 4, and a cancelled
        // login 0.
        case DialogForm::kLogin: {
            // An empty user name counts as cancelled even after OK.
            const double loginStatus = a.ok && !a.text.empty() ? static_cast<double>(a.text.size()) + 1 : 0;
            *map = DsMap_CreateWithEntries(
                {{"id", id}, {"username", 0, a.text.c_str()}, {"password", 0, a.password.c_str()}, {"status", loginStatus}});
            break;
        }
    }
    // Has to come before ShowOldest, which would otherwise find this finished request at the back
    // and show it again.
    std::erase(g_queue, c);
    ShowOldest();
    return kDialogEventSubtype;
}

// A request dropped with the request list (a reset) leaves the queue too.
void Cleanup(HTTP_REQ_CONTEXT* context) { std::erase(g_queue, static_cast<DialogContext*>(context)); }

DialogContext::DialogContext(DialogRequest r) : HTTP_REQ_CONTEXT(nullptr, 0, Process, Cleanup, nullptr, false), request(std::move(r))
{
    step = Step;
}

int32_t Add(DialogRequest request)
{
    // Held from the context's creation until its id is read, so no other holder of this mutex
    // finds it without its queue entry.
    MutexLock lock(Async_HttpMutex());
    auto* c = new DialogContext(std::move(request));
    g_queue.push_front(c);
    // A size of 1 means no dialog was up. Later requests wait until Process or an earlier one's
    // end calls for them.
    if (g_queue.size() == 1) ShowOldest();
    return c->id;
}

}  // namespace

// On cancel the result is false and *out is left untouched.
bool InputQuery_Show(const char* prompt, const char* defaultText, std::string* out)
{
    DialogAnswer a = RunModal(Request(DialogForm::kTextEntry, prompt, defaultText));
    if (!a.ok) return false;
    *out = std::move(a.text);
    return true;
}

bool Question_Show(const char* text) { return RunModal(Request(DialogForm::kQuestion, text)).ok; }

void Message_Show(const char* text) { RunModal(Request(DialogForm::kMessage, text)); }

void Dialog_SetModalHooks(void (*begin)(), void (*end)())
{
    g_modalBegin = begin;
    g_modalEnd = end;
}

int32_t DialogRequest_AddInput(const char* prompt, const char* defaultText)
{
    return Add(Request(DialogForm::kTextEntry, prompt, defaultText));
}
int32_t DialogRequest_AddQuestion(const char* text) { return Add(Request(DialogForm::kQuestion, text)); }
int32_t DialogRequest_AddMessage(const char* text) { return Add(Request(DialogForm::kMessage, text)); }

// The user name travels in the text field, from which Process reads it back as "username"; name
// and password are cut to the same limit.
int32_t DialogRequest_AddLogin(const char* userName, const char* password)
{
    DialogRequest r = Request(DialogForm::kLogin, "", userName);
    r.password = Cut(password);
    return Add(std::move(r));
}

// Counts the dialog on screen and also an answered one whose event has not run yet.
int32_t DialogRequest_Pending() { return static_cast<int32_t>(g_queue.size()); }
