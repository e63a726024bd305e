// Shared script strings: immutable texts in small reference-counted records.
#include "core/ref_string.h"

#include <cstring>
#include <new>

#include "core/memory_manager.h"
#include "core/rvalue.h"

namespace {

constexpr const char* kTagVMExec = "Files\\Code\\VM_Exec";
constexpr const char* kTagCodeMain = "Files\\Code\\Code_Main";

// One counter per thread, so Value_AllocationCount reports only the calling thread's allocations.
thread_local uint64_t t_allocations = 0;

// Keeps the text pointer as given, without copying, and starts with one reference, which belongs
// to the caller. The length word may carry the constant bit.
RefString* NewRecord(const char* text, int32_t lengthWord)
{
    void* p = Value_Alloc(sizeof(RefString), kTagVMExec, __LINE__, false);
    RefString* s = new (p) RefString;
    s->text = text;
    s->count.store(1, std::memory_order_relaxed);
    s->length = lengthWord;
    return s;
}

// The constant bit is masked off, so a measured length can never be mistaken for the borrowed-text
// mark.
int32_t TextLength(const char* text) { return static_cast<int32_t>(std::strlen(text) & ~REFSTRING_CONST_BIT); }

// Release v and leave it undefined with flags 0.
void ResetToUndefined(RValue* v)
{
    RValue_Destroy(v);
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}

}  // namespace

void* Value_Alloc(size_t n, const char* tag, int line, bool zero)
{
    ++t_allocations;
    return MemoryManager_Alloc(n, tag, line, zero);
}

uint64_t Value_AllocationCount() { return t_allocations; }

void* MemAlloc(size_t n) { return Value_Alloc(n, kTagCodeMain, __LINE__, false); }

// Record and text share one block: "abc" takes sizeof(RefString) + 4 bytes. The terminator is
// already written by RefString_NewInline, so only the 3 characters are copied.
RefString* RefString_New(const char* text)
{
    if (!text) return NewRecord(nullptr, 0);
    const int32_t len = TextLength(text);
    RefString* s = RefString_NewInline(len);
    std::memcpy(RefString_InlineText(s), text, static_cast<size_t>(len));
    return s;
}

// Only the terminator is set; the caller must fill the length characters before it, which are
// uninitialised until then.
RefString* RefString_NewInline(int32_t length)
{
    length &= static_cast<int32_t>(~REFSTRING_CONST_BIT);
    void* p = Value_Alloc(sizeof(RefString) + static_cast<size_t>(length) + 1, kTagVMExec, __LINE__, false);
    RefString* s = new (p) RefString;
    char* text = RefString_InlineText(s);
    text[length] = '\0';
    s->text = text;
    s->count.store(1, std::memory_order_relaxed);
    s->length = length;
    return s;
}

// The text is borrowed, not copied, so it must outlive the record; the constant bit in the length
// tells RefString_Free to leave it alone.
RefString* RefString_NewConst(const char* text)
{
    if (!text) return NewRecord(nullptr, 0);
    return NewRecord(text, static_cast<int32_t>(static_cast<uint32_t>(TextLength(text)) | REFSTRING_CONST_BIT));
}

// The record takes over the block, which RefString_Free later hands to MemoryManager_Free, so it
// must come from that allocator.
RefString* RefString_Adopt(char* block, int32_t length)
{
    if (!block) return NewRecord(nullptr, 0);
    return NewRecord(block, length & static_cast<int32_t>(~REFSTRING_CONST_BIT));
}

void RefString_Free(RefString* s)
{
    // Only an adopted block is freed separately: constant text is borrowed, and inline text goes
    // with the record. The test reads both length and text, so it must run before they are
    // cleared.
    if (!RefString_IsConst(s) && s->text != RefString_InlineText(s)) MemoryManager_Free(const_cast<char*>(s->text));
    s->text = nullptr;
    s->length = 0;
    s->~RefString();
    MemoryManager_Free(s);
}

void RefString_DeletingDestructor(RefString* s, unsigned /*flags*/)
{
    // The memory goes back only through the release that reaches zero, never a second time here.
    RefString_Release(s);
}

// Does not release what v held and leaves its flags alone, so v must own nothing on entry.
void RValue_SetConstString(RValue* v, const char* text)
{
    v->str = RefString_NewConst(text);
    v->kind = KIND_STRING;
}

void RValue_SetString(RValue* v, const char* text)
{
    ResetToUndefined(v);
    v->str = RefString_New(text);
    v->kind = KIND_STRING;
}

// For a value that owns nothing yet: unlike RValue_SetString, it neither releases v nor resets its
// flags.
void RValue_InitString(RValue* v, const char* text)
{
    v->str = RefString_New(text);
    v->kind = KIND_STRING;
}

// Ownership of the block passes to v, and its length is measured up to the terminator. A null
// block gives a string value with null text.
void RValue_SetStringOwned(RValue* v, char* block)
{
    ResetToUndefined(v);
    v->str = RefString_Adopt(block, block ? TextLength(block) : 0);
    v->kind = KIND_STRING;
}

void RValue_SetStringRecordCopy(RValue* v, const RefString* rec)
{
    // The source record keeps its count: a literal's text lives for the run and is borrowed, an
    // ordinary text is copied, so releasing v never frees a text that rec still holds.
    RefString* s;
    if (!rec || !rec->text) s = RefString_New(nullptr);
    else if (RefString_IsConst(rec)) s = RefString_NewConst(rec->text);
    else s = RefString_New(rec->text);
    // Released only after the new record is built, since v may hold the last reference to rec
    // itself.
    RValue_Destroy(v);
    v->str = s;
    v->flags = 0;
    v->kind = KIND_STRING;
}

// The copy is a separate block that the caller owns; null stays null.
char* String_Duplicate(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Value_Alloc(n, kTagVMExec, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// A null side counts as absent, and two nulls give null. For "ab" and "cde" the block is 2 + 3 + 1
// = 6 bytes, and the second copy moves 4 to bring the terminator along.
char* String_Concat(const char* a, const char* b)
{
    if (!a) return String_Duplicate(b);
    if (!b) return String_Duplicate(a);
    size_t na = std::strlen(a);
    size_t nb = std::strlen(b);
    char* out = static_cast<char*>(Value_Alloc(na + nb + 1, kTagVMExec, __LINE__, false));
    std::memcpy(out, a, na);
    std::memcpy(out + na, b, nb + 1);
    return out;
}

// Returns the same static buffer on each call, so the result must not be freed or adopted.
const char* String_Empty()
{
    static const char empty[1] = {'\0'};
    return empty;
}
