// The runtime error report: its text with the running event and call stack, raised or shown.
#include "script/error_report.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/debug_log.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "script/debug_info.h"
#include "script/error.h"
#include "script/vm.h"

namespace {

const char* const kTag = "Files\\Code\\Code_Main";
constexpr size_t kHeaderSize = 32768;

// One shared instance holds both the installed hooks and settings and the outcome of shown errors.
// Error_ResetState clears only the outcome, so a new field needs a decision about which group it
// joins.
struct State {
    RuntimeErrorContextFn provider = nullptr;
    const char* shaderName = nullptr;
    int32_t shaderStage = 0;
    ErrorDialogFn dialog = nullptr;
    ErrorDebuggerFn debugger = nullptr;
    ErrorAbortFn abortGame = nullptr;
    void (*clearInput)() = nullptr;
    bool headless = false;
    bool display = true;
    bool allFatal = false;
    // Owned reference to the last shown text, released when another text replaces it or the state
    // is reset.
    RefString* lastText = nullptr;
    bool occurred = false;
    // Set when a shown error aborts. From then on Error_ReportRuntimeError shows nothing more
    // until Error_ResetState clears it.
    bool fatal = false;
    bool suppressed = false;
    bool evaluationFailed = false;
    bool breakOnError = false;
};
State g;

char* FormatBlock(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Cuts the result to size - 1 characters. The caller owns the block and must give it back with
// MemoryManager_Free.
char* FormatBlock(size_t size, const char* format, ...)
{
    char* block = static_cast<char*>(MemoryManager_Alloc(size, kTag, __LINE__, false));
    va_list args;
    va_start(args, format);
    std::vsnprintf(block, size, format, args);
    va_end(args);
    return block;
}

// One text per record, innermost first: "%s (line %d)", or the bare name without a line.
char** BuildStackTexts(int32_t* count)
{
    *count = StackTrace_Count();
    // An empty stack gives a null table with count 0.
    if (*count == 0) return nullptr;
    char** texts = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(*count), kTag, __LINE__, true));
    int32_t i = 0;
    for (StackTraceRecord* r = StackTrace_Head(); r && i < *count; r = r->previous, ++i) {
        const char* name = r->name ? r->name : "";
        texts[i] =
            r->line >= 0 ? FormatBlock(std::strlen(name) + 32, "%s (line %d)", name, r->line) : MemoryManager_StrDup(name, kTag, __LINE__);
    }
    return texts;
}

// The running bytecode's place, when bytecode runs. Our line tables name no sources of their own,
// so the source name of a line is the code entry's name.
struct BytecodePlace {
    bool running = false;
    bool debugInfo = false;  // the entry has a line table
    const char* name = "";
    int32_t line = -1;
    std::string sourceLine;
};

BytecodePlace RunningBytecode()
{
    BytecodePlace p;
    VMRunningPlace place;
    // When no bytecode runs, the defaults go back: running false, an empty name and line -1.
    if (!VM_RunningPlace(&place)) return p;
    p.running = true;
    p.name = place.codeName ? place.codeName : "";
    p.debugInfo = place.lineTable != nullptr;
    if (p.debugInfo) {
        p.line = DebugInfo_GetLine(place.lineTable, place.offset, place.sourceText);
        p.sourceLine = DebugInfo_GetSourceLine(place.lineTable, place.offset, place.sourceText);
    }
    return p;
}

// An object event's entry ("mvl_Object_<object>_<event>_<n>") names its action by its trailing
// digits; other names, and names without trailing digits, keep the action number given.
int32_t ActionNumberOf(const char* name, int32_t action)
{
    if (std::strncmp(name, "mvl_Object", 10) != 0) return action;
    const size_t length = std::strlen(name);
    size_t first = length;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1]))) --first;
    // Nine digits at most, so the value always fits int32_t. "mvl_Object_door_Alarm_12" gives 12,
    // while a name ending in ten digits keeps the action passed in.
    if (first == length || length - first > 9) return action;
    return static_cast<int32_t>(std::strtol(name + first, nullptr, 10));
}

// Declared ahead of its body because Error_BuildReportText calls it first.
char* BuildReportText(const char* message, const BytecodePlace& place);

}  // namespace

void Error_SetContextProvider(RuntimeErrorContextFn provider) { g.provider = provider; }

