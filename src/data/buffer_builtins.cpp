// The buffer_* built-ins ("Buffers.." stage): arguments, checks, results and messages around the
// buffer operations.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_mutex.h"
#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/file_builtins.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Turns script calls into operations on indexed buffers: a routine reads its arguments, looks the
// buffer up in the table, calls the matching IBuffer method and stores the outcome in the result.
// Many routines put a fallback such as -1 or 0 into the result first, so an early return or a
// refused index leaves that value for the script. ArgBuffer reports an index that names no buffer,
// while QuietBuffer serves the queries that must stay silent. Buffers made here belong to the
// table once they are adopted, and Buffer_RegisterBuiltins hands the routines to the script system
// by name.
constexpr auto ResultReal = File_ResultReal;
constexpr auto ResultBool = File_ResultBool;

// The buffer of argument n, or null after "Illegal Buffer Index %d".
IBuffer* ArgBuffer(int argc, RValue* args, int n = 0)
{
    return Buffer_GetOrReport(Arg_GetInt32(argc, args, n));
}

// The buffer an argument names, without any message: the kinds that carry a number (a string only
// when it reads as one).
IBuffer* QuietBuffer(int argc, RValue* args)
{
    if (argc < 1) return nullptr;
    const RValue* v = &args[0];
    int32_t index = -1;
    // The kind is tested before any conversion, so a value that cannot name a buffer, such as an
    // array, ends as null without a conversion error.
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: index = RValue_ToInt32(v); break;
        case KIND_STRING:
            if (!String_ToInt32(RValue_GetCString(v), &index)) return nullptr;
            break;
        default: return nullptr;
    }
    return Buffer_Get(index);
}

const RValue* ArgValue(int argc, RValue* args, int n)
{
    return DS_Arg(argc, args, n);
}

void F_BufferCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The -1 stands for every refusal. Size is tested before alignment, so a call with both wrong
    // gives one message; an unknown kind is left to Buffer_Create, which reports it and also
    // returns -1.
    ResultReal(result, -1);
    const int32_t size = Arg_GetInt32(argc, args, 0);
    const int32_t kind = Arg_GetInt32(argc, args, 1);
    const int32_t alignment = Arg_GetInt32(argc, args, 2);
    if (size < 0) Error_Report("buffer_create: Illegal size %d", size);
    else if (alignment < 1 || alignment > BUFFER_MAX_ALIGNMENT) Error_Report("buffer_create: Illegal alignment size %d", alignment);
    else ResultReal(result, Buffer_Create(size, kind, alignment));
}

void F_BufferDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    // The plain lookup makes deleting an index that names no buffer a silent no-op.
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    // Buffer_Free does not look at the count, so this test is what keeps a buffer alive for its
    // holders, for example a pending asynchronous load. A refused delete is not remembered: the
    // script has to ask again later.
    if (b->refCount > 0) Error_Report("Cannot delete buffer, it's in use by %d others", b->refCount);
    else Buffer_Free(index);
}

void F_BufferWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    if (IBuffer* b = ArgBuffer(argc, args)) ResultReal(result, b->Write(Arg_GetInt32(argc, args, 1), ArgValue(argc, args, 2)));
}

void F_BufferRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, 0);
    IBuffer* b = ArgBuffer(argc, args);
    if (!b) return;
    // A failed read is recognised by two signs together: a status other than BUFFER_OK and the
    // real BUFFER_READ_FAILED left in the result. The marker is then replaced by 0 so that the
    // script never sees it. The status test matters because a successful read could yield the same
    // number as real data.
    if (b->Read(Arg_GetInt32(argc, args, 1), &result) != BUFFER_OK && RValue_GetKind(&result) == KIND_REAL &&
        result.real == BUFFER_READ_FAILED) {
        ResultReal(result, 0);
        Error_Report("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BufferPoke(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (IBuffer* b = ArgBuffer(argc, args)) b->Poke(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), ArgValue(argc, args, 3));
}

void F_BufferPeek(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (IBuffer* b = ArgBuffer(argc, args)) b->Peek(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), &result);
}

