// The ds text format: the hex stream, values in every version, and the text of each ds kind.
#include "data/ds_text.h"

#include <cstring>

#include "core/array.h"
#include "core/console.h"
#include "core/ref_string.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"

namespace dstext {

namespace {

// The terminating zero also gives -1, which is how the decoding loop in Reader stops at the end of
// the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Overwrites all the fields without releasing what was there, so it suits only raw storage or a
// value already destroyed.
void MakeUndefined(RValue* out)
{
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_UNDEFINED;
}

}  // namespace

// ---- stream --------------------------------------------------------------------------------------

void Writer::Raw(const void* p, size_t n)
{
    // Text(nullptr) arrives here with a null pointer and n 0; returning early keeps that null away
    // from memcpy.
    if (n == 0) return;
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, p, n);
}

// A null string is written like an empty one, as a count of 0. "abc" becomes the count 3 in four
// bytes, then 61 62 63.
void Writer::Text(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    I32(static_cast<int32_t>(n));
    Raw(text, n);
}

// Each byte takes two characters, high nibble first: 0x2F gives '2' at 2 * i and 'F' at 2 * i + 1.
std::string Writer::Hex() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(bytes_.size() * 2, '0');
    for (size_t i = 0; i < bytes_.size(); ++i) {
        text[2 * i] = kDigits[bytes_[i] >> 4];
        text[2 * i + 1] = kDigits[bytes_[i] & 15];
    }
    return text;
}

