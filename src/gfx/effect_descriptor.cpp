// Effect descriptors: the JSON reader (json-c), implicit descriptors and the descriptor map with
// its "FEDS" chunk.
#include "gfx/effect_descriptor.h"

#include <json-c/json.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/console.h"
#include "gfx/graphics_chunk.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Turns JSON text into effect descriptors and keeps them in one map by key. EffectDescriptor_Parse
// builds a json-c tree that JsonPtr releases on leaving, reads its members through Text and
// Member, and hands each object under "parameters" to ReadParam, which sizes and fills the value
// lists through ReadValues. Texts and numbers are copied out, so a descriptor does not depend on
// the tree. FilterEffect_LoadChunk runs the parser over the game data's entries and stores the
// results, and EffectDescriptor_Find lends pointers into the map.
struct JsonPut {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonPtr = std::unique_ptr<json_object, JsonPut>;

// A member's text, or "" when it is missing or not text.
std::string Text(json_object* object, const char* key, bool* present = nullptr)
{
    json_object* v = nullptr;
    // The type test comes before the read because json_object_get_string would turn a number or an
    // array into its JSON text instead of refusing it.
    const bool ok = json_object_object_get_ex(object, key, &v) && json_object_is_type(v, json_type_string);
    if (present) *present = ok;
    // The length is passed along so that a text with a zero character inside it is kept whole.
    return ok ? std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v))) : std::string();
}

// A member as an integer (0 when missing); counts are kept to 0..65536 so that a document cannot
// ask for unbounded storage.
int32_t Count(json_object* object, const char* key)
{
    json_object* v = nullptr;
    if (!json_object_object_get_ex(object, key, &v) || !v) return 0;
    const int64_t n = json_object_get_int64(v);
    // Both ends are clamped before narrowing to 32 bits: -5 becomes 0 and 70000 becomes 65536.
    return n < 0 ? 0 : n > 65536 ? 65536 : static_cast<int32_t>(n);
}

// A number converted by parameter type.
double Convert(json_object* v, int32_t type)
{
    switch (type) {
        // Rounded to single precision and widened again, so 0.1 is kept as about 0.100000001. A
        // JSON null arrives as a null pointer, for which the json-c getters give 0.
        case EFFECT_PARAM_FLOAT: return static_cast<float>(json_object_get_double(v));
        case EFFECT_PARAM_INT: return static_cast<int32_t>(json_object_get_int(v));
        case EFFECT_PARAM_BOOL: return json_object_get_boolean(v) ? 1 : 0;
        default: return 0;
    }
}

// json-c holds a JSON null as a null pointer, so a member that is present but null looks the same
// here as a missing one.
json_object* Member(json_object* object, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(object, key, &v) ? v : nullptr;
}

// Values of "defaults"/"default" (or "min", "max"): count values from an array (zero-filled past
// its end), or a single value when the parameter holds one element. False when there are none.
bool ReadValues(json_object* first, json_object* second, const EffectParameterDesc& p, std::vector<double>* numbers,
                std::vector<std::string>* texts)
{
    // The lists are sized from the type, elements and arraySize already in p, so ReadParam must
    // set those first.
    const int32_t count = p.Count();
    // The first argument wins when both are arrays. With elements 2 and arraysize 3 the count is
    // 6: an array of four numbers fills the first four values and leaves two at 0, while an array
    // of eight is cut to six.
    json_object* array = json_object_is_type(first, json_type_array) ? first : json_object_is_type(second, json_type_array) ? second : nullptr;
    json_object* single = nullptr;
    // A lone value is taken just for one element without an array size, and here the second
    // argument goes first.
    if (!array && p.elements == 1 && p.arraySize == 0) single = second ? second : first;
    if (!array && !single) return false;
    if (p.type == EFFECT_PARAM_SAMPLER) {
        // The callers for "min" and "max" pass no text list, so this guards the pointer used
        // below.
        if (!texts) return false;
        texts->assign(static_cast<size_t>(count), std::string());
        const auto text = [](json_object* v) { return json_object_is_type(v, json_type_string) ? std::string(json_object_get_string(v)) : std::string(); };
        if (array) {
            const size_t n = std::min(static_cast<size_t>(count), json_object_array_length(array));
            for (size_t i = 0; i < n; ++i) (*texts)[i] = text(json_object_array_get_idx(array, i));
        } else if (count > 0) {
            (*texts)[0] = text(single);
        }
        return true;
    }
    // The list gets its full count whatever the array's length, so a reader may index up to
    // Count() once this has returned true. For a parameter of unknown type Convert makes every
    // value 0.
    numbers->assign(static_cast<size_t>(count), 0.0);
    if (array) {
        const size_t n = std::min(static_cast<size_t>(count), json_object_array_length(array));
        for (size_t i = 0; i < n; ++i) (*numbers)[i] = Convert(json_object_array_get_idx(array, i), p.type);
    } else if (count > 0) {
        (*numbers)[0] = Convert(single, p.type);
    }
    return true;
}

