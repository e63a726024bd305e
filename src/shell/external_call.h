#pragma once
// Native library functions for scripts and extension packages: loading a library, finding a symbol
// in one of three naming forms, the table of defined functions (rows), calling a row with script
// values marshalled into reals and texts, and freeing a library. A library that will not load gets
// a plain-words diagnosis on the release console.
//
// Where libraries come from: a name that exists in the game's folder loads from there; otherwise
// the name goes to the system loader unchanged (a bare name searches the system's library folders).
// The save area is never searched: it is writable by the game, and a library placed there would run
// with the runner's rights.
#include <cstdint>
#include <string>

#include "script/builtins.h"

struct DllFunction {
    static constexpr int kMaxArguments = 16;
    std::string libraryPath;
    void* library = nullptr;  // null once freed
    std::string symbol;
    void* address = nullptr;
    int32_t callKind = 0;  // 0 plain name, 1 "_name@bytes", 2 the built-in signature
    int32_t argumentCount = 0;
    int32_t argumentTypes[kMaxArguments] = {};  // 1 text, 0 real
    int32_t resultType = 0;                     // 1 text, 0 real
};

// Defines (or redefines) a function; the row index, or -1 after the reason went to a console.
// `argumentTypes` may be null when the count is 0.
int32_t DLL_Define(const char* library, const char* symbol, int32_t callingConvention, int32_t argumentCount, const int32_t* argumentTypes,
                   bool textResult);
// Calls a row; the result is always set (real 0 when nothing could be called).
void External_CallEntry(CInstance* self, CInstance* other, int32_t row, int argc, RValue* args, RValue& result);
// Unloads the library of that resolved path; its rows then call nothing.
void External_Free(const char* path);
// Loads by name (see above); the handle or null. `resolvedPath` receives the path used.
void* External_LoadLibrary(const char* name, const char* symbol, bool reuse, std::string* resolvedPath);
// The symbol's address in one of the three naming forms, with the form found; null when none.
void* External_ResolveSymbol(void* library, const char* path, const char* symbol, int32_t* callKind, int32_t argumentCount,
                             const int32_t* argumentTypes);
// options.ini's pre-graphics hook: the first existing file of a "|"-separated list gets its
// function called with one text argument.
void External_RunPreGraphicsInit(const char* files, const char* function, const char* argument);
int32_t External_CallLibraryFunction(const char* file, const char* function, const char* argument);

const DllFunction* External_Row(int32_t row);
int32_t External_RowCount();
// Frees every library and forgets every row (game end, tests).
void External_Reset();

BuiltinFunction_t F_ExternalDefine, F_ExternalCall, F_ExternalFree;
