#pragma once
// Linked GL programs kept on disk between runs, so that a later start links a program from the
// driver's own binary form instead of compiling its shaders from source. Private to
// src/platform/gpu/gl.
//
// Two kinds of entries, one file each in one folder, named by a hash of the kind and the shader
// code (not of the driver, so that an entry of another driver is found, refused and replaced):
// - a shader: the code compiled on this driver (a vertex shader also keeps the input locations it
//   reads), so that the shader need not be compiled until a program must be linked from source;
// - a program: the binary of the two shaders linked, in the driver's format.
// An entry is used only when it is whole and undamaged (length fields inside the file, checksum)
// and names exactly this driver (vendor, renderer, versions, binary formats) and this code; any
// other file is refused (counted) and written again once the program is linked from source. The
// driver still checks the binary itself: a binary it refuses is linked from source the same way.
// Writes go to a file of their own, renamed into place, so that a reader never sees half an entry;
// a folder that cannot be written just keeps nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

// The entry file (all numbers little-endian):
//   "ORVGLPC1", u32 kind (1 shader, 2 program), u32 length + the driver text,
//   u32 count of codes (1 or 2), each u32 length + code, u32 length + payload,
//   u64 FNV-1a of every byte before it.
// Shader payload: u32 count, then that many i32 input locations. Program payload: u32 binary
// format, then the binary.
constexpr uint32_t kGlCacheShader = 1;
constexpr uint32_t kGlCacheProgram = 2;
std::vector<uint8_t> GlProgramCache_Encode(uint32_t kind, const std::string& driver, const std::vector<std::string>& codes,
                                           const std::vector<uint8_t>& payload);
// The payload of an entry file; false unless the bytes are a whole, undamaged entry of `kind`
// for exactly `driver` and `codes`.
bool GlProgramCache_Decode(const uint8_t* bytes, size_t size, uint32_t kind, const std::string& driver,
                           const std::vector<std::string>& codes, std::vector<uint8_t>* payload);

class GlProgramCache {
public:
    GlProgramCache(std::string folder, std::string driver);

    // A shader of `stage` with this code that compiled before (vertex: its input locations).
    bool FindShader(uint32_t stage, const std::string& code, std::vector<int32_t>* inputs);
    void StoreShader(uint32_t stage, const std::string& code, const std::vector<int32_t>& inputs);
    // The binary of the program of these two shaders.
    bool FindProgram(const std::string& vs, const std::string& ps, uint32_t* format, std::vector<uint8_t>* binary);
    void StoreProgram(const std::string& vs, const std::string& ps, uint32_t format, const std::vector<uint8_t>& binary);
    // A binary the driver refused after FindProgram gave it: counted as refused.
    void NoteRefused() { ++counters_.refused; }

    const GpuProgramCacheCounters& Counters() const { return counters_; }
    // The file of an entry (tests damage it).
    std::string PathOf(uint32_t kind, const std::vector<std::string>& codes) const;

private:
    bool Read(uint32_t kind, const std::vector<std::string>& codes, std::vector<uint8_t>* payload);
    void Write(uint32_t kind, const std::vector<std::string>& codes, const std::vector<uint8_t>& payload);

    std::string folder_;
    std::string driver_;
    GpuProgramCacheCounters counters_;
};