void F_BufferSeek(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    if (IBuffer* b = ArgBuffer(argc, args)) ResultReal(result, b->Seek(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2)));
}

void F_BufferSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is 0 whether or not the file was written, because the bool that Save returns is
    // not passed on.
    ResultReal(result, 0);
    // Offset 0 with count -1 selects all used bytes, not the whole allocated size.
    if (IBuffer* b = ArgBuffer(argc, args)) b->Save(Arg_GetString(argc, args, 1), 0, -1);
}

void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (IBuffer* b = ArgBuffer(argc, args))
        b->Save(Arg_GetString(argc, args, 1), Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3));
}

void F_BufferLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    const char* name = Arg_GetString(argc, args, 0);
    // The buffer stays out of the table until the file has been read, so a failed load uses up no
    // slot and the unique_ptr deletes the buffer.
    auto b = std::make_unique<Buffer_Standard>();
    // An empty file counts as a success too and gives the script a valid index. release() passes
    // ownership to the table, which deletes the buffer in Buffer_Free.
    if (b->Load(name, 0, -1, 0)) {
        ResultReal(result, Buffer_Adopt(b.release()));
        return;
    }
    // A missing file is only a console line, not a script error; the script detects it by the -1
    // set above.
    OutputConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
}

void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Reads the whole file from its start into an existing buffer; argument 2 is the destination
    // offset. The buffer's kind decides in Load whether the data grows it, wraps round or is cut.
    if (IBuffer* b = ArgBuffer(argc, args)) b->Load(Arg_GetString(argc, args, 1), 0, -1, Arg_GetInt32(argc, args, 2));
}

void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Arguments 2, 3 and 4 are the offset in the file, the byte count (negative for all) and the
    // offset in the buffer.
    if (IBuffer* b = ArgBuffer(argc, args))
        b->Load(Arg_GetString(argc, args, 1), Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3), Arg_GetInt32(argc, args, 4));
}

void F_BufferCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, 0);
    // Arguments 0 to 2 describe the source and 3 to 4 the destination: buffer_copy(2, 0, 16, 5, 8)
    // asks for 16 bytes from the start of buffer 2 to go to offset 8 of buffer 5.
    const int32_t source = Arg_GetInt32(argc, args, 0);
    const int32_t dest = Arg_GetInt32(argc, args, 3);
    // Both lookups are quiet ones, so that the messages below can say which side was wrong.
    IBuffer* from = Buffer_Get(source);
    IBuffer* to = Buffer_Get(dest);
    if (!from) Error_Report("Illegal Source Buffer Index %d", source);
    else if (!to) Error_Report("Illegal Destination Buffer Index %d", dest);
    else if (source == dest) Error_Report("Source and Destination buffers can't be the same");
    else from->CopyTo(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), to, Arg_GetInt32(argc, args, 4));
}

// A numeric string works here as well: "3" tests index 3, while text that is no number gives
// false.
void F_BufferExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ResultBool(result, QuietBuffer(argc, args) != nullptr); }

void F_BufferGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const IBuffer* b = QuietBuffer(argc, args);
    // Kinds run from 0 to 4, so -1 cannot be mistaken for one.
    ResultReal(result, b ? b->type : -1);
}

void F_BufferGetAlignment(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const IBuffer* b = QuietBuffer(argc, args);
    ResultReal(result, b ? b->alignment : -1);
}

void F_BufferFill(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The script's argument order differs from the method's: the count comes last in the call but
    // second in Fill. buffer_fill(b, 4, type, value, 12) becomes Fill(4, 12, type, value).
    if (IBuffer* b = ArgBuffer(argc, args))
        b->Fill(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 4), Arg_GetInt32(argc, args, 2), ArgValue(argc, args, 3));
}

void F_BufferGetSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    // This is the allocated size, which can be larger than the used bytes that a save writes.
    if (IBuffer* b = ArgBuffer(argc, args)) ResultReal(result, b->size);
}

