// The conversions between buffers and vertex buffers: vertex_create_buffer_from_buffer (and _ext),
// buffer_create_from_vertex_buffer (and _ext) and buffer_copy_from_vertex_buffer.
#include "gfx/vertex_convert.h"

#include <algorithm>
#include <cstring>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Vertex buffers stay addressable with 32-bit lengths.
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

// The checks of both forms on the argument count, the source buffer and the format; false after
// the message (which starts with the built-in's name).
bool SourceAndFormat(const char* name, int argc, RValue* args, int expected, IBuffer** buffer, const VertexFormat** format)
{
    if (argc != expected) {
        Error_Report("%s: Illegal argument count", name);
        return false;
    }
    *buffer = Buffer_Get(Arg_GetInt32(argc, args, 0));
    if (!*buffer) {
        Error_Report("%s: specified buffer doesn't exists", name);
        return false;
    }
    *format = VertexFormat_Find(Arg_GetInt32(argc, args, 1));
    if (!*format) {
        Error_Report("%s: specified vertex format doesn't exist", name);
        return false;
    }
    return true;
}

// A new vertex buffer of `capacity` bytes holding `count` finished vertices of the format in its
// first `length` bytes, which fill() writes; its index, or -1 after the message.
template <class Fill>
int32_t NewVertexBuffer(const char* name, int64_t capacity, const VertexFormat& format, int32_t count, int64_t length, Fill fill)
{
    const int32_t index = capacity <= kMaxBytes ? VertexBuffer_Create(static_cast<uint32_t>(capacity)) : -1;
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) {
        Error_Report("%s: could not create vertex buffer", name);
        return -1;
    }
    fill(vb->data);
    vb->format = format.id;
    vb->vertexCount = count;
    vb->length = static_cast<uint32_t>(length);
    return index;
}

// vertex_create_buffer_from_buffer(buffer, format): the buffer's used bytes, as many whole vertices
// as they hold, in a block of at least 256 bytes. The _ext form (source offset, vertex count) takes
// the bytes of `count` vertices from an offset: a buffer_wrap source carries round to its start,
// what the source cannot give stays 0, and a negative count makes an empty vertex buffer.
template <bool Ext>
void F_VertexCreateBufferFromBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    constexpr const char* kName = Ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
    RValue_FromReal(&result, -1);
    IBuffer* buffer;
    const VertexFormat* format;
    if (!SourceAndFormat(kName, argc, args, Ext ? 4 : 2, &buffer, &format)) return;
    if (!Ext) {
        const int32_t used = buffer->usedSize;
        const auto count = static_cast<int32_t>(format->vertexSize ? used / static_cast<int64_t>(format->vertexSize) : 0);
        RValue_FromReal(&result, NewVertexBuffer(kName, std::max(used, 256), *format, count, used, [&](uint8_t* data) {
            if (used > 0) std::memcpy(data, buffer->data, static_cast<size_t>(used));
        }));
        return;
    }
    const int32_t offset = Arg_GetInt32(argc, args, 2);
    const int32_t count = std::max(0, Arg_GetInt32(argc, args, 3));
    const int64_t n = int64_t{format->vertexSize} * count;
    RValue_FromReal(&result, NewVertexBuffer(kName, n, *format, count, n, [&](uint8_t* data) {
        Buffer_CopyMemoryToMemory(data, static_cast<int32_t>(n), buffer->data, buffer->size, offset, static_cast<int32_t>(n), 0, false,
                                  buffer->type == BUFFER_WRAP);
    }));
}

// A vertex buffer that can give its vertices, with the format they are in; null after the message.
VertexBuffer* SourceVertexBuffer(const char* name, int32_t index, const VertexFormat** format, const char* missing, const char* frozen,
                                 const char* empty)
{
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) Error_Report("%s: %s", name, missing);
    else if (vb->frozen) Error_Report("%s: %s", name, frozen);
    else if (vb->vertexCount <= 0 || vb->format == -1) Error_Report("%s: %s", name, empty);
    else return (*format = VertexFormat_Find(vb->format)), vb;
    return nullptr;
}

