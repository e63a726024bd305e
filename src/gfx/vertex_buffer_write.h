#pragma once
// The checked writers' steps, inline because they run once per element: the checks every checked
// writer starts with, and finding and placing its element in the current vertex. What is common
// (a buffer being built with room for the vertex; elements written in the format's order) is
// decided here; everything else, with its messages, growth and ordering warnings, goes to the
// out-of-line halves in vertex_buffer.cpp.
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/rvalue.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"

// The float writers' range test on two reals at once: the magnitude mask and FLT_MAX, each twice.
// Defined out of line so that they stay in memory, where the test reads them as operands; seen as
// constants they are rebuilt from single values on every call.
alignas(16) extern const uint64_t g_VertexFloatMagnitude[2];
alignas(16) extern const double g_VertexFloatMax[2];

VertexBuffer* VertexBuffer_CheckWriteSlow(int argc, RValue* args, int expected);
uint8_t* VertexBuffer_ElementSlow(VertexBuffer* vb, uint32_t usage, uint32_t type, const char* name);

// Marks an element of the current vertex written and gives its address; a vertex whose elements
// are all written is counted and the next one starts behind it.
inline uint8_t* VertexBuffer_Place(VertexBuffer* vb, const VertexFormat& format, const VertexFormatElement& element)
{
    vb->writtenMask |= element.bit;
    uint8_t* at = vb->data + vb->length + element.offset;
    if (vb->writtenMask == format.fullMask) {
        vb->writtenMask = 0;
        ++vb->vertexCount;
        vb->length += format.vertexSize;
    }
    return at;
}

// The checks of every checked writer (the result becomes the real 0): the argument count, the
// buffer (not frozen), a vertex_begin in force; at the start of a vertex the block grows to hold
// one more. Null after the message.
inline VertexBuffer* VertexBuffer_CheckWrite(RValue& result, int argc, RValue* args, int expected)
{
    RValue_FromReal(&result, 0);
    if (argc == expected) {
        VertexBuffer* vb = VertexBuffer_FromArg(argc, args);
        if (vb && !vb->frozen && vb->buildingFormat != -1 && (vb->writtenMask != 0 || vb->capacity - vb->length >= vb->vertexSize))
            return vb;
    }
    return VertexBuffer_CheckWriteSlow(argc, args, expected);
}

// The common case of a checked writer: a buffer being built in a format that exists, not frozen,
// with room for the vertex behind its length (writeEnd), whose first element not yet written is of
// that usage (0: any) and type. The element's `size` bytes are copied in and it is marked written,
// as VertexBuffer_Place does; false, with nothing changed, for any other case (the caller then
// takes the full path).
//
// Element i of a format has the bit 1 << i and the written elements are never all of them, so the
// first one not written is the lowest clear bit of the mask, and `mask | (mask + 1)` marks it: the
// mask, which the next call reads, is found without waiting for the element's load.
template <uint32_t Usage, uint32_t Type>
[[gnu::always_inline]] inline bool VertexBuffer_PlaceNext(VertexBuffer* vb, const uint8_t* bytes, size_t size)
{
    static_assert(offsetof(VertexFormatElement, usage) == offsetof(VertexFormatElement, type) + 4);
    const uint32_t length = vb->length;
    if (length >= vb->writeEnd) return false;
    const uint32_t mask = vb->writtenMask;
    // The mask is never all ones: the 64-bit complement has a set bit at or below bit 31.
    const VertexFormatElement& e = vb->elements[__builtin_ctzll(~uint64_t{mask})];
    if constexpr (Usage == 0) {
        if (e.type != Type) return false;
    } else {
        uint64_t typeAndUsage;  // both words in one comparison
        std::memcpy(&typeAndUsage, &e.type, 8);
        if (typeAndUsage != (uint64_t{Usage} << 32 | Type)) return false;
    }
    std::memcpy(vb->data + length + e.offset, bytes, size);
    const uint32_t written = mask | (mask + 1);
    if (written == vb->fullMask) {
        vb->writtenMask = 0;
        ++vb->vertexCount;
        vb->length = length + vb->vertexSize;
    } else {
        vb->writtenMask = written;
    }
    return true;
}

// Where the next element of that usage (0: any) and type goes in the current vertex, marked
// written; null after the message. An element written before an earlier one of the format gets a
// warning on the debug console naming the built-in (`name`, null for none).
inline uint8_t* VertexBuffer_Element(VertexBuffer* vb, uint32_t usage, uint32_t type, const char* name)
{
    if (const VertexFormat* format = VertexFormat_Find(vb->buildingFormat)) {
        // The first element not yet written: when it matches, no earlier one is missing.
        const auto next = static_cast<size_t>(std::countr_one(vb->writtenMask));
        if (next < format->elements.size()) {
            const VertexFormatElement& e = format->elements[next];
            if (e.type == type && (usage == 0 || e.usage == usage)) return VertexBuffer_Place(vb, *format, e);
        }
    }
    return VertexBuffer_ElementSlow(vb, usage, type, name);
}
inline uint8_t* VertexBuffer_ElementByUsage(VertexBuffer* vb, uint32_t usage, uint32_t type, const char* name)
{
    return VertexBuffer_Element(vb, usage, type, name);
}
// Writers by type fill that type's elements in declaration order, with no ordering warning.
inline uint8_t* VertexBuffer_ElementByType(VertexBuffer* vb, uint32_t type) { return VertexBuffer_Element(vb, 0, type, nullptr); }
