// Native library calls: loading, symbol forms, the row table, marshalling and freeing.
#include "shell/external_call.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/console.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/file_paths.h"
#include "platform/dynlib/dynlib.h"
#include "script/arguments.h"
#include "script/error.h"
#include "shell/external_thunks.h"
#include "shell/runner_interface.h"
#include "shell/shell_state.h"

namespace {

// The row table lives in the shell state. Rows are only ever appended until External_Reset, so an
// index given to a script or an extension row keeps its meaning until then.
ExternalState& State() { return g_Shell.external; }

// Alternative file names tried beside a library that fails to load under its own name.
const char* const kAlternatives[] = {"%s.so",     "lib%s.so",     "%s_x64.so",   "lib%s_x64.so",
                                     "%s_arm.so", "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};

// The pattern must hold exactly one %s. A result longer than 1023 characters is cut off.
std::string Format(const char* pattern, const std::string& stem)
{
    char text[1024];
    std::snprintf(text, sizeof text, pattern, stem.c_str());
    return text;
}

// The byte count in a decorated 32-bit name: 4 for a text pointer, 8 for a double. One text and
// two numbers give 4 + 8 + 8 = 20. Without a type list each argument counts as a number.
int32_t ArgumentBytes(int32_t count, const int32_t* types)
{
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) bytes += types && types[i] == 1 ? 4 : 8;
    return bytes;
}

// The kinds External_CallEntry converts with Arg_GetReal. Values of other kinds leave the number
// slot at its initial value.
bool RealKind(uint32_t kind)
{
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// A library file in the game's folder: a relative name that stays inside the folder and exists
// there; "" otherwise. Libraries never load from the save area (it is writable), and a name the
// game's folder does not have is left to the system's search.
std::string InGameFolder(const char* name)
{
    const std::string& bundle = LoadSave_BundleRoot();
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || bundle.empty()) return std::string();
    // The two parts are joined without a separator, so the bundle root has to end in one. The
    // comparison below is made on the full path and not on the name as given.
    const std::string full = LoadSave_FullPath((bundle + name).c_str());
    if (full.compare(0, bundle.size(), bundle) != 0 || !LoadSave_FileExists(full)) return std::string();
    return full;
}

}  // namespace

// Finds the library's path, then looks for an open handle when reuse is asked for, then opens the
// file, and at last tries the alternative names. Null means that all of these failed and that the
// failure has been logged.
void* External_LoadLibrary(const char* name, const char* symbol, bool reuse, std::string* resolvedPath)
{
    ExternalState& s = State();
    std::string path = InGameFolder(name);
    // A name the game's folder does not have goes on unchanged, for the system's own search.
    if (path.empty()) path = name ? name : "";
    // Written before the library is opened, so the caller gets it on failure too. It stays the
    // first path even when an alternative file is the one opened, and rows are matched by it.
    if (resolvedPath) *resolvedPath = path;
    if (reuse) {
        // The newest row with this path decides. If its library has been freed, older rows are not
        // asked and the file is opened again.
        for (auto it = s.rows.rbegin(); it != s.rows.rend(); ++it)
            if ((*it)->libraryPath == path) {
                if ((*it)->library) return (*it)->library;
                break;
            }
    }
    std::string error;
    void* library = DynLib_Open(path.c_str(), &error);
    if (!library) {
        // Alternative names in the same folder, from the file name's stem.
        const std::filesystem::path p(path);
        const std::string file = p.filename().string();
        // The stem ends at the first dot, so "foo.dll" leads to "foo.so", "libfoo.so" and so on. A
        // name without a dot has no alternatives.
        const size_t dot = file.find('.');
        if (dot != std::string::npos) {
            const std::string stem = file.substr(0, dot);
            // A name without a folder gives bare candidates, which the file test below looks for
            // in the current directory.
            const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : "";
            for (const char* pattern : kAlternatives) {
                const std::string candidate = folder + Format(pattern, stem);
                std::error_code ec;
                // The form with an error code returns false for a path that cannot be examined,
                // where the other form would throw.
                if (!std::filesystem::is_regular_file(candidate, ec)) continue;
                // No error text is collected here, so the message below still gives the reason for
                // the first path.
                if ((library = DynLib_Open(candidate.c_str(), nullptr))) break;
            }
        }
    }
    if (!library) {
        // Extensions ask for the same library once per function. The last diagnosis is kept, so
        // that a run of failures on one path inspects the file only once.
        if (path != s.lastFailedPath) {
            s.lastFailedPath = path;
            s.lastDiagnosis = DynLib_Inspect(path.c_str());
        }
        ReleaseConsole->Output("LoadLibrary(\"%s\") for function \"%s\" failed (\"%s\")%s%s\n", path.c_str(), symbol ? symbol : "",
                               error.empty() ? "?" : error.c_str(), s.lastDiagnosis.empty() ? "" : ". ", s.lastDiagnosis.c_str());
    }
    return library;
}