Reader::Reader(const char* text)
{
    if (!text) return;
    // The first digit is checked before the second is looked at, so the loop does not step past
    // the terminator. "0A1" decodes to the single byte 0x0A, as the 1 has no partner.
    for (const char* p = text;; p += 2) {
        const int hi = HexDigit(p[0]);
        if (hi < 0) break;
        const int lo = HexDigit(p[1]);
        if (lo < 0) break;
        bytes_.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
}

bool Reader::Raw(void* p, size_t n)
{
    // Comparing with the bytes left, rather than adding n to pos_, cannot overflow. pos_ stays at
    // or below the size, so the subtraction cannot wrap, and a failed read moves nothing.
    if (n > bytes_.size() - pos_) return false;
    std::memcpy(p, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool Reader::Text(RValue* out)
{
    int32_t n = 0;
    // The sign test must come before the cast, since a negative count would turn into a huge
    // size_t. On failure out is not written, so ReadAt makes it undefined beforehand.
    if (!I32(&n) || n < 0 || static_cast<size_t>(n) > bytes_.size() - pos_) return false;
    // The stream holds no terminator; this temporary string supplies the one that
    // RValue_InitString needs.
    std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    out->flags = 0;
    RValue_InitString(out, text.c_str());
    out->flags = 0;
    return true;
}

// Splits the number into kind and version: 203 gives kind 2 and version 3, so a queue whose values
// are read as kValueCurrent.
bool Reader::Header(int32_t kind, bool legacy, int* valueVersion)
{
    int32_t header = 0;
    if (!I32(&header) || header / 100 != kind) return false;
    switch (header % 100) {
        case 1: *valueVersion = kValueV2; break;
        case 2: *valueVersion = kValueV3; break;
        case 3: *valueVersion = kValueCurrent; break;
        default: return false;
    }
    // Applied after the switch, so a legacy call still needs a header of the right kind with
    // version 1 to 3; only the value layout changes.
    if (legacy) *valueVersion = kValueLegacy;
    return true;
}

// ---- values ----------------------------------------------------------------------------------------

namespace {

// path holds just the arrays that are open at the moment, not all those met so far. An array that
// appears twice side by side is therefore written in full both times, and only one inside itself
// is cut off.
struct WriteState {
    Writer& w;
    std::vector<const RefDynamicArrayOfRValue*> path;  // arrays being written, outermost first
};

void WriteOne(WriteState& s, const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    // The kind word goes out before the switch, so an unsupported kind still leaves four bytes,
    // and the reader stays in step by consuming them.
    s.w.I32(static_cast<int32_t>(kind));
    switch (kind) {
        case KIND_REAL:
        case KIND_BOOL: s.w.F64(v->real); break;
        case KIND_STRING: s.w.Text(v->str ? v->str->text : nullptr); break;
        case KIND_ARRAY: {
            const RefDynamicArrayOfRValue* a = v->arr;
            bool inside = false;
            for (const auto* p : s.path) inside = inside || p == a;
            // A null array, one already open in path, or one met with 256 arrays open is written
            // as count 0. That ends cycles and bounds the recursion, and the reader sees an
            // ordinary empty array.
            if (!a || inside || static_cast<int>(s.path.size()) >= kMaxDepth) {
                s.w.I32(0);
                break;
            }
            s.w.I32(a->length);
            // Push and pop must stay paired around the elements; an entry left behind would make a
            // later sibling use of the same array look like a cycle.
            s.path.push_back(a);
            for (int32_t i = 0; i < a->length; ++i) WriteOne(s, &a->items[i]);
            s.path.pop_back();
            break;
        }
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: s.w.I64(v->i64); break;
        case KIND_INT32: s.w.I32(v->i32); break;
        case KIND_UNDEFINED: break;
        default: OutputConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(v->kind)); break;
    }
}

// Declared ahead because the array readers below and ReadAt call each other for nested arrays.
bool ReadAt(Reader& r, int version, RValue* out, int depth);

// A new array of n values read with the version (n already checked).
bool ReadArrayOf(Reader& r, int version, int32_t n, RValue* out, int depth)
{
    // The array goes into out before its elements are read. If one fails, out holds a partly
    // filled array, which the caller must release; ReadRows and ReadAt both do so.
    RValue_SetNewArray(out, nullptr);
    RefDynamicArrayOfRValue* a = out->arr;
    a->Resize(n);
    for (int32_t i = 0; i < n; ++i) {
        RValue item;
        // No release of item is needed on failure, since ReadAt hands it back undefined.
        if (!ReadAt(r, version, &item, depth + 1)) return false;
        // Opened after the nested read, so the scope covers only the store into this array and not
        // the stores made while item was being built.
        GCContextScope context(a);
        RValue_Assign(&a->items[i], &item);
        RValue_Destroy(&item);
    }
    return true;
}

// An array of `rows` rows, each an int32 length and that many values.
bool ReadRows(Reader& r, int version, int32_t rows, RValue* out, int depth)
{
    if (!r.CanHold(rows)) return false;
    RValue_SetNewArray(out, nullptr);
    RefDynamicArrayOfRValue* a = out->arr;
    a->Resize(rows);
    for (int32_t i = 0; i < rows; ++i) {
        int32_t n = 0;
        RValue row;
        // The length or CanHold test below can fail before ReadArrayOf has touched row, and the
        // failure path destroys it. Making it undefined first gives that destroy a valid value.
        MakeUndefined(&row);
        // A row is an array of its own, so it counts as one more level of depth towards kMaxDepth.
        if (!r.I32(&n) || !r.CanHold(n) || !ReadArrayOf(r, version, n, &row, depth + 1)) {
            RValue_Destroy(&row);
            return false;
        }
        GCContextScope context(a);
        RValue_Assign(&a->items[i], &row);
        RValue_Destroy(&row);
    }
    return true;
}

// The first count means different things. In kValueV2 it is a number of rows, even for one row. In
// kValueV3 it is also rows, but exactly one row collapses into a flat array: counts 1, 3 give
// three elements, while a first count of 2 gives an array of two rows. In kValueCurrent it is the
// element count itself.
bool ReadArray(Reader& r, int version, RValue* out, int depth)
{
    if (depth >= kMaxDepth) return false;
    int32_t n = 0;
    if (!r.I32(&n) || !r.CanHold(n)) return false;
    if (version == kValueV2) return ReadRows(r, version, n, out, depth);
    if (version == kValueV3 && n != 1) return ReadRows(r, version, n, out, depth);
    // Only the one-row case gets here; n is replaced by the length of that row, which needs its
    // own CanHold check before it sizes an array.
    if (version == kValueV3 && (!r.I32(&n) || !r.CanHold(n))) return false;
    return ReadArrayOf(r, version, n, out, depth);
}

bool ReadAt(Reader& r, int version, RValue* out, int depth)
{
    // Done before the first read, so each early return leaves out valid. It also zeroes the
    // payload, which the kValueV2 branch below relies on.
    MakeUndefined(out);
    int32_t kind = 0;
    if (!r.I32(&kind)) return false;
    if (version == kValueLegacy) {
        // Every value carries a kind, a number and a text: strings keep the text, the rest the number.
        double x = 0;
        RValue text;
        if (!r.F64(&x) || !r.Text(&text)) return false;
        // The struct copy hands the string over to out, so text must not be destroyed on this
        // path. For the other kinds the string was read only to get past it and is released.
        if (kind == KIND_STRING) {
            *out = text;
            return true;
        }
        RValue_Destroy(&text);
        RValue_FromReal(out, x);
        return true;
    }
    bool ok = true;
    switch (static_cast<uint32_t>(kind)) {
        case KIND_REAL:
        case KIND_BOOL:
            // Bools travel as an f64 just like reals, matching WriteOne; only the kind word tells
            // them apart.
            ok = r.F64(&out->real);
            out->kind = static_cast<uint32_t>(kind);
            break;
        case KIND_STRING: ok = r.Text(out); break;
        case KIND_ARRAY: ok = ReadArray(r, version, out, depth); break;
        default:
            if (version == kValueV2) {
                // Nothing follows other kinds: plain kinds come back with an empty payload; kinds that
                // would need an object or a reference become undefined.
                const uint32_t k = static_cast<uint32_t>(kind) & KIND_MASK;
                // The payload is still the zero set by MakeUndefined, so an int32 comes back as 0.
                // No bytes beyond the kind word are consumed.
                if (k == KIND_PTR || k == KIND_INT32 || k == KIND_INT64 || k == KIND_NULL || k == KIND_BOOL || k == KIND_REF) out->kind = k;
                break;
            }
            switch (static_cast<uint32_t>(kind)) {
                case KIND_PTR:
                case KIND_INT64:
                case KIND_REF:
                    ok = r.I64(&out->i64);
                    out->kind = static_cast<uint32_t>(kind);
                    break;
                case KIND_INT32:
                    ok = r.I32(&out->i32);
                    out->kind = KIND_INT32;
                    break;
                case KIND_UNDEFINED: break;
                // ok stays true: the value remains undefined and reading goes on right after the
                // kind word, as WriteOne put nothing behind it.
                default: OutputConsole->Output("Attempting to ReadValue for unsupported type %d\n", kind); break;
            }
            break;
    }
    // Releases whatever was built before the fault, such as a half-filled array, so callers get
    // undefined and have nothing to clean up.
    if (!ok) {
        RValue_Destroy(out);
        MakeUndefined(out);
    }
    return ok;
}

}  // namespace

// Starts with an empty path, so cycle detection and depth are counted afresh for each stored
// value.
void WriteValue(Writer& w, const RValue* v)
{
    WriteState s{w, {}};
    WriteOne(s, v);
}

bool ReadValue(Reader& r, int version, RValue* out) { return ReadAt(r, version, out, 0); }

}  // namespace dstext

using dstext::Reader;
using dstext::Writer;

namespace {

// Reads count values into slots[0 .. count) (zeroed slots) through the container's store; false
// at the first that fails.
bool ReadInto(Reader& r, int version, int64_t count, RValue* slots, DsProxySlot& proxy, DsKind kind, void* container)
{
    // When value i fails, slots 0 to i - 1 already hold values and the rest are as they were;
    // dealing with them is left to the calling ReadText.
    for (int64_t i = 0; i < count; ++i) {
        RValue v;
        if (!dstext::ReadValue(r, version, &v)) return false;
        // Goes through DS_Store with the container's proxy instead of writing the slot directly; v
        // is then released, as the loop no longer needs it.
        DS_Store(proxy, kind, container, &slots[i], &v);
        RValue_Destroy(&v);
    }
    return true;
}

void WriteValues(Writer& w, const RValue* values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) dstext::WriteValue(w, &values[i]);
}

}  // namespace

