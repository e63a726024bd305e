// Extension libraries: defining their functions, handing them the runner interface record, the
// initialisation and finalisation walks, calls by id, option values and the script built-ins.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/base64.h"
#include "script/arguments.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/object_model.h"
#include "shell/extension.h"
#include "shell/external_call.h"
#include "shell/runner_interface.h"
#include "shell/shell_state.h"

namespace {

// The folder is tested when libraries are loaded. The initialisation and finalisation walk does
// not look at it.
constexpr const char* kInternalFolder = "QozoGames";
// Handed to the entry point beside the record, so that the library knows how many bytes of it
// there are.
constexpr size_t kInterfaceSize = sizeof(QZRunnerInterface);
// The entry point's three accepted forms (void, bool and double results); the result is ignored.
const char* const kEntryPoints[] = {
    "QZExtensionInitialise",
    "?QZExtensionInitialise@@YAXPEBUQZRunnerInterface@@_K@Z",
    "?QZExtensionInitialise@@YA_NPEBUQZRunnerInterface@@_K@Z",
    "?QZExtensionInitialise@@YANPEBUQZRunnerInterface@@_K@Z",
};

// The text after the last dot decides: "a.b.mvl" is a script file, while "mvl" without a dot is
// not. The comparison is case-sensitive and looks at three characters only.
bool IsScriptFile(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, 3, "mvl") == 0;
}

// The old value is released before the kind changes, because the kind tells what there is to
// release. The caller must therefore pass an initialised value.
void Undefined(RValue* v)
{
    RValue_Destroy(v);
    v->kind = KIND_UNDEFINED;
    v->flags = 0;
}

void CallEntryPoint(const CExtensionFile& file)
{
    std::string path;
    // With reuse on, this returns the handle that the file's functions were defined through, if
    // there is one, so the entry point runs in that same loaded library.
    void* library = External_LoadLibrary(file.name.c_str(), "QZExtensionInitialise", true, &path);
    if (!library) return;
    for (const char* name : kEntryPoints) {
        int32_t kind = 0;
        // Passing no argument types keeps External_ResolveSymbol quiet about a miss. A library
        // without an entry point is no error.
        void* entry = External_ResolveSymbol(library, path.c_str(), name, &kind, 0, nullptr);
        if (!entry) continue;
        // The record lives on the stack for the length of the call, so a library that needs its
        // entries later has to copy them.
        QZRunnerInterface record;
        RunnerInterface_Fill(&record);
        reinterpret_cast<void (*)(const QZRunnerInterface*, size_t)>(entry)(&record, kInterfaceSize);
        // The first form found ends the search, so a library exporting several forms is
        // initialised through just one of them.
        return;
    }
}

// The walk of Extension_Initialize and Extension_Finalize.
bool RunFileFunctions(bool initialise)
{
    // Packages and files run in table order, and the first fatal report ends the walk, leaving the
    // later files without their call.
    for (auto& p : g_Shell.extensions.packages) {
        if (!p) continue;
        for (auto& file : p->files) {
            const std::string& name = initialise ? file.initFunction : file.finalFunction;
            // An empty name means that the file declares no such function.
            if (name.empty()) continue;
            RValue result;
            RValue_InitUnset(&result);
            const int32_t script = Script_FindFunction(name.c_str());
            if (script >= 0) {
                const bool ok = Script_Perform(script, nullptr, nullptr, 0, result, nullptr);
                RValue_Destroy(&result);
                if (!ok) {
                    Error_Report("%s failed", name.c_str());
                    return false;
                }
                continue;
            }
            const CExtensionFunction* found = nullptr;
            // The function may belong to a different file of the same package. The first match in
            // file order is kept.
            for (auto& f2 : p->files)
                for (auto& f : f2.functions)
                    if (!found && f.name == name) found = &f;
            if (!found) {
                Error_Report(initialise ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                             name.c_str());
                return false;
            }
            // The call passes no arguments, and External_CallEntry skips a plain library function
            // declared with any. The function's result is thrown away and does not stop the walk.
            Extension_CallFunction(nullptr, nullptr, found->id, 0, nullptr, result);
            RValue_Destroy(&result);
        }
    }
    return true;
}

}  // namespace

void Extension_LoadLibraries()
{
    ExtensionsState& ext = g_Shell.extensions;
    for (auto& p : ext.packages) {
        if (!p || p->folder == kInternalFolder) continue;
        for (auto& file : p->files) {
            if (IsScriptFile(file.name)) continue;
            for (auto& f : file.functions) {
                ExtensionFunctionRow* row = Extension_FunctionRow(f.id);
                if (!row) continue;
                // A record that was never filled in still has the count -1, which is taken as no
                // arguments.
                const int32_t count = std::max(f.argumentCount, 0);
                int32_t types[CExtensionFunction::kMaxArguments] = {};
                // Types are folded to the two that the library layer knows: 1 for text, 0 for
                // anything else. The count goes on unclipped, so a function with 17 arguments is
                // refused by DLL_Define and not cut short.
                for (int32_t i = 0; i < count && i < CExtensionFunction::kMaxArguments; ++i) types[i] = f.argumentTypes[i] == 1 ? 1 : 0;
                row->libraryEntry = DLL_Define(file.name.c_str(), f.externalName.c_str(), 0, count, types, f.ResultType() == 1);
                // The kind is set even when the definition failed and the entry is -1. Calling
                // such an id then succeeds with the result 0.
                row->callKind = 0;
            }
            // Comes after the file's functions are defined, so that the library they opened can be
            // reused. It runs once for each library file, even one that offers no functions.
            CallEntryPoint(file);
        }
    }
}

