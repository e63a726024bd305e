// JSON conversions between script values, ds maps and lists, and json-c objects.
#include "data/json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_format.h"
#include "data/ds.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "script/calls.h"
#include "script/object_model.h"

namespace {

// json-c objects are reference counted, so a JsonPtr stands for one reference; dropping the last
// one on a parent also releases its children.
struct JsonPut {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonPtr = std::unique_ptr<json_object, JsonPut>;

// ValueToObject writes these and MarkerToValue reads them back, so both directions depend on the
// same spelling.
constexpr const char* kNaN = "@@nan$$";
constexpr const char* kInfinity = "@@infinity$$";
constexpr const char* kMinusInfinity = "@@-infinity$$";

// Keeps a container on the conversion path while it lives; ok() is false when it was there
// already (the container is being converted further out).
class VisitGuard {
public:
    // A position of -1 means an outer guard owns the entry; the destructor then leaves it in place
    // for that guard to remove.
    explicit VisitGuard(const void* object) : object_(object), position_(VisitedSet_Contains(object) ? -1 : VisitedSet_Add(object)) {}
    ~VisitGuard()
    {
        if (position_ >= 0) VisitedSet_Remove(position_, object_);
    }
    // A copy would remove the same entry a second time.
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
    bool ok() const { return position_ >= 0; }

private:
    const void* object_;
    int position_;
};

// ---- values to JSON --------------------------------------------------------------------------------

json_object* ValueToObject(const RValue* v, int depth);

// Returns null for a map that is already being converted, which the parent stores as JSON null.
// The caller must hold the ds lock and owns the result.
json_object* MapToObject(const CDS_Map* map, int depth)
{
    VisitGuard guard(map);
    if (!guard.ok()) return nullptr;
    json_object* o = json_object_new_object();
    for (const DsMapNode* n = map->First(); n; n = map->Next(n)) {
        json_object* value = ValueToObject(&n->value, depth + 1);
        if (RValue_GetKind(&n->key) == KIND_STRING && n->key.str && n->key.str->text) {
            json_object_object_add(o, n->key.str->text, value);
        } else {
            // Other keys are written as their text. When two keys have the same text, the one
            // visited later replaces the earlier member.
            char* name = RValue_ToNewText(&n->key);
            json_object_object_add(o, name ? name : "", value);
            // Can be freed here because json_object_object_add makes its own copy of the name.
            MemoryManager_Free(name);
        }
    }
    return o;
}

// Carries the target object and its depth through the untyped user pointer of
// Struct_ForEachJsonMember to AddMember.
struct MemberContext {
    json_object* object;
    int depth;
};

void AddMember(const char* name, const RValue* value, void* user)
{
    auto* c = static_cast<MemberContext*>(user);
    json_object_object_add(c->object, name ? name : "", ValueToObject(value, c->depth + 1));
}

// Picks the plainest form that keeps the number: a JSON int in the narrow range, then a double if
// it is exact, then a marker string. For example 9007199254740993 (2^53 + 1) rounds to ...992 as a
// double, so it becomes "@i64@20000000000001$i64$".
json_object* Int64ToObject(int64_t x)
{
    if (x >= -2147483647 && x <= 2147483646) return json_object_new_int64(x);
    const double d = static_cast<double>(x);
    // The range test must come before the cast back: the largest int64 rounds up to 2^63 as a
    // double, which no int64 can hold.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == x) return json_object_new_double(d);
    char text[40];
    // The unsigned cast gives negative numbers their two's complement digits, at most 16, so the
    // text fits the buffer.
    std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", static_cast<uint64_t>(x));
    return json_object_new_string(text);
}

// Converts one value and, through itself, MapToObject and AddMember, everything nested in it. A
// null result means JSON null, and the parent stores it as such. The caller owns the returned
// object.
json_object* ValueToObject(const RValue* v, int depth)
{
    if (depth > JSON_MAX_WRITE_DEPTH) return nullptr;
    const uint32_t kind = RValue_GetKind(v);
    // Marks are tested on the raw kind before the switch; otherwise a nested map or list would be
    // written as its bare index number. An index that names nothing gives null.
    if (v->kind & DS_MARKS) {
        if (kind != KIND_REAL) return nullptr;
        const auto index = static_cast<int32_t>(v->real);
        if (v->kind & KIND_MARK_DS_MAP) {
            const CDS_Map* map = g_DS.maps.Find(index);
            return map ? MapToObject(map, depth) : nullptr;
        }
        const CDS_List* list = g_DS.lists.Find(index);
        if (!list) return nullptr;
        // The guard lasts until the whole list is written, so only a list inside itself becomes
        // null; one that appears twice side by side is written twice.
        VisitGuard guard(list);
        if (!guard.ok()) return nullptr;
        json_object* a = json_object_new_array();
        for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(a, ValueToObject(list->GetItem(i), depth + 1));
        return a;
    }
    switch (kind) {
        case KIND_INT32:
        case KIND_REF: return json_object_new_int64(v->i32);
        case KIND_REAL:
            // JSON has no number form for NaN or the infinities, so they go out as marker strings.
            if (std::isnan(v->real)) return json_object_new_string(kNaN);
            if (std::isinf(v->real)) return json_object_new_string(v->real > 0 ? kInfinity : kMinusInfinity);
            return json_object_new_double(v->real);
        case KIND_STRING: return json_object_new_string(RValue_GetCString(v));
        case KIND_ARRAY: {
            json_object* a = json_object_new_array();
            if (!v->arr) return a;
            VisitGuard guard(v->arr);
            if (!guard.ok()) {
                // The array was made before the guard was tested, so it must be released on this
                // path.
                json_object_put(a);
                return nullptr;
            }
            for (int32_t i = 0; i < v->arr->length; ++i) json_object_array_add(a, ValueToObject(&v->arr->items[i], depth + 1));
            return a;
        }
        case KIND_PTR: {
            if (!v->ptr) return nullptr;
            char text[32];
            std::snprintf(text, sizeof text, "%p", v->ptr);
            return json_object_new_string(text);
        }
        case KIND_OBJECT: {
            if (!v->obj) return nullptr;
            VisitGuard guard(v->obj);
            if (!guard.ok()) return nullptr;
            MemberContext c{json_object_new_object(), depth};
            Struct_ForEachJsonMember(v->obj, AddMember, &c);
            return c.object;
        }
        case KIND_INT64: return Int64ToObject(v->i64);
        case KIND_BOOL: return json_object_new_boolean(v->real != 0.0);
        default: return nullptr;  // undefined, null, vectors, iterators, accessors ...
    }
}

// json-c keeps the text inside the object; returning a std::string copies it before the caller
// releases the object. A null object gives the text "null".
std::string ObjectToText(json_object* o, int flags) { return json_object_to_json_string_ext(o, flags); }

// ---- JSON to values --------------------------------------------------------------------------------

void SetUndefined(RValue* out)
{
    // Overwrites all three fields without releasing what the cell held, so it is meant for raw
    // storage or a cell that was just destroyed.
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_UNDEFINED;
}

void SetNullPointer(RValue* out)
{
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = KIND_PTR;
}

void SetReal(RValue* out, double x)
{
    out->flags = 0;
    RValue_FromReal(out, x);
}

// A marker string's value into out (raw storage); false for any other text.
bool MarkerToValue(const char* text, size_t length, RValue* out)
{
    if (std::strcmp(text, kNaN) == 0) {
        SetReal(out, std::nan(""));
        return true;
    }
    if (std::strcmp(text, kInfinity) == 0 || std::strcmp(text, kMinusInfinity) == 0) {
        // Index 2 holds '-' in the negative marker and 'i' in the other.
        SetReal(out, text[2] == '-' ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    // The length is tested first, so that text + length - 5 stays inside the text. Prefix and
    // suffix take five bytes each, which leaves at least one digit.
    if (length <= 10 || std::strncmp(text, "@i64@", 5) != 0 || std::strcmp(text + length - 5, "$i64$") != 0) return false;
    const size_t digits = length - 10;
    uint64_t bits = 0;
    // More than 16 hex digits would not fit in 64 bits, so such a text stays an ordinary string.
    if (digits > 16) return false;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[5 + i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // Each digit shifts the earlier ones up by four bits: "2a" gives 2, then 2 * 16 + 10 = 42.
        // Upper-case digits are accepted as well.
        bits = bits << 4 | static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    out->i64 = static_cast<int64_t>(bits);
    out->flags = 0;
    out->kind = KIND_INT64;
    return true;
}

void StringToValue(json_object* o, RValue* out)
{
    const char* text = json_object_get_string(o);
    const auto length = static_cast<size_t>(json_object_get_string_len(o));
    // Marker strings are recognised wherever a string value stands, so a plain string with exactly
    // that text also becomes the number.
    if (MarkerToValue(text, length, out)) return;
    out->flags = 0;
    RValue_InitString(out, text);
    out->flags = 0;
}

// The rule both conversions share for what is neither object nor array, into out (raw storage):
// json_parse keeps an int beyond the int32 range as an int64, json_decode clamps it into the range.
void ScalarToValue(json_object* o, RValue* out, bool clampInts)
{
    switch (json_object_get_type(o)) {
        case json_type_null: SetNullPointer(out); return;
        case json_type_boolean: SetReal(out, json_object_get_boolean(o) ? 1.0 : 0.0); return;
        case json_type_double: SetReal(out, json_object_get_double(o)); return;
        case json_type_int: {
            const int64_t x = json_object_get_int64(o);
            if (clampInts) {
                // For json_decode 3000000000 becomes 2147483647; json_parse keeps it as an int64
                // in the branch below.
                SetReal(out, static_cast<double>(x < INT32_MIN ? INT32_MIN : x > INT32_MAX ? INT32_MAX : x));
            } else if (x >= -2147483647 && x <= 2147483647) {
                // The lower bound leaves out -2147483648, which therefore becomes an int64.
                SetReal(out, static_cast<double>(x));
            } else {
                out->i64 = x;
                out->flags = 0;
                out->kind = KIND_INT64;
            }
            return;
        }
        case json_type_string: StringToValue(o, out); return;
        default: SetUndefined(out); return;
    }
}

// json_parse's rule into out (raw storage).
void ObjectToValue(json_object* o, RValue* out)
{
    // A JSON null arrives as a null json_object, whose type json-c gives as json_type_null, so it
    // needs no test here and ends in ScalarToValue.
    switch (json_object_get_type(o)) {
        case json_type_object: {
            Struct_Create(*out);
            QZObjectBase* s = out->obj;
            Struct_InitPlainObject(s);
            s->className = "___struct___";
            GCContextScope scope(s);
            json_object_object_foreach(o, key, member)
            {
                // The cell is raw until ObjectToValue fills it, and it is destroyed after the
                // member has been added.
                RValue m;
                ObjectToValue(member, &m);
                s->AddRValue(key, &m, RVALUE_FLAGS_MEMBER);
                RValue_Destroy(&m);
            }
            return;
        }
        case json_type_array: {
            SetUndefined(out);
            RValue_SetNewArray(out, nullptr);
            RefDynamicArrayOfRValue* a = out->arr;
            const auto n = static_cast<int32_t>(json_object_array_length(o));
            // The array gets its full length before the loop, so each items[i] exists when it is
            // overwritten, from the last to the first.
            a->Resize(n);
            for (int32_t i = n - 1; i >= 0; --i) {
                RValue element;
                ObjectToValue(json_object_array_get_idx(o, static_cast<size_t>(i)), &element);
                RValue_Overwrite(&a->items[i], &element);
                RValue_Destroy(&element);
            }
            return;
        }
        default: ScalarToValue(o, out, false); return;
    }
}

int32_t ObjectToNewMap(json_object* o);
int32_t ArrayToNewList(json_object* o);

// A nested object or array as a marked index, anything else by json_decode's scalar rule.
void ElementToValue(json_object* o, RValue* out)
{
    switch (json_object_get_type(o)) {
        case json_type_object:
            SetReal(out, ObjectToNewMap(o));
            // Added after SetReal has made the cell a real. ValueToObject needs both the real and
            // the mark to write the index back as a nested map.
            out->kind |= KIND_MARK_DS_MAP;
            return;
        case json_type_array:
            SetReal(out, ArrayToNewList(o));
            out->kind |= KIND_MARK_DS_LIST;
            return;
        default: ScalarToValue(o, out, true); return;
    }
}

void FillMap(json_object* o, CDS_Map* map)
{
    json_object_object_foreach(o, name, member)
    {
        RValue key;
        key.flags = 0;
        RValue_InitString(&key, name);
        // Testing first matters because ElementToValue registers new maps and lists in g_DS for
        // nested members.
        if (!map->Exists(&key)) {  // keys already there are kept (and nothing nested is made for them)
            RValue value;
            ElementToValue(member, &value);
            map->Add(&key, &value);
            RValue_Destroy(&value);
        }
        RValue_Destroy(&key);
    }
}

// Registers the map before filling it, and nested objects come back here through ElementToValue.
// The caller must hold the ds lock, and must release the json-c object itself.
int32_t ObjectToNewMap(json_object* o)
{
    auto* map = new CDS_Map;
    const int32_t index = g_DS.maps.Insert(map);
    FillMap(o, map);
    return index;
}

int32_t ArrayToNewList(json_object* o)
{
    auto* list = new CDS_List;
    const int32_t index = g_DS.lists.Insert(list);
    const size_t n = json_object_array_length(o);
    for (size_t i = 0; i < n; ++i) {
        json_object* e = json_object_array_get_idx(o, i);
        RValue value;
        // A null element becomes undefined here, whereas a null member of an object becomes a null
        // pointer through ScalarToValue.
        if (e) ElementToValue(e, &value);
        else SetUndefined(&value);
        list->Add(&value);
        RValue_Destroy(&value);
    }
    return index;
}

// Parses a NUL-terminated text of `length` bytes with the nesting limit; *ok false when it does not
// parse (the JSON null parses to a null object with ok true). The terminator is handed to the
// tokenizer too: it is what tells a number or a literal standing alone that the text has ended.
JsonPtr Parse(const char* text, size_t length, bool* ok)
{
    json_tokener* tokener = json_tokener_new_ex(JSON_PARSE_DEPTH);
    if (!tokener) {
        *ok = false;
        return nullptr;
    }
    // The length is capped before the cast to int, so that a huge text cannot turn into a negative
    // length.
    JsonPtr o(json_tokener_parse_ex(tokener, text, static_cast<int>(std::min<size_t>(length + 1, INT32_MAX))));
    *ok = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    // An unfinished text such as {"a":1 ends in the state "continue", not success, so it counts as
    // a failure and any object is dropped.
    if (!*ok) o.reset();
    return o;
}

JsonPtr ParseObject(const std::string& text)
{
    bool ok = false;
    JsonPtr o = Parse(text.c_str(), text.size(), &ok);
    // A text that parses to something other than an object is released here and reported like a
    // failed parse.
    if (!o || json_object_get_type(o.get()) != json_type_object) return nullptr;
    return o;
}

std::string Wrapped(const char* before, const std::string& text, const char* after) { return before + text + after; }

}  // namespace

std::string JSON_Stringify(const RValue* value, bool pretty)
{
    // Needed even for a plain value, since marked reals nested anywhere in it are looked up in
    // g_DS.
    DsMutexLock lock;
    JsonPtr o(ValueToObject(value, 0));
    return ObjectToText(o.get(), pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
}

std::string JSON_EncodeMap(int32_t map, bool pretty)
{
    DsMutexLock lock;
    const CDS_Map* m = g_DS.maps.Find(map);
    if (!m) return std::string();
    JsonPtr o(MapToObject(m, 0));
    return ObjectToText(o.get(), pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
}

bool JSON_ParseToValue(RValue* out, const char* text)
{
    // The cell is released and set to undefined before anything can fail, so each early return
    // leaves it valid. The text must therefore not belong to out.
    RValue_Destroy(out);
    SetUndefined(out);
    if (!text) return true;
    bool ok = false;
    JsonPtr o = Parse(text, std::strlen(text), &ok);
    // A lone JSON null parses with ok true but gives no object, so it returns false as well.
    if (!ok || !o) return false;
    ObjectToValue(o.get(), out);
    return true;
}

int32_t JSON_DecodeToMap(const char* text)
{
    if (!text) return -1;
    std::string t = std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
    const size_t first = t.find_first_not_of(" \t\n\v\f\r");
    // Blanks are cut because the choice of wrapping looks only at the first and last byte.
    t = first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(" \t\n\v\f\r") - first + 1);
    if (t.empty() || t.front() != '{' || t.back() != '}') {
        const bool array = !t.empty() && t.front() == '[' && t.back() == ']';
        // The text 5 becomes { "default" : "5" }, so the map holds a string and not a number;
        // [1,2] gives a list under "default".
        t = array ? Wrapped("{ \"default\" : ", t, " }") : Wrapped("{ \"default\" : \"", t, "\" }");
    }
    DsMutexLock lock;
    JsonPtr o = ParseObject(t);
    // Catches text that has the outer form but does not parse: {oops} ends as a map whose
    // "default" is the string "{oops}".
    if (!o) o = ParseObject(Wrapped("{ \"default\" : \"", t, "\" }"));
    return o ? ObjectToNewMap(o.get()) : -1;
}

std::string JSON_MapToText(int32_t map)
{
    DsMutexLock lock;
    const CDS_Map* m = g_DS.maps.Find(map);
    if (!m) return std::string();
    JsonPtr o(MapToObject(m, 0));
    return ObjectToText(o.get(), JSON_C_TO_STRING_SPACED);
}

int32_t JSON_TextToMap(const char* text, int32_t map)
{
    // Parsing touches no ds structure, so the lock is taken only afterwards.
    JsonPtr o = ParseObject(text ? text : "");
    if (!o) return -1;
    DsMutexLock lock;
    if (map < 0) return ObjectToNewMap(o.get());
    // Filling an existing map also ends in -1, so the result does not tell it from a failed parse
    // or an unknown index.
    if (CDS_Map* m = g_DS.maps.Find(map)) FillMap(o.get(), m);
    return -1;
}