// The vertices asked for, cut to those the buffer has; false after the message.
bool VertexRange(const char* name, const VertexBuffer& vb, int32_t first, int32_t* count)
{
    if (*count <= 0) {
        Error_Report("%s: Specified number of verts invalid.", name);
        return false;
    }
    if (first < 0 || first >= vb.vertexCount) {
        Error_Report("%s: Specified start vertex out of range.", name);
        return false;
    }
    *count = std::min(*count, vb.vertexCount - first);
    return true;
}

// A vertex buffer's vertices from `first` on into `dest` at an offset; the whole block is the
// source, so nothing is read outside it.
void CopyVertices(const VertexBuffer& vb, const VertexFormat& format, int32_t first, int32_t count, IBuffer* dest, int32_t destOffset,
                  bool grow, bool destWrap)
{
    const int64_t size = format.vertexSize;
    Buffer_CopyMemoryToBuffer(dest, vb.data, static_cast<int32_t>(vb.capacity), static_cast<int32_t>(first * size),
                              static_cast<int32_t>(count * size), destOffset, grow, destWrap, false);
}

// buffer_create_from_vertex_buffer(vertex buffer, kind, alignment) and its _ext form (first vertex,
// vertex count). The plain form refuses a vertex buffer whose format was deleted, as the _ext form
// does.
template <bool Ext>
void F_BufferCreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    constexpr const char* kName = Ext ? "buffer_create_from_vertex_buffer_ext" : "buffer_create_from_vertex_buffer";
    RValue_FromReal(&result, -1);
    const VertexFormat* format = nullptr;
    VertexBuffer* vb =
        SourceVertexBuffer(kName, Arg_GetInt32(argc, args, 0), &format, "Specified vertex buffer doesn't exist.",
                           "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer.");
    if (!vb) return;
    const int32_t kind = Arg_GetInt32(argc, args, 1);
    const int32_t alignment = Arg_GetInt32(argc, args, 2);
    if (alignment < 1 || alignment > BUFFER_MAX_ALIGNMENT) {
        Error_Report("%s: Illegal alignment size", kName);
        return;
    }
    int32_t first = 0, count = vb->vertexCount;
    if (Ext) {
        first = Arg_GetInt32(argc, args, 3);
        count = Arg_GetInt32(argc, args, 4);
        if (!VertexRange(kName, *vb, first, &count)) return;
    }
    if (!format) {
        Error_Report("%s: vertex format is invalid.", kName);
        return;
    }
    const int32_t index = Buffer_Create(static_cast<int32_t>(int64_t{format->vertexSize} * count), kind, alignment);
    RValue_FromReal(&result, index);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    CopyVertices(*vb, *format, first, count, buffer, 0, false, false);
}

void F_BufferCopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    constexpr const char* kName = "buffer_copy_from_vertex_buffer";
    const VertexFormat* format = nullptr;
    VertexBuffer* vb = SourceVertexBuffer(kName, Arg_GetInt32(argc, args, 0), &format, "Illegal Vertex Buffer Index",
                                          "Can't copy from frozen vertex buffer.", "Can't copy from empty vertex buffer.");
    if (!vb) return;
    const int32_t first = Arg_GetInt32(argc, args, 1);
    int32_t count = Arg_GetInt32(argc, args, 2);
    if (!VertexRange(kName, *vb, first, &count)) return;
    if (!format) {
        Error_Report("%s: vertex format is invalid.", kName);
        return;
    }
    IBuffer* dest = Buffer_Get(Arg_GetInt32(argc, args, 3));
    if (!dest) {
        Error_Report("%s: Illegal Destination Buffer Index", kName);
        return;
    }
    CopyVertices(*vb, *format, first, count, dest, Arg_GetInt32(argc, args, 4), dest->type == BUFFER_GROW || dest->size == 0,
                 dest->type == BUFFER_WRAP);
}

constexpr BuiltinRow kRows[] = {
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer<false>, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBuffer<true>, 4},
};

}  // namespace

void VertexConvert_RegisterBuiltins()
{
    Code_Function_AddRows(kRows);
    Code_Function_Replace("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer<false>);
    Code_Function_Replace("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBuffer<true>);
    Code_Function_Replace("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer);
}