bool Extension_Initialize() { return RunFileFunctions(true); }
bool Extension_Finalize() { return RunFileFunctions(false); }

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int argc, RValue* args, RValue& result)
{
    const ExtensionFunctionRow* row = Extension_FunctionRow(id);
    // Rows for unused ids keep the call kind -1 and end here, before the result is touched.
    if (!row || row->callKind != 0) return false;
    External_CallEntry(self, other, row->libraryEntry, argc, args, result);
    return true;
}

void Extension_OptionToValue(int32_t package, const char* option, RValue* result)
{
    // Set first, so that each early way out, an unknown kind included, leaves undefined behind.
    Undefined(result);
    const CExtensionPackage* p = Extension_Get(package);
    if (!p || !option) return;
    for (const CExtensionOption& o : p->options) {
        if (o.name != option) continue;
        // Four base64 characters hold at most three bytes, and the four extra zero bytes end the
        // text. "VHJ1ZQ==" has 8 characters, giving a buffer of 6 + 4 = 10 bytes for the 4 bytes
        // of "True".
        std::vector<uint8_t> decoded(o.value.size() * 3 / 4 + 4, 0);
        Base64_Decode(o.value.c_str(), decoded.size(), decoded.data(), true);
        const char* text = reinterpret_cast<const char*>(decoded.data());
        switch (o.kind) {
            case 0: RValue_FromBool(result, std::string(text) == "True"); break;
            // Text that does not begin with a number gives 0, and anything after the number is
            // ignored, so "12px" gives 12.
            case 1: RValue_FromReal(result, std::strtod(text, nullptr)); break;
            case 2: RValue_SetString(result, text); break;
            default: break;
        }
        // The first option of that name settles the answer, and later ones with the same name are
        // not reached.
        return;
    }
}

void Extension_GetOptionValue(const char* package, const char* option, RValue* result)
{
    // An unknown package becomes index -1, for which Extension_Get returns null, and the result is
    // undefined.
    Extension_OptionToValue(Extension_Find(package), option, result);
}

// ---- built-ins -----------------------------------------------------------------------------------------
namespace {

// The package named by the first argument, or null (after the count report when the count is wrong).
const CExtensionPackage* PackageArg(int argc, RValue* args, int wanted, const char* message)
{
    if (argc != wanted) {
        Error_Report("%s", message);
        return nullptr;
    }
    // An unknown package gives null without a report, so the built-ins that use this helper then
    // leave their result as it was.
    return Extension_Get(Extension_Find(Arg_GetString(argc, args, 0)));
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("extension_exists() - requires one argument to be passed in");
        return;
    }
    RValue_AssignReal(&result, Extension_Find(Arg_GetString(argc, args, 0)) >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CExtensionPackage* p = PackageArg(argc, args, 1, "extension_get_version() - requires one argument to be passed in"))
        RValue_SetString(&result, p->version.c_str());
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CExtensionPackage* p = PackageArg(argc, args, 1, "extension_get_options() - requires one argument to be passed in");
    if (!p) return;
    // Extension_OptionToValue takes an index and not a pointer, hence the second lookup.
    const int32_t index = Extension_Find(Arg_GetString(argc, args, 0));
    RValue_Destroy(&result);
    Struct_Create(result);
    Struct_InitPlainObject(result.obj);
    for (const CExtensionOption& o : p->options) {
        RValue v;
        RValue_InitUnset(&v);
        // The value is looked up by name, so two options sharing a name both get the value of the
        // first.
        Extension_OptionToValue(index, o.name.c_str(), &v);
        result.obj->AddRValue(o.name.c_str(), &v, 7);
        RValue_Destroy(&v);
    }
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Counts the slots of the option list, including those whose reference was zero and which have
    // an empty name.
    if (const CExtensionPackage* p = PackageArg(argc, args, 1, "extension_get_option_count() - requires one argument to be passed in"))
        RValue_AssignReal(&result, static_cast<double>(p->options.size()));
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CExtensionPackage* p = PackageArg(argc, args, 1, "extension_get_option_names() - requires one argument to be passed in");
    if (!p) return;
    RValue_Destroy(&result);
    // The array is made before the loop, so a package without options gives an empty array, unlike
    // an unknown package.
    RValue_SetNewArray(&result, nullptr);
    for (size_t i = 0; i < p->options.size(); ++i)
        RValue_SetString(Array_GetWriteSlot(&result, static_cast<int32_t>(i)), p->options[i].name.c_str());
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        Error_Report("extension_get_option_value() - requires two arguments to be passed in");
        return;
    }
    // An unknown package or option gives undefined here, where the built-ins based on PackageArg
    // leave the result alone.
    Extension_GetOptionValue(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), &result);
}

}  // namespace

void Extension_RegisterBuiltins()
{
    // The argument counts given here have to agree with the argc tests inside the functions.
    Code_Function_Add("extension_exists", F_ExtensionExists, 1, false);
    Code_Function_Add("extension_get_version", F_ExtensionGetVersion, 1, false);
    Code_Function_Add("extension_get_options", F_ExtensionGetOptions, 1, false);
    Code_Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1, false);
    Code_Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1, false);
    Code_Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2, false);
}