// Tries three spellings and returns the first that the library exports. The call kind records
// which one it was, and is left unwritten when none is found.
void* External_ResolveSymbol(void* library, const char* path, const char* symbol, int32_t* callKind, int32_t argumentCount,
                             const int32_t* argumentTypes)
{
    if (void* address = DynLib_Symbol(library, symbol)) {
        *callKind = 0;
        return address;
    }
    // The stdcall spelling with its byte count: "add" with two numbers becomes "_add@16".
    const std::string decorated = "_" + std::string(symbol) + "@" + std::to_string(ArgumentBytes(argumentCount, argumentTypes));
    if (void* address = DynLib_Symbol(library, decorated.c_str())) {
        *callKind = 1;
        return address;
    }
    // The 64-bit Visual C++ name of a void function taking (RValue&, CInstance*, CInstance*, int,
    // RValue*). External_CallEntry calls kind 2 with exactly this shape, so the two must change
    // together.
    const std::string builtin = "?" + std::string(symbol) + "@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z";
    if (void* address = DynLib_Symbol(library, builtin.c_str())) {
        *callKind = 2;
        return address;
    }
    // Callers that only probe for a symbol pass null types and get no message.
    if (argumentTypes) {
        std::string types;
        for (int32_t i = 0; i < argumentCount; ++i) types += (i ? ", " : "") + std::to_string(argumentTypes[i]);
        ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", symbol, path, types.c_str());
    }
    return nullptr;
}

// Returns the row index, or -1 on failure. The unnamed third argument is accepted but has no
// effect.
int32_t DLL_Define(const char* library, const char* symbol, int32_t, int32_t argumentCount, const int32_t* argumentTypes, bool textResult)
{
    ExternalState& s = State();
    if (!symbol) symbol = "";
    // Checked before the type list is read, since callers supply at most 16 types.
    if (argumentCount > DllFunction::kMaxArguments) {
        ErrorConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", symbol, argumentCount);
        return -1;
    }
    if (argumentCount < 0) argumentCount = 0;
    // Up to four arguments may mix texts and numbers. From the fifth on, a single text among them
    // refuses the definition.
    if (argumentCount > 4)
        for (int32_t i = 0; i < argumentCount; ++i)
            if (argumentTypes && argumentTypes[i] != 0) {
                ErrorConsole->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                                     symbol);
                return -1;
            }
    std::string path;
    void* handle = External_LoadLibrary(library, symbol, true, &path);
    if (!handle) return -1;
    int32_t index = -1;
    // The same symbol of the same library keeps its one row. Defining it again returns the old
    // index and gives that row the new types, for earlier holders of the index as well.
    for (int32_t i = static_cast<int32_t>(s.rows.size()) - 1; i >= 0 && index < 0; --i)
        if (s.rows[static_cast<size_t>(i)]->libraryPath == path && s.rows[static_cast<size_t>(i)]->symbol == symbol) index = i;
    if (index < 0) {
        auto row = std::make_unique<DllFunction>();
        row->libraryPath = path;
        row->symbol = symbol;
        row->library = handle;
        row->address = External_ResolveSymbol(handle, path.c_str(), symbol, &row->callKind, argumentCount, argumentTypes);
        // The row joins the table only once its address is known, so a failed definition uses up
        // no index.
        if (!row->address) return -1;
        s.rows.push_back(std::move(row));
        index = static_cast<int32_t>(s.rows.size()) - 1;
    }
    DllFunction& row = *s.rows[static_cast<size_t>(index)];
    row.argumentCount = argumentCount;
    // Slots past the count are reset to 0, so a redefinition with fewer arguments leaves no old
    // types behind.
    for (int32_t i = 0; i < DllFunction::kMaxArguments; ++i)
        row.argumentTypes[i] = argumentTypes && i < argumentCount ? argumentTypes[i] : 0;
    row.resultType = textResult ? 1 : 0;
    // Any symbol containing this text counts, and its address is handed over at definition time,
    // before a script can call it.
    if (std::strstr(symbol, "RegisterCallbacks") && row.library) RunnerInterface_RegisterCallbacks(row.address);
    return index;
}