// Only the pointer is stored, so the name must stay valid until another call replaces it. While it
// is set, reports are worded as shader compilation errors; null returns them to the provider's
// context.
void Error_SetShaderContext(const char* shaderName, int32_t stage)
{
    g.shaderName = shaderName;
    g.shaderStage = stage;
}

// The returned block belongs to the caller, who frees it with MemoryManager_Free.
char* Error_BuildReportText(const char* message) { return BuildReportText(message, RunningBytecode()); }

namespace {

char* BuildReportText(const char* message, const BytecodePlace& place)
{
    if (!message) message = "";
    RuntimeErrorContext ctx;
    if (g.provider) g.provider(&ctx);
    // Runs after the provider so that a shader being compiled overrides whatever event the
    // provider described.
    if (g.shaderName) {
        ctx.eventType = -1;
        ctx.shaderName = g.shaderName;
        ctx.shaderStage = g.shaderStage;
    }
    // The index counts from 0 and the report from 1, so index 0 prints as action 1. A number taken
    // from the entry's name replaces this one as it stands, with nothing added.
    int32_t action = ctx.actionIndex + 1;
    if (place.debugInfo) action = ActionNumberOf(place.name, action);
    char* header = nullptr;
    switch (ctx.eventType) {
        case -2:
            header = FormatBlock(kHeaderSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                                 ctx.roomName ? ctx.roomName : "<undefined>", message);
            break;
        case -1:
            header = FormatBlock(kHeaderSize, "%s%s\n\n\n%s\n",
                                 ctx.shaderStage == 0 ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                                                      : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ",
                                 ctx.shaderName ? ctx.shaderName : "", message);
            break;
        case 100000:
            header = FormatBlock(kHeaderSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "", action,
                                 ctx.eventSubtype, ctx.timelineName ? ctx.timelineName : "<undefined>", message);
            break;
        default:
            header =
                FormatBlock(kHeaderSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                            ctx.eventName ? ctx.eventName : "<Unknown Event>", ctx.objectName ? ctx.objectName : "<undefined>", message);
            break;
    }
    // The long text: the header and a line break, then where the running bytecode stands (compiled
    // code has no place of its own here).
    std::string text = header;
    MemoryManager_Free(header);
    text += '\n';
    if (place.debugInfo) {
        text += std::string(" at ") + place.name + " (line " + std::to_string(place.line) + ") - " + place.sourceLine + "\n";
    } else if (place.running) {
        text += std::string("at ") + place.name + "\n";
    }
    // Keeps the whole report within 32767 characters. The place comes last, so a very long message
    // pushes it out first.
    if (text.size() > kHeaderSize - 1) text.resize(kHeaderSize - 1);
    return MemoryManager_StrDup(text.c_str(), kTag, __LINE__);
}

}  // namespace

void Error_ReportRuntimeError(const char* message, bool abort, bool noThrow)
{
    if (!message) message = "";
    // Looked up once, so the long text and the exception's script and line describe the same
    // place.
    const BytecodePlace place = RunningBytecode();
    char* longText = BuildReportText(message, place);
    if (!noThrow && Error_VariableNamesLoaded()) {
        int32_t count = 0;
        char** texts = BuildStackTexts(&count);
        // Running bytecode names its entry and line; compiled code its innermost call record.
        StackTraceRecord* head = StackTrace_Head();
        const char* script = head && head->name ? head->name : "unknown";
        // Stays 0 for compiled code and for bytecode without a line table; compiled lines appear
        // only in the stack texts.
        int32_t line = 0;
        if (place.running) {
            script = *place.name ? place.name : "unknown";
            if (place.debugInfo) line = place.line;
        }
        RValue value;
        QZMVLException_Create(&value, nullptr, nullptr, message, longText, script, line, texts, count);
        // QZMVLException_Create has already freed the texts themselves, which leaves just the
        // table. All clean-up here must come before the throw, since nothing after it in this
        // function runs.
        MemoryManager_Free(texts);
        MemoryManager_Free(longText);
        QZMVLException exception(value);
        RValue_Destroy(&value);
        throw exception;
    }
    // Reached when throwing is ruled out by noThrow or the variable names are not loaded yet.
    // After a fatal error the text is dropped, and the last text stays that of the earlier error.
    if (!g.fatal) Error_ShowErrorText(longText, abort);
    MemoryManager_Free(longText);
}