// ---- stack -------------------------------------------------------------------------------------------

std::string CDS_Stack::WriteText() const
{
    Writer w;
    w.Header(dstext::kTextStack);
    w.I32(size_);
    WriteValues(w, items_, size_);
    return w.Hex();
}

bool CDS_Stack::ReadText(const char* text, bool legacy)
{
    Reader r(text);
    int version = 0;
    // Checked before Clear, and that order is what lets a text of the wrong kind leave the old
    // items in place. Moving Clear up would lose them.
    if (!r.Header(dstext::kTextStack, legacy, &version)) return false;
    Clear();
    int32_t n = 0;
    // CanHold caps n by the bytes left at four per value, so a short text with a huge count fails
    // before storage is requested for it.
    if (!r.I32(&n) || !r.CanHold(n) || !DS_ResizeValues(items_, n)) return false;
    capacity_ = n;
    if (!ReadInto(r, version, n, items_, proxy, DS_KIND_STACK, this)) {
        Clear();
        return false;
    }
    size_ = n;
    return true;
}

// ---- queue -------------------------------------------------------------------------------------------

std::string CDS_Queue::WriteText() const
{
    Writer w;
    w.Header(dstext::kTextQueue);
    // Tail comes before head, and ReadText takes them in the same order. All slotCount_ slots
    // follow, so the indexes keep their meaning when read back.
    w.I32(tail_);
    w.I32(head_);
    w.I32(slotCount_);
    WriteValues(w, items_, slotCount_);
    return w.Hex();
}