void External_CallEntry(CInstance* self, CInstance* other, int32_t index, int argc, RValue* args, RValue& result)
{
    // Set first, so that every refusal below leaves the result 0.
    RValue_AssignReal(&result, 0.0);
    const DllFunction* row = External_Row(index);
    if (!row || !row->library) return;
    // This shape receives the script's values as they are, so the declared argument count and
    // types play no part.
    if (row->callKind == 2) {
        using BuiltinShape = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
        reinterpret_cast<BuiltinShape>(row->address)(result, self, other, argc, args);
        return;
    }
    // DLL_Define limits the row's count to 16, so this match also bounds the loop below and the
    // bits of the mask.
    if (argc != row->argumentCount) return;
    ExternalArguments marshalled;
    uint32_t textMask = 0;
    for (int i = 0; i < argc; ++i) {
        // The value's own kind decides which slot is filled, while the declared type decides how
        // the argument is passed. A text given for a number therefore leaves the number at its
        // initial value.
        const uint32_t kind = RValue_GetKind(&args[i]);
        if (RealKind(kind)) marshalled.reals[i] = Arg_GetReal(argc, args, i);
        if (kind == KIND_PTR) marshalled.texts[i] = static_cast<const char*>(args[i].ptr);
        else if (kind == KIND_STRING) marshalled.texts[i] = RValue_GetCString(&args[i]);
        // One bit per text argument, the first argument lowest: text, number, text gives 1 + 4 =
        // 5.
        if (row->argumentTypes[i] == 1) textMask |= 1u << i;
    }
    if (g_Shell.commandLine.settings.externalCallsOff) return;
    ExternalResult out;
    if (!External_Thunk(row->address, argc, textMask, row->resultType == 1, marshalled, &out)) return;
    // A library may return a null text, which becomes the empty string.
    if (row->resultType == 1) RValue_SetString(&result, out.text ? out.text : "");
    else RValue_AssignReal(&result, out.real);
}

void External_Free(const char* path)
{
    if (!path) return;
    void* library = nullptr;
    for (auto& row : State().rows) {
        if (row->libraryPath != path || !row->library) continue;
        if (!library) library = row->library;
        // The row stays in the table without a library, so other indexes do not shift, and
        // External_CallEntry answers 0 for this one.
        row->library = nullptr;
    }
    DynLib_Close(library);
}

// Returns 0 once the function has been called and -1 when the library or symbol is not found. The
// called function's own result is not seen.
int32_t External_CallLibraryFunction(const char* file, const char* function, const char* argument)
{
    std::string path;
    void* library = External_LoadLibrary(file, function, false, &path);
    if (!library) return -1;
    // A single text argument, so the decorated spelling tried is "_name@4".
    const int32_t types[1] = {1};
    int32_t kind = 0;
    void* address = External_ResolveSymbol(library, path.c_str(), function, &kind, 1, types);
    if (!address) return -1;
    reinterpret_cast<void (*)(const char*)>(address)(argument ? argument : "");
    return 0;
}

