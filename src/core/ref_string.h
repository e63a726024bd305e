#pragma once
// Shared script strings: an immutable text held by a small reference-counted record.
//
// The count is raised without a lock by the thread that copies a value and lowered under the
// string-count lock ("MemoryManagerMutex"), because the collector thread releases the values of
// the objects it frees. The count is atomic so that an unlocked increment never races a locked
// decrement of the same record.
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
// One more holder. Lock-free; callers must already hold a count on the record.
inline void RefString_AddRef(RefString* s) { s->count.fetch_add(1, std::memory_order_relaxed); }

// New records with count 1. A null text gives a record with null text and length 0 (no mark).
RefString* RefString_New(const char* text);               // private copy of the text
RefString* RefString_NewConst(const char* text);          // borrows text that lives for the run
RefString* RefString_Adopt(char* block, int32_t length);  // takes a memory-manager block holding length bytes + NUL
// Drop one holder under the string-count lock; the last one frees the text (unless constant) and the record.
void RefString_Release(RefString* s);
// The record's destructor: the same as one release (the record is freed once, by the last release).
void RefString_DeletingDestructor(RefString* s, unsigned flags);

// The string-count lock, created at start-up or on first use.
void RefString_Lock();
void RefString_Unlock();
void MemoryManager_CreateMutex();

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
