// Writing and restoring the global variables for the game save.
#include "script/global_save.h"

#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/value_buffer.h"
#include "core/value_stream.h"
#include "core/variable_names.h"
#include "script/error.h"
#include "script/variables.h"

namespace {

// The variable id of a global slot, or -1 for an empty slot.
int32_t SlotId(int32_t slot)
{
    // The lookup goes from slot to name to id; a slot without a name gives -1, which saving and
    // applying both take as no variable.
    const char* name = Code_Variable_GlobalName(slot);
    return name ? Code_Variable_FindMember(name) : -1;
}

}  // namespace

bool Variable_Global_Serialise(ValueSink& sink)
{
    const int32_t count = Code_Variable_GlobalCount();
    if (!sink.WriteS32(count)) return false;
    // Written for a slot that has no id or no own variable on the global object, so that the
    // number of value records still equals the count written before them.
    RValue unset;
    RValue_InitUnset(&unset);
    unset.flags = 0;
    for (int32_t slot = 0; slot < count; ++slot) {
        const int32_t id = SlotId(slot);
        const RValue* cell = id >= 0 && g_pGlobalObject ? g_pGlobalObject->FindOwnVarRef(id) : nullptr;
        if (!RValue_WriteToBuffer(cell ? cell : &unset, sink)) return false;
    }
    const int32_t flags = Variable_Global_FlagCount();
    if (!sink.WriteS32(flags)) return false;
    for (int32_t i = 0; i < flags; ++i)
        if (!sink.WriteS32(Variable_Global_IsSet(VARIABLE_ID_FIRST + i) ? 1 : 0)) return false;
    return true;
}

GlobalSaveBlock::~GlobalSaveBlock()
{
    for (RValue& v : values) RValue_Destroy(&v);
}

// Reads fields in the order the writer put them. After a failure the block may be partly filled;
// its destructor releases whatever was read.
bool Variable_Global_Read(ValueSource& source, GlobalSaveBlock* block, std::string* error)
{
    // Reported, or handed to the caller that asked for the message.
    auto refuse = [error](const char* message) {
        if (error) *error = message;
        else Error_Report("%s", message);
        return false;
    };
    constexpr const char* kCorrupt = "Saved global variables are corrupt";
    int32_t count = 0;
    if (!source.ReadS32(&count)) return refuse(kCorrupt);
    // Tested before the size check, so a save with another number of globals gets the format
    // message and not the corrupt one.
    if (count != Code_Variable_GlobalCount()) return refuse("Save game format has changed");
    // Every value record takes at least its 4-byte kind word.
    if (count < 0 || count > source.Remaining() / 4) return refuse(kCorrupt);
    block->values.resize(static_cast<size_t>(count));
    // Every cell is made unset before the first read, because a read that fails midway leaves the
    // rest to the destructor, which destroys them all.
    for (RValue& v : block->values) RValue_InitUnset(&v);
    for (RValue& v : block->values) {
        v.flags = 0;
        if (!RValue_ReadFromBuffer(&v, source)) {
            // A message already in the caller's string is kept; the general one only fills an
            // empty string.
            if (error && error->empty()) *error = kCorrupt;
            return false;
        }
    }
    int32_t flagCount = 0;
    // A flag takes 4 bytes, so 40 remaining bytes admit at most 10 flags. Checking this before the
    // resize keeps a corrupt length from asking for a huge vector.
    if (!source.ReadS32(&flagCount) || flagCount < 0 || flagCount > source.Remaining() / 4) return refuse(kCorrupt);
    block->flags.resize(static_cast<size_t>(flagCount));
    for (uint8_t& f : block->flags) {
        int32_t b = 0;
        if (!source.ReadS32(&b)) return refuse(kCorrupt);
        f = b != 0;
    }
    return true;
}

void Variable_Global_Apply(GlobalSaveBlock& block)
{
    QZObjectBase* global = g_pGlobalObject;
    const auto count = static_cast<int32_t>(block.values.size());
    for (int32_t slot = 0; global && slot < count; ++slot) {
        const int32_t id = SlotId(slot);
        RValue& v = block.values[static_cast<size_t>(slot)];
        // The skipped value stays in the block and is released with it.
        if (id < 0) continue;
        GCContextScope context(global);
        RValue* cell = global->GetOrAddVarRef(id);
        // The cell keeps its own flags, which the assignment below would otherwise replace with
        // those of the value read.
        const uint32_t cellFlags = cell->flags;
        RValue_Destroy(cell);
        *cell = v;
        cell->flags = cellFlags;
        // The cell now holds the value; without this reset the block's destructor would release it
        // a second time.
        RValue_InitUnset(&v);
        // The array entered the object by plain assignment, so the collector is told of the new
        // reference here.
        if (RValue_GetKind(cell) == KIND_ARRAY && cell->arr) GC_WriteBarrier(global, cell->arr);
    }
    const auto flagCount = static_cast<int32_t>(block.flags.size());
    Variable_Global_ResizeFlags(flagCount);
    for (int32_t i = 0; i < flagCount; ++i) Variable_Global_SetFlag(VARIABLE_ID_FIRST + i, block.flags[static_cast<size_t>(i)] != 0);
}

bool Variable_Global_Deserialise(ValueSource& source)
{
    GlobalSaveBlock block;
    if (!Variable_Global_Read(source, &block, nullptr)) return false;
    Variable_Global_Apply(block);
    return true;
}