void External_RunPreGraphicsInit(const char* files, const char* function, const char* argument)
{
    const std::string list = files ? files : "";
    size_t start = 0;
    // The test includes the end of the list, so an empty list or a trailing bar gives one empty
    // piece, which InGameFolder turns down. For "a.dll|b.so" the bar is at 5 and the next piece
    // starts at 6.
    while (start <= list.size()) {
        const size_t bar = list.find('|', start);
        const std::string piece = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!InGameFolder(piece.c_str()).empty()) {
            External_CallLibraryFunction(piece.c_str(), function, argument);
            // The first file present in the game's folder is the only one tried, even if loading
            // it or finding the function fails.
            return;
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    ErrorConsole->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}

// Rows are allocated one by one, so the pointer survives later definitions. It ends with
// External_Reset.
const DllFunction* External_Row(int32_t row)
{
    const ExternalState& s = State();
    return row >= 0 && row < static_cast<int32_t>(s.rows.size()) ? s.rows[static_cast<size_t>(row)].get() : nullptr;
}

int32_t External_RowCount() { return static_cast<int32_t>(State().rows.size()); }

void External_Reset()
{
    ExternalState& s = State();
    std::vector<void*> closed;
    for (auto& row : s.rows)
        if (row->library && std::find(closed.begin(), closed.end(), row->library) == closed.end()) closed.push_back(row->library);
    for (void* library : closed) DynLib_Close(library);
    // Also forgets the last failed path and its diagnosis. Row indexes handed out earlier mean
    // nothing from here on.
    s = ExternalState{};
}

// ---- built-ins ---------------------------------------------------------------------------------------
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Early returns leave -1, the handle that external_call answers with -1 without calling
    // anything.
    RValue_AssignReal(&result, -1.0);
    const int32_t n = argc >= 5 ? Arg_GetInt32(argc, args, 4) : -1;
    // Five fixed arguments come first and the fifth gives the number of types after them, so a
    // function with two arguments needs 7. A negative number cannot match, since at least five
    // arguments must be there.
    if (argc < 5 || argc != n + 5) {
        Error_Report("Wrong number of arguments to external_define()");
        return;
    }
    // Must come before the loop that fills the 16 places of the type array.
    if (n > DllFunction::kMaxArguments) {
        Error_Report("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t types[DllFunction::kMaxArguments] = {};
    for (int32_t i = 0; i < n; ++i) types[i] = Arg_GetInt32(argc, args, 5 + i) == 1 ? 1 : 0;
    // DLL_Define applies the same rule but only writes to the console. Testing it here makes it a
    // script error.
    if (n > 4)
        for (int32_t i = 0; i < n; ++i)
            if (types[i] != 0) {
                Error_Report("DLL functions with more than 4 arguments cannot have string arguments");
                return;
            }
    const std::string library = Arg_GetString(argc, args, 0);
    const std::string symbol = Arg_GetString(argc, args, 1);
    const int32_t index =
        DLL_Define(library.c_str(), symbol.c_str(), Arg_GetInt32(argc, args, 2), n, types, Arg_GetInt32(argc, args, 3) == 1);
    if (index < 0) Error_Report("Error defining an external function.");
    RValue_AssignReal(&result, index);
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t row = Arg_GetInt32(argc, args, 0);
    if (row < 0) {
        RValue_AssignReal(&result, -1.0);
        return;
    }
    // The first argument is the row, so the library function gets the list from the second one on.
    // An index past the table gives 0.
    External_CallEntry(self, other, row, argc - 1, args + 1, result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* args) { External_Free(Arg_GetString(argc, args, 0)); }