void Error_ShowErrorText(const char* text, bool abort)
{
    if (!text) text = "";
    // Must precede the dialog, because abort decides whether ignoring is offered.
    if (g.allFatal) abort = true;
    // With abort set the dialog's answer is discarded and the game ends anyway; otherwise its
    // answer becomes the decision. Headless or display-off runs skip the debugger hook and the
    // break too, as both sit inside Error_ShowDialog.
    if (!g.headless && g.display) {
        if (abort) Error_ShowDialog(text, false);
        else abort = Error_ShowDialog(text, true);
    }
    // Keys and buttons held while the dialog was open are not the game's.
    if (g.clearInput) g.clearInput();
    // The old string is released only after the new one is made, so a text obtained from
    // Error_GetLastText is still readable here.
    RefString* previous = g.lastText;
    g.lastText = RefString_New(text);
    if (previous) RefString_Release(previous);
    // Suppression mutes just this console line; the dialog, the last text and the flags work as
    // usual.
    if (!g.suppressed) ReleaseConsole->Output("ERROR!!! :: %s\n", text);
    g.occurred = true;
    if (abort) {
        // Set before the hook runs, so an error that would be shown during the abort is dropped
        // instead of opening another dialog.
        g.fatal = true;
        if (g.abortGame) g.abortGame();
    }
}

// Lays the text out under a rule of 43 underscores, with tabs as seven spaces and "\r\n" line
// ends. Two adjacent break characters count as one break, so "\r\n" gives one and the header's
// "\n\n\n" gives two.
std::string Error_DialogText(const char* text)
{
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    std::string line;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (c == '\t') {
            line.append(7, ' ');
        } else if (c == '\r' || c == '\n') {
            out += line;
            out += "\r\n";
            line.clear();
            if (p[1] == '\r' || p[1] == '\n') ++p;  // the pair's second half goes with it
        } else {
            line.push_back(c);
        }
    }
    // Adds the last line, which has no break after it.
    return out + line;
}

// True means the game should abort. False comes back when the debugger took the text or no dialog
// is installed, so the caller's own abort choice then stands.
bool Error_ShowDialog(const char* text, bool offerIgnore)
{
    if (g.breakOnError) Debug_BreakIfDebugged();
    // A connected debugger shows the text and holds the game in its place; it never aborts.
    if (g.debugger && g.debugger(text)) return false;
    if (!g.dialog) return false;
    const std::string laidOut = Error_DialogText(text);
    return g.dialog(laidOut.c_str(), offerIgnore);
}

void Error_SetBreakOnError(bool on) { g.breakOnError = on; }

void Error_SetHeadless(bool headless) { g.headless = headless; }
void Error_SetDisplay(bool display) { g.display = display; }
void Error_SetAllErrorsFatal(bool fatal) { g.allFatal = fatal; }
void Error_SetDialog(ErrorDialogFn dialog) { g.dialog = dialog; }
void Error_SetDebuggerHook(ErrorDebuggerFn debugger) { g.debugger = debugger; }
void Error_SetAbortHook(ErrorAbortFn abortGame) { g.abortGame = abortGame; }
void Error_SetInputClear(void (*clearInput)()) { g.clearInput = clearInput; }

// The pointer belongs to the stored string, so copy the text if it must outlast the next shown
// error or a reset.
const char* Error_GetLastText() { return g.lastText ? RefString_Text(g.lastText) : ""; }
bool Error_Occurred() { return g.occurred; }
void Error_SetOccurred(bool occurred) { g.occurred = occurred; }
bool Error_IsFatal() { return g.fatal; }

void Error_SetSuppressed(bool suppressed) { g.suppressed = suppressed; }
bool Error_IsSuppressed() { return g.suppressed; }
bool Error_EvaluationFailed() { return g.evaluationFailed; }
void Error_SetEvaluationFailed(bool failed) { g.evaluationFailed = failed; }

// Clearing the fatal flag lets errors be shown again. Hooks, the shader context and the headless,
// display, all-fatal and break settings stay as they were.
void Error_ResetState()
{
    if (g.lastText) RefString_Release(g.lastText);
    g.lastText = nullptr;
    g.occurred = false;
    g.fatal = false;
    g.suppressed = false;
    g.evaluationFailed = false;
}
