// Shared libraries through dlopen, and the inspection of files that fail to load.
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Loads shared libraries with dlopen and explains in words why a file cannot be loaded.
// DynLib_Open, DynLib_Symbol and DynLib_Close work on a handle that the caller keeps, while
// DynLib_OpenWith fills a table of function pointers and gives no handle back. DynLib_Inspect
// works apart from the loader: it reads the start of the file and compares its header with the
// machine this code was built for.
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};

bool IsMachO(const uint8_t b[4])
{
    static const uint8_t magics[][4] = {{0xCE, 0xFA, 0xED, 0xFE}, {0xCF, 0xFA, 0xED, 0xFE}, {0xCA, 0xFE, 0xBA, 0xBE}};
    for (const auto& m : magics)
        if (std::memcmp(b, m, 4) == 0) return true;
    return false;
}

// Pads with zeros on the left: 0x4D5A with 8 digits gives "00004d5a".
std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

bool DynLib_OpenWith(const char* name, std::initializer_list<DynLibEntry> entries)
{
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    for (const DynLibEntry& e : entries) {
        // The first pass only looks, so a missing symbol is found before any slot is written.
        if (dlsym(library, e.name)) continue;
        dlclose(library);
        return false;
    }
    // A function pointer is as large as an object pointer wherever dlsym works.
    for (const DynLibEntry& e : entries) {
        void* address = dlsym(library, e.name);
        std::memcpy(e.slot, &address, sizeof address);
    }
    // The handle is dropped without dlclose: the library has to stay loaded for the stored
    // addresses to remain valid.
    return true;
}

void* DynLib_Open(const char* path, std::string* error)
{
    // Clears an older message, so that the one read below belongs to this dlopen.
    dlerror();
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        // May be null, which a std::string cannot be made from.
        const char* why = dlerror();
        *error = why ? why : "";
    }
    return library;
}

// The null check matters: glibc takes a null handle as RTLD_DEFAULT and would search the libraries
// already loaded.
void* DynLib_Symbol(void* library, const char* name) { return library && name ? dlsym(library, name) : nullptr; }

void DynLib_Close(void* library)
{
    if (library) dlclose(library);
}

int DynLib_OwnMachine()
{
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__i386__)
    return EM_386;
#elif defined(__arm__)
    return EM_ARM;
#else
    return EM_NONE;
#endif
}

const char* DynLib_MachineName(int machine)
{
    switch (machine) {
        case EM_386: return "x86/I386";
        case EM_MIPS: return "MIPS";
        case EM_PPC: return "POWERPC";
        case EM_PPC64: return "POWERPC64";
        case EM_ARM: return "ARM";
        case EM_IA_64: return "IA64";
        case EM_X86_64: return "x64/AMD64";
        case EM_AARCH64: return "ARM64";
        case EM_RISCV: return "RISCV";
        default: return "Unknown";
    }
}

std::string DynLib_Inspect(const char* path)
{
    struct stat info {};
    if (!path || stat(path, &info) != 0) return "File doesn't exist.";
    if (S_ISDIR(info.st_mode)) return "Path points to a directory, not a file.";
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return "Couldn't open the file for inspection.";
    std::string diagnosis;
    uint8_t head[64] = {};
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size == 0) diagnosis = "The file is empty.";
    else if (size <= 64) diagnosis = "The file is too small to be a valid shared library.";
    else if (std::fread(head, 1, sizeof head, f) != sizeof head) diagnosis = "Couldn't check the ELF signature for the file.";
    else if (std::memcmp(head, kElfMagic, 4) != 0) {
        // The first byte goes on top, so the number reads in file order: 4D 5A 90 00 is shown as
        // 0x4d5a9000.
        const uint32_t word = uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
        diagnosis = "The file is not a valid shared library (expected an ELF signature 0x7f454c46, got 0x" + Hex(word, 8) + ").";
        if (head[0] == 'M' && head[1] == 'Z') diagnosis += " Looks like a Windows binary (DLL).";
        else if (IsMachO(head)) diagnosis += " Looks like a Mac binary (DyLib).";
    } else {
        const bool wide = head[EI_CLASS] == ELFCLASS64;
        const bool ownWide = sizeof(void*) == 8;
        uint16_t machine = 0;
        // The field is at offset 18 in 32-bit and 64-bit headers alike; the bytes 3E 00 give 62,
        // EM_X86_64.
        std::memcpy(&machine, head + 18, 2);  // e_machine, little-endian on this runner's machines
        const int own = DynLib_OwnMachine();
        // The machine number alone is not enough: a 32-bit class file can also carry EM_X86_64.
        if (machine != own || wide != ownWide) {
            diagnosis = "Machine type mismatch - library is type " + std::to_string(machine) + " (" + DynLib_MachineName(machine) + ", " +
                        (wide ? "64" : "32") + "-bit), game is type " + std::to_string(own) + " (" + DynLib_MachineName(own) + ", " +
                        (ownWide ? "64" : "32") + "-bit).";
        }
    }
    std::fclose(f);
    return diagnosis;
}
