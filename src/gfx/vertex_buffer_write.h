#pragma once
// The checked writers' steps, inline because they run once per element: the checks every checked
// writer starts with, and finding and placing its element in the current vertex. What is common
// (a buffer being built with room for the vertex; elements written in the format's order) is
// decided here; everything else, with its messages, growth and ordering warnings, goes to the
// out-of-line halves in vertex_buffer.cpp.
#include <bit>

#include "core/rvalue.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"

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

// The common case of a checked writer, with no side effect (the caller then takes the full path
// when it does not hold): a buffer being built, not frozen, with room for the vertex behind its
// length (writeEnd), whose format is the one looked up last and whose first element not yet
// written is of that usage (0: any) and type. That element, for VertexBuffer_Place.
inline const VertexFormatElement* VertexBuffer_NextElement(const VertexBuffer* vb, const VertexFormat* format, uint32_t usage, uint32_t type)
{
    if (vb->length >= vb->writeEnd || !format || format->id != vb->buildingFormat) return nullptr;
    const auto next = static_cast<size_t>(std::countr_one(vb->writtenMask));
    if (next >= format->elements.size()) return nullptr;
    const VertexFormatElement& e = format->elements[next];
    if (e.type != type || (usage != 0 && e.usage != usage)) return nullptr;
    return &e;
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
