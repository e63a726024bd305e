#pragma once
// The runtime error report: turns an error message into the report text, with the running event,
// its object and the script call stack, and either raises it as the script exception or shows it
// (error dialog, the last-error text, the release console) and, when aborting, ends the game.
#include <cstdint>
#include <string>

// What the report names, filled in by the event dispatcher through a provider.
struct RuntimeErrorContext {
    // -2 room creation code, -1 shader compilation, 100000 timeline moment, anything else an object
    // event.
    int32_t eventType = 0;
    int32_t eventSubtype = 0;            // for a timeline moment: the moment's time step
    int32_t actionIndex = 0;             // the action number shown is this + 1
    const char* eventName = nullptr;     // object event: its display name
    const char* objectName = nullptr;    // object event: the current object's name
    const char* roomName = nullptr;      // room creation code
    const char* timelineName = nullptr;  // timeline moment
    const char* shaderName = nullptr;    // shader compilation
    int32_t shaderStage = 0;             // 0 vertex, 1 fragment
};
// Fills ctx (preset to the defaults above). Unset: "<Unknown Event>" of object "<undefined>".
using RuntimeErrorContextFn = void (*)(RuntimeErrorContext* ctx);
void Error_SetContextProvider(RuntimeErrorContextFn provider);

// The shader whose compilation error is being raised: while set, reports name it with the
// shader-compilation header (event type -1) whatever event is running. Null clears it.
void Error_SetShaderContext(const char* shaderName, int32_t stage);

// The report text of a message for the current context: the event header followed by "\n", then,
// while bytecode runs, where: " at <entry> (line <n>) - <source line>\n" for an entry with line
// information (an object event's entry then gives the action number by its trailing digits), else
// "at <entry>\n". A null message counts as the empty text. Cut to 32767 characters.
char* Error_BuildReportText(const char* message);  // memory-manager block; the caller frees it

// Builds the report and, unless noThrow, raises QZMVLException once the variable names are loaded
// (its script and line: the running bytecode's entry and line, else the innermost call record's
// name and line 0);
// otherwise (and unless a fatal error is already being handled) shows it with Error_ShowErrorText.
void Error_ReportRuntimeError(const char* message, bool abort, bool noThrow);
// Shows a ready text: the dialog (unless headless or error display is off), the input cleared, the
// last-error text, "ERROR!!! :: %s\n" on ReleaseConsole (unless suppressed), the error-occurred
// flag, and, when aborting, the fatal flag and the abort hook (room change -400, quit).
void Error_ShowErrorText(const char* text, bool abort);

// Display settings: -headless, -noerrors (display off), the game option that makes every error
// fatal.
void Error_SetHeadless(bool headless);
void Error_SetDisplay(bool display);
void Error_SetAllErrorsFatal(bool fatal);

// The error dialog: shows the text and returns true when the user chose Abort. Unset: no dialog.
using ErrorDialogFn = bool (*)(const char* text, bool offerIgnore);
void Error_SetDialog(ErrorDialogFn dialog);
// The dialog's text: "\r\n", a line of 43 underscores and "\r\n", then the text line by line, each
// ending in "\r\n": a tab becomes 7 blanks, and a CR or LF ends a line together with one line-break
// character that follows it directly (so two in a row give one line break). The last partial line
// is appended without a line end.
std::string Error_DialogText(const char* text);
// Lays the text out (Error_DialogText) and shows it in the installed dialog; true when the user
// chose Abort. With break-on-error set, a debugger attached to the process gets a breakpoint trap
// first.
bool Error_ShowDialog(const char* text, bool offerIgnore);
// A connected debugger in place of the dialog: the hook answers true when it took the text (it
// then holds the game until the debugger resumes it). Unset: the dialog.
using ErrorDebuggerFn = bool (*)(const char* text);
void Error_SetDebuggerHook(ErrorDebuggerFn debugger);
// debug_event "BreakOnError": from now on the dialog traps into an attached debugger first.
void Error_SetBreakOnError(bool on);
// Ends the game after an aborting error (room change -400 and the quit message). Unset: nothing
// beyond the fatal flag.
using ErrorAbortFn = void (*)();
void Error_SetAbortHook(ErrorAbortFn abortGame);
// Clears the keyboard and mouse input after an error was shown, so that what was held while the
// dialog was open does not reach the game. Unset: nothing.
void Error_SetInputClear(void (*clearInput)());

// Error state read by error_last, error_occurred and the shell.
const char* Error_GetLastText();  // "" when none
bool Error_Occurred();
void Error_SetOccurred(bool occurred);
bool Error_IsFatal();

// Suppression while the debugger evaluates a watch: reports only set the evaluation-failed flag.
void Error_SetSuppressed(bool suppressed);
bool Error_IsSuppressed();
bool Error_EvaluationFailed();
void Error_SetEvaluationFailed(bool failed);

// Back to the start-up state (tests, restart): no last text, flags cleared.
void Error_ResetState();