bool CDS_Queue::ReadText(const char* text, bool legacy)
{
    Reader r(text);
    int version = 0;
    if (!r.Header(dstext::kTextQueue, legacy, &version)) return false;
    Clear();
    int32_t tail = 0, head = 0, slots = 0;
    if (!r.I32(&tail) || !r.I32(&head) || !r.I32(&slots)) return false;
    // Requires 0 <= head <= tail <= slots. Tail 5, head 2 and 16 slots pass: 16 values are read,
    // and the queue's own are slots 2, 3 and 4.
    if (head < 0 || head > tail || tail > slots || !r.CanHold(slots) || !Reserve(slots)) return false;
    for (int32_t i = 0; i < slots; ++i) DS_SetZeroRaw(&items_[i]);  // undefined after the clear
    if (!ReadInto(r, version, slots, items_, proxy, DS_KIND_QUEUE, this)) {
        Clear();
        return false;
    }
    // The indexes are set only once all the slots are read, so the queue counts as empty until
    // then.
    tail_ = tail;
    head_ = head;
    return true;
}

// ---- list --------------------------------------------------------------------------------------------

std::string CDS_List::WriteText() const
{
    Writer w;
    w.Header(dstext::kTextList);
    w.I32(size_);
    WriteValues(w, items_, size_);
    return w.Hex();
}

bool CDS_List::ReadText(const char* text, bool legacy)
{
    Reader r(text);
    int version = 0;
    if (!r.Header(dstext::kTextList, legacy, &version)) return false;
    Clear();
    int32_t n = 0;
    if (!r.I32(&n) || !r.CanHold(n)) return false;
    FreeStorage();
    if (!Grow(n)) return false;
    if (!ReadInto(r, version, n, items_, proxy, DS_KIND_LIST, this)) {
        size_ = n;  // the items read so far are released by the clear
        Clear();
        return false;
    }
    // Mirrors the failure branch: size_ stays 0 during the read and takes n only when the items
    // are in place.
    size_ = n;
    return true;
}

// ---- map ---------------------------------------------------------------------------------------------

std::string CDS_Map::WriteText() const
{
    Writer w;
    w.Header(dstext::kTextMap);
    // The count is written ahead of the walk and must equal the number of nodes First and Next
    // visit, because ReadText reads exactly that many pairs.
    w.I32(count_);
    for (DsMapNode* n = First(); n; n = Next(n)) {
        dstext::WriteValue(w, &n->key);
        dstext::WriteValue(w, &n->value);
    }
    return w.Hex();
}

