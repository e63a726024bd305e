#pragma once
// Extension packages declared by the extensions chunk "EXTN": their files, the functions each file
// offers to scripts and their options, and the table through which scripts reach extension
// functions by id. Read in the first pass over the game data.
//
// Chunk: a count, then that many references to package records (0 leaves the slot empty).
//   package: folder name, name, version, a fourth text, reference to the file list, reference to
//            the option list; each list is a count and that many record references (0 skipped).
//   file:    name, finalisation function name, initialisation function name, kind, function count
//            n, n references to function records (0 skipped).
//   function: name, id, kind, result type (1 text, else real), external name, argument count m,
//            m argument types (only the first 16 are kept).
//   option:  name, value (base64 text), kind (0 boolean, 1 number, 2 text).
// Every text is a string reference (0: none, kept as the empty text).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "core/object.h"

struct CExtensionFunction {
    static constexpr int kMaxArguments = 16;
    std::string name;
    std::string externalName;
    int32_t kind = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;
    int32_t argumentTypes[kMaxArguments + 1];  // the argument types, then the result type; 2 until set
    struct CExtensionPackage* package = nullptr;

    CExtensionFunction()
    {
        for (int32_t& t : argumentTypes) t = 2;
    }
    int32_t ResultType() const { return argumentTypes[kMaxArguments]; }
};

struct CExtensionFile {
    std::string name;
    int32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    std::vector<CExtensionFunction> functions;
};

struct CExtensionOption {
    std::string name;
    std::string value;  // base64
    int32_t kind = 0;
};

struct CExtensionPackage {
    std::string name;
    std::string version;
    std::string folder;
    std::string fourth;
    std::vector<CExtensionFile> files;
    std::vector<CExtensionOption> options;
};

// One row per function id: the library entry (-1: none), the call kind (0 a library function, -1
// none) and the function record.
struct ExtensionFunctionRow {
    int32_t libraryEntry = -1;
    int32_t callKind = -1;
    CExtensionFunction* function = nullptr;
    CExtensionFile* file = nullptr;  // the library file that offers it
};

// Reads the chunk (a cursor over its data) into the package table, replacing it. False after a
// failed check (the image holds the message); the table is then empty.
bool Extension_ReadChunk(GameFileCursor chunk);
// Builds the function table from the packages (the "QozoGames" package is left out) and makes
// Extension_FindFunctionId the function registry's extension lookup. Libraries are defined by the
// external library layer, which fills in the library entries.
void Extension_Load();
// Empties both tables.
void Extension_Free();

int32_t Extension_Count();
// The package in slot i, or null for an empty slot or an index outside the table.
CExtensionPackage* Extension_Get(int32_t index);
// Index of the package of that name, -1 when none.
int32_t Extension_Find(const char* name);
// Id of the first function of that name (packages, files and functions in order), -1 when none.
int32_t Extension_FindFunctionId(const char* name);
int32_t Extension_FunctionTableSize();
ExtensionFunctionRow* Extension_FunctionRow(int32_t id);

// ---- libraries, calls, options and the script built-ins (extension_load.cpp) ---------------------
// Defines every library function of the loaded packages through the external library layer and
// hands each library that exports QZExtensionInitialise the runner interface record. Called by
// Extension_Load.
void Extension_LoadLibraries();
// Runs every file's initialisation (finalisation) function: the script "mvl_Script_" + name when
// there is one, else the package's function of that name. False after a fatal report.
bool Extension_Initialize();
bool Extension_Finalize();
// Calls function `id` with the arguments; false (result untouched) for an id without a library call.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int argc, RValue* args, RValue& result);
// The option's value: a bool (kind 0, true for exactly "True"), a real (kind 1), a string (kind 2);
// undefined for an unknown package index, option name or kind.
void Extension_OptionToValue(int32_t package, const char* option, RValue* result);
void Extension_GetOptionValue(const char* package, const char* option, RValue* result);
void Extension_RegisterBuiltins();