void F_BufferTell(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    if (IBuffer* b = ArgBuffer(argc, args)) ResultReal(result, b->position);
}

void F_BufferResize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (IBuffer* b = ArgBuffer(argc, args)) b->Resize(Arg_GetInt32(argc, args, 1));
}

// The method is a template argument, so each instantiation is a plain function that fits a
// registration row, and the three digests and the base64 encoder share one body.
template <void (IBuffer::*Digest)(RValue*, int32_t, int32_t)>
void F_BufferDigest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The methods measure the region differently: MD5, SHA1 and CRC32 against the buffer's size,
    // Base64Encode against its used bytes. For a buffer of size 0, MD5 and SHA1 leave the result
    // untouched, while CRC32 returns its start value, 4294967295.
    if (IBuffer* b = ArgBuffer(argc, args)) (b->*Digest)(&result, Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2));
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    auto b = std::make_unique<Buffer_Standard>();
    // Text that decodes to nothing keeps the -1, and the unadopted buffer is deleted on return.
    if (b->Base64Decode(Arg_GetString(argc, args, 0), 0, -1)) ResultReal(result, Buffer_Adopt(b.release()));
}

void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Argument 2 is the destination offset; the fixed -1 takes all decoded bytes.
    if (IBuffer* b = ArgBuffer(argc, args)) b->Base64Decode(Arg_GetString(argc, args, 1), Arg_GetInt32(argc, args, 2), -1);
}

void F_BufferSizeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, Buffer_SizeOfType(Arg_GetInt32(argc, args, 0)));
}

void F_BufferGetAddress(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The old value is released before the fields are overwritten by hand, since overwriting first
    // would lose whatever it held. The pointer starts as null and stays so for an illegal index.
    RValue_Destroy(&result);
    result.ptr = nullptr;
    result.flags = 0;
    result.kind = KIND_PTR;
    // The script gets the buffer's own block, not a copy, and no reference is counted, so the
    // address does not keep the buffer from being deleted.
    if (IBuffer* b = ArgBuffer(argc, args)) result.ptr = b->data;
}

// Surfaces belong to the renderer, above this layer, which takes these rows over
// (gfx/buffer_surface_builtins.cpp); here no surface exists.
void F_BufferSurfaceMissing(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ArgBuffer(argc, args)) Error_Report("surface does not exist %d", Arg_GetInt32(argc, args, 1));
}

void F_BufferSetUsedSize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    IBuffer* b = ArgBuffer(argc, args);
    if (!b) return;
    // The used size can only rise, and never beyond the size. With size 100 and 40 bytes used,
    // asking for 60 gives 60, asking for 20 leaves 40 and asking for 500 gives 100.
    const int32_t used = Arg_GetInt32(argc, args, 1);
    if (used < 0) Error_Report("Illegal size passed to buffer_set_used_size %d", used);
    else b->usedSize = std::min(b->size, std::max(b->usedSize, used));
}

// Vertex buffers belong to the renderer, which sits above this layer: its vertex-buffer family
// gives these rows their routines when it registers, after this family. Until then no vertex
// buffer exists to convert.
void F_BufferFromVertexBuffer(RValue& result, CInstance*, CInstance*, int, RValue*) { ResultReal(result, -1); }
void F_BufferCopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int, RValue*) {}

// A new buffer of the source's kind and alignment over a block made from it.
void ResultNewBuffer(RValue& result, const IBuffer& source, uint8_t* block, int32_t size)
{
    // No output leaves the caller's -1 in place. A block can exist even though its size is 0, so
    // it is released here.
    if (!block || size == 0) {
        MemoryManager_Free(block);
        return;
    }
    // A fast buffer copies the bytes and leaves the block with this function, which must free it.
    // The other kinds take the block over, and freeing it here would leave the new buffer pointing
    // at released memory.
    const bool fast = source.type == BUFFER_FAST;
    ResultReal(result, Buffer_CreateFromMemory(block, size, !fast, source.type, source.alignment));
    if (fast) MemoryManager_Free(block);
}

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    // The quiet lookup avoids the general index message, so only the one naming this built-in
    // appears.
    IBuffer* b = Buffer_Get(Arg_GetInt32(argc, args, 0));
    if (!b) {
        Error_Report("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t size = 0;
    // The region is clamped to the used bytes and the source is left unchanged; the packed data
    // arrives in a separate block whose ownership passes to ResultNewBuffer.
    uint8_t* block = b->Compress(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), &size);
    ResultNewBuffer(result, *b, block, size);
}