// Matching is exact and case-sensitive. An unknown word gives EFFECT_PARAM_NONE, and the parameter
// stays in the list with that type.
int32_t ParamType(const std::string& t)
{
    if (t == "float") return EFFECT_PARAM_FLOAT;
    if (t == "int") return EFFECT_PARAM_INT;
    if (t == "bool") return EFFECT_PARAM_BOOL;
    if (t == "sampler") return EFFECT_PARAM_SAMPLER;
    return EFFECT_PARAM_NONE;
}

EffectParameterDesc ReadParam(json_object* o)
{
    EffectParameterDesc p;
    p.name = Text(o, "name");
    p.displayName = Text(o, "displayname");
    // Type, elements and array size are filled in before any values are read, because ReadValues
    // converts by the type and sizes its lists by the counts.
    p.type = ParamType(Text(o, "type"));
    p.elements = Count(o, "elements");
    p.arraySize = Count(o, "arraysize");
    // "defaults" is looked at first for an array, "default" first for a single value.
    json_object* defaults = Member(o, "defaults");
    json_object* fallback = Member(o, "default");
    if (json_object_is_type(defaults, json_type_array) || json_object_is_type(fallback, json_type_array))
        p.hasDefaults = ReadValues(defaults, fallback, p, &p.defaults, &p.samplerDefaults);
    else if (fallback || defaults)
        p.hasDefaults = ReadValues(defaults, fallback ? fallback : defaults, p, &p.defaults, &p.samplerDefaults);
    if (p.type == EFFECT_PARAM_FLOAT || p.type == EFFECT_PARAM_INT) {
        if (json_object* v = Member(o, "min")) ReadValues(v, v, p, &p.min, nullptr);
        if (json_object* v = Member(o, "max")) ReadValues(v, v, p, &p.max, nullptr);
    }
    if (p.type == EFFECT_PARAM_SAMPLER) {
        const std::string options = Text(o, "options");
        size_t start = 0;
        // Splits the options at each bar. For "repeat|filter" the first bar is at 6, giving
        // "repeat"; the search goes on from 7, finds no bar and takes "filter" to the end. The
        // test allows start to equal the size, where substr still gives an empty word, as after a
        // trailing bar.
        while (start <= options.size()) {
            const size_t bar = options.find('|', start);
            const std::string_view word = std::string_view(options).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (word == "repeat") p.repeat = true;
            if (word == "filter") p.filter = true;
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    return p;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

struct DescriptorState {
    // Each descriptor has its own allocation, so a pointer to it survives the adding of other
    // keys. It ends when its own key is stored again or the map is cleared.
    std::unordered_map<std::string, std::unique_ptr<EffectDescriptor>> map;
};
DescriptorState g_Descriptors;

}  // namespace

// Scans in document order, so the first of two parameters with one name is found. The pointer
// leads into params and ends when that vector changes or the descriptor is freed.
const EffectParameterDesc* EffectDescriptor::FindParam(const char* paramName) const
{
    if (!paramName) return nullptr;
    for (const EffectParameterDesc& p : params)
        if (p.name == paramName) return &p;
    return nullptr;
}

bool EffectDescriptor_Parse(const char* text, size_t length, EffectDescriptor* out)
{
    *out = EffectDescriptor{};
    json_tokener* tokener = json_tokener_new();
    if (!tokener) return false;
    // json-c takes the length as an int, hence the cap.
    JsonPtr root(json_tokener_parse_ex(tokener, text ? text : "", static_cast<int>(std::min<size_t>(length, 0x7FFFFFFF))));
    const json_tokener_error error = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    // A null root alone is no error: the document "null" parses successfully to a null pointer.
    // The tokener's error tells it from broken or cut-off text, which is why it is read before the
    // tokener is freed.
    if (!root && error != json_tokener_success) {
        if (*g_pCurrentBuiltinName) Error_Report("JSON parse error");
        else OutputConsole->Output("JSON parse error\n");
        return false;
    }
    // Valid JSON of another kind, such as an array or "null", ends here without a message.
    if (!json_object_is_type(root.get(), json_type_object)) return false;

    bool hasName = false;
    out->name = Text(root.get(), "name", &hasName);
    out->displayName = Text(root.get(), "displayname");
    const std::string type = Text(root.get(), "type");
    // Without a "name" text the kind stays EFFECT_KIND_NONE, whatever the type says.
    if (hasName && type == "filter") out->kind = EFFECT_KIND_FILTER;
    else if (hasName && type == "effect") out->kind = EFFECT_KIND_SCRIPT;
    // Kind 0 gets the shader form too, so callers must look at the kind before using the target.
    out->target = out->kind == EFFECT_KIND_SCRIPT ? out->name : out->name + "_shader";
    if (json_object* params = Member(root.get(), "parameters"); json_object_is_type(params, json_type_array)) {
        const size_t n = json_object_array_length(params);
        for (size_t i = 0; i < n; ++i) {
            json_object* element = json_object_array_get_idx(params, i);
            if (!json_object_is_type(element, json_type_object)) {
                OutputConsole->Output("Malformed parameter in filter/effect %s\n", out->name.c_str());
                // A skipped element leaves no gap, so later parameters move down and an index into
                // params may differ from the one in the document.
                continue;
            }
            out->params.push_back(ReadParam(element));
        }
    }
    return true;
}

// For example "effect_glow" gives kind 2 with itself as target, and "blur" gives kind 1 with
// target "blur_shader".
EffectDescriptor EffectDescriptor_Implicit(const char* key)
{
    EffectDescriptor d;
    d.name = d.displayName = key ? key : "";
    if (StartsWith(d.name.c_str(), "effect_") || StartsWith(d.name.c_str(), "_effect_")) {
        d.kind = EFFECT_KIND_SCRIPT;
        d.target = d.name;
    } else {
        d.kind = EFFECT_KIND_FILTER;
        d.target = d.name + "_shader";
    }
    return d;
}

const EffectDescriptor* EffectDescriptor_Find(const char* key)
{
    if (!key) return nullptr;
    const auto it = g_Descriptors.map.find(key);
    return it == g_Descriptors.map.end() ? nullptr : it->second.get();
}

const EffectDescriptor* EffectDescriptor_Store(const char* key, std::unique_ptr<EffectDescriptor> descriptor)
{
    if (!key || !descriptor) return nullptr;
    std::unique_ptr<EffectDescriptor>& slot = g_Descriptors.map[key];
    // The assignment frees the descriptor held before under this key, so pointers obtained for it
    // earlier end here.
    slot = std::move(descriptor);
    return slot.get();
}

bool FilterEffect_LoadChunk(GameFileCursor chunk)
{
    chunk.U32();  // not read
    const GameFileOffsetList entries = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        if (entries.Offset(i) == 0) continue;
        GameFileCursor entry = entries.RecordInFile(i);
        const char* key = entry.String();
        const char* text = entry.String();
        // A damaged entry stops the load, but the descriptors stored before it stay in the map.
        if (!entry.Ok()) return false;
        if (!key) continue;
        auto descriptor = std::make_unique<EffectDescriptor>();
        // The result is not looked at: a document that fails to parse is stored as an empty
        // descriptor of kind 0, so a later Find gives that and not null.
        EffectDescriptor_Parse(text, text ? std::strlen(text) : 0, descriptor.get());
        EffectDescriptor_Store(key, std::move(descriptor));
    }
    return chunk.Ok();
}

void EffectDescriptor_Reset() { g_Descriptors.map.clear(); }