namespace {

// A field of the older map text ending at ':' or ',' or the end: hex pairs of a string, or exactly
// 16 hex digits of a real (most significant byte first). Moves p to the character that ended it.
bool OldMapField(const char*& p, bool isString, RValue* out)
{
    const char* end = p;
    while (*end && *end != ':' && *end != ',') ++end;
    const size_t digits = static_cast<size_t>(end - p);
    // A string may have any even number of digits, including none for an empty string; a real
    // needs all 16. p has not moved yet, so a failure leaves it at the start of the field.
    if (digits % 2 != 0 || (!isString && digits != 16)) return false;
    std::string bytes(digits / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = dstext::HexDigit(p[2 * i]), lo = dstext::HexDigit(p[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<char>(hi << 4 | lo);
    }
    p = end;
    out->flags = 0;
    if (isString) {
        RValue_InitString(out, bytes.c_str());
        out->flags = 0;
        return true;
    }
    uint64_t bits = 0;
    // The first byte ends up most significant, whatever the machine's byte order:
    // "3FF0000000000000" gives 1.0.
    for (const char c : bytes) bits = bits << 8 | static_cast<uint8_t>(c);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    RValue_FromReal(out, x);
    return true;
}

}  // namespace

bool CDS_Map::ReadText(const char* text)
{
    Clear();
    // Both characters are tested so that text[1] can be examined next; a hex text cannot have ':'
    // there, so that one character tells the two forms apart.
    if (!text || !text[0] || !text[1]) return false;
    if (text[1] == ':') {
        for (const char* p = text;;) {
            // The flag is the raw character code, not a parsed number. '0' to '3' are 48 to 51,
            // whose two low bits equal the digit. "1:6869:3FF0000000000000" thus maps the string
            // "hi" to the real 1.
            const int flags = static_cast<unsigned char>(p[0]);
            if (!p[0] || p[1] != ':') break;
            p += 2;
            RValue key, value;
            if (!OldMapField(p, flags & 1, &key)) break;
            // The comma expression steps over ':' before the value is read. If ok is false, value
            // was not filled, which is why only key is destroyed before the break.
            const bool ok = *p == ':' && (++p, OldMapField(p, flags & 2, &value));
            if (ok) Append(&key, &value);
            RValue_Destroy(&key);
            if (!ok) break;
            RValue_Destroy(&value);
            // The one successful exit: the text must end right after a value. A trailing comma
            // leads to another round that finds no flag, so the whole read fails and the map is
            // cleared.
            if (*p == '\0') return true;
            if (*p++ != ',') break;
        }
        Clear();
        return false;
    }
    Reader r(text);
    int version = 0;
    if (!r.Header(dstext::kTextMap, false, &version)) return false;
    int32_t n = 0;
    // Each entry needs two values, and the product is widened to 64 bits so that a large n cannot
    // overflow it.
    if (!r.I32(&n) || !r.CanHold(2 * static_cast<int64_t>(n))) return false;
    for (int32_t i = 0; i < n; ++i) {
        RValue key, value;
        // If the key fails, the value is not read at all, yet both are destroyed below; the real 0
        // makes that valid.
        DS_SetZeroRaw(&value);
        const bool ok = dstext::ReadValue(r, version, &key) && dstext::ReadValue(r, version, &value);
        if (ok) Add(&key, &value);
        RValue_Destroy(&key);
        RValue_Destroy(&value);
        if (!ok) {
            Clear();
            return false;
        }
    }
    return true;
}

// ---- priority ------------------------------------------------------------------------------------------

std::string CDS_Priority::WriteText() const
{
    Writer w;
    w.Header(dstext::kTextPriority);
    w.I32(size_);
    // Two parallel runs, not pairs: priority i belongs to value i. ReadText must fill the arrays
    // in the same order.
    WriteValues(w, priorities_, size_);
    WriteValues(w, values_, size_);
    return w.Hex();
}

bool CDS_Priority::ReadText(const char* text, bool legacy)
{
    Reader r(text);
    int version = 0;
    if (!r.Header(dstext::kTextPriority, legacy, &version)) return false;
    Clear();
    int32_t n = 0;
    if (!r.I32(&n) || !r.CanHold(2 * static_cast<int64_t>(n)) || !Reserve(n)) return false;
    // The || stops at the first failure, so the values are read only after all the priorities,
    // from where those ended.
    if (!ReadInto(r, version, n, priorities_, proxy, DS_KIND_PRIORITY, this) ||
        !ReadInto(r, version, n, values_, proxy, DS_KIND_PRIORITY, this)) {
        Clear();
        return false;
    }
    size_ = n;
    return true;
}

// ---- grid ----------------------------------------------------------------------------------------------

std::string CDS_Grid::WriteText() const
{
    Writer w;
    w.Header(dstext::kTextGrid);
    w.I32(width_);
    w.I32(height_);
    // The column is the outer loop, so a 2 x 3 grid writes (0,0), (0,1), (0,2), then (1,0).
    // ReadText walks the same way.
    for (int32_t x = 0; x < Cols(); ++x)
        for (int32_t y = 0; y < Rows(); ++y) dstext::WriteValue(w, CellAt(x, y));
    return w.Hex();
}

bool CDS_Grid::ReadText(const char* text, bool legacy)
{
    Reader r(text);
    int version = 0;
    if (!r.Header(dstext::kTextGrid, legacy, &version)) return false;
    int32_t w = 0, h = 0;
    // A grid without cells skips the capacity test, as no values follow. Otherwise the product is
    // taken in 64 bits, where two int32 sizes cannot overflow. The old cells are dropped below
    // even when this is false.
    const bool sized = r.I32(&w) && r.I32(&h) && (w <= 0 || h <= 0 || r.CanHold(static_cast<int64_t>(w) * h));
    ReleaseCells();
    width_ = height_ = 0;
    proxy.Detach();
    RValue* cells = nullptr;
    if (!sized || !MakeCells(w, h, &cells)) return false;
    // Cells and sizes must be in place before the loop, since Cols, Rows and CellAt are what it
    // uses to find its targets.
    cells_ = cells;
    width_ = w;
    height_ = h;
    for (int32_t x = 0; x < Cols(); ++x) {
        for (int32_t y = 0; y < Rows(); ++y) {
            // Reads one cell per call through CellAt, so the loop does not depend on how the grid
            // lays out its storage.
            if (!ReadInto(r, version, 1, CellAt(x, y), proxy, DS_KIND_GRID, this)) {
                ReleaseCells();
                width_ = height_ = 0;
                return false;
            }
        }
    }
    return true;
}
