#pragma once
// Native libraries loaded at run time (dlopen and dlsym), and a plain-words diagnosis of a file
// that will not load: missing, a folder, empty, not a shared library, or built for another machine.
#include <initializer_list>
#include <string>

// Loads a library by path (resolved by the caller); null on failure, with the loader's message in
// *error.
void* DynLib_Open(const char* path, std::string* error);
// The address of an exported symbol, null when it has none.
void* DynLib_Symbol(void* library, const char* name);
void DynLib_Close(void* library);

// An entry point to find: the function pointer its address goes into, and the symbol's name.
struct DynLibEntry {
    void* slot;  // the address of a function pointer
    const char* name;
};
// The entry of `table`'s member named as the library's symbol.
#define DYNLIB_ENTRY(table, symbol) \
    DynLibEntry { &(table).symbol, #symbol }
// Opens a system library by file name (found where the loader finds any) for the rest of the run
// and stores the address of each entry in its slot; false, with nothing kept open and no slot
// changed, when the library or any entry is missing. For the libraries opened only when first used.
bool DynLib_OpenWith(const char* name, std::initializer_list<DynLibEntry> entries);

// Why a file cannot be this runner's shared library; "" when nothing is visibly wrong (the loader's
// message then says more).
std::string DynLib_Inspect(const char* path);
// The name of an ELF machine number ("x64/AMD64", "ARM64", ...; "Unknown" for others).
const char* DynLib_MachineName(int machine);
// This runner's own ELF machine number.
int DynLib_OwnMachine();
