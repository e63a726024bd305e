#pragma once
// Effect descriptors: the JSON documents that describe a layer effect type. A descriptor names the
// effect, says whether it is a filter (a game shader run over pixels, kind 1: its shader is the name
// followed by "_shader") or a script effect (a struct built by the constructor script of its name,
// kind 2), and lists its parameters with types and defaults.
//
// Document (an object; other members ignored): "name" and "type" ("filter", "effect", other text:
// kind 0) texts, "displayname", and "parameters", an array of objects with "name", "displayname",
// "type" ("float", "int", "bool", "sampler"), "elements", "arraysize", "defaults"/"default", "min",
// "max" and, for samplers, "options" ("repeat|filter"). An element that is not an object is skipped
// with "Malformed parameter in filter/effect %s\n" on the debug console. A parameter holds at most
// 65536 values (elements x arraysize beyond that is cut), so that a document cannot ask for
// unbounded storage.
//
// Text that is not JSON reports the runtime error "JSON parse error" and leaves the descriptor
// empty (kind 0, no name); so does a document that is not an object. A descriptor without a "name"
// text is kind 0 too: such an effect cannot be created.
//
// The descriptors of a game live in one map by key: from the "FEDS" chunk, from a global variable
// named after the key followed by "_info", or made up from the key (effects_manager in world/).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>


enum EffectKind : uint32_t { EFFECT_KIND_NONE = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_SCRIPT = 2 };
enum EffectParamType : int32_t {
    EFFECT_PARAM_NONE = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

struct EffectParameterDesc {
    std::string name, displayName;
    int32_t type = EFFECT_PARAM_NONE;
    int32_t elements = 0;
    int32_t arraySize = 0;  // 0: a single element
    // Values per element x max(arraySize, 1), at most kMaxValues.
    static constexpr int64_t kMaxValues = 65536;
    int32_t Count() const
    {
        const int64_t n = static_cast<int64_t>(elements) * (arraySize > 0 ? arraySize : 1);
        return static_cast<int32_t>(n < kMaxValues ? n : kMaxValues);
    }
    bool hasDefaults = false;
    // Numbers as stored by type (floats in single precision, ints as 32-bit integers, bools 0 or 1);
    // sampler defaults are sprite names.
    std::vector<double> defaults;
    std::vector<std::string> samplerDefaults;
    std::vector<double> min, max;  // float and int parameters; kept, not used
    bool repeat = false, filter = false;
};

struct EffectDescriptor {
    std::string name, displayName;
    std::string target;  // kind 2: the constructor script; otherwise name + "_shader"
    uint32_t kind = EFFECT_KIND_NONE;
    std::vector<EffectParameterDesc> params;
    // The parameter of that name (exact), or null.
    const EffectParameterDesc* FindParam(const char* name) const;
};

// Parses a descriptor document. False, with the descriptor left empty, when the text is not JSON or
// not an object. Text that is not JSON reports "JSON parse error": through the runtime error report
// while a built-in runs (a script asked for the effect), else as a debug console line, so that a bad
// descriptor in the data file or met at game start never ends the game.
bool EffectDescriptor_Parse(const char* text, size_t length, EffectDescriptor* out);
// The descriptor of a key that names no known descriptor: name and display name are the key; kind
// 2 with the key as target when it begins with "effect_" or "_effect_", else kind 1 with key +
// "_shader".
EffectDescriptor EffectDescriptor_Implicit(const char* key);

// ---- the map -------------------------------------------------------------------------------------
// The descriptor of a key, or null.
const EffectDescriptor* EffectDescriptor_Find(const char* key);
// Stores a descriptor under a key, replacing (and freeing) an earlier one of that key.
const EffectDescriptor* EffectDescriptor_Store(const char* key, std::unique_ptr<EffectDescriptor> descriptor);
// The "FEDS" chunk fills the map: FilterEffect_LoadChunk (graphics_chunk.h).
// Forgets every descriptor (tests, a new game file).
void EffectDescriptor_Reset();
