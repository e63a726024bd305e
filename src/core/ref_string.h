#pragma once
// Shared script strings: an immutable text held by a small reference-counted record.
//
// Counts change on the main thread only, without a lock and without an atomic read-modify-write:
// the collector thread never touches a string count, it hands the releases of the values it frees
// to the main thread (GCReleaseList, through the atomic batch hand-off), as it does for array
// counts. The count is an atomic only so that any thread may read it; its updates are a relaxed
// load and store, which cost what a plain increment costs.
//
// A record made here keeps its text in the same memory-manager block, right after the record
// (one allocation, one free); an adopted text or a borrowed constant lives apart.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct RValue;

// Bit 31 of the length word: the text is borrowed (a literal) and is never freed.
constexpr uint32_t REFSTRING_CONST_BIT = 0x80000000u;

struct RefString {
    const char* text;            // NUL-terminated, or null
    std::atomic<int32_t> count;  // holders sharing the record
    int32_t length;              // byte length (terminator excluded); bit 31 marks a constant
};
static_assert(sizeof(RefString) == 16, "RefString is 16 bytes");
static_assert(std::atomic<int32_t>::is_always_lock_free, "string counts must be lock-free");

inline bool RefString_IsConst(const RefString* s) { return (static_cast<uint32_t>(s->length) & REFSTRING_CONST_BIT) != 0; }
inline int32_t RefString_Length(const RefString* s)
{
    return static_cast<int32_t>(static_cast<uint32_t>(s->length) & ~REFSTRING_CONST_BIT);
}
// The text, or "" for a record without text.
inline const char* RefString_Text(const RefString* s) { return s->text ? s->text : ""; }
// One more holder (main thread); callers must already hold a count on the record.
inline void RefString_AddRef(RefString* s) { s->count.store(s->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

// New records with count 1. A null text gives a record with null text and length 0 (no mark).
RefString* RefString_New(const char* text);               // private copy of the text
RefString* RefString_NewConst(const char* text);          // borrows text that lives for the run
RefString* RefString_Adopt(char* block, int32_t length);  // takes a memory-manager block holding length bytes + NUL
// A record with room for `length` bytes of text and a NUL after it, in one block; the caller
// writes the text (length bytes at RefString_InlineText) before sharing the record.
RefString* RefString_NewInline(int32_t length);
inline char* RefString_InlineText(RefString* s) { return reinterpret_cast<char*>(s + 1); }
// Frees a record whose count has reached 0: its text (unless constant or inline), then the record.
void RefString_Free(RefString* s);
// Drops one holder (main thread; null: nothing); the last one frees the record.
inline void RefString_Release(RefString* s)
{
    if (!s) return;
    const int32_t count = s->count.load(std::memory_order_relaxed);
    s->count.store(count - 1, std::memory_order_relaxed);
    if (count == 1) RefString_Free(s);
}
// The record's destructor: the same as one release (the record is freed once, by the last release).
void RefString_DeletingDestructor(RefString* s, unsigned flags);

// String values. "Release" is the gated release of RValue_Destroy.
void RValue_SetConstString(RValue* v, const char* text);           // no release; one record, no copy; flags kept
void RValue_SetString(RValue* v, const char* text);                // release; flags 0; private copy
void RValue_InitString(RValue* v, const char* text);               // raw storage; flags kept; private copy
void RValue_SetStringOwned(RValue* v, char* block);                // release; flags 0; takes a MemAlloc'd text
void RValue_SetStringRecordCopy(RValue* v, const RefString* rec);  // release; flags 0; the record's text

// C-text utilities; results are memory-manager blocks the caller frees with MemoryManager_Free.
char* String_Duplicate(const char* text);           // null for null
char* String_Concat(const char* a, const char* b);  // a copy of the other when one is null; null for two nulls
const char* String_Empty();                         // the shared "" (not a copy)
void* MemAlloc(size_t n);                           // n bytes (not zeroed) for the value code
// The allocation behind MemAlloc with a given source tag (e.g. "Files\\Code\\VM_Exec").
void* Value_Alloc(size_t n, const char* tag, int line, bool zero);

// Allocations made by the value code on the calling thread (records, texts, buffers, argument
// arrays). Lets tests check that a path allocates nothing.
uint64_t Value_AllocationCount();