void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResultReal(result, -1);
    IBuffer* b = Buffer_Get(Arg_GetInt32(argc, args, 0));
    if (!b) {
        Error_Report("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t size = 0;
    // There is no region to choose: all used bytes are inflated as one stream. Corrupt data gives
    // null, and the script then receives -1.
    uint8_t* block = b->Decompress(&size);
    ResultNewBuffer(result, *b, block, size);
}

}  // namespace

void Buffer_RegisterBuiltins()
{
    // Called for its effect alone: the first call creates the mutex, and the returned pointer is
    // not needed.
    Buffer_GetTableMutex();  // "g_pBufferMutex"; "Buffer_Alloc" lives in the table's record
    struct Row {
        const char* name;
        BuiltinRoutine routine;
        int32_t argumentCount;
    };
    // The rows are split in two tables so that the asynchronous built-ins are registered between
    // them.
    static const Row kRows[] = {
        {"buffer_create", F_BufferCreate, 3},
        {"buffer_delete", F_BufferDelete, 1},
        {"buffer_write", F_BufferWrite, 3},
        {"buffer_read", F_BufferRead, 2},
        {"buffer_poke", F_BufferPoke, 4},
        {"buffer_peek", F_BufferPeek, 3},
        {"buffer_seek", F_BufferSeek, 3},
        {"buffer_save", F_BufferSave, 2},
        {"buffer_save_ext", F_BufferSaveExt, 4},
        {"buffer_load", F_BufferLoad, 1},
        {"buffer_load_ext", F_BufferLoadExt, 3},
        {"buffer_load_partial", F_BufferLoadPartial, 5},
    };
    static const Row kAfterAsync[] = {
        {"buffer_copy", F_BufferCopy, 5},
        {"buffer_exists", F_BufferExists, 1},
        {"buffer_get_type", F_BufferGetType, 1},
        {"buffer_get_alignment", F_BufferGetAlignment, 1},
        {"buffer_fill", F_BufferFill, 5},
        {"buffer_get_size", F_BufferGetSize, 1},
        {"buffer_tell", F_BufferTell, 1},
        {"buffer_resize", F_BufferResize, 2},
        {"buffer_md5", F_BufferDigest<&IBuffer::MD5>, 3},
        {"buffer_sha1", F_BufferDigest<&IBuffer::SHA1>, 3},
        {"buffer_crc32", F_BufferDigest<&IBuffer::CRC32>, 3},
        {"buffer_base64_encode", F_BufferDigest<&IBuffer::Base64Encode>, 3},
        {"buffer_base64_decode", F_BufferBase64Decode, 1},
        {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
        {"buffer_sizeof", F_BufferSizeof, 1},
        {"buffer_get_address", F_BufferGetAddress, 1},
        {"buffer_get_surface", F_BufferSurfaceMissing, 3},
        {"buffer_set_surface", F_BufferSurfaceMissing, 3},
        {"buffer_set_used_size", F_BufferSetUsedSize, 2},
        {"buffer_create_from_vertex_buffer", F_BufferFromVertexBuffer, 3},
        {"buffer_create_from_vertex_buffer_ext", F_BufferFromVertexBuffer, 5},
        {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
        {"buffer_compress", F_BufferCompress, 3},
        {"buffer_decompress", F_BufferDecompress, 1},
    };
    for (const Row& row : kRows) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
    // Puts the group state back to its start before its built-ins become available, releasing
    // buffers still held by pending loads.
    BufferAsync_Reset();
    BufferAsync_RegisterBuiltins();
    for (const Row& row : kAfterAsync) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
}
